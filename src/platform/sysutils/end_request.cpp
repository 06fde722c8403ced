/*
 * Keeps one sig_atomic_t flag that NoteEndRequested sets and EndRequested reads.
 */
#include "sysutils/end_request.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t requested = 0;
} // namespace

void NoteEndRequested() {
    requested = 1;
}

bool EndRequested() {
    return requested != 0;
}
