#pragma once

#include "kvo_analyzer_decode.h"
#include "kvo_analyzer_window.h"

#include "util/kvo_clock.h"
#include "util/kvo_method_channel.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The native audio analyzer behind the channel "kvo/native_audio": it decodes the file the
// application plays on a worker thread, runs its own copy of the playback clock (load, play,
// pause, seek), and every 16 ms checks whether to send a frame of 32 spectrum bands at the clock's
// position (at most every 32 ms, only while the clock runs). It holds only the decoded audio
// around its clock (KvoAnalyzerWindow): the worker decodes on as the clock moves and starts anew
// where a seek leaves what it holds. A failed decode is reported once as an error event. It never
// plays audio itself.
//
// Lives on the window thread: the channel handler, the timer and the events run there. The decode
// runs on one worker per load; a new load cancels the running decode instead of waiting for it,
// and only the latest load's audio or error remain.
class KvoNativeAnalyzer final : public QObject {
    Q_OBJECT
public:
    // Registers itself as the handler of "kvo/native_audio" on the hub and starts its 16 ms timer.
    // The decoder must not be null.
    KvoNativeAnalyzer(KvoChannelHub& hub, KvoClock& clock, std::shared_ptr<KvoAnalyzerDecoder> decoder,
                      QObject* parent = nullptr);
    // Removes the handler, cancels the decode and waits for its worker.
    ~KvoNativeAnalyzer() override;

    // Answers one call of the channel.
    void HandleMethodCall(const QString& method, const QVariant& argument, const KvoMethodReply& reply);
    // Starts decoding a new file: cancels the previous decode, drops its audio and a pending
    // error and stops the clock at 0.
    void Load(const QString& path);
    // Stops the clock at 0; the file stays loaded.
    void Stop();
    // One timer tick: from 32 ms after the last working tick on, sends a pending error once and,
    // while the clock runs and the audio at its position is decoded, one spectrum frame.
    void Tick();

    // The clock's current position in seconds.
    double clockPosition() const;
    // Bytes of decoded audio the analyzer holds now.
    std::int64_t heldBytes() const;
    // Whether the bands at `seconds` can be computed now: the decoded audio there is in.
    bool hasAudioAt(double seconds) const;

    // The value under a text key of a map argument; invalid when there is no map or no such key.
    static QVariant FindArgument(const QVariant& argument, const QString& key);

Q_SIGNALS:
    // A decode worker ended and its result was stored or dropped (delivered on the window thread).
    void decodeFinished();
    // The decode worker has decoded as far as the clock allows for now, or to the end of the file
    // (delivered on the window thread).
    void windowFilled();

private:
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic_bool> finished;
        std::shared_ptr<KvoAnalyzerWindow> window; // the load's audio, filled by this worker
    };

    void RunDecodeWorker(const QString& path, std::uint64_t token, KvoAnalyzerWindow& window,
                         std::stop_token stop);
    // Tells the current load's audio where the clock stands.
    void followClock();
    // Ends a worker's decode and keeps it until it is done.
    void cancelWorker();
    void SendSpectrum(const KvoSpectrumBands& bands);
    void SendError(const QString& message);
    double clockPositionLocked(std::int64_t nowMicros) const;
    void reapFinishedWorkers();

    KvoChannelHub& m_hub;
    KvoClock& m_clock;
    std::shared_ptr<KvoAnalyzerDecoder> m_decoder;
    std::unique_ptr<KvoTimer> m_timer;

    // Window thread only.
    Worker m_worker; // the latest load's; its window is the audio the bands come from
    std::vector<Worker> m_cancelledWorkers; // cancelled, possibly still running; joined once done
    std::optional<std::int64_t> m_lastTickMicros;

    std::atomic<std::uint64_t> m_generation{0};

    mutable std::mutex m_lock; // guards the members below
    QString m_pendingError;
    bool m_playing = false;
    double m_position = 0.0; // seconds, when the clock last started, stopped or was set
    std::int64_t m_playStartMicros = 0;
};
