#pragma once

#include "kvo_task_chain.h"

#include <QObject>
#include <QPointer>

#include <qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>

// Runs an expensive step (a save of the whole state) at most once per burst of requests: the
// requests of one event-loop turn share one run that starts at the next turn, and requests that
// come while a run is under way share the one run after it. A request completes when a run that
// started after it has finished, so that run has seen everything the requester changed before it
// asked; the requests of one run complete in the order they came. Runs go one after another; a
// failure of a run goes to the request that started it. A run that has not started when this
// object goes never starts: every request of it completes with KvoContextEnded.
class KvoCoalescedRuns {
public:
    using Step = KvoTaskChain::Step;

    explicit KvoCoalescedRuns(QObject* context);
    ~KvoCoalescedRuns();
    KvoCoalescedRuns(const KvoCoalescedRuns&) = delete;
    KvoCoalescedRuns& operator=(const KvoCoalescedRuns&) = delete;

    // The step of the first request of a burst runs; the later ones of that burst only wait.
    QCoro::Task<> request(Step step);
    // Starts a run that still waits for its turn now; the owner calls it before it goes away.
    void flush();
    // True while a run waits for its turn (a request now joins it).
    bool pending() const { return m_waitingBurst != nullptr; }
    // True when no run waits or runs.
    bool idle() const { return m_chain.idle(); }

private:
    struct NextTurn;
    struct Burst;
    struct BurstDone;

    QCoro::Task<> runBurst(std::shared_ptr<Burst> burst, Step step);

    QPointer<QObject> m_context;
    KvoTaskChain m_chain;
    // The burst whose run has not started yet.
    std::shared_ptr<Burst> m_waitingBurst;
    struct WaitingTurn {
        std::coroutine_handle<> handle;
        // Resumed by this object's end: the run ends without its step.
        bool ended = false;
    };
    // The run waiting for its turn; shared with the turn's timer, which may outlive this object.
    std::shared_ptr<WaitingTurn> m_waitingTurn = std::make_shared<WaitingTurn>();
};
