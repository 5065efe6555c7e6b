#pragma once

#include "kvo_completion.h"

#include <qcorotask.h>

#include <functional>
#include <memory>

// Serialises the main player's loads and seeks on two independent chains. A step queued on a
// chain starts only when every step queued before it on that chain has finished, with success or
// failure; a failing step fails only its own caller and never blocks the steps behind it. Both
// chains start completed, so the first step runs at once.
class KvoMainTransportGate {
public:
    using LoadStep = std::function<QCoro::Task<bool>()>;
    using SeekStep = std::function<QCoro::Task<>()>;

    // Queues the step on the load chain; completes with the step's own result or error.
    QCoro::Task<bool> runLoad(LoadStep step);
    // Queues the step on the seek chain; completes with the step's own completion or error.
    QCoro::Task<> runSeek(SeekStep step);

    // Complete once every step queued so far on that chain has finished (queues nothing).
    QCoro::Task<> seekTail() const;
    QCoro::Task<> loadTail() const;

private:
    std::shared_ptr<KvoCompletion> m_seekTail = KvoCompletion::completed();
    std::shared_ptr<KvoCompletion> m_loadTail = KvoCompletion::completed();
};
