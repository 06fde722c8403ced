#pragma once

#include <initializer_list>

// Registers the benchmarks of a register on a PostgreSQL server for these sizes: the
// memory of the largest listing first, then each operation through ruvo beside libpq,
// then the time a change notice takes to reach another connection.
void RegisterServerBenchmarks(const std::initializer_list<int> &sizes);
// Closes the registers the last benchmarks used, before the server goes.
void ReleaseServerBenchmarks();
