#include "transfer/import_header.h"

namespace {

struct KnownTitle {
    const char *title; // UTF-8
    const char *name;
    int column; // an ImportColumn, or -1 for the day count
};

constexpr KnownTitle kTitles[] = {
    {"企业税号", "qysh", int(ImportColumn::Qysh)}, {"企业名称", "qymc", int(ImportColumn::Qymc)},
    {"法人姓名", "frxm", int(ImportColumn::Frxm)}, {"联系电话", "lxdh", int(ImportColumn::Lxdh)},
    {"购买日期", "gmrq", int(ImportColumn::Gmrq)}, {"购买天数", "gmts", -1},
    {"管理人员", "glry", int(ImportColumn::Glry)},
};

const KnownTitle *FindTitle(const QString &text) {
    for (const KnownTitle &known : kTitles)
        if (text == QString::fromUtf8(known.title) ||
            text.compare(QLatin1String(known.name), Qt::CaseInsensitive) == 0)
            return &known;
    return nullptr;
}

} // namespace

ImportHeader ReadImportHeader(const std::vector<std::string> &titles) {
    ImportHeader header;
    bool dayCountSeen = false;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const QString text = QString::fromStdString(titles[i]).trimmed();
        const KnownTitle *known = FindTitle(text);
        // A column named twice is read once; the second is ignored as any unknown one.
        const bool taken = known && (known->column < 0 ? dayCountSeen : header.position[known->column] >= 0);
        if (!known || taken) {
            if (!text.isEmpty()) header.unknown << text;
            continue;
        }
        header.anyKnown = true;
        if (known->column < 0)
            dayCountSeen = true;
        else
            header.position[known->column] = int(i);
    }
    return header;
}

QString ColumnTitle(ImportColumn column) {
    for (const KnownTitle &known : kTitles)
        if (known.column == int(column)) return QString::fromUtf8(known.title);
    return {};
}
