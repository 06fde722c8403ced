#pragma once

struct CommandLine;

// `ruvo --import FILE [--dry-run]` and `ruvo --export FILE`: the work done on the register the
// program would open, without a window and without touching a running instance. Gives the
// exit code: 0 done, refused lines included; 1 nothing could be done.
int RunTransferCommand(const CommandLine &line, int argc, char *argv[]);
