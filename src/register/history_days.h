#pragma once

// How many days the register's history keeps its entries: `[history] days=` in ruvo.conf, a
// whole number of at least 1; the default otherwise.
int HistoryDays();
