#pragma once

#include <QString>

// The benchmark's own throwaway PostgreSQL server, started at first use.
// A database on it holding the rows of GeneratedRegister(rows), loaded once per run with
// COPY; its connection string.
QString GeneratedServerRegister(int rows);
// A new empty register database on that server; its connection string.
QString EmptyServerRegister(const QString &name);
// Stops the server and removes its folder.
void StopBenchServer();
