#pragma once

#include <qcorotask.h>

#include <functional>
#include <memory>

// Runs asynchronous steps strictly one after another, in the order they were queued. A step
// starts only when every earlier step has finished; a step that fails passes its error to its
// own caller and never stops the steps behind it. An empty chain runs a new step at once.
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
