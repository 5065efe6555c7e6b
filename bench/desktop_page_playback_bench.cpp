// From _playMain to the first frame of the main track handed to the sink, through the page's
// operations on the default output device:
// - warm: the current team's track is decoded in memory and loaded (as after the preload);
// - cold: a track never seen before (decode, analysis and load all happen inside _playMain),
//   with and without a waveform analysis to compute, next to the bare decode of the same file;
// - on stage (Brimlo on, the show track ready): from a tap on the stage play button, and from the
//   moment its 420 ms hold fires, through the button's press logic wired as the host wires it.
// - the warm tap once more with its hops traced (the page's transport trace, timed here): how long
//   the page takes up to posting resume, how long from there to the first frame in the sink, and
//   how often the sink takes audio while it plays silence (its own period); the cold tap likewise.
// - a 60-minute mix beside a full library (on the null output, see LongTrackRig);
// - a 3-hour mix: the memory while it plays, the tap and a seek to its end (see
//   BM_ThreeHourTrackMemoryAndSeek).
// Medians and maxima are counters; the report ends with the cold tap over the bare decode.
// Needs a sound server (PulseAudio or PipeWire) except for the mix; reports an error without one.
#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_device_audio_output.h"
#include "audio/engine/kvo_ffmpeg_decode.h"
#include "audio/engine/kvo_null_audio_output.h"
#include "audio/engine/kvo_pcm_stream.h"
#include "audio/kvo_host_playback.h"
#include "audio/kvo_waveform_cache.h"
#include "kvo_audio_fixtures.h"
#include "main/desktop_page_state.h"
#include "stage/kvo_brimlo_mode.h"
#include "stage/kvo_competition_play_press.h"
#include "stage/kvo_host_stage_model.h"
#include "store/kvo_paths.h"
#include "store/kvo_preferences.h"
#include "store/kvo_team_library.h"
#include "util/kvo_clock.h"
#include "util/kvo_random.h"

#include "kvo_bench_loop.h"
#include "kvo_bench_main.h"
#include "kvo_bench_memory.h"
#include "kvo_bench_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJSEngine>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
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

