#pragma once

#include "transfer/workbook_reader.h"

// A workbook read by `open` in a child process of this one, which hands the sheet names and
// then a sheet's rows back through a pipe: a fault inside a library the reader uses ends the
// child, never ruvo, and cannot touch ruvo's memory. The child may take kMemoryBudget more
// memory than ruvo had when it started and kCpuSeconds of processor time; a child that says
// nothing for kSilentSeconds while it is waited for is ended. Every end is a WorkbookError.
std::unique_ptr<Workbook> OpenInChildProcess(const QString &path, std::unique_ptr<Workbook> (*open)(const QString &));

namespace workbook_child {
constexpr qint64 kMemoryBudget = qint64(1) << 30;
constexpr int kCpuSeconds = 300;
constexpr int kSilentSeconds = 120;
} // namespace workbook_child
