// The audio engine's figures: decoding a 3-minute MP3 to memory, the cost of mixing, the time from
// resume() to the first frame handed to the sink, and the sink's queue. The last two need a sound
// server (PulseAudio or PipeWire) and report an error without one.
#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_audio_mixer.h"
#include "audio/engine/kvo_audio_player.h"
#include "audio/engine/kvo_device_audio_output.h"
#include "audio/engine/kvo_ffmpeg_decode.h"
#include "kvo_audio_fixtures.h"

#include "kvo_bench_loop.h"
#include "kvo_bench_main.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr KvoAudioFormat kOutput{48000, 2};

// The steady clock does not jump when the system time is set, so stamps taken in the tap and in
// the benchmark loop can be subtracted.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Three minutes of a chord with a little noise, 44.1 kHz stereo, as an MP3 at 160 kbit/s.
class ThreeMinuteMp3 {
public:
    ThreeMinuteMp3() {
        // The fixed seed gives the same noise in every run, which keeps the decoding work
        // comparable between runs.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        const auto pcm = kvoGeneratedPcm({44100, 2}, 44100LL * 180, [&](std::int64_t i) {
            const double t = static_cast<double>(i) / 44100.0;
            double v = 0;
            // Four tones of 0.12 plus noise of 0.05 reach at most 0.53, well inside full scale, so
            // the signal does not clip.
            for (const double f : {220.0, 277.2, 329.6, 440.0}) {
                v += 0.12 * std::sin(2 * std::numbers::pi * f * t);
            }
            return static_cast<float>(v) + noise(random);
        });
        path = m_dir.filePath(QStringLiteral("three-minutes.mp3"));
        // A failure is kept as text, so that the benchmarks can report it and skip.
        error = kvoWriteAudioFile(path, *pcm);
    }
    QString path;
    QString error;

private:
    // Owns the folder and removes it, with the MP3, when the object is destroyed.
    QTemporaryDir m_dir;
};

const ThreeMinuteMp3& mp3() {
    // Made on first use, so a run that selects no decoding benchmark does not encode the file.
    static const ThreeMinuteMp3 file;
    return file;
}

template <typename Decode> void decodeMp3(benchmark::State& state, Decode decode) {
    // This first access also creates the file before the timed loop starts, which keeps the
    // encoding out of the figures.
    if (!mp3().error.isEmpty()) {
        state.SkipWithError(qPrintable(mp3().error));
        return;
    }
    const KvoCancelToken cancel;
    for (auto _ : state) {
        auto result = decode(mp3().path, cancel);
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.failure->message));
            return;
        }
        // Makes the compiler treat the decoded data as used, so it cannot drop work whose result
        // is never read.
        benchmark::DoNotOptimize(result.value);
    }
}

