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
    m_hub.setHandler(channelName, {});
    m_timer->stop();
    ++m_generation;
    // A jthread asks its worker to stop and joins it when it goes.
    m_worker = {};
    m_cancelledWorkers.clear();
}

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
            if (!m_playing) {
                m_playStartMicros = now;
                m_playing = true;
            }
        }
        reply.success(true);
    } else if (method == QLatin1String("analyzerPause")) {
        const std::int64_t now = m_clock.monotonicMicros();
        {
            const std::lock_guard lock(m_lock);
            if (m_playing) {
                m_position = clockPositionLocked(now);
                m_playing = false;
            }
        }
        reply.success(true);
    } else if (method == QLatin1String("analyzerSeek")) {
        const double seconds = seekSeconds(FindArgument(argument, QStringLiteral("positionMs")));
        const std::int64_t now = m_clock.monotonicMicros();
        {
            const std::lock_guard lock(m_lock);
            m_position = seconds;
            if (m_playing) {
                m_playStartMicros = now;
            }
        }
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
    if (m_worker.thread.joinable()) {
        m_worker.thread.request_stop();
        m_cancelledWorkers.push_back(std::move(m_worker));
        m_worker = {};
    }
    reapFinishedWorkers();
    {
        const std::lock_guard lock(m_lock);
        std::vector<float>().swap(m_samples);
        m_sampleRate = 0;
        m_pendingError.clear();
        m_playing = false;
        m_position = 0.0;
    }
    m_worker.finished = std::make_shared<std::atomic_bool>(false);
    m_worker.thread = std::jthread([this, path, token, finished = m_worker.finished](std::stop_token stop) {
        RunDecodeWorker(path, token, std::move(stop));
        finished->store(true);
    });
}

void KvoNativeAnalyzer::Stop() {
    const std::lock_guard lock(m_lock);
    m_playing = false;
    m_position = 0.0;
}

void KvoNativeAnalyzer::Tick() {
    const std::int64_t now = m_clock.monotonicMicros();
    if (m_lastTickMicros && now - *m_lastTickMicros < tickIntervalMicros) {
        return;
    }
    m_lastTickMicros = now;

    QString error;
    std::optional<KvoSpectrumBands> bands;
    {
        const std::lock_guard lock(m_lock);
        error = std::exchange(m_pendingError, QString());
        if (m_playing && m_sampleRate != 0 && !m_samples.empty()) {
            bands = ComputeSpectrum(m_samples, m_sampleRate, clockPositionLocked(now));
        }
    }
    if (!error.isEmpty()) {
        SendError(error);
    }
    if (bands) {
        SendSpectrum(*bands);
    }
}

namespace {

// Keeps every block of the file.
class WholeFileSink final : public KvoAnalyzerSink {
public:
    explicit WholeFileSink(std::stop_token stop) : m_stop(std::move(stop)) {}
    void begin(std::int32_t sampleRate) override { this->sampleRate = sampleRate; }
    void consume(const float* block, int frames) override { samples.insert(samples.end(), block, block + frames); }
    std::optional<std::int64_t> restartRequest() override { return std::nullopt; }
    void beginSegment(std::int64_t /*frame*/) override {}
    bool reachedEnd(std::int64_t /*frames*/) override { return false; }
    bool stopped() const override { return m_stop.stop_requested(); }

    std::vector<float> samples;
    std::int32_t sampleRate = 0;

private:
    std::stop_token m_stop;
};

} // namespace

void KvoNativeAnalyzer::RunDecodeWorker(const QString& path, std::uint64_t token, std::stop_token stop) {
    WholeFileSink audio(stop);
    QString error;
    bool decoded = false;
    if (!m_decoder) {
        error = kvoAnalyzerDecodeErrorText(KvoAnalyzerDecodeFailure::noSamples);
    } else {
        try {
            decoded = m_decoder->DecodeAudioFile(path, audio, error, stop);
        } catch (...) {
            // The decoder promises not to throw; should it, the thread must not end the program.
            decoded = false;
            error = kvoAnalyzerDecodeErrorText(KvoAnalyzerDecodeFailure::read, -1);
        }
    }
    {
        const std::lock_guard lock(m_lock);
        // Checked under the lock: a newer load advances the generation before it resets the state
        // under this lock, so a stale result is either dropped here or cleared by that reset.
        if (m_generation.load() == token && !stop.stop_requested()) {
            if (decoded) {
                m_samples = std::move(audio.samples);
                m_sampleRate = audio.sampleRate;
            } else {
                m_pendingError = error;
            }
        }
    }
    QMetaObject::invokeMethod(
        this, [this]() { Q_EMIT windowFilled(); Q_EMIT decodeFinished(); }, Qt::QueuedConnection);
}

bool KvoNativeAnalyzer::hasAudioAt(double /*seconds*/) const {
    const std::lock_guard lock(m_lock);
    return !m_samples.empty();
}

std::int64_t KvoNativeAnalyzer::heldBytes() const {
    const std::lock_guard lock(m_lock);
    return static_cast<std::int64_t>(m_samples.capacity() * sizeof(float));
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

double KvoNativeAnalyzer::clockPositionLocked(std::int64_t nowMicros) const {
    if (!m_playing) {
        return m_position;
    }
    return m_position + static_cast<double>(nowMicros - m_playStartMicros) / 1'000'000.0;
}

void KvoNativeAnalyzer::reapFinishedWorkers() {
    std::erase_if(m_cancelledWorkers, [](const Worker& worker) { return worker.finished->load(); });
}
