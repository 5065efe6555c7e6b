#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// Runs the event loop for at most `ms`, or until `done` says so; each turn waits up to `turnMs` for
// events. Returns whether `done` came true in time.
template <typename Done> bool kvoBenchRunLoop(int ms, Done done, int turnMs = 1) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, turnMs);
    }
    return true;
}
