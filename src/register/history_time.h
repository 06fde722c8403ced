#pragma once

#include "db/variant.h"

#include <QDateTime>

// The moment a history entry was written, as either engine gives it back: an ISO text with or
// without its offset (none: the desk's local time, as a file keeps it), or seconds since 1970.
QDateTime HistoryTime(const Variant &stored);