void BM_DecodeMp3ToOutputFormat48k(benchmark::State& state) {
    decodeMp3(state, [](const QString& path, const KvoCancelToken& cancel) {
        // The file has 44.1 kHz, so this decode includes a rate conversion to 48 kHz; the 44k
        // benchmark below asks for the file's own rate and serves as the comparison.
        return kvoDecodeFileToPcm(path, kOutput, cancel);
    });
}
BENCHMARK(BM_DecodeMp3ToOutputFormat48k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DecodeMp3ToOutputFormat44k(benchmark::State& state) {
    decodeMp3(state, [](const QString& path, const KvoCancelToken& cancel) {
        return kvoDecodeFileToPcm(path, {44100, 2}, cancel);
    });
}
BENCHMARK(BM_DecodeMp3ToOutputFormat44k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DecodeMp3Waveform(benchmark::State& state) {
    decodeMp3(state, [](const QString& path, const KvoCancelToken& cancel) {
        return kvoDecodeFileToWaveform(path, 8192, cancel);
    });
}
BENCHMARK(BM_DecodeMp3Waveform)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DecodeMp3AnalyzerRendering(benchmark::State& state) {
    decodeMp3(state, [](const QString& path, const KvoCancelToken& cancel) {
        // Asks for mono at half the file's rate.
        return kvoDecodeFileToMono16(path, 22050, cancel);
    });
}
BENCHMARK(BM_DecodeMp3AnalyzerRendering)->Unit(benchmark::kMillisecond)->Iterations(5);

// One 10 ms block with four playing players, one of them ramping its volume.
void BM_MixFourPlayers10ms(benchmark::State& state) {
    KvoAudioMixer mixer(kOutput);
    // Ten minutes of tone, handed to all four voices through the same pointer.
    const KvoPcmPtr source = kvoSinePcm(kOutput, 48000 * 600, 440.0, 0.2);
    // Commands name their voice by number, so each voice is added before it gets its source and is
    // resumed last.
    for (int voice = 1; voice <= 4; ++voice) {
        KvoMixerCommand add;
        add.kind = KvoMixerCommand::Kind::addVoice;
        add.voice = voice;
        mixer.post(add);
        KvoMixerCommand set;
        set.kind = KvoMixerCommand::Kind::setSource;
        set.voice = voice;
        set.pcm = source;
        mixer.post(set);
        KvoMixerCommand resume;
        resume.kind = KvoMixerCommand::Kind::resume;
        resume.voice = voice;
        mixer.post(resume);
    }
    // 480 frames at 48 kHz are 10 ms, with two samples per frame.
    std::vector<float> block(480 * 2);
    int step = 0;
    for (auto _ : state) {
        // Every tenth block changes the gain of voice 1: 0.5 at step 10, 1.0 at step 20, 0.5 again
        // at step 30. Alternating makes each command a real change.
        if (++step % 10 == 0) {
            KvoMixerCommand volume;
            volume.kind = KvoMixerCommand::Kind::setVolume;
            volume.voice = 1;
            volume.gain = step % 20 ? 0.5f : 1.0f;
            mixer.post(volume);
        }
        mixer.render(block.data(), 480);
        // Reporting and collecting events are inside the timed loop, so the figure covers this
        // upkeep as well as the mixing.
        mixer.report(mixer.renderedFrames());
        mixer.takeEvents();
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_MixFourPlayers10ms)->Unit(benchmark::kMicrosecond);

// A real output, engine and loaded player, with a tap that stamps the first block containing
// sound. The tap holds a pointer to the rig, so the rig must stay where it was built.
struct DeviceRig {
    explicit DeviceRig(int bufferMs) {
        auto made = std::make_unique<KvoDeviceAudioOutput>(bufferMs);
        // Taken before ownership moves to the engine; the pointer is usable only while the engine
        // keeps the output.
        output = made.get();
        made->setBlockTap([this](const float* data, int frames) {
            // Once a stamp is set, further blocks return at once; storing 0 arms the tap again.
            if (firstSoundNs.load() != 0) {
                return;
            }
            for (int i = 0; i < frames * 2; ++i) {
                if (data[i] != 0.0f) {
                    std::int64_t expected = 0;
                    // Writes only if the stamp is still 0, so an earlier one is never overwritten.
                    firstSoundNs.compare_exchange_strong(expected, nowNs());
                    return;
                }
            }
        });
        engine = std::make_unique<KvoAudioEngine>(std::move(made));
        player = engine->createPlayer(QStringLiteral("bench"));
        ready = kvoBenchRunLoop(3000, [this]() { return output->hasDevice(); });
        // A constant of 0.25 makes the very first frame nonzero. A sine starts at 0 and would
        // delay the stamp. The format is read after the wait for the device, so the samples are
        // built for the format the engine has by then.
        auto loading =
            player->setSourcePcm(kvoConstantPcm(engine->format(), engine->format().sampleRate * 600, 0.25f));
        kvoBenchRunLoop(1000, [&]() { return loading.isReady(); });
    }
    KvoDeviceAudioOutput* output = nullptr;
    std::unique_ptr<KvoAudioEngine> engine;
    // Declared after the engine and therefore destroyed before it.
    std::unique_ptr<KvoAudioPlayer> player;
    std::atomic<std::int64_t> firstSoundNs{0};
    bool ready = false;
};

// From resume() on a loaded, paused player to its first frame handed to the sink.
void BM_ResumeToFirstFrameInSink(benchmark::State& state) {
    DeviceRig rig(static_cast<int>(state.range(0)));
    if (!rig.ready) {
        state.SkipWithError("no audio output device");
        return;
    }
    double slowest = 0;
    for (auto _ : state) {
        // Each round starts paused at the beginning of the source. The wait that follows lasts 60
        // to 96 ms, so resume() falls at varying points of the sink's block cycle.
        auto pausing = rig.player->pause();
        auto rewinding = rig.player->seek(0);
        // Let the sink's queue fill with silence, as when the player has waited for a while.
        kvoBenchRunLoop(60 + static_cast<int>(nowNs() % 37), []() { return false; });
        // Cleared only after the wait: until then the old stamp makes the tap ignore sound still
        // draining from the previous round.
        rig.firstSoundNs.store(0);
        const std::int64_t start = nowNs();
        auto resuming = rig.player->resume();
        if (!kvoBenchRunLoop(1000, [&]() { return rig.firstSoundNs.load() != 0; })) {
            state.SkipWithError("no sound within 1 s");
            return;
        }
        // Uses the tap's own stamp, so the time the loop takes to notice it is not counted. A gap
        // of 12500000 ns gives 0.0125 s.
        const double seconds = static_cast<double>(rig.firstSoundNs.load() - start) / 1e9;
        slowest = std::max(slowest, seconds);
        // Only this span counts as the round's time; pausing, seeking and waiting stay out.
        state.SetIterationTime(seconds);
    }
    // The worst round is shown separately because the mean would hide a single late start.
    state.counters["max_ms"] = slowest * 1000.0;
}
BENCHMARK(BM_ResumeToFirstFrameInSink)
    ->Arg(40)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

// The sink's queue while playing: how far the mix runs ahead of what is heard.
void BM_SinkQueueWhilePlaying(benchmark::State& state) {
    DeviceRig rig(static_cast<int>(state.range(0)));
    if (!rig.ready) {
        state.SkipWithError("no audio output device");
        return;
    }
    auto resuming = rig.player->resume();
    // Lets playback run for 300 ms, so the filling of the queue at the start is not sampled.
    kvoBenchRunLoop(300, []() { return false; });
    double low = 1e9;
    double high = 0;
    double sum = 0;
    int samples = 0;
    for (auto _ : state) {
        // One sample about every 10 ms, or some 3 s over 300 rounds. The reported time is mostly
        // this wait; the result is in the counters.
        kvoBenchRunLoop(10, []() { return false; });
        const double queued = rig.output->queuedMs();
        low = std::min(low, queued);
        high = std::max(high, queued);
        sum += queued;
        ++samples;
    }
    // Read back from the output and not copied from the argument.
    state.counters["buffer_ms"] = rig.output->bufferMs();
    state.counters["queued_min_ms"] = low;
    // Guards the division for a run in which the loop took no sample.
    state.counters["queued_mean_ms"] = samples ? sum / samples : 0;
    state.counters["queued_max_ms"] = high;
}
BENCHMARK(BM_SinkQueueWhilePlaying)->Arg(40)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

// The BENCHMARK lines register themselves during static initialization, so the list is complete
// before main() starts.
int main(int argc, char** argv) {
    return kvoBenchMain(argc, argv);
}
