#pragma once

#include <qcorotask.h>

// Runs a task of the remote client that nobody awaits; a failure is logged as
// "Korvanto: <what> fehlgeschlagen: <why>" and goes no further.
void kvoRemoteStartUnawaited(QCoro::Task<> task, const char* what);
