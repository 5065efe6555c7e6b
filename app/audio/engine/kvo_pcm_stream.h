#pragma once

#include "audio/engine/kvo_audio_error.h"
#include "audio/engine/kvo_pcm.h"

#include "audio/engine/kvo_cancel_token.h"

#include <QFuture>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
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
//
// A stream made with a limit whose begun length states more decoded audio than the limit keeps a
// window instead: a ring of windowBytes() (at most an eighth of the limit) that holds a little of
// what was played and what comes next. Its one reader (a mixer voice) tells where it reads
// (seekReader, readTo); the writer waits in append() while the ring is full, and a reader sent
// outside the window asks the writer to decode anew from there (restartRequest, beginSegment).
// Such a stream never finishes: at the end of the file the writer tells the length (reachedEnd)
// and waits for a restart, until it is cancelled or nobody but the writer holds the stream.
//
// A stated length is only what the file says. A stream with a limit counts what it holds instead:
// it keeps no frames aside and reserves twice the stated length at most, never more than its held
// limit; a decode that delivers more becomes a window in place (its ring beyond the held limit):
// the frames published so far stay readable until the reader leaves them (then the writer lets go
// of them), the decode goes on into the ring after them, and the writer is asked for the real
// length (lengthWanted, setScannedLength), which the reader then sees as knownFrames(). So is a
// stream begun with a length the file only guesses (whether it keeps a window or everything), once
// the decode is a little ahead of its reader.
class KvoPcmStream : public std::enable_shared_from_this<KvoPcmStream> {
public:
    enum class Status { running, finished, failed };

    // The most a window holds, whatever the limit.
    static constexpr std::int64_t kMaxWindowSeconds = 60;

    // The decoded lead after which the writer of a guessed length reads the real one.
    static constexpr std::int64_t kScanLeadSeconds = 20;

    // The most of a stated length reserved up front: a long mix is readable as it is decoded, a
    // damaged header cannot claim the address space. Reserved pages never written take no memory.
    static constexpr std::int64_t kMaxReservedSeconds = 3LL * 60 * 60;

    // `wholeLimitBytes` > 0: a begun length past it is kept as a window (see above), whose size
    // follows from it. `heldLimitBytes` (at most the whole limit; -1: the whole limit) is the most
    // the stream holds before it becomes a window; 0 with a whole limit: a file known to be longer
    // than it states, kept as a window from the start whose writer finds the real length.
    explicit KvoPcmStream(std::int64_t wholeLimitBytes = 0, std::int64_t heldLimitBytes = -1);
    ~KvoPcmStream();
    KvoPcmStream(const KvoPcmStream&) = delete;
    KvoPcmStream& operator=(const KvoPcmStream&) = delete;

    // ---- writer ----
    // The format of every block and the number of frames the file states (0 when unknown);
    // `guessed`: the file does not really state it (it was estimated, e.g. from a bit rate), so the
    // writer is asked for the real length early (lengthWanted).
    void begin(KvoAudioFormat format, std::int64_t expectedFrames, bool guessed = false);
    // Interleaved samples in the begun format; NaN and infinities become silence.
    void append(const float* samples, int frames);
    // The decode is complete.
    void finish();
    // The decode failed; the frames published so far stay readable.
    void fail(KvoAudioErrorKind kind, const QString& message);
    // A window's writer stops once any token added here is cancelled (writer thread, before the
    // decode).
    void addWriterCancel(KvoCancelToken cancel) { m_writerCancels.push_back(std::move(cancel)); }
    // A window's writer: the frame the reader wants the decode to start anew at, if it does.
    std::optional<std::int64_t> restartRequest();
    // A window's writer: the blocks appended from now on start at `frame` (the restart asked for).
    void beginSegment(std::int64_t frame);
    // A window's writer: the file ends after `frames` frames (-1: the segment decoded nothing, so
    // nothing lies at or after its start: the length known so far stays within that, else the start
    // is taken; never less than any segment published); waits until the reader asks for a restart
    // (true) or the writer is to stop (false).
    bool reachedEnd(std::int64_t frames);
    // A window's writer is to stop: cancelled, or nobody but the writer holds the stream.
    bool writerStops() const;
    // The writer of a stream that outgrew its held limit is to find the file's real length now (one
    // kept as a window from the start once its ring is half full, one whose begun length was
    // guessed once kScanLeadSeconds are decoded: the reader has enough to play meanwhile).
    bool lengthWanted() const;
    // The real length found (frames; 0 or less when it could not be found): the reader sees it as
    // knownFrames() until the decode reaches the end itself (a stream that keeps everything until
    // it has finished).
    void setScannedLength(std::int64_t frames);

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

    // The most the stream holds before it becomes a window (0: no limit).
    std::int64_t heldLimitBytes() const { return m_heldLimitBytes; }
    // Whether the stream keeps a window (once begun).
    bool windowed() const { return m_windowed.load(std::memory_order_acquire); }
    // Bytes of decoded audio the stream holds now.
    std::int64_t heldBytes() const;
    // The bytes a window holds at most (0 for a stream that keeps everything).
    std::int64_t windowBytes() const { return m_capacity * m_format.channels * static_cast<std::int64_t>(sizeof(float)); }
    // The length once known: exact once a window's decode reached the end of the file, else as
    // read from the file's packets (setScannedLength); -1 before.
    std::int64_t knownFrames() const { return m_knownFrames.load(std::memory_order_acquire); }

