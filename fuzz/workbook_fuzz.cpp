// libFuzzer target: a workbook reader (.xlsx through libzip and the XML reader, or .xls through
// FreeXL, chosen by WORKBOOK_XLS) on arbitrary bytes. Every row is read to the end or the file
// refused; nothing may crash, hang or leak, and no record holds more than a record may.
#include "transfer/workbook_cells.h"
#include "transfer/workbook_reader.h"

#include <QTemporaryFile>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Both libraries read from a path.
    QTemporaryFile file;
    if (!file.open()) __builtin_trap();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.flush();
    try {
#ifdef WORKBOOK_XLS
        const auto reader = OpenXls(file.fileName());
#else
        const auto reader = OpenXlsx(file.fileName());
#endif
        CsvRecord record;
        while (reader->Next(record)) {
            std::size_t held = 0;
            for (const std::string &field : record.fields)
                held += field.size();
            if (held > RecordSource::kMaxRecordBytes) __builtin_trap();
        }
    } catch (const WorkbookError &) {
    }
    return 0;
}
