// Manual check of the audio output: plays a file (or a generated tone) through the default output
// device for a while, blocking the UI thread again and again, and reports what the audio thread
// saw. Not a test: it needs a sound server and takes real time.
//
//   kvo_audio_soak [--file PATH] [--seconds 60] [--block-ms 200] [--every-ms 400] [--buffer-ms 40]
#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_audio_error.h"
#include "audio/engine/kvo_audio_player.h"
#include "audio/engine/kvo_device_audio_output.h"
#include "kvo_audio_fixtures.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <qcorotask.h>
#include <qcorotimer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

// main overwrites every field with the parser's value, so a run's real defaults are the parser's
// strings; a new default has to be changed there as well.
struct Options {
    QString file;
    int seconds = 60;
    int blockMs = 200;
    int everyMs = 400;
    int bufferMs = 40;
};

// Written on the audio thread for every block handed to the sink.
struct WriteStats {
    // 0 means no block has been written yet; the tap then records the time without computing a
    // gap.
    std::atomic<std::int64_t> lastNs{0};
    // soak sets this back to 0 once playback has resumed, so waits during loading don't count.
    std::atomic<std::int64_t> maxGapNs{0};
    // Unlike the gap this is never reset, so it also counts writes made before the resume.
    std::atomic<std::int64_t> blocks{0};
};

// Monotonic, so clock adjustments can't distort a gap; only differences between two results mean
// anything.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The options are taken by value because the coroutine outlives the call that starts it; the three
// pointers must stay valid until it ends, which main's locals do.
QCoro::Task<> soak(KvoAudioEngine* engine, KvoDeviceAudioOutput* output, WriteStats* stats, Options options) {
    auto player = engine->createPlayer(QStringLiteral("soak"));
    try {
        if (options.file.isEmpty()) {
            // Five seconds more than the run, so the tone can't end first: 60 s gives 65,000 ms.
            // The cast makes the multiplication 64-bit.
            const auto frames = kvoMsToFrames(static_cast<std::int64_t>(options.seconds + 5) * 1000,
                                              engine->format().sampleRate);
            co_await player->setSourcePcm(kvoSinePcm(engine->format(), frames, 440.0, 0.2),
                                          QStringLiteral("tone"));
        } else {
            co_await player->setSource(options.file);
        }
    } catch (const KvoAudioError& error) {
        std::fprintf(stderr, "load failed: %s\n", qPrintable(error.message()));
        QCoreApplication::exit(1);
        co_return;
    }
    std::printf("device: %s, format %d Hz x %d, sink buffer %d ms, source %lld ms\n",
                output->hasDevice() ? "yes" : "no (silent)", engine->format().sampleRate,
                engine->format().channels, output->bufferMs(), static_cast<long long>(player->duration()));

    std::int64_t lastPosition = 0;
    int backwards = 0;
    QObject::connect(player.get(), &KvoAudioPlayer::positionChanged, player.get(), [&](std::int64_t ms) {
        // Compares with the previous event, not the highest so far: 100, 120, 110, 115 counts one
        // step back.
        backwards += ms < lastPosition ? 1 : 0;
        lastPosition = ms;
    });

    // Blocks the UI thread on purpose, as a long layout or a slow handler would.
    int blocks = 0;
    QTimer blocker;
    // Sleeps inside the event loop, so nothing else on this thread runs meanwhile. With the
    // defaults that is 200 ms in every 400, about 150 blocks in 60 s.
    QObject::connect(&blocker, &QTimer::timeout, &blocker, [&]() {
        QThread::msleep(static_cast<unsigned long>(options.blockMs));
        ++blocks;
    });

    QElapsedTimer wall;
    co_await player->resume();
    wall.start();
    const std::int64_t startNs = nowNs();
    stats->maxGapNs.store(0);
    blocker.start(options.everyMs);

    // Starts far above a real queue length, so the first sample replaces it.
    double queuedMin = 1e9;
    double queuedMax = 0;
    double queuedSum = 0;
    int samples = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &sampler, [&]() {
        const double queued = output->queuedMs();
        queuedMin = std::min(queuedMin, queued);
        queuedMax = std::max(queuedMax, queued);
        queuedSum += queued;
        ++samples;
    });
    // Samples run on the blocked thread too, so none is taken during a sleep. 97 shares no factor
    // with the default 400, so the samples drift through the blocking cycle.
    sampler.start(97);

    // The event loop runs both timers during this wait. A block can delay the wake-up, so the
    // elapsed time is measured below, not taken from the option.
    co_await QCoro::sleepFor(std::chrono::seconds(options.seconds));
    blocker.stop();
    sampler.stop();

    const double elapsedMs = static_cast<double>(nowNs() - startNs) / 1e6;
    std::printf("played %.0f ms of wall time, UI thread blocked %d times for %d ms\n", elapsedMs, blocks,
                options.blockMs);
    // Example for the stall line below: wall 60,000 ms, position 59,950 ms and a mean queue of 40
    // ms leave 10 ms.
    const double queuedMean = samples ? queuedSum / samples : 0.0;
    const auto position = static_cast<double>(player->position());
    std::printf("position %.0f ms (wall %lld ms), position events backwards: %d\n", position,
                static_cast<long long>(wall.elapsed()), backwards);
    std::printf("sink queue: min %.1f ms, mean %.1f ms, max %.1f ms\n", queuedMin, queuedMean, queuedMax);
    // The heard position lags the wall clock by the queue; anything beyond is time the device
    // stood still for lack of audio.
    std::printf("lag beyond the queue (stalls): %.1f ms\n",
                static_cast<double>(wall.elapsed()) - position - queuedMean);
    std::printf("longest gap between two writes on the audio thread: %.1f ms (%lld writes)\n",
                static_cast<double>(stats->maxGapNs.load()) / 1e6,
                static_cast<long long>(stats->blocks.load()));
    // Must finish before exit, which ends the event loop this coroutine needs to continue.
    co_await player->dispose();
    QCoreApplication::exit(0);
}

