#include "kvo_pcm_stream.h"

#include <QPromise>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

// Room reserved beyond the stated length, for decoders that deliver a little more than the header
// says. Reserved pages that are never written take no memory.
std::int64_t reservedFrames(std::int64_t expected, int sampleRate) {
    const std::int64_t reserved =
        std::min(expected, KvoPcmStream::kMaxReservedSeconds * std::max(0, sampleRate));
    return reserved > 0 ? reserved + reserved / 50 + sampleRate : 0;
}

// The frames of a window: an eighth of the limit, a minute at most (a quarter of it stays behind
// the reader).
std::int64_t ringFrames(KvoAudioFormat format, std::int64_t limitBytes) {
    const std::int64_t frameBytes = std::max(1, format.channels) * static_cast<std::int64_t>(sizeof(float));
    return std::max<std::int64_t>(
        2, std::min(limitBytes / 8 / frameBytes, KvoPcmStream::kMaxWindowSeconds * std::max(1, format.sampleRate)));
}

// Copies samples, with NaN and infinities as silence: float codecs can carry them, the mix must
// never see them.
void copyFinite(const float* from, std::size_t count, float* to) {
    for (std::size_t i = 0; i < count; ++i) {
        to[i] = std::isfinite(from[i]) ? from[i] : 0.0f;
    }
}

// How often a waiting writer looks whether it was cancelled.
constexpr auto kWriterPoll = std::chrono::milliseconds(50);

} // namespace

KvoPcmStream::KvoPcmStream(std::int64_t wholeLimitBytes, std::int64_t heldLimitBytes)
    : m_wholeLimitBytes(wholeLimitBytes),
      m_heldLimitBytes(heldLimitBytes < 0 ? wholeLimitBytes : std::clamp<std::int64_t>(heldLimitBytes, 0, wholeLimitBytes)) {}

KvoPcmStream::~KvoPcmStream() {
    // Whoever still waits learns that nothing more comes.
    for (Waiter& waiter : m_waiters) {
        waiter.promise->finish();
    }
}

void KvoPcmStream::begin(KvoAudioFormat format, std::int64_t expectedFrames, bool guessed) {
    m_format = format;
    m_expected = std::max<std::int64_t>(0, expectedFrames);
    m_buffer = std::make_shared<KvoPcm>();
    m_buffer->format = format;
    const std::int64_t frameBytes = std::max(0, format.channels) * static_cast<std::int64_t>(sizeof(float));
    m_guessed = guessed;
    m_lengthWanted = guessed || (m_wholeLimitBytes > 0 && m_heldLimitBytes == 0);
    if (m_wholeLimitBytes > 0 && frameBytes > 0 && m_expected * frameBytes > m_heldLimitBytes) {
        // Past the limit: the buffer stays empty; the reader reads the ring.
        makeRing();
        m_windowed.store(true, std::memory_order_release);
        m_begun.store(true, std::memory_order_release);
        return;
    }
    // With a limit, what the file states is only trusted within a factor of two (and the limit): a
    // decode that delivers more goes on as a window.
    const std::int64_t limited =
        m_expected > 0 ? std::min(2 * m_expected + std::max(0, format.sampleRate),
                                  kMaxReservedSeconds * std::max(0, format.sampleRate))
                       : std::numeric_limits<std::int64_t>::max();
    m_reserved = static_cast<std::size_t>(m_wholeLimitBytes > 0 && frameBytes > 0
                                              ? std::min(m_heldLimitBytes / frameBytes, limited)
                                              : reservedFrames(m_expected, format.sampleRate)) *
                 static_cast<std::size_t>(std::max(0, format.channels));
    m_buffer->samples.reserve(m_reserved);
    m_data.store(m_buffer->samples.data(), std::memory_order_release);
    m_begun.store(true, std::memory_order_release);
}

void KvoPcmStream::append(const float* samples, int frames) {
    if (frames <= 0 || !m_buffer) {
        return;
    }
    if (windowed()) {
        appendToWindow(samples, frames);
        return;
    }
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(m_format.channels);
    std::vector<float>& published = m_buffer->samples;
    if (m_wholeLimitBytes > 0 && published.size() + count > m_reserved) {
        outgrow();
        appendToWindow(samples, frames);
        return;
    }
    // Once a block went aside, every later one follows it, so the frames stay in order.
    const bool fits = m_overflow.empty() && published.size() + count <= m_reserved;
    std::vector<float>& target = fits ? published : m_overflow;
    const std::size_t start = target.size();
    target.resize(start + count);
    copyFinite(samples, count, target.data() + start);
    if (fits) {
        const auto available = static_cast<std::int64_t>(published.size()) / m_format.channels;
        m_available.store(available, std::memory_order_release);
        wakeWaiters(available, false);
    }
}

