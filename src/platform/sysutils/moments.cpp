/*
 * Writes a named millisecond timestamp to standard error, but only when RUVO_MOMENTS was 1 at the
 * first call.
 */
#include "sysutils/moments.h"

#include <QDateTime>
#include <QtGlobal>
#include <cstdio>

void LogMoment(const char *name) {
    static const bool wanted = qgetenv("RUVO_MOMENTS") == "1";
    if (!wanted) return;
    std::fprintf(stderr, "ruvo: moment %s %lld\n", name,
                 static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    std::fflush(stderr);
}
