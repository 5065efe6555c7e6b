/*
 * Couples a decode to a moving clock through a ring of samples. The worker's consume() writes at
 * m_head until fillLimitLocked() stops it; follow() moves m_reader, which either frees room or
 * leaves a request in m_restart. The worker takes that request with restartRequest() and goes on
 * from the new frame, also after reachedEnd(). Frame numbers count from the start of the file, and
 * the ring position is derived from them by the remainder. The functions ending in Locked expect
 * the caller to hold m_mutex.
 */
#include "kvo_analyzer_window.h"

#include <algorithm>
#include <utility>

KvoAnalyzerWindow::KvoAnalyzerWindow(std::function<void()> onIdle) : m_onIdle(std::move(onIdle)) {}

void KvoAnalyzerWindow::follow(double seconds) {
    {
        const std::lock_guard lock(m_mutex);
        // Stored even before the rate is known, so that begin() can place the clock that was set
        // earlier.
        m_seconds = seconds;
        followLocked();
    }
    m_wake.notify_all();
}

std::optional<KvoSpectrumBands> KvoAnalyzerWindow::spectrumAt(double seconds) const {
    KvoSpectrumWindow window;
    std::int32_t rate = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (!gatherLocked(seconds, window)) {
            return std::nullopt;
        }
        rate = m_rate;
    }
    // The transform works on the copied window outside the lock, so the decode is not held up by
    // it.
    return SpectrumOfWindow(window, rate);
}

bool KvoAnalyzerWindow::hasAudioAt(double seconds) const {
    KvoSpectrumWindow window;
    const std::lock_guard lock(m_mutex);
    return gatherLocked(seconds, window);
}

void KvoAnalyzerWindow::close() {
    std::vector<float> released;
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        // Swapping gives the memory away, where clearing would keep the capacity; it is freed when
        // the function ends, after the lock is released.
        released.swap(m_ring);
    }
    m_wake.notify_all();
}

std::int64_t KvoAnalyzerWindow::heldBytes() const {
    const std::lock_guard lock(m_mutex);
    return static_cast<std::int64_t>(m_ring.capacity() * sizeof(float));
}

void KvoAnalyzerWindow::begin(std::int32_t sampleRate) {
    if (sampleRate <= 0) {
        return; // nothing can be placed on the clock; the window stays empty
    }
    // Allocated and zeroed before the lock is taken, so readers don't wait for it.
    std::vector<float> ring(static_cast<std::size_t>(kCapacityFrames), 0.0f);
    const std::lock_guard lock(m_mutex);
    if (m_closed) {
        return;
    }
    m_ring.swap(ring);
    m_rate = sampleRate;
    followLocked();
}

void KvoAnalyzerWindow::consume(const float* samples, int frames) {
    std::unique_lock lock(m_mutex);
    // Stays valid across the wait below: close() takes the ring away but also sets m_closed, which
    // is tested before the next copy.
    const auto capacity = static_cast<std::int64_t>(m_ring.size());
    std::int64_t done = 0;
    while (done < frames && capacity > 0) {
        // Closed, or the blocks still belong to the place before a restart: nobody wants them.
        if (m_closed || m_restart) {
            return;
        }
        const std::int64_t room = fillLimitLocked() - m_head;
        if (room <= 0) {
            if (m_onIdle) {
                m_onIdle();
            }
            // Waiting releases the mutex, so follow() and close() can get in and change what the
            // condition tests.
            m_wake.wait(lock, [&] { return m_closed || m_restart || fillLimitLocked() > m_head; });
            continue;
        }
        // Up to the ring's end at most; the rest goes to its start on the next turn.
        const std::int64_t offset = m_head % capacity;
        // With a ring of 1,048,576 frames, head 1,048,000 and 1,000 frames to store, the first
        // turn copies 576 and the next 424.
        const std::int64_t count = std::min({room, frames - done, capacity - offset});
        std::copy_n(samples + done, count, m_ring.begin() + offset);
        m_head += count;
        done += count;
    }
}

