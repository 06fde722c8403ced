#pragma once

#include <QString>

// The benchmark's own throwaway PostgreSQL server, started at first use.
// A database on it holding the rows of GeneratedRegister(rows), loaded once per run with
// COPY; its connection string.
QString GeneratedServerRegister(int rows);
// A new empty register database on that server; its connection string.
QString EmptyServerRegister(const QString &name);
// A database of its own holding the rows of GeneratedRegister(rows) as the program made it,
// copied afresh (any earlier copy of that name dropped) from a template loaded once.
QString CopyOfServerRegister(const QString &name, int rows);
// Takes the history's table, function and triggers away from the register at `connection`, as
// a register made before the history was; returns `connection`.
QString WithoutHistory(const QString &connection);
// Drops such a copy, ending any connection still open to it.
void DropServerRegister(const QString &name);
// Stops the server and removes its folder.
void StopBenchServer();
