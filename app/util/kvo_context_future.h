#pragma once

#include <QFuture>
#include <QObject>

#include <qcorotask.h>

// Waits until work on another thread has finished (its future), for the context: the object whose
// work waits and whose members the code after the wait touches. When the context is destroyed
// first, the coroutine is resumed at that moment and the await throws KvoContextEnded
// (kvo_event_loop_turn.h), also when the context is already gone at the call; the work itself runs
// on to its end, with nothing of the context. The result is read from the future (or from what
// the work filled in) only after a wait that did not throw.
QCoro::Task<> kvoAwaitFinished(QObject& context, QFuture<void> future);