void KvoPcmStream::finish() {
    if (!m_buffer) {
        // Nothing was begun: an empty source of no format.
        m_buffer = std::make_shared<KvoPcm>();
    }
    if (m_overflow.empty()) {
        m_result = m_buffer;
    } else {
        auto joined = std::make_shared<KvoPcm>();
        joined->format = m_format;
        joined->samples.reserve(m_buffer->samples.size() + m_overflow.size());
        joined->samples.insert(joined->samples.end(), m_buffer->samples.begin(), m_buffer->samples.end());
        joined->samples.insert(joined->samples.end(), m_overflow.begin(), m_overflow.end());
        std::vector<float>().swap(m_overflow);
        m_result = std::move(joined);
    }
    m_status.store(Status::finished, std::memory_order_release);
    wakeWaiters(availableFrames(), true);
}

std::int64_t KvoPcmStream::heldBytes() const {
    const std::int64_t frameBytes = m_format.channels * static_cast<std::int64_t>(sizeof(float));
    if (!windowed()) {
        return availableFrames() * frameBytes;
    }
    // Written by the writer only; an estimate for anyone else.
    return windowBytes() + (m_data.load(std::memory_order_acquire) ? m_publishedEnd * frameBytes : 0);
}

// ---- the window's writer ----

void KvoPcmStream::makeRing() {
    m_capacity = ringFrames(m_format, m_wholeLimitBytes);
    m_history = m_capacity / 4;
    m_ring.assign(static_cast<std::size_t>(m_capacity * m_format.channels), 0.0f);
}

void KvoPcmStream::outgrow() {
    // The decode goes on after the published frames; the reader reads them until it leaves them.
    m_publishedEnd = availableFrames();
    m_decodedEnd = m_publishedEnd;
    makeRing();
    m_segmentStart.store(m_publishedEnd, std::memory_order_relaxed);
    m_lengthWanted = knownFrames() < 0;
    m_outgrew.store(true, std::memory_order_release);
    m_windowed.store(true, std::memory_order_release);
    wakeWaiters(m_publishedEnd, false);
}

void KvoPcmStream::releaseLeftFrames() {
    if (m_publishedReleased || !m_publishedLeft.load(std::memory_order_acquire)) {
        return;
    }
    // The reader never reads them again (it asks for a restart instead).
    m_publishedReleased = true;
    m_data.store(nullptr, std::memory_order_release);
    std::vector<float>().swap(m_buffer->samples);
}

bool KvoPcmStream::lengthWanted() const {
    if (!m_lengthWanted) {
        return false;
    }
    if (!windowed()) {
        // Where a stream that keeps everything is read is not told: a lead that lasts the scan.
        return m_guessed && m_available.load(std::memory_order_relaxed) >= kScanLeadSeconds * m_format.sampleRate;
    }
    const std::int64_t ahead = m_available.load(std::memory_order_relaxed) -
                               std::max(m_reader.load(std::memory_order_acquire), m_segmentStart.load(std::memory_order_relaxed));
    return m_outgrew.load(std::memory_order_relaxed) || ahead >= (m_capacity - m_history) / 2;
}

void KvoPcmStream::setScannedLength(std::int64_t frames) {
    m_lengthWanted = false;
    std::int64_t unknown = -1;
    if (frames > 0) {
        // The end reached by the decode itself is exact and stays.
        m_knownFrames.compare_exchange_strong(unknown, frames, std::memory_order_acq_rel);
    }
    wakeWaiters(m_available.load(std::memory_order_relaxed), false);
}


bool KvoPcmStream::restartPending() const {
    return m_requested.load(std::memory_order_acquire) != m_served.load(std::memory_order_acquire);
}

bool KvoPcmStream::writerStops() const {
    // Only the writer holds the stream: nobody reads it any more.
    return std::any_of(m_writerCancels.begin(), m_writerCancels.end(),
                       [](const KvoCancelToken& cancel) { return cancel.isCancelled(); }) ||
           weak_from_this().use_count() == 1;
}

template <typename Ready> bool KvoPcmStream::waitForReader(Ready ready) {
    std::unique_lock lock(m_writerLock);
    for (;;) {
        releaseLeftFrames();
        if (restartPending() || writerStops()) {
            return false;
        }
        if (ready()) {
            return true;
        }
        m_writerWaiting.store(true, std::memory_order_release);
        m_writerWake.wait_for(lock, kWriterPoll);
    }
}

