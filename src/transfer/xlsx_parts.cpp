/*
 * Reads the package parts of an .xlsx archive through libzip. These are the sheet list and day
 * scale, the relationships that map sheets to member files, the cell styles' number formats and
 * the shared strings. Each part is parsed by a QXmlStreamReader over a ZipMember, a QIODevice that
 * pulls from zip_fread, counts unpacked bytes and filters the stream. ReadXlsxBook comes first and
 * names the sheets; ReadXlsxCellParts follows once a sheet is to be read. After each parse,
 * CheckRead turns a member failure or XML error into a WorkbookError.
 */
#include "transfer/xlsx_parts.h"

#include "transfer/number_format.h"
#include "transfer/record_source.h"

#include <QHash>
#include <QXmlStreamReader>
#include <zip.h>

namespace {

// Shared strings beyond this are no register's: a file made to exhaust memory.
constexpr qint64 kMaxSharedBytes = qint64(256) << 20;
// The limits are 4,194,304 strings and 256 MiB, with each string counted as its bytes plus 32.
constexpr qint64 kMaxSharedCount = qint64(1) << 22;
// The longest entity reference a writer writes ("&#x10FFFF;" with room); past this one is a
// file made to shrink when read.
constexpr int kMaxEntity = 12;
// A text run is cut past this many bytes: as entity references, still more than a record's
// bytes when read.
constexpr qint64 kMaxTextRun = qint64(kMaxEntity) * RecordSource::kMaxRecordBytes + 64;

// Every structural fault goes through here so all messages share one prefix; [[noreturn]] lets
// callers use it where a value would be expected.
[[noreturn]] void Broken(const QString &what) {
    throw WorkbookError{QStringLiteral("工作簿已损坏：%1").arg(what)};
}

// A failed member read also leaves the XML in error, so the member is checked first to report the
// real cause, such as the unpacked size limit.
void CheckRead(const QXmlStreamReader &xml, const ZipMember &member, const QString &name) {
    if (member.Failed()) XlsxMemberFailed(member, name);
    if (xml.hasError()) Broken(name);
}

// The value of an attribute by its local name, whatever its namespace prefix.
QStringView Attribute(const QXmlStreamReader &xml, QLatin1StringView name) {
    // An absent attribute gives a null view, which compares unequal to any literal and converts to
    // 0 through toInt.
    for (const QXmlStreamAttribute &attribute : xml.attributes())
        if (attribute.name() == name) return attribute.value();
    return {};
}

// name is the sheet's shown name, and relation is its relationship id.
struct SheetRelation {
    QString name, relation;
};

// The sheets in their order, with their relationships, and the workbook's day scale.
std::vector<SheetRelation> SheetRelations(zip_t *archive, bool &date1904) {
    const QString name = QStringLiteral("xl/workbook.xml");
    ZipMember member(archive, name);
    // A missing workbook.xml means the file is not an .xlsx at all, rather than a damaged one.
    if (!member.Found()) throw WorkbookError{QStringLiteral("文件不是 .xlsx 工作簿：缺少 %1").arg(name)};
    QXmlStreamReader xml(&member);
    std::vector<SheetRelation> sheets;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            const QStringView value = Attribute(xml, QLatin1StringView("date1904"));
            // An absent attribute means false; if several workbookPr elements appear, the last one
            // decides.
            date1904 = value == QLatin1String("1") || value == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet") && sheets.size() < 4096) {
            // The lookup goes by local name, so the prefixed relationship id matches whatever its
            // prefix is.
            sheets.push_back({Attribute(xml, QLatin1StringView("name")).toString(),
                              Attribute(xml, QLatin1StringView("id")).toString()});
        }
    }
    CheckRead(xml, member, name);
    if (sheets.empty()) throw WorkbookError{QStringLiteral("工作簿里没有工作表")};
    return sheets;
}

struct Target {
    QString member;
    bool worksheet;
};

