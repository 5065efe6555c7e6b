#pragma once

#include <qcorotask.h>

#include <functional>
#include <memory>

// Runs asynchronous steps strictly one after another, in the order they were queued. A step
// starts only when every earlier step has finished; a step that fails passes its error to its
// own caller and never stops the steps behind it. An empty chain runs a new step at once.
//
// The chain ends with its owner (it is the owner's member): a step that still waits for its turn
// then never runs, and its run() completes at once with KvoContextEnded, as does a run() asked of
// the ending chain. A step that is running goes on to its own end (it checks its owner itself).
class KvoTaskChain {
public:
    using Step = std::function<QCoro::Task<>()>;

    KvoTaskChain();
    ~KvoTaskChain();
    KvoTaskChain(const KvoTaskChain&) = delete;
    KvoTaskChain& operator=(const KvoTaskChain&) = delete;

    // Queues the step and completes when it has run; rethrows the step's own failure.
    QCoro::Task<> run(Step step);

    // True when no step runs or waits.
    bool idle() const;
    // Steps waiting behind the running one.
    int waiting() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
