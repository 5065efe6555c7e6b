/*
 * Turns termination signals into a callback on the event loop. The signal handler only writes one
 * byte into a socket pair; a notifier on the other end reads it and runs the callback as ordinary
 * code.
 */
#include "kvo_unix_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Written by the signal handler, read by the event loop (the self-pipe pattern).
int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    // A signal handler may call only async-signal-safe functions, and write is one. The byte's
    // value is irrelevant; its arrival wakes the notifier.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

} // namespace

void kvoQuitOnTerminationSignals(QCoreApplication& application, std::function<void()> quit) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        qWarning("Korvanto: Signalbehandlung konnte nicht eingerichtet werden");
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [quit = std::move(quit)]() {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[1], &byte, 1);
        qInfo("Korvanto: Beenden angefordert");
        quit();
    });
    // Installed last, so that no signal can reach the handler while the descriptors are still -1.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}
