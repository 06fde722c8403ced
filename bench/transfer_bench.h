#pragma once

// Import of 100,000 rows into a register of 1,000,000 beside a sqlite3 baseline inserting the
// same rows in one transaction; export of 1,000,000 rows to CSV and to XLSX.
void RegisterTransferBenchmarks();
