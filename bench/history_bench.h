#pragma once

// What the history costs on a register file of 1,000,000 rows: a save and an import of
// 100,000 rows with it beside the same without it, and its size after an office's year.
void RegisterHistoryBenchmarks();
// The same on a register on the benchmark's server.
void RegisterServerHistoryBenchmarks();
