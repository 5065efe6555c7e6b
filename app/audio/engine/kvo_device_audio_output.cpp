/*
 * Plays the mix on a dedicated thread. A worker living there owns a timer and the sink; on each
 * tick or wake it applies commands, fills the sink's free space from the mixer and reports back
 * which frame has been processed. If the device is missing or fails, the same timer drives a
 * virtual sink by a clock instead. The outer object only starts, stops and wakes the worker
 * through queued calls and reads its atomics.
 */
#include "kvo_device_audio_output.h"

#include "audio/engine/kvo_audio_mixer.h"
#include "audio/engine/kvo_virtual_sink.h"

#include <QAudioSink>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Without a device, time is measured and mixed at this interval.
constexpr int kSilentIntervalMs = 10;

} // namespace

// Decides whether the next look at the sink should come early. A wake that could write nothing
// leaves its effect waiting for room, so looks are hurried until a write succeeds or the limit
// passes. Further wakes do not move a deadline already set: woken at 100 ms and again at 103 ms,
// it stays at 100 + kHurryLimitMs.
bool KvoOutputPumpPace::looked(std::int64_t nowMs, bool woken, bool wrote) {
    if (wrote) {
        m_hurryUntilMs.reset();
    } else if (woken) {
        if (!m_hurryUntilMs) {
            m_hurryUntilMs = nowMs + kHurryLimitMs;
        }
    } else if (m_hurryUntilMs && nowMs >= *m_hurryUntilMs) {
        m_hurryUntilMs.reset();
    }
    return m_hurryUntilMs.has_value();
}

class KvoDeviceAudioOutput::Worker final : public QObject {
public:
    Worker(KvoAudioMixer& mixer, const BlockTap& tap, QAudioDevice device, QAudioFormat sinkFormat,
           int bufferMs)
        : m_mixer(mixer), m_tap(tap), m_device(std::move(device)), m_sinkFormat(sinkFormat),
          m_bufferMs(bufferMs) {}

    // Written on the audio thread and read from others; wakePending is also set by the thread that
    // calls wake().
    std::atomic<bool> hasDevice{false};
    std::atomic<bool> wakePending{false};
    std::atomic<double> queuedMs{0.0};

    // Runs on the audio thread, so the timer and sink belong to the thread that uses them. The
    // timer comes first because fallBack() needs it to go on.
    void open() {
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, &Worker::pump);
        if (m_device.isNull()) {
            fallBack(QStringLiteral("Kein Audioausgang gefunden"));
            return;
        }
        m_sink = new QAudioSink(m_device, m_sinkFormat, this);
        // The duration is in microseconds: 40 ms is 40000, which at 48000 Hz in stereo float gives
        // 1920 frames or 15360 bytes.
        m_sink->setBufferSize(static_cast<qsizetype>(m_sinkFormat.bytesForDuration(m_bufferMs * 1000)));
        connect(m_sink, &QAudioSink::stateChanged, this, &Worker::sinkStateChanged);
        QIODevice* io = m_sink->start();
        if (!m_sink) {
            return; // it failed at once and the state handler already went on without it
        }
        m_io = io;
        if (!m_io || m_sink->error() != QAudio::NoError) {
            fallBack(QStringLiteral("Audioausgang konnte nicht geöffnet werden"));
            return;
        }
        // The sink counts from its own start, the mixer from its first frame. With a base of
        // 96000, 480 processed frames mean mixer frame 96480.
        m_base = m_mixer.renderedFrames();
        hasDevice.store(true);
        m_since.start();
        m_timer->start(KvoOutputPumpPace::kSteadyMs);
        pump();
    }

    void close() {
        // Deleted first, so no further tick arrives while the sink is being closed.
        delete m_timer;
        m_timer = nullptr;
        closeSink();
        m_silent.reset();
    }

    // Looks at the sink: applies the mixer's commands and writes as much as the sink has room for.
    void pump() {
        // Cleared before the commands are applied: one posted later then queues another pump.
        // Cleared afterwards, a wake arriving in between would be lost.
        const bool woken = wakePending.exchange(false);
        if (m_silent) {
            const std::int64_t now = m_clock.nsecsElapsed() / 1000;
            // Advances by the time that really passed, so late ticks do not add up: looks at 10200
            // and 20100 µs advance by 9900.
            m_silent->advanceMicros(now - m_lastMicros);
            m_lastMicros = now;
            return;
        }
        // A pump still queued when close() ran finds neither sink and ends here.
        if (!m_sink) {
            return;
        }
        // Done even when the sink is full, so commands need not wait for room to be applied.
        m_mixer.applyCommands();
        const int frameBytes = m_sinkFormat.bytesPerFrame();
        auto frames = static_cast<int>(m_sink->bytesFree() / frameBytes);
        if (frames > 0) {
            writeFrames(frames);
        }
        const int interval = m_pace.looked(m_since.elapsed(), woken, frames > 0) ? KvoOutputPumpPace::kHurryMs
                                                                                  : KvoOutputPumpPace::kSteadyMs;
        // Starting a running timer begins its interval anew, so it is restarted only on a change;
        // otherwise frequent wakes would keep postponing the tick.
        if (m_timer->interval() != interval) {
            m_timer->start(interval);
        }
        // Clamped so that the reported frame lies between the base and the last frame handed over.
        // With 4800 written and 2880 processed at 48000 Hz, 1920 frames or 40 ms are queued.
        const std::int64_t processed =
            std::clamp<std::int64_t>(m_sinkFormat.framesForDuration(m_sink->processedUSecs()), 0, m_written);
        queuedMs.store(static_cast<double>(m_written - processed) * 1000.0 / m_sinkFormat.sampleRate());
        m_mixer.report(m_base + processed);
    }

