#pragma once

#include <cstdint>
#include <optional>
#include <utility>

// A value that is costly to read (a listing of the network interfaces, a search of the disk) and
// may change at any time, kept for a short while so that a burst of requests reads it once. The
// times are the caller's clock in microseconds; a clock that went back reads anew.
template <typename T> class KvoShortLivedValue {
public:
    explicit KvoShortLivedValue(std::int64_t lifetimeMicros) : m_lifetime(lifetimeMicros) {}

    template <typename Read> const T& get(std::int64_t nowMicros, Read&& read) {
        if (!m_value || nowMicros < m_takenAt || nowMicros - m_takenAt >= m_lifetime) {
            m_value = std::forward<Read>(read)();
            m_takenAt = nowMicros;
        }
        return *m_value;
    }

    // The next get reads anew.
    void forget() { m_value.reset(); }

private:
    std::int64_t m_lifetime;
    std::int64_t m_takenAt = 0;
    std::optional<T> m_value;
};
