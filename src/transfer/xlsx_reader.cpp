#include "transfer/workbook_cells.h"
#include "transfer/workbook_reader.h"
#include "transfer/xlsx_parts.h"

#include <QFile>
#include <QXmlStreamReader>
#include <zip.h>

namespace {

// Days between the 1904 day scale's start and the 1900 one's.
constexpr double k1904Offset = 1462;

// The column of a cell reference ("C7" is 2); -1 without letters.
int ColumnOf(QStringView reference) {
    int column = 0, letters = 0;
    for (QChar c : reference) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z')) break;
        column = column * 26 + (c.unicode() - 'A' + 1);
        if (++letters > 3) return -1;
    }
    return letters ? column - 1 : -1;
}

// Also when the reader's construction fails half way.
struct ZipDiscard {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};

class XlsxReader : public RecordSource {
  public:
    explicit XlsxReader(const QString &path) {
        int error = 0;
        archive_.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
        if (!archive_) throw WorkbookError{QStringLiteral("文件不是 .xlsx 工作簿")};
        parts_ = ReadXlsxParts(archive_.get());
        sheet_ = std::make_unique<ZipMember>(archive_.get(), parts_.firstSheet);
        if (!sheet_->Found()) throw WorkbookError{QStringLiteral("工作簿已损坏：缺少第一张工作表")};
        xml_.setDevice(sheet_.get());
    }
    ~XlsxReader() override { xml_.setDevice(nullptr); }

    bool Next(CsvRecord &record) override {
        record.fields.clear();
        record.tooLong = false;
        while (!xml_.atEnd()) {
            if (xml_.readNext() == QXmlStreamReader::StartElement && xml_.name() == QLatin1String("row")) {
                const qint64 number = Attribute(QLatin1StringView("r")).toLongLong();
                row_ = number > 0 ? number : row_ + 1;
                record.line = row_;
                ReadRow(record);
                if (!IsEmpty(record)) return true;
                record.fields.clear();
                record.tooLong = false;
            }
        }
        if (xml_.hasError() || sheet_->Failed())
            throw WorkbookError{QStringLiteral("工作簿已损坏：第一张工作表在第 %1 行之后无法读出").arg(row_)};
        return false;
    }
    qint64 WorkDone() const override { return sheet_->Consumed(); }
    qint64 TotalWork() const override { return sheet_->Size(); }

  private:
    QStringView Attribute(QLatin1StringView name) const {
        for (const QXmlStreamAttribute &attribute : xml_.attributes())
            if (attribute.name() == name) return attribute.value();
        return {};
    }

    static bool IsEmpty(const CsvRecord &record) {
        for (const std::string &field : record.fields)
            if (!field.empty()) return false;
        return true;
    }

    void ReadRow(CsvRecord &record) {
        std::size_t bytes = 0;
        int next = 0;
        while (!xml_.atEnd()) {
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::EndElement && xml_.name() == QLatin1String("row")) return;
            if (token != QXmlStreamReader::StartElement || xml_.name() != QLatin1String("c")) continue;
            const int at = ColumnOf(Attribute(QLatin1StringView("r")));
            const int column = at >= 0 ? at : next;
            next = column + 1;
            std::string text = ReadCell();
            if (record.tooLong || text.empty()) continue;
            bytes += text.size() + std::size_t(column >= int(record.fields.size()) ? column - record.fields.size() : 0);
            if (bytes > kMaxRecordBytes || column > 16383) {
                record.tooLong = true;
                continue;
            }
            if (column >= int(record.fields.size())) record.fields.resize(std::size_t(column) + 1);
            record.fields[std::size_t(column)] = std::move(text);
        }
    }

    // The cell the reader stands on, as text; the reader is left at its end.
    std::string ReadCell() {
        const QString type = Attribute(QLatin1StringView("t")).toString();
        const int style = Attribute(QLatin1StringView("s")).toInt();
        QString value;
        std::string inlineText;
        while (!xml_.atEnd()) {
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::EndElement && xml_.name() == QLatin1String("c")) break;
            if (token != QXmlStreamReader::StartElement) continue;
            if (xml_.name() == QLatin1String("v"))
                value = xml_.readElementText();
            else if (xml_.name() == QLatin1String("t"))
                inlineText += xml_.readElementText().toStdString();
            else if (xml_.name() == QLatin1String("rPh") || xml_.name() == QLatin1String("f"))
                xml_.skipCurrentElement();
        }
        if (type == QLatin1String("inlineStr")) return inlineText;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const qsizetype index = value.toLongLong(&ok);
            return ok && index >= 0 && index < qsizetype(parts_.shared.size()) ? parts_.shared[std::size_t(index)]
                                                                             : std::string();
        }
        if (type == QLatin1String("str") || type == QLatin1String("e")) return value.toStdString();
        if (type == QLatin1String("b")) return value == QLatin1String("1") ? "TRUE" : "FALSE";
        if (type == QLatin1String("d")) return value.left(10).toStdString(); // an ISO date
        if (value.isEmpty()) return {};
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok) return value.toStdString();
        const bool isDate = style >= 0 && style < int(parts_.dateStyles.size()) && parts_.dateStyles[std::size_t(style)];
        if (isDate) return DateCellText(parts_.date1904 ? number + k1904Offset : number);
        return NumberCellText(number);
    }

    std::unique_ptr<zip_t, ZipDiscard> archive_; // outlives the member read from it
    XlsxParts parts_;
    std::unique_ptr<ZipMember> sheet_;
    QXmlStreamReader xml_;
    qint64 row_ = 0;
};

} // namespace

std::unique_ptr<RecordSource> OpenXlsx(const QString &path) {
    return std::make_unique<XlsxReader>(path);
}
