#include "util/kvo_serial_worker.h"

#include "kvo_task_wait.h"
#include "kvo_thread_names.h"

#include <QCoreApplication>
#include <QObject>
#include <QSemaphore>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Hands one job over and notes, on the caller's thread, when it came back and with what. With a
// gate, the job waits for it (at most 30 s) before it starts.
QCoro::Task<> serialWorkerCall(KvoSerialWorker* worker, int job, bool fail, QStringList* done,
                               std::vector<QThread*>* jobThreads, QSemaphore* gate = nullptr) {
    try {
        QCoro::Task<int> running = worker->run<int>([job, fail, jobThreads, gate]() {
            if (gate) {
                gate->tryAcquire(1, 30000);
            }
            jobThreads->at(static_cast<std::size_t>(job)) = QThread::currentThread();
            if (fail) {
                throw std::runtime_error("job failed");
            }
            return job * 10;
        });
        const int result = co_await running;
        done->append(QString::number(result));
    } catch (const std::exception& error) {
        done->append(QString::fromUtf8(error.what()));
    }
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        done->append(QStringLiteral("completed on a foreign thread"));
    }
}

} // namespace

TEST(KvoSerialWorker, JobsRunOffTheCallersThreadAndCallersCompleteInOrderWithTheirFailures) {
    QObject context;
    KvoSerialWorker worker(&context, QStringLiteral("kvo-test-writer"));
    QStringList done;
    std::vector<QThread*> threads(4, nullptr);
    // The first job waits until every call is made: a job that is done before its caller waits
    // may complete that caller at once, so only an open gate tells a call that ran its job inline.
    QSemaphore gate;
    for (int job = 0; job < 4; ++job) {
        serialWorkerCall(&worker, job, job == 1, &done, &threads, job == 0 ? &gate : nullptr);
    }
    EXPECT_TRUE(done.isEmpty()) << "nothing completes inside the call";
    EXPECT_FALSE(worker.idle());
    gate.release();
    kvoWait([](KvoSerialWorker* w, QStringList* d) -> QCoro::Task<> {
        // Queued behind the four: done when they are.
        QCoro::Task<int> last = w->run<int>([]() { return 0; });
        co_await last;
        d->append(QStringLiteral("last"));
    }(&worker, &done));
    EXPECT_EQ(done, QStringList({"0", "job failed", "20", "30", "last"}));
    for (QThread* thread : threads) {
        EXPECT_NE(thread, nullptr);
        EXPECT_NE(thread, QCoreApplication::instance()->thread());
    }
    EXPECT_TRUE(worker.idle());
}

// finishAll completes the callers without an event loop, and a job that a completed caller hands
// over meanwhile is finished as well.
TEST(KvoSerialWorker, FinishAllCompletesEveryCallerAtOnceWithTheJobsTheyAddMeanwhile) {
    QObject context;
    KvoSerialWorker worker(&context, QStringLiteral("kvo-test-writer"));
    QStringList done;
    const auto chained = [](KvoSerialWorker* w, QStringList* d) -> QCoro::Task<> {
        QCoro::Task<int> first = w->run<int>([]() { return 1; });
        d->append(QString::number(co_await first));
        QCoro::Task<int> second = w->run<int>([]() { return 2; });
        d->append(QString::number(co_await second));
    };
    chained(&worker, &done);
    EXPECT_TRUE(worker.finishAll());
    EXPECT_EQ(done, QStringList({"1", "2"}));
    EXPECT_TRUE(worker.idle());
    EXPECT_FALSE(worker.finishAll()) << "nothing left";
    QCoreApplication::processEvents();
    EXPECT_EQ(done, QStringList({"1", "2"})) << "the late notices of the finished jobs change nothing";
}

// A debugger shows the worker's thread under the name its owner gave.
TEST(KvoSerialWorker, ItsThreadCarriesTheNameItsOwnerGave) {
    QObject context;
    KvoSerialWorker worker(&context, QStringLiteral("kvo-test-writer"));
    EXPECT_EQ(kvoWait(worker.run<QString>([]() { return kvoThisThreadName(); })),
              QStringLiteral("kvo-test-writer"));
}