// Nothing awaits this task, so an exception leaving soak has to become an exit code here;
// otherwise exec() would keep running.
QCoro::Task<> run(KvoAudioEngine* engine, KvoDeviceAudioOutput* output, WriteStats* stats, Options options) {
    try {
        co_await soak(engine, output, stats, options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "soak failed: %s\n", error.what());
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("file"), QStringLiteral("Audio file to play"), QStringLiteral("path")},
                       {QStringLiteral("seconds"), QStringLiteral("How long to play"), QStringLiteral("s"),
                        QStringLiteral("60")},
                       {QStringLiteral("block-ms"), QStringLiteral("UI thread block length"),
                        QStringLiteral("ms"), QStringLiteral("200")},
                       {QStringLiteral("every-ms"), QStringLiteral("UI thread block interval"),
                        QStringLiteral("ms"), QStringLiteral("400")},
                       {QStringLiteral("buffer-ms"), QStringLiteral("Sink buffer"), QStringLiteral("ms"),
                        QStringLiteral("40")}});
    parser.addHelpOption();
    parser.process(application);
    Options options;
    // Has no default: without --file it is empty, and soak plays the tone.
    options.file = parser.value(QStringLiteral("file"));
    options.seconds = parser.value(QStringLiteral("seconds")).toInt();
    options.blockMs = parser.value(QStringLiteral("block-ms")).toInt();
    options.everyMs = parser.value(QStringLiteral("every-ms")).toInt();
    options.bufferMs = parser.value(QStringLiteral("buffer-ms")).toInt();

    // Declared before the engine and so destroyed after it, since the tap held by the engine's
    // output writes here from the audio thread.
    WriteStats stats;
    auto output = std::make_unique<KvoDeviceAudioOutput>(options.bufferMs);
    // Taken before the move below, which leaves the unique_ptr empty; the engine owns the output
    // from then on.
    KvoDeviceAudioOutput* device = output.get();
    output->setBlockTap([&stats](const float*, int) {
        const std::int64_t now = nowNs();
        // Stores the new time and fetches the previous one in a single step.
        const std::int64_t last = stats.lastNs.exchange(now);
        if (last != 0) {
            const std::int64_t gap = now - last;
            std::int64_t seen = stats.maxGapNs.load();
            // A failed exchange reloads seen, so if soak's reset comes in between, the gap is
            // compared again with the new value.
            while (gap > seen && !stats.maxGapNs.compare_exchange_weak(seen, gap)) {
            }
        }
        stats.blocks.fetch_add(1);
    });
    KvoAudioEngine engine(std::move(output));
    // Deferred until exec() runs, because an exit() called before the loop starts has no effect.
    QTimer::singleShot(0, &engine, [&]() { run(&engine, device, &stats, options); });
    return application.exec();
}