private:
    void writeFrames(int frames) {
        const int channels = m_sinkFormat.channelCount();
        m_block.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
        m_mixer.render(m_block.data(), frames);
        const char* bytes = reinterpret_cast<const char*>(m_block.data());
        qint64 size = static_cast<qint64>(m_block.size() * sizeof(float));
        // The mix stays float and is converted only for the device. Clamping first keeps the
        // result within 16 bits: 1.2 gives 32767 and -1.0 gives -32767. The tap below still
        // receives the float block.
        if (m_sinkFormat.sampleFormat() == QAudioFormat::Int16) {
            m_converted.resize(m_block.size());
            for (std::size_t i = 0; i < m_block.size(); ++i) {
                m_converted[i] =
                    static_cast<std::int16_t>(std::lrint(std::clamp(m_block[i], -1.0f, 1.0f) * 32767.0f));
            }
            bytes = reinterpret_cast<const char*>(m_converted.data());
            size = static_cast<qint64>(m_converted.size() * sizeof(std::int16_t));
        }
        m_io->write(bytes, size);
        m_written += frames;
        if (m_tap) {
            m_tap(m_block.data(), frames);
        }
    }

    void sinkStateChanged(QAudio::State state) {
        if (!m_sink) {
            return;
        }
        // Running idle or stopping without an error is no failure; only a stop with an error gives
        // up the device.
        if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
            fallBack(QStringLiteral("Audioausgang ausgefallen"));
        }
    }

    void closeSink() {
        if (m_sink) {
            // Disconnected before stop(), whose state change would otherwise call back into
            // sinkStateChanged().
            m_sink->disconnect(this);
            m_sink->stop();
            // Possibly inside the sink's own signal: it goes once control is back in the loop.
            m_sink->deleteLater();
            m_sink = nullptr;
            m_io = nullptr;
        }
    }

    // Goes on without sound: mixing continues in real time so positions and completions still come.
    void fallBack(const QString& reason) {
        closeSink();
        hasDevice.store(false);
        queuedMs.store(0.0);
        if (!m_reported) {
            m_reported = true;
            qWarning("Korvanto: %s; die Wiedergabe läuft ohne Ton weiter", qPrintable(reason));
        }
        m_silent = std::make_unique<KvoVirtualSink>(m_mixer, 0, m_tap);
        // The clock and m_lastMicros restart together, so the virtual sink's time counts from the
        // moment of the fallback.
        m_clock.start();
        m_lastMicros = 0;
        if (m_timer) {
            m_timer->start(kSilentIntervalMs);
        }
    }

    KvoAudioMixer& m_mixer;
    // Refers to the tap held by the output object, which deletes this worker in stop().
    const BlockTap& m_tap;
    const QAudioDevice m_device;
    const QAudioFormat m_sinkFormat;
    const int m_bufferMs;

    QTimer* m_timer = nullptr;
    QAudioSink* m_sink = nullptr;
    QIODevice* m_io = nullptr;
    std::int64_t m_base = 0;
    std::int64_t m_written = 0;
    std::vector<float> m_block;
    std::vector<std::int16_t> m_converted;

    KvoOutputPumpPace m_pace;
    QElapsedTimer m_since;

    std::unique_ptr<KvoVirtualSink> m_silent;
    QElapsedTimer m_clock;
    std::int64_t m_lastMicros = 0;
    bool m_reported = false;
};