std::optional<std::int64_t> KvoAnalyzerWindow::restartRequest() {
    const std::lock_guard lock(m_mutex);
    if (m_closed || !m_restart) {
        return std::nullopt;
    }
    const std::int64_t frame = *std::exchange(m_restart, std::nullopt);
    // What the ring holds belongs to the old place.
    m_segmentStart = frame;
    // With start and head equal no frame counts as held, so the old samples can't be read as the
    // new place's.
    m_head = frame;
    return frame;
}

void KvoAnalyzerWindow::beginSegment(std::int64_t frame) {
    const std::lock_guard lock(m_mutex);
    m_segmentStart = frame;
    m_head = frame;
}

bool KvoAnalyzerWindow::reachedEnd(std::int64_t frames) {
    std::unique_lock lock(m_mutex);
    // Blocks dropped for a pending restart never reached the ring; otherwise what the ring got of
    // this run is all there is.
    m_end = m_restart ? frames : std::min(frames, m_head);
    // A negative m_end means the length is not known yet, so an empty file must end at 0.
    m_end = std::max<std::int64_t>(m_end, 0);
    if (m_onIdle) {
        m_onIdle();
    }
    m_wake.wait(lock, [&] { return m_closed || m_restart.has_value(); });
    // True when a restart woke it; the request stays in m_restart for restartRequest() to take.
    return !m_closed;
}

bool KvoAnalyzerWindow::stopped() const {
    const std::lock_guard lock(m_mutex);
    return m_closed;
}

void KvoAnalyzerWindow::followLocked() {
    if (m_rate <= 0 || m_closed) {
        return;
    }
    m_reader = static_cast<std::int64_t>(SpectrumWindowStart(m_rate, m_seconds));
    if (m_end >= 0 && m_reader >= m_end) {
        return; // past the end: zeros, nothing to decode
    }
    // A pending restart counts as held from its frame on.
    const std::int64_t first = m_restart ? *m_restart : firstHeldLocked();
    const std::int64_t head = m_restart ? *m_restart : m_head;
    // With head 100,000 the decode simply runs on to a reader at 165,536, while 165,537 asks for a
    // restart. A newer request replaces one still pending.
    if (m_reader < first || m_reader > head + kReachFrames) {
        m_restart = m_reader;
    }
}

std::int64_t KvoAnalyzerWindow::firstHeldLocked() const {
    // The ring reaches back its own size from the head, but not beyond the start of the current
    // run.
    return std::max(m_segmentStart, m_head - static_cast<std::int64_t>(m_ring.size()));
}

std::int64_t KvoAnalyzerWindow::fillLimitLocked() const {
    // A reader at 500,000 keeps frames from 237,856 on, so the decode may fill up to 1,286,432.
    // Near the start of a run the limit counts from the run's first frame instead.
    return std::max(m_reader - kHistoryFrames, m_segmentStart) + static_cast<std::int64_t>(m_ring.size());
}

bool KvoAnalyzerWindow::gatherLocked(double seconds, KvoSpectrumWindow& window) const {
    if (m_closed || m_rate <= 0 || m_ring.empty()) {
        return false;
    }
    const auto start = static_cast<std::int64_t>(SpectrumWindowStart(m_rate, seconds));
    const std::int64_t first = firstHeldLocked();
    const auto capacity = static_cast<std::int64_t>(m_ring.size());
    for (std::int64_t i = 0; i < kvoSpectrumWindowLength; ++i) {
        const std::int64_t frame = start + i;
        // Tested first, so a window wholly past the end counts as present and is all zeros.
        if (m_end >= 0 && frame >= m_end) {
            window[static_cast<std::size_t>(i)] = 0.0f;
        } else if (frame >= first && frame < m_head) {
            window[static_cast<std::size_t>(i)] = m_ring[static_cast<std::size_t>(frame % capacity)];
        } else {
            return false;
        }
    }
    return true;
}
