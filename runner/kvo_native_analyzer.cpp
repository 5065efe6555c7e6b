/*
 * Answers the analyzer's channel calls, has a worker thread decode the loaded track into a
 * KvoAnalyzerWindow, and sends spectrum bands for the position of a play clock kept here. A load
 * resets that clock to a pause at 0, so bands flow only after a play call. The clock and the
 * pending error are shared under m_lock, and m_generation tells a worker whether its load is still
 * the newest. The repeating timer drives Tick(), which moves the window along and sends what is
 * due.
 */
#include "kvo_native_analyzer.h"

#include <QMetaObject>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString channelName = QStringLiteral("kvo/native_audio");

constexpr std::int64_t tickIntervalMicros = 32'000;
constexpr int timerIntervalMs = 16;
// Far beyond any track; keeps a huge requested position a finite number of seconds.
constexpr double maxPositionSeconds = 1e9;

// "positionMs" as seconds: a real or an integer; anything else, and a value that is not a
// number, counts as 0; the result is clamped to 0..maxPositionSeconds.
double seekSeconds(const QVariant& positionMs) {
    double milliseconds = 0.0;
    switch (positionMs.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        milliseconds = positionMs.toDouble();
        break;
    default:
        break;
    }
    const double seconds = milliseconds / 1000.0;
    // Tested before the clamp, which would hand a NaN back unchanged because its comparisons are
    // all false. Otherwise 1500 ms gives 1.5, -20 ms gives 0, and infinity gives the upper bound.
    if (std::isnan(seconds)) {
        return 0.0;
    }
    return std::clamp(seconds, 0.0, maxPositionSeconds);
}

} // namespace

KvoNativeAnalyzer::KvoNativeAnalyzer(KvoChannelHub& hub, KvoClock& clock,
                                     std::shared_ptr<KvoAnalyzerDecoder> decoder, QObject* parent)
    : QObject(parent), m_hub(hub), m_clock(clock), m_decoder(std::move(decoder)),
      m_timer(clock.createTimer()) {
    m_hub.setHandler(channelName,
                     [this](const QString& method, const QVariant& argument, KvoMethodReply reply) {
                         HandleMethodCall(method, argument, reply);
                     });
    connect(m_timer.get(), &KvoTimer::timeout, this, &KvoNativeAnalyzer::Tick);
    m_timer->setSingleShot(false);
    m_timer->start(timerIntervalMs);
}

KvoNativeAnalyzer::~KvoNativeAnalyzer() {
    // The handler holds a bare this, so it goes first. The workers use m_lock, m_decoder and
    // m_generation, so they are joined below while those members still exist; this blocks until
    // the last decode returns.
    m_hub.setHandler(channelName, {});
    m_timer->stop();
    ++m_generation;
    cancelWorker();
    // A jthread joins its worker when it goes; every decode was told to end.
    m_cancelledWorkers.clear();
}

// Gives an invalid QVariant when the argument is no map or lacks the key: a load then refuses the
// call, a seek goes to 0.
QVariant KvoNativeAnalyzer::FindArgument(const QVariant& argument, const QString& key) {
    if (argument.typeId() != QMetaType::QVariantMap) {
        return {};
    }
    const QVariantMap map = argument.toMap();
    const auto it = map.constFind(key);
    return it == map.cend() ? QVariant() : it.value();
}

