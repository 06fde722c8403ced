#pragma once

// Moments a test on a real desktop may time the program by, apart from the time its own
// probes take. Only with RUVO_MOMENTS=1 in the environment: each is then written to standard
// error as "ruvo: moment <name> <milliseconds since the epoch>".
void LogMoment(const char *name);
