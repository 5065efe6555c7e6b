#pragma once

#include "audio/engine/kvo_audio_error.h"
#include "audio/engine/kvo_pcm.h"

#include <QFuture>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

template <typename T> class QPromise;

// Decoded audio that is still arriving: one writer (a decode on a worker) appends blocks while
// readers on other threads (the mixer) read the frames published so far.
//
// Published frames never move: the buffer is reserved up front from the length the file states
// (up to kMaxReservedSeconds of it), and the writer never grows it while it may be read. Frames
// beyond the reservation are kept aside (not published) and joined with the rest into the result
// once the decode has finished; a reader then switches to the result. Without a stated length
// nothing is published before the end.
//
// Threads: the writer calls begin() once, then append() any number of times, then finish() or
// fail() once. availableFrames(), data() and status() are lock-free for the mixer; format(),
// expectedFrames(), result() and failure() may be read once begin() respectively the end is seen.
class KvoPcmStream {
public:
    enum class Status { running, finished, failed };

    // The most of a stated length reserved up front: a long mix is readable as it is decoded, a
    // damaged header cannot claim the address space. Reserved pages never written take no memory.
    static constexpr std::int64_t kMaxReservedSeconds = 3LL * 60 * 60;

    KvoPcmStream();
    ~KvoPcmStream();
    KvoPcmStream(const KvoPcmStream&) = delete;
    KvoPcmStream& operator=(const KvoPcmStream&) = delete;

    // ---- writer ----
    // The format of every block and the number of frames the file states (0 when unknown).
    void begin(KvoAudioFormat format, std::int64_t expectedFrames);
    // Interleaved samples in the begun format; NaN and infinities become silence.
    void append(const float* samples, int frames);
    // The decode is complete.
    void finish();
    // The decode failed; the frames published so far stay readable.
    void fail(KvoAudioErrorKind kind, const QString& message);

    // ---- readers ----
    // Frames readable through data() now; never decreases.
    std::int64_t availableFrames() const { return m_available.load(std::memory_order_acquire); }
    // The published frames, interleaved; only valid once availableFrames() was seen above 0.
    const float* data() const { return m_data.load(std::memory_order_acquire); }
    Status status() const { return m_status.load(std::memory_order_acquire); }
    bool begun() const { return m_begun.load(std::memory_order_acquire); }

    // Once begun().
    KvoAudioFormat format() const { return m_format; }
    std::int64_t expectedFrames() const { return m_expected; }
    // The buffer being filled, as a source that shares it (its frames beyond availableFrames() are
    // not to be read before the end).
    KvoPcmPtr buffer() const { return m_buffer; }
    // Once finished: the whole decode as one source (the same buffer unless frames came beyond the
    // reservation).
    KvoPcmPtr result() const { return m_result; }
    // Once failed.
    KvoAudioErrorKind failureKind() const { return m_failureKind; }
    const QString& failureMessage() const { return m_failureMessage; }

    // Completes once `frames` frames are readable (or all when fewer) or the stream has ended.
    QFuture<void> whenReadable(std::int64_t frames);
    // Completes once the stream has finished or failed.
    QFuture<void> whenEnded() { return whenReadable(-1); }

private:
    struct Waiter {
        std::int64_t frames; // -1: the end
        std::shared_ptr<QPromise<void>> promise;
    };
    // Completes the waiters that are satisfied now (all of them once the stream ended).
    void wakeWaiters(std::int64_t available, bool ended);

    std::atomic<std::int64_t> m_available{0};
    std::atomic<const float*> m_data{nullptr};
    std::atomic<Status> m_status{Status::running};
    std::atomic<bool> m_begun{false};

    // Written by the writer before the atomics above publish them.
    KvoAudioFormat m_format;
    std::int64_t m_expected = 0;
    std::shared_ptr<KvoPcm> m_buffer;
    std::size_t m_reserved = 0; // samples
    std::vector<float> m_overflow;
    KvoPcmPtr m_result;
    KvoAudioErrorKind m_failureKind = KvoAudioErrorKind::undecodable;
    QString m_failureMessage;

    std::mutex m_waitLock;
    std::vector<Waiter> m_waiters;
};

using KvoPcmStreamPtr = std::shared_ptr<KvoPcmStream>;