void KvoNativeAnalyzer::HandleMethodCall(const QString& method, const QVariant& argument,
                                         const KvoMethodReply& reply) {
    if (method == QLatin1String("analyzerLoad")) {
        const QVariant path = FindArgument(argument, QStringLiteral("path"));
        if (path.typeId() != QMetaType::QString || path.toString().isEmpty()) {
            reply.error(QStringLiteral("bad_args"), QStringLiteral("path missing"));
            return;
        }
        Load(path.toString());
        reply.success(true);
    } else if (method == QLatin1String("analyzerPlay")) {
        const std::int64_t now = m_clock.monotonicMicros();
        {
            const std::lock_guard lock(m_lock);
            // A repeated play must not move the start time, or the time played so far would vanish
            // from the position.
            if (!m_playing) {
                m_playStartMicros = now;
                m_playing = true;
            }
        }
        // Called after the lock is released, since clockPosition() takes m_lock itself.
        followClock();
        reply.success(true);
    } else if (method == QLatin1String("analyzerPause")) {
        const std::int64_t now = m_clock.monotonicMicros();
        {
            const std::lock_guard lock(m_lock);
            if (m_playing) {
                // Computed while m_playing is still true; once it is false the helper returns the
                // old m_position and the time played since would be lost.
                m_position = clockPositionLocked(now);
                m_playing = false;
            }
        }
        followClock();
        reply.success(true);
    } else if (method == QLatin1String("analyzerSeek")) {
        const double seconds = seekSeconds(FindArgument(argument, QStringLiteral("positionMs")));
        const std::int64_t now = m_clock.monotonicMicros();
        {
            const std::lock_guard lock(m_lock);
            m_position = seconds;
            if (m_playing) {
                // Restarts the count at the new position: without this, a seek to 60 s after 5 s
                // of play would land at 65 s.
                m_playStartMicros = now;
            }
        }
        followClock();
        reply.success(true);
    } else if (method == QLatin1String("analyzerStop") || method == QLatin1String("dispose")) {
        Stop();
        reply.success(true);
    } else {
        reply.notImplemented();
    }
}

void KvoNativeAnalyzer::Load(const QString& path) {
    // From here on a running worker's result no longer counts.
    const std::uint64_t token = ++m_generation;
    cancelWorker();
    reapFinishedWorkers();
    {
        const std::lock_guard lock(m_lock);
        m_pendingError.clear();
        m_playing = false;
        m_position = 0.0;
    }
    // The worker tells when it waits for the clock; the queued call is dropped should the
    // analyzer be gone by then.
    const auto window = std::make_shared<KvoAnalyzerWindow>([this]() {
        QMetaObject::invokeMethod(
            this, [this]() { Q_EMIT windowFilled(); }, Qt::QueuedConnection);
    });
    m_worker.window = window;
    m_worker.finished = std::make_shared<std::atomic_bool>(false);
    m_worker.thread =
        std::jthread([this, path, token, window, finished = m_worker.finished](std::stop_token stop) {
            RunDecodeWorker(path, token, *window, std::move(stop));
            finished->store(true);
        });
}

// Rewinds the clock but leaves the worker and its window in place, so a later play starts from 0
// without a new load.
void KvoNativeAnalyzer::Stop() {
    {
        const std::lock_guard lock(m_lock);
        m_playing = false;
        m_position = 0.0;
    }
    followClock();
}

void KvoNativeAnalyzer::Tick() {
    const std::int64_t now = m_clock.monotonicMicros();
    // Timeouts come about every 16 ms and are dropped until 32 ms have passed since the last
    // accepted one: one at 31 ms is skipped, the next at 47 ms goes through. The first is accepted
    // at once.
    if (m_lastTickMicros && now - *m_lastTickMicros < tickIntervalMicros) {
        return;
    }
    m_lastTickMicros = now;

    QString error;
    bool playing = false;
    double position = 0.0;
    {
        const std::lock_guard lock(m_lock);
        // Taken out under the lock, so an error is sent once, even while paused.
        error = std::exchange(m_pendingError, QString());
        playing = m_playing;
        position = clockPositionLocked(now);
    }
    // The clock changes only on this thread: the position stays valid after the lock.
    std::optional<KvoSpectrumBands> bands;
    if (m_worker.window) {
        // Also done while paused, unlike the spectrum, so the window keeps to the current
        // position.
        m_worker.window->follow(position);
        if (playing) {
            bands = m_worker.window->spectrumAt(position);
        }
    }
    if (!error.isEmpty()) {
        SendError(error);
    }
    if (bands) {
        SendSpectrum(*bands);
    }
}

