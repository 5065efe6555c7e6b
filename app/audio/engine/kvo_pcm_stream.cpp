#include "kvo_pcm_stream.h"

#include <QPromise>

#include <algorithm>
#include <cmath>

namespace {

// Room reserved beyond the stated length, for decoders that deliver a little more than the header
// says. Reserved pages that are never written take no memory.
std::int64_t reservedFrames(std::int64_t expected, int sampleRate) {
    const std::int64_t reserved =
        std::min(expected, KvoPcmStream::kMaxReservedSeconds * std::max(0, sampleRate));
    return reserved > 0 ? reserved + reserved / 50 + sampleRate : 0;
}

} // namespace

KvoPcmStream::KvoPcmStream() = default;

KvoPcmStream::~KvoPcmStream() {
    // Whoever still waits learns that nothing more comes.
    for (Waiter& waiter : m_waiters) {
        waiter.promise->finish();
    }
}

void KvoPcmStream::begin(KvoAudioFormat format, std::int64_t expectedFrames) {
    m_format = format;
    m_expected = std::max<std::int64_t>(0, expectedFrames);
    m_buffer = std::make_shared<KvoPcm>();
    m_buffer->format = format;
    m_reserved = static_cast<std::size_t>(reservedFrames(m_expected, format.sampleRate)) *
                 static_cast<std::size_t>(std::max(0, format.channels));
    m_buffer->samples.reserve(m_reserved);
    m_data.store(m_buffer->samples.data(), std::memory_order_release);
    m_begun.store(true, std::memory_order_release);
}

void KvoPcmStream::append(const float* samples, int frames) {
    if (frames <= 0 || !m_buffer) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(m_format.channels);
    std::vector<float>& published = m_buffer->samples;
    // Once a block went aside, every later one follows it, so the frames stay in order.
    const bool fits = m_overflow.empty() && published.size() + count <= m_reserved;
    std::vector<float>& target = fits ? published : m_overflow;
    const std::size_t start = target.size();
    target.insert(target.end(), samples, samples + count);
    // Float codecs can carry NaN or infinities; the mix must never see them.
    for (std::size_t i = start; i < target.size(); ++i) {
        if (!std::isfinite(target[i])) {
            target[i] = 0.0f;
        }
    }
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
    if (status() != Status::running || (frames >= 0 && availableFrames() >= frames)) {
        promise->finish();
    } else {
        m_waiters.push_back({frames, std::move(promise)});
    }
    return future;
}

void KvoPcmStream::wakeWaiters(std::int64_t available, bool ended) {
    const std::lock_guard lock(m_waitLock);
    std::erase_if(m_waiters, [&](Waiter& waiter) {
        if (!ended && (waiter.frames < 0 || available < waiter.frames)) {
            return false;
        }
        waiter.promise->finish();
        return true;
    });
}
