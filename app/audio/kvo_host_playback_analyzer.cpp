// The playback's side of the spectrum analyzer: the calls that move the runner's analyzer clock
// beside the main player, the runner's events, and the frames the main deck shows.
#include "kvo_host_playback.h"
#include "util/kvo_task_failure.h"

#include "audio/kvo_analyzer_bands.h"
#include "audio/kvo_analyzer_delay.h"
#include "util/kvo_method_channel.h"

#include <QPointer>
#include <QVariantMap>

#include <chrono>
#include <coroutine>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

QString nativeAudioChannelName() {
    return QStringLiteral("kvo/native_audio");
}

// In milliseconds. The error text of the time-out spells out its 3 s by itself, so a change here
// needs a change there too.
constexpr int kNativeAudioTimeoutMs = 3000;

// A failed call of the analyzer channel; what() is the text the log shows after the operation's text.
class KvoNativeAudioError : public std::runtime_error {
public:
    // The text is kept as UTF-8, so umlauts in the German messages survive only if the reader of
    // what() decodes it as UTF-8.
    explicit KvoNativeAudioError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// What became of one call: its reply or the end of its time-out, whichever came first.
struct NativeAudioCallOutcome {
    // Set by whichever callback comes first, timer or reply. Both test it before they resume,
    // because resuming the same suspension twice is undefined behaviour.
    bool finished = false;
    bool timedOut = false;
    KvoMethodResult result;
    std::coroutine_handle<> waiter;
    QPointer<KvoTimer> timer; // the time-out's timer; deleted once the call is over
};

// Awaits the reply of one call for at most 3 s on the playback's clock. Used as a named local of the
// coroutine. The time-out's timer is a child of the playback, so it goes with the playback at the latest.
struct NativeAudioCallAwaiter {
    KvoMethodChannel* channel;
    KvoClock& clock;
    QObject* page;
    QString method;
    QVariantMap arguments;
    // Shared with both callbacks: a reply that comes long after the time-out still finds valid
    // data, even when the coroutine and this awaiter are gone.
    std::shared_ptr<NativeAudioCallOutcome> outcome = std::make_shared<NativeAudioCallOutcome>();

    bool await_ready() const noexcept { return false; }
    // The waiter and the timer are stored before the call goes out, since a reply may arrive while
    // invoke is still running and resume the coroutine at once. For the same reason invoke comes
    // last: no member is used after it.
    void await_suspend(std::coroutine_handle<> handle) {
        outcome->waiter = handle;
        // release() gives up the smart pointer's ownership, and the parent set on the next line
        // takes it over.
        KvoTimer* created = clock.createTimer().release();
        created->setParent(page);
        created->setSingleShot(true);
        outcome->timer = created;
        const std::shared_ptr<NativeAudioCallOutcome> shared = outcome;
        // The timer is also the context object of the connection, so deleting it removes the
        // callback with it.
        QObject::connect(created, &KvoTimer::timeout, created, [shared]() {
            if (shared->finished) {
                return;
            }
            shared->finished = true;
            shared->timedOut = true;
            shared->waiter.resume();
        });
        created->start(kNativeAudioTimeoutMs);
        channel->invoke(method, arguments, [shared](KvoMethodResult result) {
            // A reply after the time-out is dropped.
            if (shared->finished) {
                return;
            }
            // Marked before resume(), which runs the rest of the coroutine right here, inside the
            // callback.
            shared->finished = true;
            shared->result = std::move(result);
            shared->waiter.resume();
        });
    }
    void await_resume() const noexcept {}
};

} // namespace

KvoMethodChannel* KvoHostPlayback::_nativeAudioChannel() const {
    // Null without a channel registry, so callers have to test the result.
    return m_channels ? m_channels->channel(nativeAudioChannelName()) : nullptr;
}

