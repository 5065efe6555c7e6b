#include "cut_studio/kvo_cut_studio_timeline_painter.h"
#include "cut_studio/kvo_cut_studio_timeline_renderer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

// A 3-minute song with 8192 levels, 20 cuts, 40 eight-count anchors and a cue.
KvoCutStudioTimelinePaint songInputs() {
    KvoCutStudioTimelinePaint in;
    in.duration = 180'000'000;
    for (int i = 0; i < 20; ++i) {
        in.cuts.append(KvoSegment(KvoSegment::Fields{
            .name = QStringLiteral("Cut %1").arg(i + 1), .start = 9.0 * i, .end = 9.0 * i + 8.0}));
    }
    in.cue = 95'000'000;
    QList<double> peaks;
    for (int i = 0; i < 8192; ++i) {
        peaks.append(0.5 + 0.45 * std::sin(i * 0.37) * std::sin(i * 0.011));
    }
    in.peaks = peaks;
    in.contentStart = std::chrono::microseconds(1'200'000);
    for (int i = 0; i < 40; ++i) {
        in.anchors.append(std::chrono::microseconds(2'000'000 + 3'750'000LL * i));
    }
    return in;
}

// The pixel ratio is the painter's scale, or the image's own (QPainter then scales by itself).
enum class Ratio { onPainter, onImage };

template <typename Paint> QImage paintImage(QSize size, double ratio, Ratio where, Paint paint) {
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (where == Ratio::onImage) {
        image.setDevicePixelRatio(ratio);
    }
    QPainter painter(&image);
    if (where == Ratio::onPainter) {
        painter.scale(ratio, ratio);
    }
    paint(painter);
    painter.end();
    image.setDevicePixelRatio(1);
    return image;
}

struct Difference {
    int pixels = 0;  // differing by more than 12 levels in a channel
    int largest = 0; // largest channel difference anywhere
};

// Every pixel compared but those of the outermost columns, where the direct painter squeezes its
// last bar and leaves out counts just outside the window whose digits reach in, and those of the
// rounded corners, which the renderer cuts from a full background instead of a rounded one.
// Antialiasing of a line drawn as the rectangle it covers, or of a fill split in runs of rows,
// moves an edge pixel's coverage by a few levels.
Difference compare(const QImage& a, const QImage& b, double ratio) {
    Difference d;
    const auto edge = static_cast<int>(6 * ratio);
    const auto corner = static_cast<int>(11 * ratio);
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        const bool cornerRow = y < corner || y >= a.height() - corner;
        for (int x = edge; x < a.width() - edge; ++x) {
            if (cornerRow && (x < corner || x >= a.width() - corner)) {
                continue;
            }
            const int channel = std::max({std::abs(qRed(rowA[x]) - qRed(rowB[x])),
                                          std::abs(qGreen(rowA[x]) - qGreen(rowB[x])),
                                          std::abs(qBlue(rowA[x]) - qBlue(rowB[x])),
                                          std::abs(qAlpha(rowA[x]) - qAlpha(rowB[x]))});
            d.largest = std::max(d.largest, channel);
            if (channel > 12) {
                ++d.pixels;
            }
        }
    }
    return d;
}

// The frames compared start on a whole bar step of the song (the renderer's bars keep their
// places in the song, the direct painter's their places on the canvas), one renderer for all, in
// this order: two zoom levels, then a resize, a device pixel ratio of 2 (set on the painter, then
// on the image), the song without levels,
// moved eight-count anchors and a frame near the start with the shading before the song.
TEST(TimelineRenderer, FramesEqualTheDirectPainterWithinAntialiasing) {
    const struct {
        const char* name;
        QSize size;
        double ratio;
        std::int64_t window;
        std::int64_t position;
        bool peaks;
        std::int64_t anchorShift = 0;
        Ratio where = Ratio::onPainter;
    } rows[] = {
        // 40 s on 1920 px: 87.5 ms per bar step (4.2 px); the window starts at 70 s.
        {"40 s window", {1920, 200}, 1, 40'000'000, 90'000'000, true},
        // 120 s: 262.5 ms per bar step; the window starts at 31.5 s.
        {"120 s window", {1920, 200}, 1, 120'000'000, 91'500'000, true},
        // 40 s on 1000 px: 168 ms per step; the window starts at 70.56 s (1764 px, 420 steps).
        {"resized to 1000 x 160", {1000, 160}, 1, 40'000'000, 90'560'000, true},
        {"device pixel ratio 2", {1000, 160}, 2, 40'000'000, 90'560'000, true},
        {"an image's own pixel ratio 2", {1000, 160}, 2, 40'000'000, 90'560'000, true, 0, Ratio::onImage},
        {"no levels: the flat line", {1000, 160}, 1, 40'000'000, 90'560'000, false},
        {"eight counts moved by 1.5 s", {1000, 160}, 1, 40'000'000, 90'560'000, true, 1'500'000},
        // The window starts at -18.48 s (-462 px, -110 steps).
        {"shading before the song", {1000, 160}, 1, 40'000'000, 1'520'000, true},
    };
    KvoCutStudioTimelinePaint in = songInputs();
    const std::optional<QList<double>> peaks = in.peaks;
    const QList<std::chrono::microseconds> anchors = in.anchors;
    KvoCutStudioTimelineRenderer renderer;
    for (const auto& row : rows) {
        in.windowDuration = row.window;
        in.position = row.position;
        in.peaks = row.peaks ? peaks : std::nullopt;
        in.anchors = anchors;
        if (row.anchorShift != 0) {
            for (std::chrono::microseconds& anchor : in.anchors) {
                anchor += std::chrono::microseconds(row.anchorShift);
            }
        }
        const QSizeF size(row.size);
        const QImage direct = paintImage(row.size, row.ratio, row.where,
                                         [&](QPainter& painter) { kvoPaintCutStudioTimeline(painter, size, in); });
        const auto paintCached = [&]() {
            return paintImage(row.size, row.ratio, row.where,
                              [&](QPainter& painter) { renderer.paint(painter, size, in); });
        };
        const QImage cached = paintCached();
        ASSERT_EQ(direct.size(), cached.size()) << row.name;
        const Difference d = compare(direct, cached, row.ratio);
        EXPECT_EQ(d.pixels, 0) << row.name;
        EXPECT_LE(d.largest, 4) << row.name;
        // A second frame of the same inputs comes from the tiles and equals the first.
        EXPECT_EQ(paintCached(), cached) << row.name;
    }
}

} // namespace