KvoDeviceAudioOutput::KvoDeviceAudioOutput(int bufferMs, QObject* parent)
    : KvoDeviceAudioOutput(QMediaDevices::defaultAudioOutput(), bufferMs, parent) {}

KvoDeviceAudioOutput::KvoDeviceAudioOutput(const QAudioDevice& device, int bufferMs, QObject* parent)
    : KvoAudioOutput(parent), m_bufferMs(std::max(5, bufferMs)), m_device(device) {
    // The mixer runs at the device's preferred rate, or at 48000 Hz if there is no device or it
    // names no rate.
    int rate = m_device.isNull() ? 0 : m_device.preferredFormat().sampleRate();
    if (rate <= 0) {
        rate = 48000;
    }
    m_sinkFormat.setSampleRate(rate);
    m_sinkFormat.setChannelCount(2);
    m_sinkFormat.setSampleFormat(QAudioFormat::Float);
    if (!m_device.isNull() && !m_device.isFormatSupported(m_sinkFormat)) {
        m_sinkFormat.setSampleFormat(QAudioFormat::Int16);
    }
    m_format = KvoAudioFormat{rate, 2};
    m_thread.setObjectName(QStringLiteral("kvo-audio"));
}

KvoDeviceAudioOutput::~KvoDeviceAudioOutput() {
    // The thread must have ended before the members it uses are destroyed.
    stop();
}

void KvoDeviceAudioOutput::start(KvoAudioMixer& mixer) {
    if (m_worker) {
        return;
    }
    m_worker = new Worker(mixer, blockTap(), m_device, m_sinkFormat, m_bufferMs);
    m_worker->moveToThread(&m_thread);
    m_thread.start(QThread::TimeCriticalPriority);
    Worker* worker = m_worker;
    // Queued, so start() returns before the device is open and hasDevice() may still be false
    // then.
    QMetaObject::invokeMethod(
        worker, [worker]() { worker->open(); }, Qt::QueuedConnection);
}

void KvoDeviceAudioOutput::stop() {
    if (!m_worker) {
        return;
    }
    Worker* worker = m_worker;
    // Blocks until the audio thread has closed the sink and so must not be called from that
    // thread, which would wait for itself. Once the thread has ended, the worker can be deleted
    // here.
    QMetaObject::invokeMethod(
        worker, [worker]() { worker->close(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
    m_worker = nullptr;
}

void KvoDeviceAudioOutput::wake() {
    Worker* worker = m_worker;
    // Wakes that come before the pump runs share one queued call: only the one that turns the flag
    // from false to true posts it.
    if (worker && !worker->wakePending.exchange(true)) {
        QMetaObject::invokeMethod(
            worker, [worker]() { worker->pump(); }, Qt::QueuedConnection);
    }
}

bool KvoDeviceAudioOutput::hasDevice() const {
    return m_worker && m_worker->hasDevice.load();
}

// The value of the last pump, not a fresh measurement; 0 without a worker or after a fallback.
double KvoDeviceAudioOutput::queuedMs() const {
    return m_worker ? m_worker->queuedMs.load() : 0.0;
}