// Maps each relationship Id to a member path. "/xl/worksheets/a.xml" drops its leading slash, and
// "worksheets/a.xml" becomes "xl/worksheets/a.xml". Other relationship types are kept but flagged
// as non-worksheets. A repeated Id replaces the earlier entry.
QHash<QString, Target> RelationTargets(zip_t *archive) {
    const QString name = QStringLiteral("xl/_rels/workbook.xml.rels");
    ZipMember member(archive, name);
    // Without the relationships part, no sheet can be found, so the workbook counts as damaged.
    if (!member.Found()) Broken(name);
    QXmlStreamReader xml(&member);
    QHash<QString, Target> targets;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Relationship")) continue;
        const QString target = Attribute(xml, QLatin1StringView("Target")).toString();
        targets.insert(Attribute(xml, QLatin1StringView("Id")).toString(),
                       {target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target,
                        Attribute(xml, QLatin1StringView("Type")).endsWith(QLatin1String("/worksheet"))});
    }
    CheckRead(xml, member, name);
    return targets;
}

// Returns one NumberStyle per xf in cellXfs, in order, so a cell's s index selects its entry. This
// relies on numFmts preceding cellXfs, as the schema orders them, so the custom codes are known
// when each xf is read.
std::vector<NumberStyle> Styles(zip_t *archive) {
    const QString name = QStringLiteral("xl/styles.xml");
    ZipMember member(archive, name);
    std::vector<NumberStyle> styles;
    if (!member.Found()) return styles; // every cell in the general format
    QXmlStreamReader xml(&member);
    QHash<int, QString> codes;
    // xf elements also appear in cellStyleXfs; this flag keeps only those inside cellXfs.
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // The end of cellXfs is an EndElement, so it has to be checked before the StartElement
        // filter below.
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) inCellXfs = false;
        if (token != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("numFmt"))
            codes.insert(Attribute(xml, QLatin1StringView("numFmtId")).toInt(),
                         Attribute(xml, QLatin1StringView("formatCode")).toString());
        else if (xml.name() == QLatin1String("cellXfs"))
            inCellXfs = true;
        else if (inCellXfs && xml.name() == QLatin1String("xf") && styles.size() < 65536) {
            // At most 65536 styles are kept. A missing numFmtId reads as 0.
            const int id = Attribute(xml, QLatin1StringView("numFmtId")).toInt();
            // A custom code from numFmts wins over the built-in code with the same id.
            const QString code = codes.contains(id) ? codes.value(id) : BuiltInFormatCode(id);
            styles.push_back({IsDateFormat(id, code), code});
        }
    }
    CheckRead(xml, member, name);
    return styles;
}

// The text of each <si>: its <t> pieces, the phonetic guides (<rPh>) left out. A text longer
// than a record may be is kept just past that length, enough to show it too long.
std::vector<std::string> SharedStrings(zip_t *archive) {
    const QString name = QStringLiteral("xl/sharedStrings.xml");
    ZipMember member(archive, name);
    std::vector<std::string> shared;
    if (!member.Found()) return shared;
    QXmlStreamReader xml(&member);
    std::string text;
    // Counts the open rPh elements, so any t inside a phonetic guide is skipped.
    int phonetic = 0;
    qint64 total = 0;
    const auto tooMuch = [] { throw WorkbookError{QStringLiteral("工作簿里的文字太多，不像登记簿")}; };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("si")) text.clear();
            if (xml.name() == QLatin1String("rPh")) ++phonetic;
            if (xml.name() == QLatin1String("t") && phonetic == 0) {
                // readElementText consumes through the closing t, so the loop never sees that
                // EndElement.
                const std::string piece = xml.readElementText().toStdString();
                // Keeps at most kMaxRecordBytes + 1 bytes. With N as the limit and N-2 bytes held,
                // a 10-byte piece adds 3, giving N+1. After that the size exceeds N and later
                // pieces are dropped.
                if (text.size() <= RecordSource::kMaxRecordBytes)
                    text += piece.substr(0, RecordSource::kMaxRecordBytes + 1 - text.size());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("rPh")) --phonetic;
            if (xml.name() == QLatin1String("si")) {
                // The 32-byte surcharge makes even empty strings count toward the byte limit.
                total += qint64(text.size()) + 32;
                // Checked before the push, so the vector never holds more than kMaxSharedCount
                // entries.
                if (total > kMaxSharedBytes || qint64(shared.size()) >= kMaxSharedCount) tooMuch();
                shared.push_back(std::move(text));
                // The moved-from string is left in an unspecified state; clear makes it empty for
                // the next si.
                text.clear();
            }
        }
    }
    CheckRead(xml, member, name);
    return shared;
}

} // namespace

