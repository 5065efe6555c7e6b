/*
 * Checks when the timeline has to be painted again and what the painting looks like, by drawing
 * into an off-screen image and reading single pixels. The tests start from one shared set of
 * inputs or from default ones, change what matters and pass the result to the repaint rule or to
 * the painting fixture. Sample points are chosen from the geometry: the playhead is at the middle,
 * x = 500 of 1000, and a 40 s window makes 25 px per second. Most colour checks compare channels
 * or lightness with a margin, so small blending differences do not fail them.
 */
#include "cut_studio/kvo_cut_studio_timeline_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Start and end are in seconds, unlike the microseconds of the paint inputs; no end is given as an
// empty optional.
KvoSegment cut(const char* name, double start, std::optional<double> end) {
    return KvoSegment(KvoSegment::Fields{.name = QString::fromUtf8(name), .start = start, .end = end});
}

// The playhead at 60 s with a 40 s window shows 40 to 80 s. Both cuts reach into that range, while
// the anchors at 10 s and 13.6 s lie outside it.
KvoCutStudioTimelinePaint baseInputs() {
    KvoCutStudioTimelinePaint in;
    in.position = 60'000'000;
    in.duration = 180'000'000;
    in.cuts = {cut("Intro", 30, 50), cut("Stunts", 50, 70)};
    in.windowDuration = 40'000'000;
    in.peaks = QList<double>(8192, 0.5);
    in.anchors = {std::chrono::microseconds(10'000'000), std::chrono::microseconds(13'600'000)};
    return in;
}

