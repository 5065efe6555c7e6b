#pragma once

#include <qcorotask.h>

// Lets the event loop run the work that is waiting (timers, other requests) before the coroutine
// goes on: long work on the UI thread awaits this between its pieces.
QCoro::Task<> kvoYieldToEventLoop();
