// The runner's spectrum analyzer over a 3-hour MP3 (128 kbit/s, 44.1 kHz stereo, made here): the
// decoded audio it holds and the growth of the process's resident peak while it is
// - loaded and not playing (selected);
// - played for two seconds, sought to its last 10 s and back to the start, and sought 40 times at
//   random, each seek followed by half a second of play;
// and how long after a seek the first spectrum frame of the new place comes (median, maximum).
// For comparison, the same file decoded whole for the analyzer (what it held before it kept a
// window): the resident growth of that decode alone.
// Real time on the real clock; the file is made once per program (it takes a while).
#include "kvo_audio_fixtures.h"
#include "kvo_ffmpeg_analyzer_decoder.h"
#include "kvo_native_analyzer.h"
#include "util/kvo_clock.h"
#include "util/kvo_method_channel.h"

#include "kvo_bench_loop.h"
#include "kvo_bench_main.h"
#include "kvo_bench_memory.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr std::int64_t kTrackSeconds = 3 * 60 * 60;

// The 3-hour file, made on first use: a tone whose pitch changes every few seconds, with a
// little noise, so that every place has its own spectrum.
const QString& threeHourFile() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("three hours.mp3"));
        const int rate = 44100;
        std::minstd_rand noise(7);
        const QString error = kvoWriteGeneratedAudioFile(
            file, KvoAudioFormat{rate, 2}, kTrackSeconds * rate,
            [&noise](std::int64_t frame) {
                const double pitch = 110.0 * std::pow(2.0, static_cast<double>(frame / (3 * 44100) % 48) / 12.0);
                const double tone = std::sin(2.0 * std::numbers::pi * pitch * static_cast<double>(frame) / 44100.0);
                return static_cast<float>(0.5 * tone + 0.05 * (static_cast<double>(noise() % 2001) / 1000.0 - 1.0));
            },
            128000);
        return error.isEmpty() ? file : QString();
    }();
    return path;
}

double medianOf(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Keeps every block, as the analyzer did before it held a window.
class WholeFileSink final : public KvoAnalyzerSink {
public:
    void begin(std::int32_t) override {}
    void consume(const float* block, int frames) override { samples.insert(samples.end(), block, block + frames); }
    std::optional<std::int64_t> restartRequest() override { return std::nullopt; }
    void beginSegment(std::int64_t) override {}
    bool reachedEnd(std::int64_t) override { return false; }
    bool stopped() const override { return false; }

    std::vector<float> samples;
};

class AnalyzerRig {
public:
    AnalyzerRig() : analyzer(hub, clock, std::make_shared<KvoFfmpegAnalyzerDecoder>()) {
        QObject::connect(hub.channel(QStringLiteral("kvo/native_audio")), &KvoMethodChannel::eventReceived,
                         [this](const QString&, const QVariant& event) {
                             if (event.toMap().value(QStringLiteral("type")) == QStringLiteral("analyzer_spectrum")) {
                                 ++frames;
                             }
                         });
    }

    void call(const QString& method, const QVariantMap& argument = {}) {
        analyzer.HandleMethodCall(method, argument, KvoMethodReply([](const KvoMethodResult&) {}));
    }
    void note() { mostHeld = std::max(mostHeld, analyzer.heldBytes()); }
    // Lets `ms` of real time pass with the event loop running.
    void run(int ms) {
        kvoBenchRunLoop(ms, [this]() {
            note();
            return false;
        });
    }
    // Seeks and waits for the first frame sent after it; its time in ms, or -1.
    double seekToFrame(std::int64_t targetMs) {
        QElapsedTimer timer;
        timer.start();
        call(QStringLiteral("analyzerSeek"), {{QStringLiteral("positionMs"), static_cast<qlonglong>(targetMs)}});
        const int before = frames;
        if (!kvoBenchRunLoop(30'000, [&]() {
                note();
                return frames > before;
            })) {
            return -1;
        }
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }

    KvoRealClock clock;
    KvoChannelHub hub;
    KvoNativeAnalyzer analyzer;
    int frames = 0;
    std::int64_t mostHeld = 0;
};

