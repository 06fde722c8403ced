#include "transfer/csv_field.h"
#include "transfer/export_writers.h"
#include "transfer/formula_guard.h"
#include "transfer/register_export.h"

#include <QFile>

namespace {

class CsvFile {
  public:
    explicit CsvFile(const QString &name) : file_(name) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) Fail();
    }
    void Line(const QString (&fields)[kExportColumns]) {
        for (int c = 0; c < kExportColumns; ++c) {
            if (c) buffer_ += ',';
            AppendCsvField(buffer_, fields[c]);
        }
        buffer_ += "\r\n";
        if (buffer_.size() >= (1 << 16)) Flush();
    }
    void Close() {
        Flush();
        if (!file_.flush()) Fail();
        file_.close();
    }

  private:
    void Flush() {
        if (file_.write(buffer_) != buffer_.size()) Fail();
        buffer_.clear();
    }
    [[noreturn]] void Fail() { throw ExportFailure{file_.errorString()}; }

    QFile file_;
    QByteArray buffer_ = "\xEF\xBB\xBF"; // the byte-order mark spreadsheets look for
};

} // namespace

// RFC 4180: a field holding a separator, a quote or a line break goes in quotes; spaces at
// either end too, since a reader may trim them. A text a spreadsheet would run as a formula is
// kept a text.
void AppendCsvField(QByteArray &out, const QString &text) {
    const QByteArray utf8 = GuardedCell(text).toUtf8();
    const bool quote = utf8.contains(',') || utf8.contains('"') || utf8.contains('\n') ||
                       utf8.contains('\r') || utf8.startsWith(' ') || utf8.endsWith(' ') ||
                       utf8.contains('\t');
    if (!quote) {
        out += utf8;
        return;
    }
    out += '"';
    for (char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

qint64 WriteCsvExport(const QString &file, ExportRows &rows, const ExportProgress &progress) {
    CsvFile csv(file);
    QString titles[kExportColumns];
    for (int c = 0; c < kExportColumns; ++c)
        titles[c] = QString::fromUtf8(kExportTitles[c]);
    csv.Line(titles);
    ExportRow row;
    qint64 done = 0;
    while (rows.Next(row)) {
        csv.Line(row.text);
        ++done;
        if (progress && done % kExportProgressEvery == 0 && !progress(done, rows.Total())) return -1;
    }
    csv.Close();
    return done;
}
