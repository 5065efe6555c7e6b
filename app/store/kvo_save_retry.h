#pragma once

#include <functional>
#include <memory>

class KvoClock;
class KvoTimer;

// The pause before the next try after the given number of failed saves in a row (1 or more):
// 2 s, 5 s, 15 s, 30 s, then every 60 s.
int kvoSaveRetryDelayMs(int failures);

// Keeps a failed save of the local state from being forgotten: after a failure the state counts as
// unsaved, and the save is tried again on the clock after a growing pause (kvoSaveRetryDelayMs)
// until one succeeds. Any successful save (a try of its own or a later request) writes the whole
// state and so ends the tries. The owner tries once more before it goes away (see unsaved()).
class KvoSaveRetry {
public:
    // retry starts a new save; clock must outlive this object.
    KvoSaveRetry(KvoClock& clock, std::function<void()> retry);
    ~KvoSaveRetry();
    KvoSaveRetry(const KvoSaveRetry&) = delete;
    KvoSaveRetry& operator=(const KvoSaveRetry&) = delete;

    void saveFailed();
    void saveSucceeded();
    // The last save failed and none has succeeded since.
    bool unsaved() const { return m_failures > 0; }
    // Failed saves in a row.
    int failures() const { return m_failures; }
    // No more timed tries (the owner is going away); unsaved() still tells.
    void stop();

private:
    KvoClock& m_clock;
    std::function<void()> m_retry;
    std::unique_ptr<KvoTimer> m_timer;
    int m_failures = 0;
    bool m_stopped = false;
};
