// One frame of the cut studio's timeline canvas: a 1920 x 200 canvas painted into an image
// (ARGB32 premultiplied, antialiased) with the 8192 levels of a 3-minute track, 20 cuts, 40
// eight-count anchors and a cue, mid-track, at the 40 s and the 120 s window, beside the same frame
// without a waveform. The frame_budget counter is the time per frame / 16.7 ms (target: well under
// 0.25).
#include "cut_studio/kvo_cut_studio_timeline_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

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

BENCHMARK(BM_TimelineFrame40sWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineFrame120sWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineFrame40sWindowWithoutPeaks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineFrame120sWindowWithoutPeaks)->Unit(benchmark::kMillisecond);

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
