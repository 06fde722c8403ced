#pragma once

#include <QtGlobal>
#include <string>
#include <vector>

// One record of a file being imported: its cells as UTF-8 texts and the line (the sheet's row)
// it starts on.
struct CsvRecord {
    qint64 line = 0;
    std::vector<std::string> fields;
    bool tooLong = false; // the record passed the size a record may have; its end was dropped
    // A workbook's cells as their number formats show them, where that differs from the field
    // (a zero-padded number); empty otherwise, and for a text file.
    std::vector<std::string> shown;

    const std::string &Shown(std::size_t column) const {
        return column < shown.size() && !shown[column].empty() ? shown[column] : fields[column];
    }
};

// Where an import reads its records from, one at a time: a delimited text file or a workbook's
// sheet, each as its cells' texts.
class RecordSource {
  public:
    // Bytes a record may hold; a longer one is cut there and marked.
    static constexpr std::size_t kMaxRecordBytes = 1 << 20;

    virtual ~RecordSource() = default;
    // The next record; false at the end.
    virtual bool Next(CsvRecord &record) = 0;
    // How far the reading has come, in units of TotalWork(), for progress.
    virtual qint64 WorkDone() const = 0;
    virtual qint64 TotalWork() const = 0;
};