// Returns normally only after a success reply; a missing channel, a time-out, an error reply and
// an unsupported method all throw KvoNativeAudioError. The parameters are taken by value because
// the coroutine outlives the caller's expressions.
QCoro::Task<> KvoHostPlayback::_nativeAudioCall(QString method, QVariantMap arguments) {
    KvoMethodChannel* channel = _nativeAudioChannel();
    if (!channel) {
        throw KvoNativeAudioError(
            QStringLiteral("kein Kanal %1 für %2").arg(nativeAudioChannelName(), method));
    }
    // The method is copied, not moved, as the error texts below still need it.
    NativeAudioCallAwaiter awaiter{channel, m_clock, this, method, std::move(arguments)};
    co_await awaiter;
    // The playback may be gone by now: only the call's own data is used below.
    const NativeAudioCallOutcome& outcome = *awaiter.outcome;
    // Null if the playback was destroyed meanwhile and took its child timer along.
    if (outcome.timer) {
        // Later, not now: after a time-out the timer is still emitting.
        outcome.timer->stop();
        outcome.timer->deleteLater();
    }
    // Has to be tested before the kind of the result: after a time-out no reply was stored, and
    // the result holds only its default.
    if (outcome.timedOut) {
        throw KvoNativeAudioError(QStringLiteral("keine Antwort auf %1 innerhalb von 3 s").arg(method));
    }
    switch (outcome.result.kind) {
    case KvoMethodResult::Kind::success:
        co_return;
    case KvoMethodResult::Kind::error:
        // Code "io" with message "no file" becomes "io: no file"; without a message the code
        // stands alone.
        throw KvoNativeAudioError(outcome.result.errorMessage.isEmpty()
                                      ? outcome.result.errorCode
                                      : outcome.result.errorCode + QStringLiteral(": ") +
                                            outcome.result.errorMessage);
    case KvoMethodResult::Kind::notImplemented:
        break;
    }
    throw KvoNativeAudioError(
        QStringLiteral("%1 wird auf %2 nicht unterstützt").arg(method, nativeAudioChannelName()));
}

// Turns the exceptions of _nativeAudioCall into a bool, so a broken analyzer never interrupts the
// playback that called it. False means either a failed call or a playback that no longer exists;
// callers that go on to use members must check for the second case themselves.
QCoro::Task<bool> KvoHostPlayback::_analyzerCall(QString method, QVariantMap arguments, QString failureText) {
    QPointer<KvoHostPlayback> self(this);
    std::exception_ptr failure;
    try {
        co_await _nativeAudioCall(method, std::move(arguments));
    } catch (...) {
        // Only stored here, so that the check for a living playback comes before the flag and the
        // log are touched.
        failure = std::current_exception();
    }
    if (!self) {
        co_return false;
    }
    if (failure) {
        // As long as this stays false, load, play, pause and seek return before they send
        // anything.
        _analyzerAvailable = false;
        m_host->playbackAppendLog(failureText + kvoErrorText(failure));
        co_return false;
    }
    co_return true;
}

QCoro::Task<> KvoHostPlayback::_prepareLinuxSpectrumAnalyzer(QString path) {
    if (!_analyzerAvailable) {
        co_return;
    }
    QPointer<KvoHostPlayback> self(this);
    // The same track needs no second load, just a jump to the start. An empty optional equals no
    // path, so a first load is not skipped.
    if (_analyzerLoadedPath == path) {
        co_await _seekLinuxSpectrumAnalyzer(0);
        co_return;
    }
    // Texts as locals: GCC 12 cannot take QStringLiteral inside a co_await expression.
    const QString method = QStringLiteral("analyzerLoad");
    const QVariantMap arguments{{QStringLiteral("path"), path}};
    const QString failureText = QStringLiteral("Spectrum Analyzer konnte nicht vorbereitet werden: ");
    const bool loaded = co_await _analyzerCall(method, arguments, failureText);
    if (!self) {
        co_return;
    }
    if (!loaded) {
        _analyzerLoadedPath.reset();
        co_return;
    }
    _analyzerLoadedPath = path;
    // The bands still belong to the track before. Without clearing the smoothed values too, the
    // first new frame would be smoothed against the old track.
    _setMainLiveAnalyzerBands({});
    _smoothedAnalyzerBands.clear();
    co_await _seekLinuxSpectrumAnalyzer(0);
}

