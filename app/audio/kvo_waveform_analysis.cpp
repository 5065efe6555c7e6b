/*
 * Derives times and drawing levels from a list of slice peaks, where slice i of n starts at i/n of
 * the duration. One function finds where the music begins, one condenses a range into a level to
 * draw, and one moves a tapped mark to a nearby rise. They share no state, and input that allows
 * no answer gives none, 0 or the unchanged mark.
 */
#include "kvo_waveform_analysis.h"

#include "util/kvo_int_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Clamps into 0..1; a value that is not a number counts as 0.
double unit(double value) {
    // std::clamp would pass NaN through, and converting that to an index is undefined.
    if (std::isnan(value)) {
        return 0.0;
    }
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

std::optional<std::chrono::microseconds> kvoWaveformAudioStart(const QList<double>& waveform,
                                                               std::chrono::microseconds duration) {
    const qsizetype n = waveform.size();
    if (n == 0 || duration.count() <= 0) {
        return std::nullopt;
    }
    double loudest = 0.0;
    for (double value : waveform) {
        loudest = std::max(loudest, value);
    }
    if (!(loudest > 0.0)) {
        return std::nullopt;
    }
    // The floor of 0.015 governs while the loudest slice is below 0.6; a loudest slice of 0.8
    // gives 0.02.
    const double threshold = std::max(0.015, loudest * 0.025);
    const double seconds = static_cast<double>(duration.count()) / 1'000'000.0;
    // Slices covering 0.09 s; bounded by n before the conversion so that a tiny duration stays
    // in range.
    const double covering = std::ceil(static_cast<double>(n) * 0.09 / seconds);
    // With 8192 slices over 180 s, 0.09 s covers 4.096 slices, so the window is 5. Long slices
    // still give at least 2.
    const qsizetype window =
        std::max<qsizetype>(2, static_cast<qsizetype>(std::min(covering, static_cast<double>(n))));
    for (qsizetype i = 0; i < n; ++i) {
        if (waveform[i] < threshold) {
            continue;
        }
        const qsizetype end = std::min(n, i + window);
        qsizetype loud = 0;
        for (qsizetype k = i; k < end; ++k) {
            if (waveform[k] >= threshold / 2.0) {
                ++loud;
            }
        }
        // A strict majority, counting slice i itself: a full window of 5 needs 3 loud slices. This
        // passes over a lone click before the music. Near the end of the track the window is
        // shorter and the majority is taken of what is left.
        if (loud * 2 > end - i) {
            return std::chrono::microseconds(kvoRoundMulDiv(duration.count(), i, n));
        }
    }
    return std::nullopt;
}

double kvoWaveformVisualLevelForRange(const QList<double>& waveform, double from, double to) {
    const qsizetype n = waveform.size();
    if (n == 0) {
        return 0.0;
    }
    const double count = static_cast<double>(n);
    // Rounding down here and up for the end includes slices the range only touches: 0.101 to 0.109
    // of 100 slices reads slice 10. The clamps keep at least one slice, even for a reversed range,
    // so the division below is never by zero.
    const qsizetype first =
        std::clamp<qsizetype>(static_cast<qsizetype>(std::floor(unit(from) * count)), 0, n - 1);
    const qsizetype end =
        std::clamp<qsizetype>(static_cast<qsizetype>(std::ceil(unit(to) * count)), first + 1, n);
    double sumOfSquares = 0.0;
    double peak = 0.0;
    for (qsizetype i = first; i < end; ++i) {
        const double value = unit(waveform[i]);
        sumOfSquares += value * value;
        peak = std::max(peak, value);
    }
    const double rms = std::sqrt(sumOfSquares / static_cast<double>(end - first));
    const double level = std::clamp(rms * 0.78 + peak * 0.22, 0.0, 1.0);
    // The power pushes quiet parts down: a level of 0.5 is drawn at about 0.11.
    return std::clamp(std::pow(level, 3.2), 0.0, 1.0);
}

std::chrono::microseconds kvoSnapLiveMarkToWaveform(std::chrono::microseconds duration,
                                                    const QList<double>& waveform,
                                                    std::chrono::microseconds mark) {
    const std::int64_t n = waveform.size();
    const std::int64_t total = duration.count();
    if (n <= 7 || total <= 0) {
        return mark;
    }
    // Far outside the track no index can be a candidate; the bound keeps the sums below in range.
    const std::int64_t bound = std::int64_t{1} << 50;
    const std::int64_t centre = std::clamp(kvoRoundMulDiv(mark.count(), n, total), -bound, bound);
    // For 8192 slices over 180 s this gives 9 slices back and 2 forward, each rounded up and at
    // least 1.
    const std::int64_t back = std::max<std::int64_t>(1, kvoCeilDiv(n * 180'000, total));
    const std::int64_t forward = std::max<std::int64_t>(1, kvoCeilDiv(n * 30'000, total));

    // Each candidate reads four slices before it and two after it, so the search starts at 4 and
    // stops short of the end of the list.
    const std::int64_t first = std::max<std::int64_t>(4, centre - back);
    const std::int64_t end = std::min<std::int64_t>(n - 3, centre + forward + 1);
    std::int64_t winner = -1;
    double winnerScore = 0.0;
    double winnerRise = 0.0;
    for (std::int64_t i = first; i < end; ++i) {
        const double before = (waveform[i - 4] + waveform[i - 3] + waveform[i - 2] + waveform[i - 1]) / 4.0;
        const double after = (waveform[i] + waveform[i + 1] + waveform[i + 2]) / 3.0;
        const double rise = after - before;
        const double distance = static_cast<double>(std::abs(i - centre)) / static_cast<double>(back);
        // The rise dominates the score; loudness after it adds a little, and a distance of `back`
        // slices costs 0.025. On equal scores the earlier slice stays the winner.
        const double score = after * 0.08 + rise - distance * 0.025;
        if (winner < 0 || score > winnerScore) {
            winner = i;
            winnerScore = score;
            winnerRise = rise;
        }
    }
    // The limit applies to the winner's plain rise, without the loudness and distance terms.
    if (winner < 0 || winnerRise < 0.055) {
        return mark;
    }
    return std::chrono::microseconds(std::clamp<std::int64_t>(kvoRoundMulDiv(total, winner, n), 0, total));
}
