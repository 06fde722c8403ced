// libFuzzer target: a workbook reader of this process (.xlsx through libzip and the XML reader,
// or the .xls compound-file and BIFF8 reader, chosen by WORKBOOK_XLS) on arbitrary bytes. Every
// sheet is read to its end or the file refused; nothing may crash, hang or leak; no row holds
// more than a record may; a shown text only stands beside a number's text; the first rows of
// each sheet go through the header reading as the import reads them.
#include "transfer/import_header.h"
#include "transfer/workbook_cells.h"
#include "transfer/workbook_formats.h"

#include <QTemporaryFile>
#include <cstddef>
#include <cstdint>

namespace {
constexpr int kHeaderRows = 10;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The zip library reads from a path; the .xls reader does too, as ruvo gives it one.
    QTemporaryFile file;
    if (!file.open()) __builtin_trap();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.flush();
    try {
#ifdef WORKBOOK_XLS
        const auto book = OpenXlsHere(file.fileName());
#else
        const auto book = OpenXlsxHere(file.fileName());
#endif
        for (int s = 0; s < book->SheetCount(); ++s) {
            (void)book->SheetName(s);
            const auto sheet = book->OpenSheet(s);
            WorkbookRow row;
            qint64 line = 0;
            for (int n = 0; sheet->Next(row); ++n) {
                std::size_t held = 0;
                std::vector<std::string> texts;
                for (const WorkbookCell &cell : row.cells) {
                    held += cell.text.size() + cell.shown.size();
                    if (!cell.shown.empty() && cell.kind != WorkbookCell::Kind::Number) __builtin_trap();
                    texts.push_back(cell.ShownText());
                }
                if (held > RecordSource::kMaxRecordBytes) __builtin_trap();
                if (row.line < 1) __builtin_trap();
                line = row.line;
                if (n < kHeaderRows) (void)ReadImportHeader(texts);
            }
            (void)line;
        }
    } catch (const WorkbookError &) {
    }
    return 0;
}
