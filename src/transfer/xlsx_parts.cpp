#include "transfer/xlsx_parts.h"

#include "transfer/record_source.h"
#include "transfer/workbook_cells.h"

#include <QHash>
#include <QXmlStreamReader>
#include <zip.h>

namespace {

// Shared strings beyond this are no register's: a file made to exhaust memory.
constexpr qint64 kMaxSharedBytes = qint64(256) << 20;

[[noreturn]] void Broken(const QString &what) {
    throw WorkbookError{QStringLiteral("工作簿已损坏：%1").arg(what)};
}

void CheckRead(const QXmlStreamReader &xml, const ZipMember &member, const QString &name) {
    if (member.Failed() || (xml.hasError() && xml.error() != QXmlStreamReader::NoError)) Broken(name);
}

// The value of an attribute by its local name, whatever its namespace prefix.
QStringView Attribute(const QXmlStreamReader &xml, QLatin1StringView name) {
    for (const QXmlStreamAttribute &attribute : xml.attributes())
        if (attribute.name() == name) return attribute.value();
    return {};
}

// The first sheet's relationship and the workbook's day scale.
QString FirstSheetRelation(zip_t *archive, bool &date1904) {
    const QString name = QStringLiteral("xl/workbook.xml");
    ZipMember member(archive, name);
    if (!member.Found()) throw WorkbookError{QStringLiteral("文件不是 .xlsx 工作簿：缺少 %1").arg(name)};
    QXmlStreamReader xml(&member);
    QString relation;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            const QStringView value = Attribute(xml, QLatin1StringView("date1904"));
            date1904 = value == QLatin1String("1") || value == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet") && relation.isEmpty()) {
            relation = Attribute(xml, QLatin1StringView("id")).toString();
        }
    }
    CheckRead(xml, member, name);
    if (relation.isEmpty()) throw WorkbookError{QStringLiteral("工作簿里没有工作表")};
    return relation;
}

QString MemberOfRelation(zip_t *archive, const QString &relation) {
    const QString name = QStringLiteral("xl/_rels/workbook.xml.rels");
    ZipMember member(archive, name);
    if (!member.Found()) Broken(name);
    QXmlStreamReader xml(&member);
    QString target;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship") &&
            Attribute(xml, QLatin1StringView("Id")) == relation)
            target = Attribute(xml, QLatin1StringView("Target")).toString();
    }
    CheckRead(xml, member, name);
    if (target.isEmpty()) Broken(name);
    return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
}

// Whether a number format shows a date: the built-in date formats, or a format of one's own
// with a year or a day in it outside quoted texts and brackets.
bool IsDateFormat(int id, const QString &code) {
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return true;
    if (code.isEmpty()) return false;
    bool quoted = false, bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('[')) {
            bracket = true;
        } else if (!quoted && c == QLatin1Char(']')) {
            bracket = false;
        } else if (!quoted && !bracket) {
            const QChar lower = c.toLower();
            if (lower == QLatin1Char('y') || lower == QLatin1Char('d')) return true;
        }
    }
    return false;
}

std::vector<bool> DateStyles(zip_t *archive) {
    const QString name = QStringLiteral("xl/styles.xml");
    ZipMember member(archive, name);
    std::vector<bool> styles;
    if (!member.Found()) return styles; // every cell in the general format
    QXmlStreamReader xml(&member);
    QHash<int, QString> codes;
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) inCellXfs = false;
        if (token != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("numFmt"))
            codes.insert(Attribute(xml, QLatin1StringView("numFmtId")).toInt(),
                         Attribute(xml, QLatin1StringView("formatCode")).toString());
        else if (xml.name() == QLatin1String("cellXfs"))
            inCellXfs = true;
        else if (inCellXfs && xml.name() == QLatin1String("xf")) {
            const int id = Attribute(xml, QLatin1StringView("numFmtId")).toInt();
            styles.push_back(IsDateFormat(id, codes.value(id)));
        }
    }
    CheckRead(xml, member, name);
    return styles;
}

// The text of each <si>: its <t> pieces, the phonetic guides (<rPh>) left out.
std::vector<std::string> SharedStrings(zip_t *archive) {
    const QString name = QStringLiteral("xl/sharedStrings.xml");
    ZipMember member(archive, name);
    std::vector<std::string> shared;
    if (!member.Found()) return shared;
    QXmlStreamReader xml(&member);
    std::string text;
    int phonetic = 0;
    qint64 total = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("si")) text.clear();
            if (xml.name() == QLatin1String("rPh")) ++phonetic;
            if (xml.name() == QLatin1String("t") && phonetic == 0) {
                const std::string piece = xml.readElementText().toStdString();
                if (text.size() < RecordSource::kMaxRecordBytes) text += piece;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("rPh")) --phonetic;
            if (xml.name() == QLatin1String("si")) {
                total += qint64(text.size()) + 32;
                if (total > kMaxSharedBytes) throw WorkbookError{QStringLiteral("工作簿里的文字太多，不像登记簿")};
                shared.push_back(std::move(text));
                text.clear();
            }
        }
    }
    CheckRead(xml, member, name);
    return shared;
}

} // namespace

ZipMember::ZipMember(zip_t *archive, const QString &name) {
    const QByteArray path = name.toUtf8();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, path.constData(), 0, &stat) != 0) return;
    file_ = zip_fopen(archive, path.constData(), 0);
    if (!file_) return;
    size_ = (stat.valid & ZIP_STAT_SIZE) ? qint64(stat.size) : 0;
    open(QIODevice::ReadOnly);
}

ZipMember::~ZipMember() {
    if (file_) zip_fclose(file_);
}

qint64 ZipMember::readData(char *data, qint64 maxSize) {
    const zip_int64_t got = zip_fread(file_, data, zip_uint64_t(maxSize));
    if (got < 0) {
        failed_ = true;
        return -1;
    }
    consumed_ += got;
    return got;
}

XlsxParts ReadXlsxParts(zip_t *archive) {
    XlsxParts parts;
    parts.firstSheet = MemberOfRelation(archive, FirstSheetRelation(archive, parts.date1904));
    parts.dateStyles = DateStyles(archive);
    parts.shared = SharedStrings(archive);
    return parts;
}