TEST(TimelineRepaintRule, ComparesTimesValuesAndListIdentity) {
    const KvoCutStudioTimelinePaint old = baseInputs();
    const struct {
        const char* name;
        std::function<void(KvoCutStudioTimelinePaint&)> change;
        bool repaint;
    } rows[] = {
        {"nothing changed (copies share their lists)", [](auto&) {}, false},
        {"position by 1 µs", [](auto& in) { in.position += 1; }, true},
        {"duration", [](auto& in) { in.duration = 0; }, true},
        {"window", [](auto& in) { in.windowDuration = 26'667'000; }, true},
        {"equal cuts in another list",
         [](auto& in) { in.cuts = KvoSegmentList(in.cuts.begin(), in.cuts.end()); }, true},
        {"equal peaks in another list", [](auto& in) { in.peaks = QList<double>(8192, 0.5); }, true},
        {"peaks gone", [](auto& in) { in.peaks.reset(); }, true},
        {"equal anchors in another list",
         [](auto& in) {
             // Building from iterators gives a list with its own storage, so it is equal in
             // content but no longer shares data with the old one.
             in.anchors = QList<std::chrono::microseconds>(in.anchors.begin(), in.anchors.end());
         },
         true},
        {"compact", [](auto& in) { in.compact = true; }, true},
        {"cue", [](auto& in) { in.cue = 5'000'000; }, true},
        {"content start", [](auto& in) { in.contentStart = std::chrono::microseconds(1'000); }, true},
    };
    for (const auto& row : rows) {
        // The copy shares its lists with the old inputs, so only the row's own change can make the
        // rule answer true.
        KvoCutStudioTimelinePaint next = old;
        row.change(next);
        EXPECT_EQ(kvoCutStudioTimelineShouldRepaint(old, next), row.repaint) << row.name;
    }
}

class TimelinePainting : public ::testing::Test {
protected:
    QImage paint(const KvoCutStudioTimelinePaint& in, int width = 1000, int height = 200) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; clearing it makes any alpha found later the work of
        // the painting.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        kvoPaintCutStudioTimeline(painter, QSizeF(width, height), in);
        // Painting must finish before the image is handed out and read.
        painter.end();
        return image;
    }
};

TEST_F(TimelinePainting, AtTheStartTheLeftHalfIsShaded) {
    KvoCutStudioTimelinePaint in;
    // At position 0 everything left of x = 500 lies before the song starts, which is the part that
    // gets shaded.
    in.position = 0;
    in.duration = 180'000'000;
    const QImage image = paint(in);
    // Rows away from the centre line, columns away from grid lines (5 s steps every 125 px).
    const QColor before = image.pixelColor(310, 150);
    const QColor after = image.pixelColor(810, 150);
    EXPECT_EQ(after.alpha(), 0xB3) << "the background alone";
    EXPECT_GT(before.alpha(), after.alpha() + 20) << "the shade over the background";
    // The shade, like everything else, stays inside the rounded corners.
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(image.pixelColor(1, 198).alpha(), 0);
    // The same column at mid height is painted, so the empty corners come from the rounding and
    // not from an unpainted edge.
    EXPECT_GT(image.pixelColor(1, 100).alpha(), after.alpha());
}

TEST_F(TimelinePainting, PlayheadIsLightWithADarkRimAtTheCentre) {
    KvoCutStudioTimelinePaint in = baseInputs();
    // Without peaks no bars are drawn, so they cannot colour the pixels read around the playhead.
    in.peaks.reset();
    const QImage image = paint(in);
    const QColor centre = image.pixelColor(500, 100);
    EXPECT_GT(centre.lightness(), 230) << "the light line";
    const QColor rim = image.pixelColor(502, 100);
    EXPECT_LT(rim.lightness(), 30) << "the dark line under it";
    EXPECT_GT(rim.alpha(), 240) << "nearly opaque over the background";
    // The knob at the top is green.
    const QColor knob = image.pixelColor(500, 5);
    EXPECT_GT(knob.green(), knob.red() + 60);
}

TEST_F(TimelinePainting, FirstBandIsBlueSecondGreen) {
    KvoCutStudioTimelinePaint in = baseInputs();
    in.peaks.reset();
    in.anchors.clear();
    // Window 40..80 s on 1000 px: cut 1 (30..50 s) covers x 0..250, cut 2 (50..70 s) 250..750.
    const QImage image = paint(in);
    // Both samples avoid the grid lines, which fall every 125 px, and the band border at x = 250.
    const QColor first = image.pixelColor(200, 18); // its 2 px top edge
    const QColor second = image.pixelColor(400, 18);
    EXPECT_GT(first.blue(), first.green()) << "blue 0x2196D3";
    EXPECT_GT(first.blue(), first.red() + 80);
    EXPECT_GT(second.green(), second.blue()) << "green 0x2DBF6C";
}

TEST_F(TimelinePainting, WithoutPeaksAFlatCentreLine) {
    KvoCutStudioTimelinePaint in;
    in.position = 60'000'000;
    in.duration = 180'000'000;
    const QImage image = paint(in);
    // Bands 18 and 10: the centre line lies at y = (18 + 190) / 2 = 104.
    const QColor line = image.pixelColor(810, 104);
    // Six pixels below the line in the same column, so only the line itself can make the
    // difference.
    const QColor beside = image.pixelColor(810, 110);
    EXPECT_GT(line.lightness(), beside.lightness());

    // With every peak at 1.0 the result does not depend on which peaks a bar covers. Bar 190 lies
    // at 1.25 + 190 * 4.2 = 799.25, and y = 60 is 44 px above the centre line.
    in.peaks = QList<double>(8192, 1.0);
    const QImage bars = paint(in);
    // Full-level bars reach far above the centre line, on the cyan side right of the playhead.
    const QColor bar = bars.pixelColor(799, 60); // bar 190 is centred on x = 799.25
    EXPECT_GT(bar.blue(), 120);
}

TEST_F(TimelinePainting, UnknownDurationDrawsNeitherBandsNorBars) {
    KvoCutStudioTimelinePaint in = baseInputs();
    // Cuts and peaks stay set here on purpose: the unknown duration alone must keep them from
    // being drawn.
    in.duration = 0;
    in.anchors.clear();
    const QImage unknown = paint(in);
    in.cuts.clear();
    in.peaks.reset();
    const QImage empty = paint(in);
    // QImage compares pixels, so one stray band or bar would make the two differ.
    EXPECT_EQ(unknown, empty);
}

TEST_F(TimelinePainting, NothingForAnEmptyCanvas) {
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The image is larger than the size passed, so drawing that ignored the zero width could show
    // up at the sampled pixel.
    kvoPaintCutStudioTimeline(painter, QSizeF(0, 10), baseInputs());
    painter.end();
    EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);
}

} // namespace
