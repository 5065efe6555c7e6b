/*
 * Pins the rules of the analyzer display: which entries of an event become bands, which frames
 * come too soon and are dropped, how a frame is blended with the one before it, and how bands turn
 * into bars. Most checks call free functions, and the test passes in the history they need, such
 * as the last accepted time or the previous bands. The last test drives a real view and reads
 * rendered pixels, which ties its setters and painting to the numbers checked for the functions
 * alone.
 */
#include "audio/kvo_analyzer.h"
#include "audio/kvo_analyzer_bands.h"
#include "audio/kvo_analyzer_delay.h"
#include "audio/kvo_analyzer_painter.h"
#include "kvo_fake_clock.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

using std::chrono::microseconds;

TEST(AnalyzerBands, EventBandsKeepTheNumbersClamped) {
    struct Case {
        const char* name;
        QVariant bands;
        std::optional<QList<double>> expected;
    };
    // Entries that are not numbers are left out rather than set to 0, so three entries can give
    // two bands. An empty list is a valid, empty result, while a value that is no list gives
    // nullopt, so the two can be told apart.
    const Case cases[] = {
        {"texts are dropped, values clamped", QVariantList{0.5, QStringLiteral("x"), 1.4},
         QList<double>{0.5, 1.0}},
        {"integers count, booleans do not", QVariantList{1, true, -2, qint64(0)},
         QList<double>{1.0, 0.0, 0.0}},
        {"an empty list", QVariantList{}, QList<double>{}},
        {"not a list", QVariant(0.5), std::nullopt},
        {"missing", QVariant(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoAnalyzerEventBands(c.bands), c.expected) << c.name;
    }
}

TEST(AnalyzerBands, FramesCloserThan30MsAreDropped) {
    KvoFakeClock clock;
    std::optional<std::int64_t> last;
    const auto arrive = [&](std::int64_t afterMicros) {
        clock.advanceMicros(afterMicros);
        const bool accepted = kvoAcceptAnalyzerFrame(last, clock.monotonicMicros());
        // The reference time moves only with an accepted frame. The waits of 20'000 and 9'999
        // therefore add up to 29'999, and 1 more microsecond reaches 30'000 and passes. If dropped
        // frames moved it too, a steady stream faster than the limit would stay blocked.
        if (accepted) {
            last = clock.monotonicMicros();
        }
        return accepted;
    };
    EXPECT_TRUE(arrive(0)) << "the first frame";
    EXPECT_FALSE(arrive(20'000)) << "20 ms after the last accepted one";
    EXPECT_FALSE(arrive(9'999)) << "29.999 ms after it";
    EXPECT_TRUE(arrive(1)) << "30 ms after it";
    EXPECT_FALSE(arrive(29'999));
    EXPECT_TRUE(arrive(30'001));
}

TEST(AnalyzerBands, SmoothingRisesFastAndFallsSlower) {
    struct Case {
        const char* name;
        QList<double> previous;
        QList<double> frame;
        QList<double> expected;
    };
    // A rising band covers 0.96 of the difference in one frame, a falling one 0.68: 0.2 to 0.7
    // gives 0.68, and 0.7 to 0.2 gives 0.36. When the band counts differ there is no partner to
    // blend with, so the frame is taken unchanged.
    const Case cases[] = {
        {"rising and falling", {0.2, 0.7, 0.4}, {0.7, 0.2, 0.4}, {0.2 + 0.5 * 0.96, 0.7 - 0.5 * 0.68, 0.4}},
        {"no history", {}, {0.3, 0.9}, {0.3, 0.9}},
        {"another band count", {0.1, 0.1}, {0.3, 0.9, 0.5}, {0.3, 0.9, 0.5}},
    };
    for (const Case& c : cases) {
        const QList<double> smoothed = kvoSmoothAnalyzerBands(c.previous, c.frame);
        ASSERT_EQ(smoothed.size(), c.expected.size()) << c.name;
        for (qsizetype i = 0; i < smoothed.size(); ++i) {
            EXPECT_DOUBLE_EQ(smoothed[i], c.expected[i]) << c.name << " band " << i;
        }
    }
    EXPECT_NEAR(kvoSmoothAnalyzerBands({0.2}, {0.7})[0], 0.68, 1e-12);
    EXPECT_NEAR(kvoSmoothAnalyzerBands({0.7}, {0.2})[0], 0.36, 1e-12);

    // A band of exactly 0.001 still counts as silence; a single band above it is enough to end the
    // silence.
    EXPECT_TRUE(kvoAnalyzerFrameIsSilent({0.001, 0.0, 0.0005}));
    EXPECT_FALSE(kvoAnalyzerFrameIsSilent({0.001, 0.0011}));
}

TEST(AnalyzerBands, SeekPositionIsWholeMillisecondsClamped) {
    EXPECT_EQ(kvoAnalyzerSeekPositionMs(microseconds(-5'000)), 0);
    EXPECT_EQ(kvoAnalyzerSeekPositionMs(microseconds(1'999)), 1) << "the fraction is dropped";
    EXPECT_EQ(kvoAnalyzerSeekPositionMs(microseconds(90'000'000)), 90'000);
    // The upper limit is 2^31, one more than a signed 32-bit integer can hold, so the result needs
    // a wider type.
    EXPECT_EQ(kvoAnalyzerSeekPositionMs(microseconds(std::numeric_limits<std::int64_t>::max())),
              2'147'483'648);
}

TEST(AnalyzerDelay, ClampsCommitsAndEnablesTheSteps) {
    EXPECT_EQ(kvoClampAnalyzerDelayMs(-5), 0);
    EXPECT_EQ(kvoClampAnalyzerDelayMs(250), 250);
    EXPECT_EQ(kvoClampAnalyzerDelayMs(2500), 2000);
    EXPECT_EQ(kvoClampAnalyzerDelayMs(1995 + 10), 2000);

    struct Case {
        const char* text;
        int current;
        int expected;
    };
    // Blank or unreadable text keeps the current delay, while a readable number is clamped. The
    // two long numbers differ in this: 99999999999999 fits into 64 bits and is clamped to 2000,
    // but the one with 21 digits does not fit and leaves the 5 in place.
    const Case cases[] = {
        {"", 250, 250},   {"  ", 150, 150}, {"2500", 0, 2000},           {" 380 ", 0, 380},
        {"12ms", 40, 40}, {"-20", 40, 0},   {"99999999999999", 5, 2000}, {"999999999999999999999", 5, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoAnalyzerDelayFromText(QString::fromUtf8(c.text), c.current), c.expected) << c.text;
    }

    EXPECT_FALSE(kvoAnalyzerDelayCanDecrease(0));
    EXPECT_TRUE(kvoAnalyzerDelayCanDecrease(10));
    EXPECT_TRUE(kvoAnalyzerDelayCanIncrease(1995));
    EXPECT_FALSE(kvoAnalyzerDelayCanIncrease(2000));

    EXPECT_EQ(kvoAnalyzerDelayPresets(), (QList<int>{0, 150, 250, 380}));
    EXPECT_EQ(kvoAnalyzerDelayPresetLabel(0), QStringLiteral("0 ms · Direkt"));
    EXPECT_EQ(kvoAnalyzerDelayPresetLabel(380), QStringLiteral("380 ms"));
}

TEST(AnalyzerPainter, FortyEightBarsOverTheBands) {
    QList<double> bands(32, 0.0);
    bands[0] = 1.0;
    // The other 30 bands are 0 and yield no rectangle, hence three bars and not 48. A band of 0.5
    // is 28 of 56 high and starts at y 28, so bars stand on the bottom edge.
    bands[1] = 0.5;
    // 480 wide: slots of 10, bars of 9; bars 0 and 1 show band 0, bar 2 shows band 1.
    EXPECT_EQ(kvoAnalyzerBars(bands, true, 480, 56),
              (QList<QRectF>{QRectF(0, 0, 9, 56), QRectF(10, 0, 9, 56), QRectF(20, 28, 9, 28)}));
    const QList<QRectF> dimmed = kvoAnalyzerBars(bands, false, 480, 56);
    ASSERT_EQ(dimmed.size(), 3);
    EXPECT_DOUBLE_EQ(dimmed[0].height(), 0.18 * 56) << "inactive bars are dimmed";
    EXPECT_DOUBLE_EQ(kvoAnalyzerBarOpacity(false), 0.1);
    EXPECT_DOUBLE_EQ(kvoAnalyzerBarOpacity(true), 0.92);

    EXPECT_TRUE(kvoAnalyzerBars({}, true, 480, 56).isEmpty()) << "no bands, no bars";
    EXPECT_TRUE(kvoAnalyzerBars(QList<double>(32, 0.001), true, 480, 56).isEmpty());
    // 24 wide over 48 bars leaves slots of 0.5, so the minimum width decides here.
    EXPECT_EQ(kvoAnalyzerBars(QList<double>(32, 1.0), true, 24, 10).first().width(), 1.0)
        << "at least 1 wide";
}

TEST(AnalyzerPainter, TransitionEasesFromTheDrawnBands) {
    const QList<double> start{0.0, 1.0};
    const QList<double> target{1.0, 0.0};
    EXPECT_EQ(kvoAnalyzerInterpolatedBands(start, target, 0.0), start);
    EXPECT_EQ(kvoAnalyzerInterpolatedBands(start, target, 1.0), target);
    EXPECT_EQ(kvoAnalyzerInterpolatedBands({0.5}, target, 0.3), target) << "lengths differ";
    EXPECT_EQ(kvoAnalyzerInterpolatedBands(start, {}, 0.3), QList<double>{});
    const QList<double> middle = kvoAnalyzerInterpolatedBands(start, target, 0.5);
    // Band 0 runs from 0 to 1, so its value is the eased progress itself; band 1 runs the other
    // way and must mirror it.
    EXPECT_DOUBLE_EQ(middle[0], kvoAnalyzerEaseOut(0.5));
    EXPECT_DOUBLE_EQ(middle[1], 1.0 - kvoAnalyzerEaseOut(0.5));
    EXPECT_GT(kvoAnalyzerEaseOut(0.5), 0.75) << "ease-out covers most of the way early";
    EXPECT_LT(kvoAnalyzerEaseOut(0.5), 1.0);
}

TEST(AnalyzerView, PaintsTheFirstFrameAtOnceAndIgnoresAnEqualFrame) {
    KvoAnalyzer view;
    view.setSize(QSizeF(480, 56));
    QSignalSpy changed(&view, &KvoAnalyzer::bandsChanged);
    QList<double> bands(32, 0.0);
    bands[0] = 1.0;
    view.setBands(bands);
    view.setBands(QList<double>(bands));
    EXPECT_EQ(changed.count(), 1) << "an equal list changes nothing";
    EXPECT_EQ(view.interpolatedBands(), bands) << "no transition from nothing";

    const auto render = [&view] {
        QImage image(480, 56, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it is cleared first; the alpha read later then
        // comes from paint alone.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.paint(&painter);
        return image;
    };
    view.setActive(true);
    QImage image = render();
    const QColor top = image.pixelColor(4, 1);
    EXPECT_NEAR(top.alphaF(), 0.92, 0.01) << "a full bar while active";
    EXPECT_NEAR(top.red(), 0x2D, 2) << "in the accent green";
    EXPECT_NEAR(top.green(), 0xBF, 2);
    EXPECT_NEAR(top.blue(), 0x6C, 2);
    // x 25 lies in bar 2, which covers 20 to 29 and shows band 1.
    EXPECT_EQ(image.pixelColor(25, 50).alpha(), 0) << "band 1 is silent";

    view.setActive(false);
    image = render();
    // The dimmed bar is 0.18 * 56 = 10.08 high and begins near y 46, so y 50 is inside it and y 40
    // above it.
    EXPECT_NEAR(image.pixelColor(4, 50).alphaF(), 0.1, 0.01) << "dimmed";
    EXPECT_EQ(image.pixelColor(4, 40).alpha(), 0) << "only 0.18 of the height";
}
