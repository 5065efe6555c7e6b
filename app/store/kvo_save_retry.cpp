/*
 * Repeats a failed save after growing pauses until one succeeds or stop() is called. Every
 * attempt's result has to be reported back, since only saveFailed() starts the timer again.
 */
#include "kvo_save_retry.h"

#include "util/kvo_clock.h"

#include <algorithm>
#include <array>

int kvoSaveRetryDelayMs(int failures) {
    static constexpr std::array<int, 5> delays{2'000, 5'000, 15'000, 30'000, 60'000};
    // The first failure gives index 0 and 2 seconds, the third 15 seconds; from the fifth on it
    // stays at 60 seconds.
    const int index = std::clamp(failures - 1, 0, static_cast<int>(delays.size()) - 1);
    return delays[static_cast<std::size_t>(index)];
}

KvoSaveRetry::KvoSaveRetry(KvoClock& clock, std::function<void()> retry)
    : m_clock(clock), m_retry(std::move(retry)) {}

KvoSaveRetry::~KvoSaveRetry() = default;

void KvoSaveRetry::saveFailed() {
    ++m_failures;
    if (m_stopped) {
        return;
    }
    if (!m_timer) {
        m_timer = m_clock.createTimer();
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &KvoTimer::timeout, m_timer.get(), [this]() {
            if (!m_stopped && unsaved()) {
                m_retry();
            }
        });
    }
    m_timer->start(kvoSaveRetryDelayMs(m_failures));
}

void KvoSaveRetry::saveSucceeded() {
    m_failures = 0;
    if (m_timer) {
        m_timer->stop();
    }
}

void KvoSaveRetry::stop() {
    m_stopped = true;
    m_timer.reset();
}
