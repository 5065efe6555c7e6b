#pragma once

#include <functional>

class QCoreApplication;

// Asks the program to end cleanly on SIGTERM, SIGINT and SIGHUP (a service stop, Ctrl+C, a closed
// terminal), so the application saves and releases what it holds: `quit` runs on the event loop
// and ends it (at once or after a last word to other devices).
void kvoQuitOnTerminationSignals(QCoreApplication& application, std::function<void()> quit);