QCoro::Task<> KvoHostPlayback::_playLinuxSpectrumAnalyzer() {
    if (!_analyzerAvailable) {
        co_return;
    }
    const QString method = QStringLiteral("analyzerPlay");
    const QString failureText = QStringLiteral("Spectrum Analyzer konnte nicht starten: ");
    // The result can be ignored: a failure is already logged, and no member is used after the
    // wait.
    co_await _analyzerCall(method, {}, failureText);
}

QCoro::Task<> KvoHostPlayback::_pauseLinuxSpectrumAnalyzer() {
    if (!_analyzerAvailable) {
        co_return;
    }
    const QString method = QStringLiteral("analyzerPause");
    const QString failureText = QStringLiteral("Spectrum Analyzer konnte nicht pausieren: ");
    co_await _analyzerCall(method, {}, failureText);
}

QCoro::Task<> KvoHostPlayback::_seekLinuxSpectrumAnalyzer(KvoMicros position) {
    if (!_analyzerAvailable) {
        co_return;
    }
    // Cleared before the call, so the deck does not show bands of the old position while the reply
    // is pending.
    _smoothedAnalyzerBands.clear();
    if (!_mainLiveAnalyzerBands().isEmpty()) {
        _setMainLiveAnalyzerBands({});
    }
    const std::int64_t positionMs = kvoAnalyzerSeekPositionMs(std::chrono::microseconds(position));
    // An integer as the channel codec sends it: 32 bits when it fits, else 64.
    const QVariant value = positionMs <= std::numeric_limits<int>::max()
                               ? QVariant(static_cast<int>(positionMs))
                               : QVariant(static_cast<qlonglong>(positionMs));
    const QString method = QStringLiteral("analyzerSeek");
    const QVariantMap arguments{{QStringLiteral("positionMs"), value}};
    const QString failureText = QStringLiteral("Spectrum Analyzer konnte nicht springen: ");
    co_await _analyzerCall(method, arguments, failureText);
}

QCoro::Task<> KvoHostPlayback::_handleNativeAudioEvent(QString method, QVariant argument) {
    // Anything but an "event" with a map is dropped silently. A map without a known type matches
    // none of the branches below and is ignored as well.
    if (method != QLatin1String("event") || argument.typeId() != QMetaType::QVariantMap) {
        co_return;
    }
    const QVariantMap event = argument.toMap();
    const QString type = event.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("analyzer_spectrum")) {
        const std::optional<QList<double>> bands =
            kvoAnalyzerEventBands(event.value(QStringLiteral("bands")));
        if (bands && m_host->playbackMounted()) {
            _handleSpectrumBands(*bands);
        }
    } else if (type == QLatin1String("team_package")) {
        // Started without waiting, so a long import does not hold up this handler, and given its
        // own failure text instead of the analyzer's.
        m_host->playbackStartUnawaited(
            m_host->playbackImportIncomingPackage(event.value(QStringLiteral("path")).toString(),
                                                  event.value(QStringLiteral("name")).toString()),
            QStringLiteral("Team-ZIP Import fehlgeschlagen: "));
    } else if (type == QLatin1String("analyzer_error")) {
        _analyzerAvailable = false;
        // A missing entry gives an invalid QVariant, whose isNull() is true, so the log then names
        // an unknown error.
        const QVariant message = event.value(QStringLiteral("message"));
        m_host->playbackAppendLog(
            QStringLiteral("Spectrum Analyzer: ") +
            (message.isNull() ? QStringLiteral("Unbekannter Fehler") : message.toString()));
    }
    co_return;
}

