/*
 * Turns termination signals into a callback from the event loop. The handler writes one byte into
 * a non-blocking socket pair, and a socket notifier on the other end drains it and then calls
 * back.
 */
#include "forms/end_requests.h"
#include "sysutils/end_request.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe.
void OnSignal(int) {
    NoteEndRequested();
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[0], &byte, 1);
}

} // namespace

void WatchEndRequests(std::function<void()> onRequest) {
    // Installed once; later calls are ignored.
    if (signalPipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) return;

    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onRequest = std::move(onRequest)] {
        char bytes[16];
        // Reads until the pair is empty, so signals that arrive together give one call.
        while (::read(signalPipe[1], bytes, sizeof bytes) > 0) {
        }
        onRequest();
    });

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}
