/*
 * Turns the space offered to a round button into its sizes, and three flags into one look. The
 * calculation is plain functions without state; the QML singleton translates script numbers into
 * optional bounds, calls the same calculation and returns the result as a map.
 */
#include "kvo_competition_play_button_rules.h"

#include <algorithm>
#include <cmath>

namespace {

double finiteOr(std::optional<double> value, double fallback) {
    return value && std::isfinite(*value) ? *value : fallback;
}

} // namespace

KvoCompetitionPlayButtonMetrics kvoCompetitionPlayButtonMetrics(double shortestSide,
                                                                std::optional<double> maxWidth,
                                                                std::optional<double> maxHeight) {
    const double s = std::isfinite(shortestSide) ? std::max(shortestSide, 0.0) : 0.0;
    const double w = finiteOr(maxWidth, s);
    // The 54 is taken off a given height, not off the fallback: a maximum of 354 leaves 300, while
    // an unbounded one leaves the full shortest side.
    const double h = maxHeight && std::isfinite(*maxHeight) ? std::max(*maxHeight - 54.0, 0.0) : s;
    KvoCompetitionPlayButtonMetrics metrics;
    metrics.available = std::min({s, w, h});
    const bool large = metrics.available >= 140;
    metrics.labelFont = large ? 13 : 10;
    metrics.labelGap = large ? 8 : 4;
    const double room = metrics.available - (1.25 * metrics.labelFont + metrics.labelGap);
    // The floor of 48 applies to the box, not the disc. With 300 available, room is 275.75 and the
    // diameter about 257.7; with 60, room is 43.5, so the box becomes 48 and the diameter about
    // 44.9.
    metrics.diameter = std::min(std::max(room, 48.0) / 1.07, 320.0);
    metrics.box = 1.07 * metrics.diameter;
    return metrics;
}

KvoCompetitionPlayLook kvoCompetitionPlayLook(bool canPlay, bool mainPlaying, bool cueActive) {
    if (cueActive) {
        return KvoCompetitionPlayLook::cue;
    }
    if (mainPlaying) {
        return KvoCompetitionPlayLook::mainPlaying;
    }
    return canPlay ? KvoCompetitionPlayLook::ready : KvoCompetitionPlayLook::notReady;
}

QVariantMap KvoCompetitionPlayButtonRules::metrics(double shortestSide, double maxWidth,
                                                   double maxHeight) const {
    // A plain double cannot be absent, so a negative, infinite or NaN argument stands for no
    // bound. Zero remains a real bound.
    const auto bound = [](double value) -> std::optional<double> {
        return std::isfinite(value) && value >= 0 ? std::optional<double>(value) : std::nullopt;
    };
    const KvoCompetitionPlayButtonMetrics m =
        kvoCompetitionPlayButtonMetrics(shortestSide, bound(maxWidth), bound(maxHeight));
    return {{QStringLiteral("available"), m.available},
            {QStringLiteral("labelFont"), m.labelFont},
            {QStringLiteral("labelGap"), m.labelGap},
            {QStringLiteral("diameter"), m.diameter},
            {QStringLiteral("box"), m.box}};
}