// When the stat or the open fails, file_ stays null: Found() is false and the device is never
// opened, so a reader on it sees nothing. size_ is 0 when the archive does not record the
// uncompressed size.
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

// Each chunk is counted in consumed_ before filtering, so the unpacked limit includes bytes the
// filter drops. Once failed_ is set, every later call returns -1.
qint64 ZipMember::readData(char *data, qint64 maxSize) {
    if (failed_) return -1;
    for (;;) {
        const zip_int64_t got = zip_fread(file_, data, zip_uint64_t(maxSize));
        if (got < 0) {
            failed_ = true;
            return -1;
        }
        consumed_ += got;
        // tooBig_ lets XlsxMemberFailed name the size limit instead of calling the file damaged.
        if (consumed_ > kMaxUnpacked) {
            failed_ = tooBig_ = true;
            return -1;
        }
        qint64 kept = got;
        if (!Filter(data, kept)) {
            failed_ = true;
            return -1;
        }
        // All of a piece may be cut; an empty answer would read as the end.
        if (kept > 0 || got == 0) return kept;
    }
}

// Compacts data in place. kept never passes i, so writing data[kept] never overwrites an unread
// byte. The state lives in members, so tags, references and runs may span reads.
bool ZipMember::Filter(char *data, qint64 &size) {
    qint64 kept = 0;
    for (qint64 i = 0; i < size; ++i) {
        const char c = data[i];
        // Each '<' ends any cut and restarts the run count, so every text node is measured and cut
        // on its own, and the following markup is always kept.
        if (c == '<') {
            inMarkup_ = true;
            cutting_ = false;
            run_ = 0;
            entity_ = -1;
        } else if (inMarkup_) {
            if (c == '>') {
                inMarkup_ = false;
                run_ = 0;
            } else if (++run_ > kMaxTextRun) {
                return false; // no writer writes a tag (its attributes) this long
            }
        } else if (cutting_) {
            continue;
        } else {
            // entity_ counts the characters after '&'. "&#x10FFFF;" has 8 before the ';' and
            // passes, while a 13th character fails the member.
            if (c == '&') {
                entity_ = 0;
            } else if (entity_ >= 0) {
                if (c == ';')
                    entity_ = -1;
                else if (++entity_ > kMaxEntity)
                    return false;
            }
            // Past the length, a run is cut where no reference nor character is left open.
            const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
            // The byte that starts the cut is itself dropped, and bytes stay dropped until the
            // next '<'.
            if (++run_ > kMaxTextRun && entity_ < 0 && !continuation && c != ';') {
                cutting_ = true;
                continue;
            }
        }
        data[kept++] = c;
    }
    size = kept;
    return true;
}

// Keeps the workbook's sheet order but lists only worksheet targets. A sheet whose relationship id
// has no entry makes the workbook damaged. If no sheet is a worksheet, the same error as an empty
// workbook is thrown.
XlsxParts ReadXlsxBook(zip_t *archive) {
    XlsxParts parts;
    const std::vector<SheetRelation> sheets = SheetRelations(archive, parts.date1904);
    const QHash<QString, Target> targets = RelationTargets(archive);
    for (const SheetRelation &sheet : sheets) {
        const auto target = targets.constFind(sheet.relation);
        if (target == targets.constEnd()) Broken(QStringLiteral("工作表“%1”找不到").arg(sheet.name));
        if (target->worksheet) parts.sheets.push_back({sheet.name, target->member});
    }
    if (parts.sheets.empty()) throw WorkbookError{QStringLiteral("工作簿里没有工作表")};
    return parts;
}

// Kept apart from ReadXlsxBook, so listing the sheets does not parse the styles and shared
// strings.
void ReadXlsxCellParts(zip_t *archive, XlsxParts &parts) {
    parts.styles = Styles(archive);
    parts.shared = SharedStrings(archive);
}

// Sizes are shown in MiB: 512 for kMaxUnpacked. Any other failure counts as damage.
void XlsxMemberFailed(const ZipMember &member, const QString &name) {
    if (member.TooBig())
        throw WorkbookError{QStringLiteral("工作簿的 %1 解压后超过 %2 MB，不像登记簿")
                                .arg(name)
                                .arg(ZipMember::kMaxUnpacked >> 20)};
    Broken(name);
}