// Runs on the worker thread. It touches the object only through the decoder, the generation,
// m_pendingError under the lock, and calls queued to the object's thread.
void KvoNativeAnalyzer::RunDecodeWorker(const QString& path, std::uint64_t token, KvoAnalyzerWindow& window,
                                        std::stop_token stop) {
    QString error;
    bool decoded = false;
    if (!m_decoder) {
        error = kvoAnalyzerDecodeErrorText(KvoAnalyzerDecodeFailure::noSamples);
    } else {
        try {
            // A cancelled worker may still be in here when the next load's worker enters, so the
            // decoder has to bear overlapping calls.
            decoded = m_decoder->DecodeAudioFile(path, window, error, stop);
        } catch (...) {
            // The decoder promises not to throw; should it, the thread must not end the program.
            decoded = false;
            error = kvoAnalyzerDecodeErrorText(KvoAnalyzerDecodeFailure::read, -1);
        }
    }
    if (!decoded) {
        // A failed decode leaves no audio behind; a cancelled one's was dropped already.
        window.close();
        const std::lock_guard lock(m_lock);
        // Checked under the lock: a newer load advances the generation before it resets the state
        // under this lock, so a stale error is either dropped here or cleared by that reset.
        if (m_generation.load() == token && !stop.stop_requested()) {
            m_pendingError = error;
        }
    }
    // Sent after success, failure and cancellation alike, so it does not say that the newest load
    // has ended.
    QMetaObject::invokeMethod(
        this, [this]() { Q_EMIT decodeFinished(); }, Qt::QueuedConnection);
}

void KvoNativeAnalyzer::followClock() {
    if (m_worker.window) {
        m_worker.window->follow(clockPosition());
    }
}

void KvoNativeAnalyzer::cancelWorker() {
    if (m_worker.window) {
        m_worker.window->close();
    }
    if (m_worker.thread.joinable()) {
        m_worker.thread.request_stop();
        // Kept rather than destroyed: a jthread joins in its destructor, which would hold up this
        // thread until the old decode returns.
        m_cancelledWorkers.push_back(std::move(m_worker));
    }
    m_worker = {};
}

bool KvoNativeAnalyzer::hasAudioAt(double seconds) const {
    return m_worker.window && m_worker.window->hasAudioAt(seconds);
}

std::int64_t KvoNativeAnalyzer::heldBytes() const {
    return m_worker.window ? m_worker.window->heldBytes() : 0;
}

void KvoNativeAnalyzer::SendSpectrum(const KvoSpectrumBands& bands) {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(bands.size()));
    for (double band : bands) {
        list.append(band);
    }
    m_hub.sendEvent(channelName, QStringLiteral("event"),
                    QVariantMap{{QStringLiteral("type"), QStringLiteral("analyzer_spectrum")},
                                {QStringLiteral("bands"), list}});
}

void KvoNativeAnalyzer::SendError(const QString& message) {
    m_hub.sendEvent(channelName, QStringLiteral("event"),
                    QVariantMap{{QStringLiteral("type"), QStringLiteral("analyzer_error")},
                                {QStringLiteral("message"), message}});
}

double KvoNativeAnalyzer::clockPosition() const {
    const std::int64_t now = m_clock.monotonicMicros();
    const std::lock_guard lock(m_lock);
    return clockPositionLocked(now);
}

// The caller holds m_lock. With m_position 10 and a start at 2'000'000, a call at 3'500'000 gives
// 11.5 while playing and 10 while paused.
double KvoNativeAnalyzer::clockPositionLocked(std::int64_t nowMicros) const {
    if (!m_playing) {
        return m_position;
    }
    return m_position + static_cast<double>(nowMicros - m_playStartMicros) / 1'000'000.0;
}

void KvoNativeAnalyzer::reapFinishedWorkers() {
    // Erasing joins the thread, which is quick because the flag is set as its last step; a worker
    // still decoding stays until a later load or the destructor. The flag is never null here,
    // since only entries with a started thread are moved into this list.
    std::erase_if(m_cancelledWorkers, [](const Worker& worker) { return worker.finished->load(); });
}
