#include "util/kvo_event_loop_turn.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Long work of the context in two pieces with a turn of the event loop between them.
QCoro::Task<> twoPieces(QObject& context, QStringList& events, QString name) {
    try {
        events.append(name + QStringLiteral(" first piece"));
        co_await kvoYieldToEventLoop(context);
        events.append(name + QStringLiteral(" second piece"));
    } catch (const KvoContextEnded&) {
        events.append(name + QStringLiteral(" ended"));
    }
}

void deliverQueuedCalls() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

} // namespace

TEST(KvoEventLoopTurn, WorkGoesOnAfterTheTurnOnlyWhileItsContextIsThere) {
    QStringList events;
    auto kept = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    QCoro::Task<> keptWork = twoPieces(*kept, events, QStringLiteral("kept"));
    QCoro::Task<> goneWork = twoPieces(*gone, events, QStringLiteral("gone"));
    EXPECT_EQ(events, QStringList({"kept first piece", "gone first piece"}));
    gone.reset();
    EXPECT_EQ(events, QStringList({"kept first piece", "gone first piece", "gone ended"}))
        << "the context's end resumes the work at once, only to end it";
    EXPECT_TRUE(goneWork.isReady()) << "its frame does not wait for a turn that never comes";
    // Every call still queued is delivered, as at the program's end: none reaches the gone work.
    deliverQueuedCalls();
    EXPECT_EQ(events,
              QStringList({"kept first piece", "gone first piece", "gone ended", "kept second piece"}));
    EXPECT_TRUE(keptWork.isReady());
}
