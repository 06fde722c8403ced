#pragma once

#include <initializer_list>

// Registers every benchmark for these register sizes, the memory figure first.
void RegisterRegisterBenchmarks(const std::initializer_list<int> &sizes);
// Closes the register the last benchmarks used, before the application goes.
void ReleaseBenchmarkRegisters();
