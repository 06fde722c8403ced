#include "transfer/row_rules.h"

#include "sysutils/gbk_width.h"
#include "transfer/import_dates.h"
#include "transfer/register_write.h"
#include "transfer/tax_number.h"

namespace {

// The shortest tax number: the old 15-character ones; codes have 18, some old numbers 20.
constexpr qsizetype kShortestTaxNumber = 15;
// A spreadsheet keeps 15 significant digits of a number: an 18-digit code it took for one ends
// in (at least) three zeros.
constexpr qsizetype kRoundedZeros = 3;

constexpr ImportColumn kTextColumns[] = {ImportColumn::Qysh, ImportColumn::Qymc, ImportColumn::Frxm,
                                         ImportColumn::Lxdh, ImportColumn::Glry};

bool AllDigits(QStringView text) {
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return !text.isEmpty();
}

bool IsBlankText(const std::string &field) {
    // Most cells hold some plain character; only the rest need reading as text.
    for (char c : field)
        if (c != ' ' && c != '\t' && (c & 0x80) == 0) return false;
    return QString::fromStdString(field).trimmed().isEmpty();
}

bool IsDigits(const std::string &field) {
    return AllDigits(QString::fromStdString(field).trimmed());
}

} // namespace

// In the order they are asked: the first that refuses a line names its reason.
const RowRules::Rule RowRules::kRules[] = {
    &RowRules::NoTaxNumber,         &RowRules::TaxNumberAsSpreadsheetNumber, &RowRules::TaxNumberRoundedBySpreadsheet,
    &RowRules::TaxNumberTooShort,   &RowRules::TaxNumberTwiceInFile,         &RowRules::NotADate,
    &RowRules::DateAfterToday,      &RowRules::TextTooWide,
};

RowRules::RowRules(const ImportHeader &header, RegisterWrite &register_, qint64 today)
    : header_(header), register_(register_), today_(today) {}

bool RowRules::IsBlank(const CsvRecord &record) const {
    if (record.tooLong) return false; // its cut-off content is refused, never passed over
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        const std::string &field = record.fields[i];
        if (IsBlankText(field)) continue;
        // A template numbers its rows ahead of their content, in a serial column or an untitled one.
        const bool serial = header_.IsSerial(int(i)) || !header_.IsTitled(int(i));
        if (!serial || !IsDigits(field)) return false;
    }
    return true;
}

std::optional<QString> RowRules::Check(const CsvRecord &record, ImportRow &row, QStringList &warnings) {
    if (record.tooLong) return QStringLiteral("这一行太长，不像登记簿的一行");
    Read(record, row);
    for (const Rule rule : kRules)
        if (std::optional<QString> refusal = (this->*rule)(row)) return refusal;
    const QString &taxNo = row[ImportColumn::Qysh];
    // Old registers hold such numbers: told of, and taken.
    if (HasWrongCheckCharacter(taxNo)) warnings << QStringLiteral("企业税号 %1 校验位不符，仍照导入").arg(taxNo);
    seen_.insert(taxNo.toUpper(), row.line);
    const ImportDate date = ReadImportDate(row[ImportColumn::Gmrq]);
    if (date.reading == DateReading::Date) row.day = date.day;
    return std::nullopt;
}

void RowRules::Read(const CsvRecord &record, ImportRow &row) const {
    row.line = record.line;
    row.day.reset();
    for (int c = 0; c < int(ImportColumn::Count); ++c) {
        QString &text = row.text[c];
        text.clear();
        const int at = header_.position[c];
        // Numbers in the tax-number and telephone columns are read as the sheet shows them,
        // zeros a format pads them with included.
        const bool shown = c == int(ImportColumn::Qysh) || c == int(ImportColumn::Lxdh);
        if (at >= 0 && at < int(record.fields.size()))
            text = QString::fromStdString(shown ? record.Shown(std::size_t(at)) : record.fields[std::size_t(at)]);
        // Texts keep their spaces (an export writes them back in quotes); only a cell of
        // spaces counts as empty, and the tax number is matched without them.
        if (c == int(ImportColumn::Qysh))
            text = NormalTaxNumber(text);
        else if (QStringView(text).trimmed().isEmpty())
            text.clear();
    }
    // A known enterprise's number come back from a spreadsheet without its leading zeros.
    if (const auto stored = register_.StoredWithLeadingZeros(row[ImportColumn::Qysh]))
        row[ImportColumn::Qysh] = *stored;
}

