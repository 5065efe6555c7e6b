#pragma once

class QCoreApplication;

// Ends the event loop cleanly on SIGTERM, SIGINT and SIGHUP (a service stop, Ctrl+C, a closed
// terminal), so the application saves and releases what it holds.
void kvoQuitOnTerminationSignals(QCoreApplication& application);
