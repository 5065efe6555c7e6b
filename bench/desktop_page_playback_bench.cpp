// From _playMain to the first frame of the main track handed to the sink, through the page's
// operations on the default output device:
// - warm: the current team's track is decoded in memory and loaded (as after the preload);
// - cold: a track never seen before (decode, analysis and load all happen inside _playMain),
//   with and without a waveform analysis to compute, next to the bare decode of the same file;
// - on stage (Brimlo on, the show track ready): from a tap on the stage play button, and from the
//   moment its 420 ms hold fires, through the button's press logic wired as the host wires it.
// Needs a sound server (PulseAudio or PipeWire); reports an error without one.
#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_device_audio_output.h"
#include "audio/engine/kvo_ffmpeg_decode.h"
#include "audio/kvo_waveform_cache.h"
#include "kvo_audio_fixtures.h"
#include "main/desktop_page_state.h"
#include "stage/kvo_brimlo_mode.h"
#include "stage/kvo_competition_play_press.h"
#include "stage/kvo_host_stage_model.h"
#include "store/kvo_paths.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_random.h"

#include "kvo_bench_loop.h"
#include "kvo_bench_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJSEngine>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The waveform analysis as the application computes it: the engine's decoder.
class EngineWaveformSource final : public KvoWaveformSource {
public:
    explicit EngineWaveformSource(KvoAudioEngine& engine) : m_engine(engine) {}
    QCoro::Task<QList<double>> waveform(QString absolutePath, int pointCount) override {
        const std::vector<float> peaks = co_await m_engine.decoder().waveform(absolutePath, pointCount);
        co_return QList<double>(peaks.begin(), peaks.end());
    }

private:
    KvoAudioEngine& m_engine;
};

// A page on the default output with one team whose track is a 3-minute MP3 (44.1 kHz stereo).
struct PageRig {
    explicit PageRig(bool analyse) {
        qputenv("LOCALAPPDATA", (dir.path() + QStringLiteral("/local")).toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + QStringLiteral("/cache")).toUtf8());
        auto made = std::make_unique<KvoDeviceAudioOutput>(40);
        output = made.get();
        made->setBlockTap([this](const float* data, int frames) {
            if (firstSoundNs.load() != 0) {
                return;
            }
            for (int i = 0; i < frames * 2; ++i) {
                if (data[i] != 0.0f) {
                    std::int64_t expected = 0;
                    firstSoundNs.compare_exchange_strong(expected, nowNs());
                    return;
                }
            }
        });
        engine = std::make_unique<KvoAudioEngine>(std::move(made));
        if (analyse) {
            cache.setSource(std::make_shared<EngineWaveformSource>(*engine));
        }
        preferences = std::make_unique<KvoPreferences>(dir.path() + QStringLiteral("/kvo_preferences.json"));
        page = std::make_unique<KorvantoDesktopPageState>(
            KorvantoDesktopPageDeps{.clock = clock,
                                    .preferences = *preferences,
                                    .random = random,
                                    .setClipboardText = [](const QString&) {},
                                    .installKeyboardHandler = false,
                                    .bootOnSetUp = false,
                                    .audioEngine = engine.get(),
                                    .waveformCache = &cache});
        page->setUp();
        ready = kvoBenchRunLoop(3000, [this]() { return output->hasDevice(); });

