// libFuzzer target: the CSV reader and the import's date reading on arbitrary bytes. Every
// record is read to the end or refused as no text; nothing may crash, hang or leak.
#include "transfer/csv_reader.h"
#include "transfer/import_dates.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    // Each line, as text, is also a candidate date.
    for (std::size_t start = 0; start <= bytes.size();) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        const ImportDate date =
            ReadImportDate(QString::fromUtf8(bytes.data() + start, qsizetype(end - start)));
        if (date.reading == DateReading::Date && (date.day < 1 || date.day > 2958465)) __builtin_trap();
        start = end + 1;
    }
    std::istringstream in(bytes);
    try {
        CsvReader reader(in);
        CsvRecord record;
        qint64 lastLine = 0;
        while (reader.Next(record)) {
            if (record.line <= lastLine) __builtin_trap(); // lines only move forwards
            lastLine = record.line;
            std::size_t held = 0;
            for (const std::string &field : record.fields)
                held += field.size();
            if (held > CsvReader::kMaxRecordBytes) __builtin_trap();
        }
    } catch (const CsvError &) {
    }
    return 0;
}