void KvoPcmStream::appendToWindow(const float* samples, std::int64_t frames) {
    const int channels = m_format.channels;
    // The writer goes on once the reader has made room for this much.
    const std::int64_t refill = std::max<std::int64_t>(1, m_capacity / 8);
    std::int64_t done = 0;
    while (done < frames) {
        releaseLeftFrames();
        const std::int64_t end = m_available.load(std::memory_order_relaxed);
        // A reader still within the published frames needs nothing of the ring behind it.
        const auto room = [&]() {
            return std::max(m_reader.load(std::memory_order_acquire), m_segmentStart.load(std::memory_order_relaxed)) +
                   m_capacity - m_history - end;
        };
        if (room() <= 0) {
            const std::int64_t wanted = std::min(refill, frames - done);
            m_wakeAt.store(end + wanted - m_capacity + m_history, std::memory_order_release);
            // A restart asked for drops the rest of the block: it belongs to the old place.
            if (!waitForReader([&]() { return room() >= wanted; })) {
                return;
            }
            continue;
        }
        const std::int64_t count = std::min({frames - done, room(), m_capacity - end % m_capacity});
        copyFinite(samples + done * channels, static_cast<std::size_t>(count * channels),
                   m_ring.data() + (end % m_capacity) * channels);
        m_available.store(end + count, std::memory_order_release);
        m_decodedEnd = std::max(m_decodedEnd, end + count);
        wakeWaiters(end + count, false);
        done += count;
    }
}

std::optional<std::int64_t> KvoPcmStream::restartRequest() {
    if (!windowed()) {
        return std::nullopt;
    }
    const std::uint64_t request = m_requested.load(std::memory_order_acquire);
    if (request == m_served.load(std::memory_order_relaxed)) {
        return std::nullopt;
    }
    // A later request meanwhile is served by the next restart.
    m_serving = request;
    return m_requestFrame.load(std::memory_order_acquire);
}

void KvoPcmStream::beginSegment(std::int64_t frame) {
    {
        const std::lock_guard lock(m_waitLock);
        m_endTold = false;
    }
    m_segmentStart.store(frame, std::memory_order_relaxed);
    m_available.store(frame, std::memory_order_relaxed);
    m_served.store(m_serving, std::memory_order_release);
}

bool KvoPcmStream::reachedEnd(std::int64_t frames) {
    // The end is where the published frames end (the decoder's count may include frames dropped
    // before a restart's target); without any, where the decoder counted. A segment that decoded
    // nothing (a seek past the data of a file cut short) tells nothing about the frames before its
    // start: the length known so far stays, and an unknown one is taken as the start at most.
    const std::int64_t available = m_available.load(std::memory_order_relaxed);
    const std::int64_t segmentStart = m_segmentStart.load(std::memory_order_relaxed);
    if (available > segmentStart) {
        m_knownFrames.store(available, std::memory_order_release);
    } else if (frames >= 0) {
        m_knownFrames.store(std::max(frames, m_decodedEnd), std::memory_order_release);
    } else {
        const std::int64_t known = knownFrames();
        m_knownFrames.store(std::max(known >= 0 ? std::min(known, segmentStart) : segmentStart, m_decodedEnd),
                            std::memory_order_release);
    }
    {
        // Whoever waits for frames learns that no more come, and so does whoever asks from now on
        // until the decode starts anew; the end itself is not reached. A reader that has asked for
        // a restart meanwhile waits for the frames of its new place, not for this end.
        const std::lock_guard lock(m_waitLock);
        m_endTold = true;
        const bool left = restartPending();
        std::erase_if(m_waiters, [left](Waiter& waiter) {
            if (waiter.frames != kUntilLengthKnown && (waiter.frames < 0 || left)) {
                return false;
            }
            waiter.promise->finish();
            return true;
        });
    }
    m_wakeAt.store(std::numeric_limits<std::int64_t>::max(), std::memory_order_release);
    waitForReader([]() { return false; });
    return restartPending() && !writerStops();
}

// ---- the window's reader ----

void KvoPcmStream::wakeWriter() {
    {
        // Taken so that a writer between its look and its wait does not miss the wake-up.
        const std::lock_guard lock(m_writerLock);
    }
    m_writerWake.notify_one();
}

