#pragma once

#include <cstdint>
#include <optional>

// The waits of a debounce that a steady stream of requests cannot put off for good: a request
// waits `quietMs` for the next one, but the first request of a burst runs at most `longestMs`
// after it came, however many follow. The times are the caller's monotonic clock in microseconds.
class KvoBoundedDebounce {
public:
    KvoBoundedDebounce(int quietMs, int longestMs) : m_quietMs(quietMs), m_longestMs(longestMs) {}

    // The wait of a request at `nowMicros`; the first request after end() begins a burst.
    int nextWaitMs(std::int64_t nowMicros);
    // The burst ran (or was dropped): the next request begins a new one.
    void end() { m_burstStart.reset(); }
    bool inBurst() const { return m_burstStart.has_value(); }

private:
    int m_quietMs;
    int m_longestMs;
    std::optional<std::int64_t> m_burstStart;
};