void KvoHostPlayback::_handleSpectrumBands(const QList<double>& frame) {
    if (frame.isEmpty()) {
        return;
    }
    // A monotonic clock, so setting the system time does not disturb the spacing of the frames.
    const KvoMicros now = m_clock.monotonicMicros();
    if (!kvoAcceptAnalyzerFrame(_lastAnalyzerFrameAt, now)) {
        return;
    }
    // Moves on only with an accepted frame; otherwise a dense stream of refused frames could keep
    // pushing the next accepted one away.
    _lastAnalyzerFrameAt = now;
    _displayAnalyzerBands(frame);
}

void KvoHostPlayback::_displayAnalyzerBands(const QList<double>& frame) {
    // Silence skips the smoothing and empties the display at once, and the next audible frame
    // starts without earlier values.
    if (kvoAnalyzerFrameIsSilent(frame)) {
        _smoothedAnalyzerBands.clear();
        _setMainLiveAnalyzerBands({});
        return;
    }
    const QList<double> smoothed = _smoothAnalyzerBands(frame);
    if (m_host->playbackMounted()) {
        _setMainLiveAnalyzerBands(smoothed);
    }
}

// Each result is the previous value for the next call, so a frame must pass through here only
// once.
QList<double> KvoHostPlayback::_smoothAnalyzerBands(const QList<double>& frame) {
    _smoothedAnalyzerBands = kvoSmoothAnalyzerBands(_smoothedAnalyzerBands, frame);
    return _smoothedAnalyzerBands;
}

// Equal bands cause no notification, so callers may clear as often as they like: of two clears in
// a row, the second does nothing.
void KvoHostPlayback::_setMainLiveAnalyzerBands(const QList<double>& bands) {
    if (bands == _mainLiveAnalyzerBandsNotifier) {
        return;
    }
    _mainLiveAnalyzerBandsNotifier = bands;
    m_host->playbackLiveBandsChanged();
}

void KvoHostPlayback::_clearLiveAnalyzerBands() {
    _setMainLiveAnalyzerBands({});
    _smoothedAnalyzerBands.clear();
}

// State and preferences get the same clamped value. The shown and smoothed bands are dropped
// because they were made under the old delay.
QCoro::Task<> KvoHostPlayback::_setAnalyzerDelayMs(int delayMs) {
    const int value = kvoClampAnalyzerDelayMs(delayMs);
    m_state._analyzerDelayMs = value;
    _smoothedAnalyzerBands.clear();
    _setMainLiveAnalyzerBands({});
    m_host->playbackRebuild();
    m_preferences.setInt(QStringLiteral("kvo_analyzer_delay_ms"), value);
    co_return;
}

void KvoHostPlayback::_setUpAnalyzerBridge() {
    KvoMethodChannel* channel = _nativeAudioChannel();
    // An existing connection is kept; a second one would handle each event twice.
    if (!channel || _nativeAudioSubscription) {
        return;
    }
    _nativeAudioSubscription =
        connect(channel, &KvoMethodChannel::eventReceived, this,
                [this](const QString& method, const QVariant& argument) {
                    m_host->playbackStartUnawaited(_handleNativeAudioEvent(method, argument),
                                                   QStringLiteral("Spectrum Analyzer: "));
                });
}

void KvoHostPlayback::_disposeAnalyzerBridge() {
    if (!_nativeAudioSubscription) {
        return;
    }
    // Disconnected before "dispose" is sent, so events raised by that call no longer reach the
    // playback. The emptied handle lets _setUpAnalyzerBridge connect again later.
    QObject::disconnect(_nativeAudioSubscription);
    _nativeAudioSubscription = {};
    // Sent without waiting for the reply.
    if (KvoMethodChannel* channel = _nativeAudioChannel()) {
        channel->invoke(QStringLiteral("dispose"), QVariantMap{}, {});
    }
}