bool KvoPcmStream::readsPublished(std::int64_t frame) const {
    return m_outgrew.load(std::memory_order_acquire) && !m_publishedLeft.load(std::memory_order_relaxed) &&
           frame < m_publishedEnd;
}

std::int64_t KvoPcmStream::readerFloor() const {
    return std::max(m_segmentStart.load(std::memory_order_relaxed), m_readerFarthest - m_history);
}

void KvoPcmStream::seekReader(std::int64_t frame) {
    if (!windowed()) {
        return;
    }
    frame = std::max<std::int64_t>(0, frame);
    if (readsPublished(frame)) {
        readTo(frame);
        return;
    }
    if (m_outgrew.load(std::memory_order_acquire)) {
        // Outside the published frames: the reader never reads them again.
        m_publishedLeft.store(true, std::memory_order_release);
    }
    if (m_served.load(std::memory_order_acquire) == m_requested.load(std::memory_order_relaxed)) {
        const std::int64_t available = m_available.load(std::memory_order_acquire);
        const std::int64_t known = knownFrames();
        // Frames a little ahead of the decode are soon there; the decode goes on to them.
        const std::int64_t reach = available + (m_capacity - m_history) / 2;
        if (frame >= readerFloor() && (frame <= reach || (known >= 0 && available >= known))) {
            readTo(frame);
            return;
        }
    }
    m_readerFarthest = frame;
    m_reader.store(frame, std::memory_order_release);
    m_requestFrame.store(frame, std::memory_order_release);
    m_requested.fetch_add(1, std::memory_order_acq_rel);
    m_writerWaiting.store(false, std::memory_order_relaxed);
    wakeWriter();
}

std::int64_t KvoPcmStream::readableFrames(std::int64_t frame) const {
    if (!windowed()) {
        return 0;
    }
    if (readsPublished(frame)) {
        return m_publishedEnd - frame;
    }
    if (m_served.load(std::memory_order_acquire) != m_requested.load(std::memory_order_relaxed)) {
        return 0;
    }
    const std::int64_t available = m_available.load(std::memory_order_acquire);
    if (frame < readerFloor() || frame >= available) {
        return 0;
    }
    return std::min(available - frame, m_capacity - frame % m_capacity);
}

const float* KvoPcmStream::frameData(std::int64_t frame) const {
    if (readsPublished(frame)) {
        return data() + frame * m_format.channels;
    }
    return m_ring.data() + (frame % m_capacity) * m_format.channels;
}

void KvoPcmStream::readTo(std::int64_t frame) {
    if (!windowed()) {
        return;
    }
    if (m_outgrew.load(std::memory_order_acquire) && frame >= m_publishedEnd) {
        // Past the published frames: from now on only the ring is read.
        m_publishedLeft.store(true, std::memory_order_release);
    }
    m_readerFarthest = std::max(m_readerFarthest, frame);
    m_reader.store(frame, std::memory_order_release);
    if (frame >= m_wakeAt.load(std::memory_order_acquire) &&
        m_writerWaiting.exchange(false, std::memory_order_acq_rel)) {
        wakeWriter();
    }
}

void KvoPcmStream::fail(KvoAudioErrorKind kind, const QString& message) {
    m_failureKind = kind;
    m_failureMessage = message;
    std::vector<float>().swap(m_overflow);
    m_status.store(Status::failed, std::memory_order_release);
    wakeWaiters(availableFrames(), true);
}

QFuture<void> KvoPcmStream::whenReadable(std::int64_t frames) {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    const std::lock_guard lock(m_waitLock);
    if (status() != Status::running || (frames == kUntilSettled && windowed()) ||
        (frames == kUntilLengthKnown && knownFrames() >= 0) ||
        (frames >= 0 && (availableFrames() >= frames || m_endTold) && !restartPending())) {
        promise->finish();
    } else {
        m_waiters.push_back({frames, std::move(promise)});
    }
    return future;
}

void KvoPcmStream::wakeWaiters(std::int64_t available, bool ended) {
    const std::lock_guard lock(m_waitLock);
    // Frames of a place the reader has left are not the ones it waits for.
    const bool left = restartPending();
    const bool settled = windowed();
    const bool lengthKnown = knownFrames() >= 0;
    std::erase_if(m_waiters, [&](Waiter& waiter) {
        if (!ended && !(settled && waiter.frames == kUntilSettled) &&
            !(lengthKnown && waiter.frames == kUntilLengthKnown) &&
            (waiter.frames < 0 || available < waiter.frames || left)) {
            return false;
        }
        waiter.promise->finish();
        return true;
    });
}