        std::mt19937 noiseSource(7);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        const auto pcm = kvoGeneratedPcm({44100, 2}, 44100LL * 180, [&](std::int64_t i) {
            const double t = static_cast<double>(i) / 44100.0;
            double v = 0;
            for (const double f : {220.0, 277.2, 329.6, 440.0}) {
                v += 0.12 * std::sin(2 * std::numbers::pi * f * t);
            }
            return static_cast<float>(v) + noise(noiseSource) + 0.01f; // never exactly silent
        });
        QDir().mkpath(kvoDataRoot() + QStringLiteral("/library/teams/a"));
        source = dir.filePath(QStringLiteral("source.mp3"));
        error = kvoWriteAudioFile(source, *pcm);
        useTrack(QStringLiteral("teams/a/song-0.mp3"));
    }
    ~PageRig() {
        auto stopping = page->_stopMainTrackWarmupForPlayback();
        kvoBenchRunLoop(5000, [&]() { return stopping.isReady(); });
        page.reset();
    }

    // A fresh copy of the track under a new name as the current team's track.
    void useTrack(const QString& reference) {
        QFile::copy(source, kvoDataRoot() + QStringLiteral("/library/") + reference);
        KvoJson map = KvoJson::object({{"id", "a"}, {"name", "Team A"}, {"track", reference.toStdString()}});
        page->_teams = {KvoTeam::fromJson(map)};
        page->_currentId = QStringLiteral("a");
    }

    // Stops, rewinds and lets the sink play silence for a moment, as before a real start.
    void idle() {
        auto pausing = page->_pausePlaybackGlobal();
        kvoBenchRunLoop(2000, [&]() { return pausing.isReady(); });
        auto rewinding = page->_resetMain();
        kvoBenchRunLoop(2000, [&]() { return rewinding.isReady(); });
        kvoBenchRunLoop(60 + static_cast<int>(nowNs() % 37), []() { return false; });
    }

    // Seconds from _playMain to the first frame in the sink; negative when nothing sounded.
    double playToFirstFrame() {
        firstSoundNs.store(0);
        const std::int64_t start = nowNs();
        auto playing = page->_playMain();
        if (!kvoBenchRunLoop(20'000, [&]() { return firstSoundNs.load() != 0; })) {
            return -1;
        }
        kvoBenchRunLoop(20'000, [&]() { return playing.isReady(); });
        return static_cast<double>(firstSoundNs.load() - start) / 1e9;
    }

    QTemporaryDir dir;
    KvoRealClock clock;
    KvoSystemRandom random;
    KvoWaveformCache cache;
    std::unique_ptr<KvoPreferences> preferences;
    KvoDeviceAudioOutput* output = nullptr;
    std::unique_ptr<KvoAudioEngine> engine;
    std::unique_ptr<KorvantoDesktopPageState> page;
    std::atomic<std::int64_t> firstSoundNs{0};
    QString source;
    QString error;
    bool ready = false;
};

void BM_PlayMainWarmToFirstFrame(benchmark::State& state) {
    PageRig rig(true);
    if (!rig.ready || !rig.error.isEmpty()) {
        state.SkipWithError(!rig.ready ? "no audio output device" : qPrintable(rig.error));
        return;
    }
    auto preloading = rig.page->_preloadCurrentTeamTracks();
    kvoBenchRunLoop(30'000, [&]() { return preloading.isReady(); });
    double slowest = 0;
    for (auto _ : state) {
        rig.idle();
        const double seconds = rig.playToFirstFrame();
        if (seconds < 0) {
            state.SkipWithError("no sound");
            return;
        }
        slowest = std::max(slowest, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["max_ms"] = slowest * 1000.0;
}
BENCHMARK(BM_PlayMainWarmToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The stage play button as the host wires it: its press logic calls the stage model's play and cue
// start through script callbacks, as the view's bindings do, and ends cues on the model itself.
struct StageRig {
    explicit StageRig(PageRig& rig) : rig(rig) {
        model.setPageState(rig.page.get());
        press.setClock(&uiClock);
        const QJSValue wire = script.evaluate(
            QStringLiteral("(function(m) { return { play: function() { m.play() },"
                           " cueStart: function() { m.startCue() } } })"));
        QJSEngine::setObjectOwnership(&model, QJSEngine::CppOwnership);
        const QJSValue callbacks = wire.call({script.newQObject(&model)});
        // The hold fires right before the cue-start callback runs.
        QObject::connect(&press, &KvoCompetitionPlayPress::holdTriggeredChanged, [this]() {
            if (press.holdTriggered()) {
                holdFiredNs = nowNs();
            }
        });
        press.setPlayCallback(callbacks.property(QStringLiteral("play")));
        press.setCueStartCallback(callbacks.property(QStringLiteral("cueStart")));
        press.setStage(&model);
    }
    // Brimlo on and the show track prepared.
    bool enterReady() {
        rig.page->_brimlo->_competitionMode = true;
        auto preparing = rig.page->_prepareCompetitionTrack();
        kvoBenchRunLoop(30'000, [&]() { return preparing.isReady(); });
        return rig.page->_competitionTrackReady();
    }
    // Seconds from the tap (or from the hold firing) to the first frame in the sink.
    double toFirstFrame(bool hold) {
        rig.firstSoundNs.store(0);
        holdFiredNs = 0;
        const std::int64_t down = nowNs();
        press.press(10, 10);
        if (!hold) {
            press.release();
        }
        if (!kvoBenchRunLoop(20'000, [&]() { return rig.firstSoundNs.load() != 0; })) {
            return -1;
        }
        const std::int64_t from = hold ? holdFiredNs : down;
        if (hold) {
            press.release(); // the sound check ends at the start of the track
            kvoBenchRunLoop(2000, [&]() { return !rig.page->_mainPlaying; });
        }
        return from == 0 ? -1 : static_cast<double>(rig.firstSoundNs.load() - from) / 1e9;
    }

    PageRig& rig;
    KvoUiClock uiClock{rig.clock};
    KvoHostStageModel model;
    QJSEngine script; // outlives the callbacks the press holds
    KvoCompetitionPlayPress press;
    std::int64_t holdFiredNs = 0;
};

void stageToFirstFrame(benchmark::State& state, bool hold) {
    PageRig rig(true);
    if (!rig.ready || !rig.error.isEmpty()) {
        state.SkipWithError(!rig.ready ? "no audio output device" : qPrintable(rig.error));
        return;
    }
    StageRig stage(rig);
    if (!stage.enterReady()) {
        state.SkipWithError("show track not ready");
        return;
    }
    double slowest = 0;
    for (auto _ : state) {
        rig.idle();
        const double seconds = stage.toFirstFrame(hold);
        if (seconds < 0) {
            state.SkipWithError("no sound");
            return;
        }
        slowest = std::max(slowest, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["max_ms"] = slowest * 1000.0;
}

void BM_StageTapToFirstFrame(benchmark::State& state) {
    stageToFirstFrame(state, false);
}
BENCHMARK(BM_StageTapToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_StageHoldToFirstFrame(benchmark::State& state) {
    stageToFirstFrame(state, true);
}
BENCHMARK(BM_StageHoldToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void playMainCold(benchmark::State& state, bool analyse) {
    PageRig rig(analyse);
    if (!rig.ready || !rig.error.isEmpty()) {
        state.SkipWithError(!rig.ready ? "no audio output device" : qPrintable(rig.error));
        return;
    }
    int round = 0;
    double slowest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.idle();
        rig.useTrack(QStringLiteral("teams/a/song-%1.mp3").arg(++round));
        state.ResumeTiming();
        const double seconds = rig.playToFirstFrame();
        if (seconds < 0) {
            state.SkipWithError("no sound");
            return;
        }
        slowest = std::max(slowest, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["max_ms"] = slowest * 1000.0;
}

void BM_PlayMainColdToFirstFrame(benchmark::State& state) {
    playMainCold(state, false);
}
BENCHMARK(BM_PlayMainColdToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_PlayMainColdWithAnalysisToFirstFrame(benchmark::State& state) {
    playMainCold(state, true);
}
BENCHMARK(BM_PlayMainColdWithAnalysisToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

// The same file decoded to the output's format, for comparison with the cold start.
void BM_DecodeTheSameTrack(benchmark::State& state) {
    PageRig rig(false);
    if (!rig.error.isEmpty()) {
        state.SkipWithError(qPrintable(rig.error));
        return;
    }
    const KvoCancelToken cancel;
    for (auto _ : state) {
        auto result = kvoDecodeFileToPcm(rig.source, rig.engine->format(), cancel);
        benchmark::DoNotOptimize(result.value);
    }
}
BENCHMARK(BM_DecodeTheSameTrack)->Unit(benchmark::kMillisecond)->Iterations(8);

// The console report, and after it how a stage tap compares with a warm main tap: the mean of
// BM_StageTapToFirstFrame over the mean of BM_PlayMainWarmToFirstFrame, both of this run. Without
// one of them (filtered out, skipped) the line says so.
class KvoStageTapRatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) {
                continue;
            }
            const std::string name = run.benchmark_name();
            if (name.starts_with("BM_PlayMainWarmToFirstFrame")) {
                m_warmMs = run.GetAdjustedRealTime() * msPerUnit(run.time_unit);
            } else if (name.starts_with("BM_StageTapToFirstFrame")) {
                m_stageMs = run.GetAdjustedRealTime() * msPerUnit(run.time_unit);
            }
        }
    }
    void Finalize() override {
        if (m_warmMs > 0 && m_stageMs > 0) {
            GetOutputStream() << "stage tap / warm main tap: " << m_stageMs / m_warmMs << " (" << m_stageMs
                              << " ms / " << m_warmMs << " ms)\n";
        } else {
            GetOutputStream() << "stage tap / warm main tap: not measured in this run\n";
        }
        ConsoleReporter::Finalize();
    }

private:
    static double msPerUnit(benchmark::TimeUnit unit) {
        return 1000.0 / benchmark::GetTimeUnitMultiplier(unit);
    }

    double m_warmMs = 0;
    double m_stageMs = 0;
};

} // namespace

int main(int argc, char** argv) {
    KvoStageTapRatioReporter display;
    return kvoBenchMain(argc, argv, &display);
}
