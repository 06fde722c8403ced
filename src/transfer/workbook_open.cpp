/*
 * Chooses a reader by the file's first eight bytes and makes every failure surface as a
 * WorkbookError. The .xlsx reader runs in a child process. The .xls reader runs here behind
 * GuardedWorkbook and GuardedSheet, which route each opening and each row through Guarded.
 */
#include "transfer/workbook_cells.h"
#include "transfer/workbook_child.h"
#include "transfer/workbook_formats.h"

#include <QFile>
#include <new>

namespace {

// Whatever a reader throws besides its own error, memory run out first of all, ends as one.
template <typename Read> auto Guarded(Read read) {
    // Exceptions not derived from std::exception pass through unchanged.
    try {
        return read();
    } catch (const WorkbookError &) {
        throw;
    } catch (const std::bad_alloc &) {
        throw WorkbookError{QStringLiteral("工作簿太大，读它的内存不够")};
    } catch (const std::exception &) {
        throw WorkbookError{QStringLiteral("工作簿已损坏，无法读出")};
    }
}

class GuardedSheet : public WorkbookSheet {
  public:
    explicit GuardedSheet(std::unique_ptr<WorkbookSheet> sheet) : sheet_(std::move(sheet)) {}
    bool Next(WorkbookRow &row) override {
        // Each row read is guarded, since a sheet can prove broken or run out of memory part way
        // through.
        return Guarded([&] { return sheet_->Next(row); });
    }
    qint64 WorkDone() const override { return sheet_->WorkDone(); }
    qint64 TotalWork() const override { return sheet_->TotalWork(); }

  private:
    std::unique_ptr<WorkbookSheet> sheet_;
};

class GuardedWorkbook : public Workbook {
  public:
    explicit GuardedWorkbook(std::unique_ptr<Workbook> book) : book_(std::move(book)) {}
    int SheetCount() const override { return book_->SheetCount(); }
    QString SheetName(int index) const override { return book_->SheetName(index); }
    std::unique_ptr<WorkbookSheet> OpenSheet(int index) override {
        // The opened sheet is wrapped too, so its rows get the same translation as the opening.
        return std::make_unique<GuardedSheet>(Guarded([&] { return book_->OpenSheet(index); }));
    }

  private:
    std::unique_ptr<Workbook> book_;
};

} // namespace

// libzip, zlib and Qt's XML reader are not ours: a fault in them ends a child, not ruvo.
std::unique_ptr<Workbook> OpenXlsxWorkbook(const QString &path) {
    return OpenInChildProcess(path, OpenXlsxHere);
}

std::unique_ptr<Workbook> OpenXlsWorkbook(const QString &path) {
    return std::make_unique<GuardedWorkbook>(Guarded([&] { return OpenXlsHere(path); }));
}

std::unique_ptr<Workbook> OpenWorkbook(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw WorkbookError{QStringLiteral("无法打开文件 %1").arg(path)};
    // A file shorter than eight bytes matches neither signature and is refused below.
    const QByteArray start = file.read(8);
    if (start.startsWith("PK\x03\x04")) return OpenXlsxWorkbook(path);
    if (start == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return OpenXlsWorkbook(path);
    throw WorkbookError{QStringLiteral("文件不是 .xlsx 或 .xls 工作簿")};
}
