/*
 * Maps a header row's titles onto the register's columns. Each title is normalised (half-width,
 * blanks, required marks, a trailing colon and a bracketed remark removed, then lowercased) and
 * looked up in kTitles. The first kTitles entry for each column also gives ColumnTitle its name.
 * ReadImportHeader records where each column stands, which columns hold a serial number and which
 * cells have any title at all. It gathers unmatched or repeated titles as unknown and sets
 * anyKnown once any column or the day count is found. FindHeader picks its header row with
 * At(Qysh) and anyKnown.
 */
#include "transfer/import_header.h"

#include "transfer/tax_number.h"

#include <algorithm>

namespace {

// Both are negative, so they never equal an ImportColumn. Any code that indexes position with a
// title's column must rule them out first, as ReadImportHeader does.
constexpr int kDayCount = -1;
constexpr int kSerial = -2;

struct KnownTitle {
    // Entries are compared exactly with Normalised's result, so they must be lowercase, blank-free
    // and half-width; "no." keeps its dot because only trailing '*' and ':' are cut.
    const char *title; // UTF-8, in the form Normalised() gives
    int column;        // an ImportColumn, kDayCount or kSerial
};

// The grid's own title of each column comes first: messages name the column by it.
constexpr KnownTitle kTitles[] = {
    {"企业税号", int(ImportColumn::Qysh)},
    {"企业名称", int(ImportColumn::Qymc)},
    {"法人姓名", int(ImportColumn::Frxm)},
    {"联系电话", int(ImportColumn::Lxdh)},
    {"购买日期", int(ImportColumn::Gmrq)},
    {"购买天数", kDayCount},
    {"管理人员", int(ImportColumn::Glry)},
    {"qysh", int(ImportColumn::Qysh)},
    {"qymc", int(ImportColumn::Qymc)},
    {"frxm", int(ImportColumn::Frxm)},
    {"lxdh", int(ImportColumn::Lxdh)},
    {"gmrq", int(ImportColumn::Gmrq)},
    {"gmts", kDayCount},
    {"glry", int(ImportColumn::Glry)},
    // As offices name the same columns.
    {"税号", int(ImportColumn::Qysh)},
    {"纳税人识别号", int(ImportColumn::Qysh)},
    {"纳税人识别码", int(ImportColumn::Qysh)},
    {"统一社会信用代码", int(ImportColumn::Qysh)},
    {"社会信用代码", int(ImportColumn::Qysh)},
    {"信用代码", int(ImportColumn::Qysh)},
    {"企业识别号", int(ImportColumn::Qysh)},
    {"纳税人识别号/统一社会信用代码", int(ImportColumn::Qysh)},
    {"名称", int(ImportColumn::Qymc)},
    {"纳税人名称", int(ImportColumn::Qymc)},
    {"单位名称", int(ImportColumn::Qymc)},
    {"公司名称", int(ImportColumn::Qymc)},
    {"法人", int(ImportColumn::Frxm)},
    {"法定代表人", int(ImportColumn::Frxm)},
    {"法人代表", int(ImportColumn::Frxm)},
    {"法定代表人姓名", int(ImportColumn::Frxm)},
    {"法人代表姓名", int(ImportColumn::Frxm)},
    {"电话", int(ImportColumn::Lxdh)},
    {"电话号码", int(ImportColumn::Lxdh)},
    {"联系方式", int(ImportColumn::Lxdh)},
    {"手机", int(ImportColumn::Lxdh)},
    {"手机号", int(ImportColumn::Lxdh)},
    {"手机号码", int(ImportColumn::Lxdh)},
    {"日期", int(ImportColumn::Gmrq)},
    {"购票日期", int(ImportColumn::Gmrq)},
    {"领购日期", int(ImportColumn::Gmrq)},
    {"购买时间", int(ImportColumn::Gmrq)},
    {"最近购买日期", int(ImportColumn::Gmrq)},
    {"最后购买日期", int(ImportColumn::Gmrq)},
    {"天数", kDayCount},
    {"税收管理员", int(ImportColumn::Glry)},
    {"管理员", int(ImportColumn::Glry)},
    {"专管员", int(ImportColumn::Glry)},
    {"税管员", int(ImportColumn::Glry)},
    {"管理人", int(ImportColumn::Glry)},
    {"序号", kSerial},
    {"编号", kSerial},
    {"行号", kSerial},
    {"no", kSerial},
    {"no.", kSerial},
};

// A title as it is compared: half-width, without blanks of any width, without a required mark
// or a trailing colon, and without a remark in brackets ("税号（必填）").
QString Normalised(const std::string &utf8) {
    QString text = QString::fromStdString(utf8);
    // Half-width comes first, so the removals below, which look only for ASCII characters, also
    // catch full-width blanks, marks, colons and brackets.
    ToHalfWidth(text);
    text.remove(QLatin1Char(' ')).remove(QLatin1Char('\t')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    // "税号*:" becomes "税号". Trailing marks and colons go in any mix, and leading asterisks go next.
    while (text.endsWith(QLatin1Char('*')) || text.endsWith(QLatin1Char(':')))
        text.chop(1);
    while (text.startsWith(QLatin1Char('*')))
        text.remove(0, 1);
    // "税号(必填)" becomes "税号". With open > 0, a title that is only a bracketed remark, "(备注)", stays
    // whole.
    if (text.endsWith(QLatin1Char(')'))) {
        const qsizetype open = text.lastIndexOf(QLatin1Char('('));
        if (open > 0) text.truncate(open);
    }
    // Lowercasing last lets "QYSH" and "No." match the lowercase entries.
    return text.toLower();
}

const KnownTitle *FindTitle(const QString &normalised) {
    for (const KnownTitle &known : kTitles)
        if (normalised == QString::fromUtf8(known.title)) return &known;
    return nullptr;
}

} // namespace

bool ImportHeader::IsSerial(int column) const {
    return std::find(serial.begin(), serial.end(), column) != serial.end();
}

ImportHeader ReadImportHeader(const std::vector<std::string> &titles) {
    ImportHeader header;
    bool dayCountSeen = false;
    // titled gets one slot per header cell. Columns beyond the header are untitled by IsTitled's
    // bounds check.
    header.titled.resize(titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const QString written = QString::fromStdString(titles[i]).trimmed();
        // Titled is judged on the raw trimmed text, so "*" counts as a title even though it
        // normalises to nothing.
        header.titled[i] = !written.isEmpty();
        const KnownTitle *known = FindTitle(Normalised(titles[i]));
        // A serial column is recorded both as serial and among the unknown titles, and it never
        // sets anyKnown.
        if (known && known->column == kSerial) {
            header.serial.push_back(int(i));
            header.unknown << written; // ignored as any column the register has not
            continue;
        }
        // A column named twice is read once; the second is ignored as any unknown one.
        const bool taken =
            known && (known->column == kDayCount ? dayCountSeen : header.position[known->column] >= 0);
        if (!known || taken) {
            if (!written.isEmpty()) header.unknown << written;
            continue;
        }
        // The day count sets anyKnown too, so a row naming only "购买天数" counts as a header that
        // lacks the tax number.
        header.anyKnown = true;
        if (known->column == kDayCount)
            dayCountSeen = true;
        else
            header.position[known->column] = int(i);
    }
    return header;
}

// This finds the first entry for the column, which is the grid's own title. A column with no
// entry, such as Count, gives an empty string.
QString ColumnTitle(ImportColumn column) {
    for (const KnownTitle &known : kTitles)
        if (known.column == int(column)) return QString::fromUtf8(known.title);
    return {};
}