    // ---- the one reader of a window (the mixer's thread); lock-free but for short wake-ups ----
    // The reader goes on at `frame`: frames held or soon decoded are read from the window;
    // anything else has the decode start anew there.
    void seekReader(std::int64_t frame);
    // Frames readable from `frame` on in one piece (0 while none are), and where they lie.
    std::int64_t readableFrames(std::int64_t frame) const;
    const float* frameData(std::int64_t frame) const;
    // The reader has read up to `frame`: what lies before its history may be overwritten.
    void readTo(std::int64_t frame);

    // Completes once `frames` frames are readable (or all when fewer) or the stream has ended; for
    // a window, also once its decode has told the end of the file (at once when it told it
    // already and no restart is asked for).
    QFuture<void> whenReadable(std::int64_t frames);
    // Completes once the stream has finished or failed.
    QFuture<void> whenEnded() { return whenReadable(kUntilEnded); }
    // Completes once knownFrames() is known or the stream has ended.
    QFuture<void> whenLengthKnown() { return whenReadable(kUntilLengthKnown); }
    // Completes once the stream has ended or keeps a window (from its start, or since it outgrew its
    // held limit): either way nothing more of it will be held as a whole.
    QFuture<void> whenSettled() { return whenReadable(kUntilSettled); }
    // Whether the decode outgrew the held limit after the length it stated (once windowed()).
    bool outgrewStatedLength() const { return m_outgrew.load(std::memory_order_acquire); }

private:
    static constexpr std::int64_t kUntilEnded = -1;
    static constexpr std::int64_t kUntilSettled = -2;
    static constexpr std::int64_t kUntilLengthKnown = -3;
    struct Waiter {
        std::int64_t frames; // kUntilEnded, kUntilSettled, kUntilLengthKnown, or frames readable
        std::shared_ptr<QPromise<void>> promise;
    };
    // Completes the waiters that are satisfied now (all of them once the stream ended).
    void wakeWaiters(std::int64_t available, bool ended);
    void appendToWindow(const float* samples, std::int64_t frames);
    // Sets up the ring (writer, before windowed() is published).
    void makeRing();
    // The writer turns a stream that outgrew its held limit into a window after the frames published.
    void outgrow();
    // The writer lets go of the published frames once the reader has left them.
    void releaseLeftFrames();
    // Whether the reader still reads published frames at `frame` (reader's thread).
    bool readsPublished(std::int64_t frame) const;
    // The writer waits until `ready` holds, a restart is asked for or it is to stop; false for the
    // last two.
    template <typename Ready> bool waitForReader(Ready ready);
    // The reader asked for a restart that is not served yet.
    bool restartPending() const;
    void wakeWriter();
    // The lowest frame the reader may still read.
    std::int64_t readerFloor() const;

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
    // A window's decode has told where the file ends and waits for a restart (under m_waitLock).
    bool m_endTold = false;

    // The window: a ring of m_capacity frames; frame f lies at f % m_capacity. The writer writes
    // frame f only while f < reader + m_capacity - m_history, so the reader's last m_history
    // frames stay readable behind it.
    const std::int64_t m_wholeLimitBytes;
    const std::int64_t m_heldLimitBytes;
    std::atomic<bool> m_windowed{false};
    // A stream that outgrew its held limit: its published frames [0, m_publishedEnd) stay readable
    // until the reader leaves them for good (m_publishedLeft, set by the reader), then the writer
    // lets go of them (m_publishedReleased, the writer's own).
    std::atomic<bool> m_outgrew{false};
    std::int64_t m_publishedEnd = 0;
    std::atomic<bool> m_publishedLeft{false};
    bool m_publishedReleased = false;
    bool m_lengthWanted = false; // the writer's own
    bool m_guessed = false;      // the begun length was guessed (writer's own)
    std::int64_t m_decodedEnd = 0; // the writer's own: the farthest frame any segment published
    std::vector<float> m_ring;
    std::int64_t m_capacity = 0;
    std::int64_t m_history = 0;
    std::vector<KvoCancelToken> m_writerCancels;
    std::atomic<std::int64_t> m_segmentStart{0};
    std::atomic<std::int64_t> m_knownFrames{-1};
    std::atomic<std::int64_t> m_reader{0};
    std::atomic<std::int64_t> m_requestFrame{0};
    std::atomic<std::uint64_t> m_requested{0};
    std::atomic<std::uint64_t> m_served{0};
    std::uint64_t m_serving = 0; // writer's own: the request being served
    // The writer sleeps until the reader reaches this frame (or forever: max).
    std::atomic<std::int64_t> m_wakeAt{0};
    std::atomic<bool> m_writerWaiting{false};
    std::mutex m_writerLock;
    std::condition_variable m_writerWake;
    // Reader's own: the farthest frame it was at in this segment.
    std::int64_t m_readerFarthest = 0;
};

using KvoPcmStreamPtr = std::shared_ptr<KvoPcmStream>;
