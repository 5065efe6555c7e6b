// The 8192-point waveform of a 3-minute MP3 as the waveform view gets it, decode included, beside the
// ffmpeg command decoding the same file to raw floats (`ffmpeg -v quiet -i f.mp3 -f f32le -`) in
// the same run. The ratio counter is waveform time / ffmpeg time (target: at most 1.0). Without the
// ffmpeg command the comparison is skipped; the waveform alone is still measured.
#include "audio/engine/kvo_ffmpeg_decode.h"
#include "kvo_audio_fixtures.h"
#include "kvo_bench_main.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>

namespace {

// Three minutes of a chord with a little noise, 44.1 kHz stereo, as an MP3 at 160 kbit/s.
class ThreeMinuteMp3 {
public:
    ThreeMinuteMp3() {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        const auto pcm = kvoGeneratedPcm({44100, 2}, 44100LL * 180, [&](std::int64_t i) {
            const double t = static_cast<double>(i) / 44100.0;
            double v = 0;
            for (const double f : {220.0, 277.2, 329.6, 440.0}) {
                v += 0.12 * std::sin(2 * std::numbers::pi * f * t);
            }
            return static_cast<float>(v) + noise(random);
        });
        path = m_dir.filePath(QStringLiteral("three-minutes.mp3"));
        error = kvoWriteAudioFile(path, *pcm);
    }
    QString path;
    QString error;

private:
    QTemporaryDir m_dir;
};

const ThreeMinuteMp3& mp3() {
    static const ThreeMinuteMp3 file;
    return file;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One waveform; false with the failure in `error`.
bool waveformOnce(QString& error) {
    const KvoCancelToken cancel;
    const auto result = kvoDecodeFileToWaveform(mp3().path, 8192, cancel);
    if (!result.ok()) {
        error = result.failure->message;
        return false;
    }
    benchmark::DoNotOptimize(result.value.data());
    return true;
}

// One run of the ffmpeg command, its output read and dropped; the number of bytes it wrote, or -1.
qint64 ffmpegOnce(const QString& program) {
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-i"), mp3().path,
                          QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted()) {
        return -1;
    }
    qint64 bytes = 0;
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        process.waitForReadyRead(100);
        bytes += process.readAllStandardOutput().size();
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? bytes : -1;
}

void BM_Waveform8192OfThreeMinuteMp3(benchmark::State& state) {
    if (!mp3().error.isEmpty()) {
        state.SkipWithError(qPrintable(mp3().error));
        return;
    }
    QString error;
    for (auto _ : state) {
        if (!waveformOnce(error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
}
BENCHMARK(BM_Waveform8192OfThreeMinuteMp3)->Unit(benchmark::kMillisecond)->Iterations(5);

// Both in each iteration, alternating, so both see the same machine state.
void BM_WaveformVersusFfmpegCommand(benchmark::State& state) {
    if (!mp3().error.isEmpty()) {
        state.SkipWithError(qPrintable(mp3().error));
        return;
    }
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        state.SkipWithError("the ffmpeg command is not installed: comparison skipped");
        return;
    }
    double waveformSeconds = 0;
    double ffmpegSeconds = 0;
    QString error;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!waveformOnce(error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        waveformSeconds += secondsSince(start);
        start = std::chrono::steady_clock::now();
        if (ffmpegOnce(ffmpeg) <= 0) {
            state.SkipWithError("the ffmpeg command failed");
            return;
        }
        ffmpegSeconds += secondsSince(start);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["waveform_ms"] = 1000.0 * waveformSeconds / runs;
    state.counters["ffmpeg_ms"] = 1000.0 * ffmpegSeconds / runs;
    state.counters["ratio"] = waveformSeconds / ffmpegSeconds;
}
BENCHMARK(BM_WaveformVersusFfmpegCommand)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return kvoBenchMain(argc, argv);
}
