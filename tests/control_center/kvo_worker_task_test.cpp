#include "control_center/kvo_worker_task.h"
#include "kvo_task_wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSemaphore>
#include <QStringList>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// Work of the context on a worker; the job waits until the test opens its gate.
QCoro::Task<> answerOfWorker(QObject& context, std::shared_ptr<QSemaphore> gate,
                             std::shared_ptr<std::atomic<bool>> jobEnded, QStringList& events, QString name) {
    try {
        std::function<int()> job = [gate, jobEnded]() {
            gate->acquire();
            jobEnded->store(true);
            return 7;
        };
        QCoro::Task<int> running = kvoRunOnWorker<int>(context, std::move(job));
        const int answer = co_await running;
        events.append(name + QStringLiteral(" answer ") + QString::number(answer));
    } catch (const KvoContextEnded&) {
        events.append(name + QStringLiteral(" ended"));
    }
}

// Delivers what the worker's end posted, as at the program's end.
void deliverPostedCalls() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
}

} // namespace

TEST(KvoRunOnWorker, TheAnswerGoesOnOnlyWhileItsContextIsThereAndTheJobRunsToItsEnd) {
    QStringList events;
    auto gate = std::make_shared<QSemaphore>();
    auto keptJobEnded = std::make_shared<std::atomic<bool>>(false);
    auto goneJobEnded = std::make_shared<std::atomic<bool>>(false);
    auto kept = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    QCoro::Task<> keptWork = answerOfWorker(*kept, gate, keptJobEnded, events, QStringLiteral("kept"));
    QCoro::Task<> goneWork = answerOfWorker(*gone, gate, goneJobEnded, events, QStringLiteral("gone"));
    EXPECT_TRUE(events.isEmpty());

    gone.reset();
    EXPECT_EQ(events.join(u'|').toStdString(), "gone ended")
        << "the context's end resumes the work at once, only to end it";
    EXPECT_TRUE(goneWork.isReady()) << "its frames do not wait for a worker that belongs to nobody";
    EXPECT_FALSE(goneJobEnded->load()) << "the job is still held at its gate";

    // Both jobs run to their end; what their ends post reaches only the work whose context is there.
    gate->release(2);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(goneJobEnded->load());
    EXPECT_TRUE(kvoRunUntil([&keptWork]() { return keptWork.isReady(); }, 30000));
    deliverPostedCalls();
    EXPECT_EQ(events.join(u'|').toStdString(), "gone ended|kept answer 7");
}
