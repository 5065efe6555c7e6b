/*
 * Checks three pure functions over a list of loudness values: where the music starts, how loud a
 * range looks, and where a mark set during playback should land. Each test fills a table of named
 * cases and runs it through one loop, so a new case is one more row and a failure prints its name.
 * The position of a value stands for time, index times duration divided by count, and the expected
 * times are derived from that.
 */
#include "audio/kvo_waveform_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using std::chrono::microseconds;

namespace {

// Rounds to the nearest microsecond, because a product such as 0.3 times a million may fall just
// short of the whole number and a plain cast would then lose one.
microseconds sec(double seconds) {
    return microseconds(std::llround(seconds * 1'000'000.0));
}

QList<double> filled(int n, double value) {
    return QList<double>(n, value);
}

// n values of 0 with `value` from index `from` on.
QList<double> stepAt(int n, int from, double value) {
    // With `from` at or beyond n the loop does not run and the list stays silent.
    QList<double> list(n, 0.0);
    for (int i = from; i < n; ++i) {
        list[i] = value;
    }
    return list;
}

} // namespace

TEST(WaveformAnalysis, AudioStart) {
    // 100 values over 10 s: the 0.09 s window is under one value, so two values are used.
    QList<double> quietLeadIn = stepAt(100, 20, 0.4);
    // Two neighbours are raised so that they fill the whole two-value window; a single one could
    // also be skipped as a click.
    quietLeadIn[10] = quietLeadIn[11] = 0.012; // above 2.5 % of 0.4, below the floor 0.015
    // 100 values over 1 s: the window is 9 values; a lone click does not start the music.
    QList<double> click = stepAt(100, 30, 0.5);
    click[5] = 1.0;

    struct Case {
        const char* name;
        QList<double> waveform;
        microseconds duration;
        std::optional<microseconds> expected;
    };
    // An empty optional means no music was found, which is different from a start at 0. Expected
    // times follow from the index: value 20 of 100 over 10 s is 2 s, value 30 of 100 over 1 s is
    // 0.3 s, and value 1 of 3 over 1 s is 333,333 microseconds.
    const Case cases[] = {
        {"empty waveform", {}, sec(10), std::nullopt},
        {"no duration", filled(100, 0.5), sec(0), std::nullopt},
        {"silence", filled(100, 0.0), sec(10), std::nullopt},
        {"everything below the floor", filled(100, 0.014), sec(10), std::nullopt},
        {"the floor holds when 2.5 % of the loudest is lower", quietLeadIn, sec(10), sec(2)},
        {"a lone click is skipped", click, sec(1), sec(0.3)},
        {"music from the first value", filled(100, 0.3), sec(10), sec(0)},
        {"the start is rounded to whole microseconds", {0.0, 1.0, 1.0}, sec(1), microseconds(333'333)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoWaveformAudioStart(c.waveform, c.duration), c.expected) << c.name;
    }
}

TEST(WaveformAnalysis, VisualLevelForRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QList<double> halves{0.0, 0.0, 1.0, 1.0};
    struct Case {
        const char* name;
        QList<double> waveform;
        double from;
        double to;
        double expected;
    };
    // The expected numbers fit a mix of 78 % root mean square and 22 % peak, raised to the power
    // 3.2. For the whole of `halves` the mean square is 0.5 and the peak 1, so the mix is about
    // 0.77. A constant 0.5 has both at 0.5, and the mix stays 0.5.
    const Case cases[] = {
        {"empty waveform", {}, 0.0, 1.0, 0.0},
        {"constant 1", filled(8, 1.0), 0.0, 1.0, 1.0},
        {"silence", filled(8, 0.0), 0.0, 1.0, 0.0},
        {"constant 0.5", filled(8, 0.5), 0.25, 0.75, std::pow(0.5, 3.2)},
        {"only the range counts", halves, 0.5, 1.0, 1.0},
        {"the quiet half", halves, 0.0, 0.5, 0.0},
        {"an empty range still uses one value", halves, 0.6, 0.6, 1.0},
        {"fractions are clamped", halves, -1.0, 2.0, std::pow(std::sqrt(0.5) * 0.78 + 0.22, 3.2)},
        {"a fraction that is not a number counts as 0", halves, nan, 0.5, 0.0},
        {"values are clamped", {2.0, -1.0}, 0.0, 0.5, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(kvoWaveformVisualLevelForRange(c.waveform, c.from, c.to), c.expected) << c.name;
    }
}

TEST(WaveformAnalysis, SnapLiveMark) {
    // 1000 values over 10 s (10 ms each); the music starts at 5 s. Reach: 18 values back, 3 ahead.
    const QList<double> onset = stepAt(1000, 500, 0.8);
    struct Case {
        const char* name;
        microseconds duration;
        QList<double> waveform;
        microseconds mark;
        microseconds expected;
    };
    // Traced in values: 5.1 s is value 510, whose reach of 492 to 513 holds the onset at 500. 4.9
    // s reaches only 493 and 5.3 s goes back only to 512, so both stay. 4.95 s reaches 498, the
    // last value in reach, and lands there, two values before the step itself.
    const Case cases[] = {
        {"a late tap moves back to the onset", sec(10), onset, sec(5.1), sec(5.0)},
        {"an early tap within 30 ms moves forward", sec(10), onset, sec(4.97), sec(5.0)},
        {"an onset 100 ms ahead is not reached", sec(10), onset, sec(4.9), sec(4.9)},
        {"a partial onset in reach counts", sec(10), onset, sec(4.95), sec(4.98)},
        {"no onset in reach keeps the mark", sec(10), onset, sec(5.3), sec(5.3)},
        {"a rise below 0.055 keeps the mark", sec(10), stepAt(1000, 500, 0.05), sec(5.05), sec(5.05)},
        {"seven values are too few", sec(10), stepAt(7, 4, 1.0), sec(5.0), sec(5.0)},
        {"no duration", sec(0), onset, sec(5.1), sec(5.1)},
        {"a mark far beyond the track stays", sec(10), onset, sec(1e9), sec(1e9)},
    };
    for (const Case& c : cases) {
        // Compares the plain counts so that a failure prints microseconds as numbers.
        EXPECT_EQ(kvoSnapLiveMarkToWaveform(c.duration, c.waveform, c.mark).count(), c.expected.count())
            << c.name;
    }
}