void BM_AnalyzerThreeHourTrackPlayedAndSought(benchmark::State& state) {
    const QString& file = threeHourFile();
    if (file.isEmpty()) {
        state.SkipWithError("the 3-hour file could not be made");
        return;
    }
    std::vector<double> seekMs;
    double selectedHeldMb = 0;
    double selectedGrownMb = 0;
    double mostHeldMb = 0;
    double grownMb = 0;
    for (auto _ : state) {
        const std::int64_t before = kvoBenchResetPeak();
        AnalyzerRig rig;
        rig.call(QStringLiteral("analyzerLoad"), {{QStringLiteral("path"), file}});
        rig.run(2000); // selected, not playing: the window fills and the decode waits
        selectedHeldMb = static_cast<double>(rig.analyzer.heldBytes()) / 1e6;
        selectedGrownMb = static_cast<double>(kvoBenchStatusKb("VmHWM:") - before) / 1024.0;

        QElapsedTimer timer;
        timer.start();
        rig.call(QStringLiteral("analyzerPlay"));
        rig.run(2000);
        seekMs.push_back(rig.seekToFrame((kTrackSeconds - 10) * 1000));
        rig.run(500);
        seekMs.push_back(rig.seekToFrame(0));
        rig.run(500);
        std::minstd_rand random(42);
        for (int i = 0; i < 40; ++i) {
            const auto target = static_cast<std::int64_t>(random() % (kTrackSeconds * 1000));
            seekMs.push_back(rig.seekToFrame(target));
            if (qEnvironmentVariableIsSet("KVO_BENCH_SEEKS")) {
                qInfo("seek to %lld ms: %.1f ms", static_cast<long long>(target), seekMs.back());
            }
            rig.run(500);
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        mostHeldMb = static_cast<double>(rig.mostHeld) / 1e6;
        grownMb = static_cast<double>(kvoBenchStatusKb("VmHWM:") - before) / 1024.0;
    }
    if (std::find(seekMs.begin(), seekMs.end(), -1.0) != seekMs.end()) {
        state.SkipWithError("a seek brought no frame");
        return;
    }
    state.counters["selected_held_mb"] = selectedHeldMb;
    state.counters["selected_rss_growth_mb"] = selectedGrownMb;
    state.counters["held_max_mb"] = mostHeldMb;
    state.counters["rss_growth_mb"] = grownMb;
    state.counters["seek_end_to_frame_ms"] = seekMs[0];
    state.counters["seek_back_to_frame_ms"] = seekMs[1];
    state.counters["seek_to_frame_ms"] = medianOf(seekMs);
    state.counters["seek_to_frame_max_ms"] = *std::max_element(seekMs.begin(), seekMs.end());
}
BENCHMARK(BM_AnalyzerThreeHourTrackPlayedAndSought)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AnalyzerThreeHourTrackDecodedWhole(benchmark::State& state) {
    const QString& file = threeHourFile();
    if (file.isEmpty()) {
        state.SkipWithError("the 3-hour file could not be made");
        return;
    }
    double heldMb = 0;
    double grownMb = 0;
    for (auto _ : state) {
        const std::int64_t before = kvoBenchResetPeak();
        KvoFfmpegAnalyzerDecoder decoder;
        WholeFileSink whole;
        QString error;
        if (!decoder.DecodeAudioFile(file, whole, error, {})) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        heldMb = static_cast<double>(whole.samples.capacity() * sizeof(float)) / 1e6;
        grownMb = static_cast<double>(kvoBenchStatusKb("VmHWM:") - before) / 1024.0;
    }
    state.counters["held_mb"] = heldMb;
    state.counters["rss_growth_mb"] = grownMb;
}
BENCHMARK(BM_AnalyzerThreeHourTrackDecodedWhole)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return kvoBenchMain(argc, argv);
}
