// One frame of the cut studio's timeline canvas: a 1920 x 200 canvas painted into an image
// (ARGB32 premultiplied, antialiased) with the 8192 levels of a 3-minute track, 20 cuts, 40
// eight-count anchors and a cue, mid-track, at the 40 s and the 120 s window, beside the same frame
// without a waveform. The frame_budget counter is the time per frame / 16.7 ms (target: well under
// 0.25).
//
// BM_TimelinePlaying: the canvas while the song plays (target: <= 2 ms per frame, pinned to one
// core and not), the direct painter beside the cached renderer the canvas uses.
#include "cut_studio/kvo_cut_studio_timeline_painter.h"
#include "cut_studio/kvo_cut_studio_timeline_renderer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace {

KvoCutStudioTimelinePaint frameInputs(std::int64_t window, bool withPeaks) {
    KvoCutStudioTimelinePaint in;
    in.position = 90'000'000;
    in.duration = 180'000'000;
    for (int i = 0; i < 20; ++i) {
        in.cuts.append(KvoSegment(KvoSegment::Fields{
            .name = QStringLiteral("Cut %1").arg(i + 1), .start = 9.0 * i, .end = 9.0 * i + 8.0}));
    }
    in.windowDuration = window;
    in.cue = 95'000'000;
    if (withPeaks) {
        QList<double> peaks;
        for (int i = 0; i < 8192; ++i) {
            peaks.append(0.5 + 0.45 * std::sin(i * 0.37) * std::sin(i * 0.011));
        }
        in.peaks = peaks;
    }
    in.contentStart = std::chrono::microseconds(1'200'000);
    for (int i = 0; i < 40; ++i) {
        in.anchors.append(std::chrono::microseconds(2'000'000 + 3'750'000LL * i));
    }
    return in;
}

void paintFrames(benchmark::State& state, std::int64_t window, bool withPeaks) {
    const KvoCutStudioTimelinePaint in = frameInputs(window, withPeaks);
    QImage image(1920, 200, QImage::Format_ARGB32_Premultiplied);
    double seconds = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        kvoPaintCutStudioTimeline(painter, QSizeF(1920, 200), in);
        painter.end();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(image.constBits());
    }
    const double msPerFrame = 1000.0 * seconds / static_cast<double>(state.iterations());
    state.counters["ms_per_frame"] = msPerFrame;
    state.counters["frame_budget"] = msPerFrame / 16.7;
}

void BM_TimelineFrame40sWindow(benchmark::State& state) {
    paintFrames(state, 40'000'000, true);
}
void BM_TimelineFrame120sWindow(benchmark::State& state) {
    paintFrames(state, 120'000'000, true);
}
void BM_TimelineFrame40sWindowWithoutPeaks(benchmark::State& state) {
    paintFrames(state, 40'000'000, false);
}
void BM_TimelineFrame120sWindowWithoutPeaks(benchmark::State& state) {
    paintFrames(state, 120'000'000, false);
}

// While playing: frames 16.7 ms of song apart (60 per second), from 60 s on, by the direct painter
// (the anchor) and by the cached renderer, side by side. Counters: ms_per_frame (mean), max_ms,
// pool_waits_per_frame (times the painting thread blocked per frame, mostly waiting for Qt's raster
// thread pool; the renderer's tiles are painted within the frames that first show them).
std::int64_t voluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

void playFrames(benchmark::State& state, bool cached, std::int64_t window) {
    KvoCutStudioTimelinePaint in = frameInputs(window, true);
    QImage image(1920, 200, QImage::Format_ARGB32_Premultiplied);
    KvoCutStudioTimelineRenderer renderer;
    double seconds = 0;
    double maxMs = 0;
    std::int64_t waits = 0;
    std::int64_t frame = 0;
    for (auto _ : state) {
        in.position = 60'000'000 + frame * 16'667 % 100'000'000;
        ++frame;
        image.fill(Qt::transparent);
        const std::int64_t switchesBefore = voluntarySwitches();
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&image);
        if (cached) {
            renderer.paint(painter, QSizeF(1920, 200), in);
        } else {
            kvoPaintCutStudioTimeline(painter, QSizeF(1920, 200), in);
        }
        painter.end();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        waits += voluntarySwitches() - switchesBefore;
        seconds += elapsed;
        maxMs = std::max(maxMs, elapsed * 1000.0);
        benchmark::DoNotOptimize(image.constBits());
    }
    const auto frames = static_cast<double>(state.iterations());
    state.counters["ms_per_frame"] = 1000.0 * seconds / frames;
    state.counters["max_ms"] = maxMs;
    state.counters["pool_waits_per_frame"] = static_cast<double>(waits) / frames;
}

void BM_TimelinePlaying(benchmark::State& state) {
    const bool cached = state.range(0) == 1;
    const std::int64_t window = state.range(1) * 1'000'000;
    state.SetLabel(cached ? "cached renderer" : "direct painter");
    playFrames(state, cached, window);
}

BENCHMARK(BM_TimelineFrame40sWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineFrame120sWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineFrame40sWindowWithoutPeaks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineFrame120sWindowWithoutPeaks)->Unit(benchmark::kMillisecond);
// 600 frames: ten seconds of the song. Arguments: painter (0 direct, 1 cached), window in seconds.
BENCHMARK(BM_TimelinePlaying)
    ->ArgNames({"cached", "window_s"})
    ->ArgsProduct({{0, 1}, {40, 120}})
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
