#include "kvo_bounded_debounce.h"

#include <algorithm>

int KvoBoundedDebounce::nextWaitMs(std::int64_t nowMicros) {
    // A clock that went back begins a new burst rather than waiting longer.
    if (!m_burstStart || nowMicros < *m_burstStart) {
        m_burstStart = nowMicros;
    }
    const std::int64_t waitedMs = (nowMicros - *m_burstStart) / 1000;
    const std::int64_t leftMs = std::max<std::int64_t>(0, m_longestMs - waitedMs);
    return static_cast<int>(std::min<std::int64_t>(m_quietMs, leftMs));
}
