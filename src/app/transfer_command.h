#pragma once

#include <optional>

// `ruvo --import FILE [--dry-run]` and `ruvo --export FILE`: the work done on the register the
// program would open, without a window and without touching a running instance. Gives the
// exit code (0 done, refused lines included; 1 nothing could be done), or nothing when the
// arguments ask for neither, and the program starts as usual.
std::optional<int> RunTransferCommand(int argc, char *argv[]);
