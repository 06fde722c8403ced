#pragma once

#include "transfer/import_header.h"
#include "transfer/import_source.h"

#include <memory>

// Offices put a title, a date or a note above a register's header, and instructions on a sheet
// before it: the header is looked for among a sheet's first rows, on each sheet in turn.
inline constexpr qint64 kHeaderRows = 10;

struct FoundHeader {
    ImportHeader header;
    qint64 line = 0; // the header's row
    int sheet = 0;
    std::unique_ptr<RecordSource> records; // standing on the row after the header
};

// The first row among the first kHeaderRows of the first sheet that names the tax-number
// column. Throws ImportFailure when no sheet has one, saying what was found instead.
FoundHeader FindHeader(ImportSource &source, const QString &path);