std::optional<QString> RowRules::NoTaxNumber(const ImportRow &row) {
    if (!row[ImportColumn::Qysh].isEmpty()) return std::nullopt;
    return QStringLiteral("没有企业税号");
}

std::optional<QString> RowRules::TaxNumberAsSpreadsheetNumber(const ImportRow &row) {
    const QString &taxNo = row[ImportColumn::Qysh];
    if (!IsSpreadsheetNumber(taxNo)) return std::nullopt;
    return QStringLiteral("企业税号“%1”是电子表格当作数字改写过的，数字已经不全；"
                          "请把这一列设为文本，重新填写税号")
        .arg(taxNo);
}

// An 18-digit code whose check character fails and whose last digits are zeros: a spreadsheet
// kept its first 15 digits. A code that fails its check otherwise is only warned of.
std::optional<QString> RowRules::TaxNumberRoundedBySpreadsheet(const ImportRow &row) {
    const QString &taxNo = row[ImportColumn::Qysh];
    if (taxNo.size() != 18 || !AllDigits(taxNo) || !taxNo.endsWith(QString(kRoundedZeros, QLatin1Char('0'))) ||
        !HasWrongCheckCharacter(taxNo))
        return std::nullopt;
    return QStringLiteral("企业税号“%1”末尾几位被电子表格改成了 0（电子表格把它当作数字，只留 15 位）；"
                          "请把这一列设为文本，重新填写税号")
        .arg(taxNo);
}

std::optional<QString> RowRules::TaxNumberTooShort(const ImportRow &row) {
    const QString &taxNo = row[ImportColumn::Qysh];
    if (taxNo.size() >= kShortestTaxNumber) return std::nullopt;
    // Digits that a spreadsheet took for a number lose their leading zeros.
    if (AllDigits(taxNo)) return QStringLiteral("税号只有 %1 位，可能被电子表格截断").arg(taxNo.size());
    return QStringLiteral("税号只有 %1 位，税号应有 15 到 20 位").arg(taxNo.size());
}

std::optional<QString> RowRules::TaxNumberTwiceInFile(const ImportRow &row) {
    const QString &taxNo = row[ImportColumn::Qysh];
    const auto it = seen_.constFind(taxNo.toUpper());
    if (it == seen_.constEnd()) return std::nullopt;
    return QStringLiteral("企业税号 %1 在第 %2 行已经出现过").arg(taxNo).arg(it.value());
}

std::optional<QString> RowRules::NotADate(const ImportRow &row) {
    const QString &text = row[ImportColumn::Gmrq];
    if (ReadImportDate(text).reading != DateReading::Invalid) return std::nullopt;
    return QStringLiteral("购买日期“%1”不是日期").arg(text);
}

// Its day count would be negative, and the enterprise never warned of.
std::optional<QString> RowRules::DateAfterToday(const ImportRow &row) {
    const QString &text = row[ImportColumn::Gmrq];
    const ImportDate date = ReadImportDate(text);
    if (date.reading != DateReading::Date || date.day <= today_) return std::nullopt;
    return QStringLiteral("购买日期“%1”晚于今天").arg(text);
}

// Measured as the register measures texts; a text is refused rather than cut.
std::optional<QString> RowRules::TextTooWide(const ImportRow &row) {
    for (ImportColumn column : kTextColumns) {
        const int width = register_.Width(column);
        if (width > 0 && GbkWidth(row[column]) > width)
            return QStringLiteral("%1太长：最多 %2 字节（汉字算 2 字节）").arg(ColumnTitle(column)).arg(width);
    }
    return std::nullopt;
}