double medianOf(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Times of the page's transport trace lines (KVO_TRANSPORT_TRACE=1) as they are written, by event.
class TransportTraceClock {
public:
    TransportTraceClock() {
        s_active = this;
        m_previous = qInstallMessageHandler(&TransportTraceClock::capture);
    }
    ~TransportTraceClock() {
        qInstallMessageHandler(m_previous);
        s_active = nullptr;
    }
    TransportTraceClock(const TransportTraceClock&) = delete;
    TransportTraceClock& operator=(const TransportTraceClock&) = delete;

    void clear() { m_times.clear(); }
    // The time of the first line of `event` since the last clear(), 0 when none came.
    std::int64_t at(const char* event) const {
        for (const auto& [name, ns] : m_times) {
            if (name == event) {
                return ns;
            }
        }
        return 0;
    }

private:
    static void capture(QtMsgType, const QMessageLogContext&, const QString& text) {
        const std::int64_t now = nowNs();
        static const QString prefix = QStringLiteral("KVO_TRANSPORT ");
        if (!s_active || !text.startsWith(prefix)) {
            return;
        }
        const qsizetype at = text.indexOf(QStringLiteral("\"event\":\""));
        if (at < 0) {
            return;
        }
        const qsizetype from = at + 9;
        const qsizetype to = text.indexOf(QLatin1Char('"'), from);
        s_active->m_times.emplace_back(text.mid(from, to - from).toStdString(), now);
    }
    static inline TransportTraceClock* s_active = nullptr;
    QtMessageHandler m_previous = nullptr;
    std::vector<std::pair<std::string, std::int64_t>> m_times;
};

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
    explicit PageRig(bool analyse, bool traced = false) {
        qputenv("LOCALAPPDATA", (dir.path() + QStringLiteral("/local")).toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + QStringLiteral("/cache")).toUtf8());
        if (traced) {
            qputenv("KVO_TRANSPORT_TRACE", "1");
        } else {
            qunsetenv("KVO_TRANSPORT_TRACE");
        }
        auto made = std::make_unique<KvoDeviceAudioOutput>(40);
        output = made.get();
        made->setBlockTap([this](const float* data, int frames) {
            if (recordWrites.load()) {
                const std::lock_guard lock(writesLock);
                writesNs.push_back(nowNs());
            }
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
        page = kvoBenchMakePage(clock, *preferences, random, engine.get(), &cache);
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
        // The warm-up stops, and the reads it leaves running end, before the page goes.
        auto stopping = page->hostPlayback()._stopMainTrackWarmupForPlayback();
        kvoBenchRunLoop(5000,
                        [&]() { return stopping.isReady() && page->hostPlayback().mainTrackWarmupIdle(); });
        page.reset();
    }

    // A fresh copy of the track under a new name as the current team's track.
    void useTrack(const QString& reference) {
        QFile::copy(source, kvoDataRoot() + QStringLiteral("/library/") + reference);
        KvoJson map = KvoJson::object({{"id", "a"}, {"name", "Team A"}, {"track", reference.toStdString()}});
        page->teamLibrary().setTeams({KvoTeam::fromJson(map)});
        page->teamLibrary().setCurrentId(QStringLiteral("a"));
    }

    // Stops, rewinds and lets the sink play silence for a moment, as before a real start.
    void idle() {
        auto pausing = page->hostPlayback()._pausePlaybackGlobal();
        kvoBenchRunLoop(2000, [&]() { return pausing.isReady(); });
        auto rewinding = page->hostPlayback()._resetMain();
        kvoBenchRunLoop(2000, [&]() { return rewinding.isReady(); });
        kvoBenchRunLoop(60 + static_cast<int>(nowNs() % 37), []() { return false; });
    }

    // Seconds from _playMain to the first frame in the sink; negative when nothing sounded.
    double playToFirstFrame() {
        firstSoundNs.store(0);
        const std::int64_t start = nowNs();
        auto playing = page->hostPlayback()._playMain();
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
    // The times of the sink's writes while recordWrites is set.
    std::atomic<bool> recordWrites{false};
    std::mutex writesLock;
    std::vector<std::int64_t> writesNs;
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
    auto preloading = rig.page->hostPlayback()._preloadCurrentTeamTracks();
    kvoBenchRunLoop(30'000, [&]() { return preloading.isReady(); });
    std::vector<double> times;
    for (auto _ : state) {
        rig.idle();
        const double seconds = rig.playToFirstFrame();
        if (seconds < 0) {
            state.SkipWithError("no sound");
            return;
        }
        times.push_back(seconds * 1000.0);
        state.SetIterationTime(seconds);
    }
    state.counters["median_ms"] = medianOf(times);
    state.counters["max_ms"] = *std::max_element(times.begin(), times.end());
}
BENCHMARK(BM_PlayMainWarmToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The warm tap's hops, from the page's transport trace timed here (the trace itself costs a little,
// so the total is a bit above BM_PlayMainWarmToFirstFrame):
// - page_ms: _playMain to "play.resume" (the page's checks, the load gate and the commands sent
//   before resume, each acknowledged by the audio thread);
// - ack_ms: "play.resume" to "play.resume.done", the round trip of the resume through the audio
//   thread back to the page (the start does not wait for it before the sink gets audio);
// - to_sink_ms: "play.resume" to the first frame handed to the sink (the hop to the audio thread
//   and the wait until the sink takes audio again);
// - room_ms: "play.resume" to the first write of anything to the sink after it, the wait for the
//   sink's next step; missed_ms: from that write to the first sound (0 when the start made it into
//   the first write the sink took);
// - sink_period_ms: the time between two writes to the sink while it plays silence, its own pace.
void BM_PlayMainWarmHops(benchmark::State& state) {
    PageRig rig(true, true);
    if (!rig.ready || !rig.error.isEmpty()) {
        state.SkipWithError(!rig.ready ? "no audio output device" : qPrintable(rig.error));
        return;
    }
    auto preloading = rig.page->hostPlayback()._preloadCurrentTeamTracks();
    kvoBenchRunLoop(30'000, [&]() { return preloading.isReady(); });
    TransportTraceClock trace;
    std::vector<double> pageMs;
    std::vector<double> ackMs;
    std::vector<double> toSinkMs;
    std::vector<double> roomMs;
    std::vector<double> missedMs;
    std::vector<double> periods;
    for (auto _ : state) {
        rig.idle();
        {
            const std::lock_guard lock(rig.writesLock);
            rig.writesNs.clear();
        }
        rig.recordWrites.store(true);
        kvoBenchRunLoop(60, []() { return false; });
        rig.recordWrites.store(false);
        {
            const std::lock_guard lock(rig.writesLock);
            for (std::size_t i = 1; i < rig.writesNs.size(); ++i) {
                periods.push_back(static_cast<double>(rig.writesNs[i] - rig.writesNs[i - 1]) / 1e6);
            }
        }
        trace.clear();
        {
            const std::lock_guard lock(rig.writesLock);
            rig.writesNs.clear();
        }
        rig.recordWrites.store(true);
        const std::int64_t start = nowNs();
        const double seconds = rig.playToFirstFrame();
        rig.recordWrites.store(false);
        const std::int64_t resume = trace.at("play.resume");
        const std::int64_t resumed = trace.at("play.resume.done");
        if (seconds < 0 || resume == 0 || resumed == 0) {
            state.SkipWithError(seconds < 0 ? "no sound" : "no trace");
            return;
        }
        const std::int64_t sound = rig.firstSoundNs.load();
        std::int64_t room = sound;
        {
            const std::lock_guard lock(rig.writesLock);
            for (const std::int64_t at : rig.writesNs) {
                if (at >= resume) {
                    room = std::min(room, at);
                    break;
                }
            }
        }
        pageMs.push_back(static_cast<double>(resume - start) / 1e6);
        ackMs.push_back(static_cast<double>(resumed - resume) / 1e6);
        toSinkMs.push_back(static_cast<double>(sound - resume) / 1e6);
        roomMs.push_back(static_cast<double>(room - resume) / 1e6);
        missedMs.push_back(static_cast<double>(sound - room) / 1e6);
        state.SetIterationTime(seconds);
    }
    state.counters["page_ms"] = medianOf(pageMs);
    state.counters["page_max_ms"] = *std::max_element(pageMs.begin(), pageMs.end());
    state.counters["ack_ms"] = medianOf(ackMs);
    state.counters["to_sink_ms"] = medianOf(toSinkMs);
    state.counters["to_sink_max_ms"] = *std::max_element(toSinkMs.begin(), toSinkMs.end());
    state.counters["room_ms"] = medianOf(roomMs);
    state.counters["room_max_ms"] = *std::max_element(roomMs.begin(), roomMs.end());
    state.counters["missed_max_ms"] = *std::max_element(missedMs.begin(), missedMs.end());
    state.counters["sink_period_ms"] = medianOf(periods);
    state.counters["sink_period_max_ms"] =
        periods.empty() ? 0 : *std::max_element(periods.begin(), periods.end());
}
BENCHMARK(BM_PlayMainWarmHops)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The stage play button as the host wires it: its press logic calls the stage model's play and cue
// start through script callbacks, as the view's bindings do, and ends cues on the model itself.
struct StageRig {
    explicit StageRig(PageRig& rig) : rig(rig) {
        model.setPageState(rig.page.get());
        press.setClock(&uiClock);
        const QJSValue wire =
            script.evaluate(QStringLiteral("(function(m) { return { play: function() { m.play() },"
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
        auto preparing = rig.page->_brimlo->_prepareCompetitionTrack();
        kvoBenchRunLoop(30'000, [&]() { return preparing.isReady(); });
        return rig.page->_brimlo->_competitionTrackReady();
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
            kvoBenchRunLoop(2000, [&]() { return !rig.page->hostPlayback().state()._mainPlaying; });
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

void playMainCold(benchmark::State& state, bool analyse, bool wholeDecodeFirst = false) {
    PageRig rig(analyse);
    if (!rig.ready || !rig.error.isEmpty()) {
        state.SkipWithError(!rig.ready ? "no audio output device" : qPrintable(rig.error));
        return;
    }
    if (wholeDecodeFirst) {
        // The whole file is decoded before the read into memory hands it over, so the track starts
        // only after the whole decode, as a page without streamed starts does. (It decodes on the
        // UI thread here, which waits for it either way.)
        rig.page->hostPlayback().setMainTrackDecode(
            [](const QString& path, KvoAudioFormat format, KvoCancelToken cancel) {
                auto stream = std::make_shared<KvoPcmStream>();
                kvoDecodeFileToStream(path, format, cancel, *stream);
                return stream;
            });
    }
    int round = 0;
    std::vector<double> times;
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
        times.push_back(seconds * 1000.0);
        state.SetIterationTime(seconds);
    }
    state.counters["median_ms"] = medianOf(times);
    state.counters["max_ms"] = *std::max_element(times.begin(), times.end());
}

void BM_PlayMainColdToFirstFrame(benchmark::State& state) {
    playMainCold(state, false);
}
BENCHMARK(BM_PlayMainColdToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// The cold tap with the whole decode before the start: the comparison for the streamed start.
void BM_PlayMainColdWholeDecodeFirst(benchmark::State& state) {
    playMainCold(state, false, true);
}
BENCHMARK(BM_PlayMainColdWholeDecodeFirst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_PlayMainColdWithAnalysisToFirstFrame(benchmark::State& state) {
    playMainCold(state, true);
}
BENCHMARK(BM_PlayMainColdWithAnalysisToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

// The cold tap's hops, from the page's transport trace timed here (the trace itself costs a little):
// - prepare_ms: _playMain to "play.audioPrepared" (the warm-up stopped, the read of the file started
//   and its first blocks decoded);
// - load_ms: "play.audioPrepared" to "play.resume" (the main player loaded with the read, each
//   command acknowledged by the audio thread);
// - to_sink_ms: "play.resume" to the first frame handed to the sink (the wait for the sink's next
//   step, as for the warm tap).
void BM_PlayMainColdHops(benchmark::State& state) {
    PageRig rig(false, true);
    if (!rig.ready || !rig.error.isEmpty()) {
        state.SkipWithError(!rig.ready ? "no audio output device" : qPrintable(rig.error));
        return;
    }
    TransportTraceClock trace;
    int round = 0;
    std::vector<double> prepareMs;
    std::vector<double> loadMs;
    std::vector<double> toSinkMs;
    for (auto _ : state) {
        state.PauseTiming();
        rig.idle();
        rig.useTrack(QStringLiteral("teams/a/song-%1.mp3").arg(++round));
        trace.clear();
        state.ResumeTiming();
        const std::int64_t start = nowNs();
        const double seconds = rig.playToFirstFrame();
        const std::int64_t prepared = trace.at("play.audioPrepared");
        const std::int64_t resume = trace.at("play.resume");
        if (seconds < 0 || prepared == 0 || resume == 0) {
            state.SkipWithError(seconds < 0 ? "no sound" : "no trace");
            return;
        }
        prepareMs.push_back(static_cast<double>(prepared - start) / 1e6);
        loadMs.push_back(static_cast<double>(resume - prepared) / 1e6);
        toSinkMs.push_back(static_cast<double>(rig.firstSoundNs.load() - resume) / 1e6);
        state.SetIterationTime(seconds);
    }
    state.counters["prepare_ms"] = medianOf(prepareMs);
    state.counters["prepare_max_ms"] = *std::max_element(prepareMs.begin(), prepareMs.end());
    state.counters["load_ms"] = medianOf(loadMs);
    state.counters["load_max_ms"] = *std::max_element(loadMs.begin(), loadMs.end());
    state.counters["to_sink_ms"] = medianOf(toSinkMs);
    state.counters["to_sink_max_ms"] = *std::max_element(toSinkMs.begin(), toSinkMs.end());
}
BENCHMARK(BM_PlayMainColdHops)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// The same file decoded to the output's format, for comparison with the cold start.
void BM_DecodeTheSameTrack(benchmark::State& state) {
    PageRig rig(false);
    if (!rig.error.isEmpty()) {
        state.SkipWithError(qPrintable(rig.error));
        return;
    }
    const KvoCancelToken cancel;
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto result = kvoDecodeFileToPcm(rig.source, rig.engine->format(), cancel);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(result.value);
    }
    state.counters["median_ms"] = medianOf(times);
}
BENCHMARK(BM_DecodeTheSameTrack)->Unit(benchmark::kMillisecond)->Iterations(8);

// A full library beside a 60-minute mix: twenty ordinary teams (3-minute MP3s, decoded into the
// memory by the warm-up until it is full) and one team whose track, a 60-minute MP3 (44.1 kHz mono),
// decodes to far more than the memory holds. Played on the null output, whose clock a timer moves
// on with the real one, so no sound server is needed; a frame counts as heard when the output takes
// it. Timed from _playMain to the first frame of the track:
// - first_tap_ms: the first tap on the mix after it was selected;
// - resume_ms: the tap after a pause in the middle of it;
// - reselect_ms (the iteration time): the tap after another team and then the mix were selected;
// - warm_ms: a tap on an ordinary team whose track is in memory, in the same library.
struct LongTrackRig {
    static constexpr int kTeams = 20;

    // The mix lasts `mixSeconds` beside `teams` ordinary teams.
    explicit LongTrackRig(std::int64_t mixSeconds = 3600, int teams = kTeams) : mixSeconds(mixSeconds), teams(teams) {
        qputenv("LOCALAPPDATA", (dir.path() + QStringLiteral("/local")).toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + QStringLiteral("/cache")).toUtf8());
        auto made = std::make_unique<KvoNullAudioOutput>(KvoAudioFormat{48000, 2}, 40);
        output = made.get();
        made->setBlockTap([this](const float* data, int frames) {
            if (firstSoundNs.load() != 0) {
                return;
            }
            for (int i = 0; i < frames * 2; ++i) {
                if (data[i] != 0.0f) {
                    firstSoundNs.store(nowNs());
                    return;
                }
            }
        });
        engine = std::make_unique<KvoAudioEngine>(std::move(made));
        cache.setSource(std::make_shared<EngineWaveformSource>(*engine));
        preferences = std::make_unique<KvoPreferences>(dir.path() + QStringLiteral("/kvo_preferences.json"));
        page = kvoBenchMakePage(clock, *preferences, random, engine.get(), &cache);
        // The output's clock follows the real one.
        pumpClock.start();
        QObject::connect(&pump, &QTimer::timeout, [this]() {
            const std::int64_t now = pumpClock.nsecsElapsed() / 1000;
            output->advanceMicros(now - pumped);
            pumped = now;
        });
        pump.start(5);

        error = makeFiles();
        KvoTeamList list;
        for (int i = 1; i <= teams; ++i) {
            // Appended, not "t" + ...: GCC 12 at -O3 warns of an overlap in that operator+.
            std::string id = "t";
            id += std::to_string(i);
            list.append(KvoTeam::fromJson(KvoJson::object(
                {{"id", id}, {"name", "Team " + id}, {"track", "teams/" + id + "/song.mp3"}})));
        }
        list.append(KvoTeam::fromJson(
            KvoJson::object({{"id", "mix"}, {"name", "Mix"}, {"track", "teams/mix/mix.mp3"}})));
        page->teamLibrary().setTeams(list);
        page->teamLibrary().setCurrentId(QStringLiteral("t1"));
    }
    ~LongTrackRig() {
        auto stopping = page->hostPlayback()._stopMainTrackWarmupForPlayback();
        kvoBenchRunLoop(30'000,
                        [&]() { return stopping.isReady() && page->hostPlayback().mainTrackWarmupIdle(); });
        pump.stop();
        page.reset();
    }

    // The copies of a 3-minute MP3 and the mix (each made once per run). The mix is encoded as it
    // is generated: three hours of it decoded would take gigabytes.
    QString makeFiles() {
        static QTemporaryDir made;
        static QString madeError;
        const QString song = made.filePath(QStringLiteral("song.mp3"));
        const QString mix = made.filePath(QStringLiteral("mix-%1.mp3").arg(mixSeconds));
        const auto tone = [](int rate) {
            return [rate](std::int64_t i) {
                const double t = static_cast<double>(i) / rate;
                return static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * 330.0 * t) +
                                          0.1 * std::sin(2 * std::numbers::pi * 0.37 * t) + 0.01);
            };
        };
        if (!QFileInfo::exists(song) && madeError.isEmpty()) {
            madeError = kvoWriteGeneratedAudioFile(song, {44100, 2}, 44100LL * 180, tone(44100));
        }
        if (!QFileInfo::exists(mix) && madeError.isEmpty()) {
            madeError = kvoWriteGeneratedAudioFile(mix, {44100, 1}, 44100LL * mixSeconds, tone(44100), 128000);
        }
        if (!madeError.isEmpty()) {
            return madeError;
        }
        const QString library = kvoDataRoot() + QStringLiteral("/library/teams/");
        for (int i = 1; i <= teams; ++i) {
            QDir().mkpath(library + QStringLiteral("t%1").arg(i));
            QFile::copy(song, library + QStringLiteral("t%1/song.mp3").arg(i));
        }
        QDir().mkpath(library + QStringLiteral("mix"));
        QFile::copy(mix, library + QStringLiteral("mix/mix.mp3"));
        return {};
    }

    // The warm-up's pass over the library, to its end.
    bool warmUp() {
        auto warming = page->hostPlayback()._warmAllMainTracksInBackground();
        return kvoBenchRunLoop(300'000, [&]() { return warming.isReady(); });
    }
    // Selects the team and lets the selection's preload run.
    void select(const char* id) {
        page->teamLibrary().selectTeam(QString::fromLatin1(id));
        kvoBenchRunLoop(1000, []() { return false; });
    }
    void pause() {
        auto pausing = page->hostPlayback()._pausePlaybackGlobal();
        kvoBenchRunLoop(5000, [&]() { return pausing.isReady(); });
    }
    // Milliseconds from _playMain to the first frame heard; negative when nothing sounded.
    double tap() {
        firstSoundNs.store(0);
        const std::int64_t start = nowNs();
        auto playing = page->hostPlayback()._playMain();
        if (!kvoBenchRunLoop(120'000, [&]() { return firstSoundNs.load() != 0; })) {
            return -1;
        }
        kvoBenchRunLoop(120'000, [&]() { return playing.isReady(); });
        return static_cast<double>(firstSoundNs.load() - start) / 1e6;
    }
    void listen(int ms) { kvoBenchRunLoop(ms, []() { return false; }); }
    // Milliseconds from _seekMain to the moment the position has moved 50 ms past the target (it
    // holds at the target until audio from there is heard); negative when it never did.
    double seekToSound(std::int64_t targetMs) {
        const std::int64_t start = nowNs();
        auto seeking = page->hostPlayback()._seekMain(targetMs * 1000);
        KvoAudioPlayer* player = page->hostPlayback().mainPlayer();
        // First the position lands at the target (a seek back starts above it), then it moves on.
        if (!kvoBenchRunLoop(120'000, [&]() { return player && std::abs(player->position() - targetMs) < 50; }) ||
            !kvoBenchRunLoop(120'000, [&]() { return player && player->position() >= targetMs + 50; })) {
            return -1;
        }
        const std::int64_t heard = nowNs();
        kvoBenchRunLoop(120'000, [&]() { return seeking.isReady(); });
        return static_cast<double>(heard - start) / 1e6 - 50;
    }

    const std::int64_t mixSeconds;
    const int teams;
    QTemporaryDir dir;
    KvoRealClock clock;
    KvoSystemRandom random;
    KvoWaveformCache cache;
    std::unique_ptr<KvoPreferences> preferences;
    KvoNullAudioOutput* output = nullptr;
    std::unique_ptr<KvoAudioEngine> engine;
    std::unique_ptr<KorvantoDesktopPageState> page;
    QTimer pump;
    QElapsedTimer pumpClock;
    std::int64_t pumped = 0;
    std::atomic<std::int64_t> firstSoundNs{0};
    QString error;
};

void BM_LongTrackInAFullLibraryToFirstFrame(benchmark::State& state) {
    LongTrackRig rig;
    if (!rig.error.isEmpty()) {
        state.SkipWithError(qPrintable(rig.error));
        return;
    }
    if (!rig.warmUp()) {
        state.SkipWithError("the warm-up did not end");
        return;
    }
    std::vector<double> firstTaps;
    std::vector<double> resumes;
    std::vector<double> reselects;
    std::vector<double> warms;
    bool first = true;
    for (auto _ : state) {
        rig.select("t1");
        const double warm = rig.tap();
        rig.listen(300);
        rig.pause();
        rig.select("mix");
        const double reselect = rig.tap();
        rig.listen(1000);
        rig.pause();
        rig.listen(200);
        const double resume = rig.tap();
        rig.listen(300);
        rig.pause();
        if (warm < 0 || reselect < 0 || resume < 0) {
            state.SkipWithError("no sound");
            return;
        }
        warms.push_back(warm);
        (first ? firstTaps : reselects).push_back(reselect);
        resumes.push_back(resume);
        state.SetIterationTime(reselect / 1000.0);
        first = false;
    }
    state.counters["first_tap_ms"] = firstTaps.empty() ? 0 : firstTaps.front();
    state.counters["reselect_ms"] = medianOf(reselects);
    state.counters["reselect_max_ms"] = reselects.empty() ? 0 : *std::max_element(reselects.begin(), reselects.end());
    state.counters["resume_ms"] = medianOf(resumes);
    state.counters["resume_max_ms"] = *std::max_element(resumes.begin(), resumes.end());
    state.counters["warm_ms"] = medianOf(warms);
}
BENCHMARK(BM_LongTrackInAFullLibraryToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

// A 3-hour mix (44.1 kHz mono MP3, about 4 GB decoded in the output's format) beside one ordinary
// team, on the null output as above; its track plays from a window of its decode:
// - tap_ms (the iteration time): from _playMain to the first frame of it heard, after selecting it;
// - seek_end_ms: from a seek to its last ten seconds until audio from there is heard; seek_back_ms
//   likewise for a seek back to its first minute;
// - peak_mb: the most memory the process held (resident, its high-water mark) from the selection
//   through the play, both seeks and ten seconds of playing; grown_mb: that above the resident
//   size before the selection.
void BM_ThreeHourTrackMemoryAndSeek(benchmark::State& state) {
    LongTrackRig rig(3 * 60 * 60, 1);
    if (!rig.error.isEmpty()) {
        state.SkipWithError(qPrintable(rig.error));
        return;
    }
    std::vector<double> taps;
    std::vector<double> seeks;
    std::vector<double> backs;
    double peakMb = 0;
    double grownMb = 0;
    for (auto _ : state) {
        rig.select("t1");
        rig.pause();
        const std::int64_t before = kvoBenchResetPeak();
        rig.select("mix");
        const double tap = rig.tap();
        rig.listen(3000);
        const double seek = rig.seekToSound(3 * 60 * 60 * 1000 - 10'000);
        rig.listen(3000);
        const double back = rig.seekToSound(60'000);
        backs.push_back(back);
        rig.listen(4000);
        rig.pause();
        const std::int64_t peak = kvoBenchStatusKb("VmHWM:");
        if (tap < 0 || seek < 0 || back < 0) {
            state.SkipWithError("no sound");
            return;
        }
        taps.push_back(tap);
        seeks.push_back(seek);
        peakMb = std::max(peakMb, static_cast<double>(peak) / 1024.0);
        grownMb = std::max(grownMb, static_cast<double>(peak - before) / 1024.0);
        state.SetIterationTime(tap / 1000.0);
    }
    state.counters["tap_ms"] = medianOf(taps);
    state.counters["tap_max_ms"] = *std::max_element(taps.begin(), taps.end());
    state.counters["seek_end_ms"] = medianOf(seeks);
    state.counters["seek_end_max_ms"] = *std::max_element(seeks.begin(), seeks.end());
    state.counters["seek_back_ms"] = medianOf(backs);
    state.counters["peak_mb"] = peakMb;
    state.counters["grown_mb"] = grownMb;
}
BENCHMARK(BM_ThreeHourTrackMemoryAndSeek)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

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
            } else if (name.starts_with("BM_PlayMainColdToFirstFrame")) {
                m_coldMedianMs = median(run);
            } else if (name.starts_with("BM_DecodeTheSameTrack")) {
                m_decodeMedianMs = median(run);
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
        if (m_coldMedianMs > 0 && m_decodeMedianMs > 0) {
            GetOutputStream() << "cold tap / bare decode (medians): " << m_coldMedianMs / m_decodeMedianMs
                              << " (" << m_coldMedianMs << " ms / " << m_decodeMedianMs << " ms)\n";
        } else {
            GetOutputStream() << "cold tap / bare decode: not measured in this run\n";
        }
        ConsoleReporter::Finalize();
    }

private:
    static double msPerUnit(benchmark::TimeUnit unit) {
        return 1000.0 / benchmark::GetTimeUnitMultiplier(unit);
    }
    static double median(const Run& run) {
        const auto found = run.counters.find("median_ms");
        return found != run.counters.end() ? static_cast<double>(found->second) : 0;
    }

    double m_warmMs = 0;
    double m_stageMs = 0;
    double m_coldMedianMs = 0;
    double m_decodeMedianMs = 0;
};

} // namespace

int main(int argc, char** argv) {
    KvoStageTapRatioReporter display;
    return kvoBenchMain(argc, argv, &display);
}
