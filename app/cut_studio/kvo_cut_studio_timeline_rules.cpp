/*
 * Free functions turn a zoom window, a list of anchors or a row width into the texts and pixel
 * widths of the timeline's controls, and the QML singleton's methods forward to them. The
 * singleton first converts what the views pass: millisecond doubles become whole microseconds or
 * milliseconds. Nothing is stored, so each result depends on the arguments alone.
 */
#include "kvo_cut_studio_timeline_rules.h"

#include "cut_studio/eight_count_grid.h"

#include <algorithm>
#include <cmath>

QString kvoTimelineZoomWindowLabel(std::int64_t window) {
    return QString::number(std::llround(static_cast<double>(window) / 1'000'000.0)) + QStringLiteral(" s");
}

QString kvoEightCountPillCaption(const KvoAnchorList& anchors, bool compact, bool showMarkButton) {
    if (anchors.isEmpty()) {
        return showMarkButton && !compact ? QStringLiteral("8ER") : QString();
    }
    QList<KvoChronoMicros> micros;
    for (const std::chrono::milliseconds anchor : anchors) {
        micros.append(anchor);
    }
    const std::optional<KvoChronoMicros> estimate = kvoEstimatedEightCountDuration(micros);
    const QString count = QString::number(anchors.size());
    if (!estimate) {
        return count + (showMarkButton ? QStringLiteral("× · NOCH 1") : QStringLiteral("× 1"));
    }
    // QString::number writes a dot whatever the locale, so the comma is put in by hand: 3,750,000
    // µs becomes "3.75" and then "3,75".
    const QString seconds = QString::number(static_cast<double>(estimate->count()) / 1'000'000.0, 'f', 2)
                                .replace(QLatin1Char('.'), QLatin1Char(','));
    return count + (showMarkButton ? QStringLiteral("× · ") : QStringLiteral("× 1 · ")) + seconds +
           QStringLiteral(" s");
}

bool kvoTimelineControlRowCompact(bool compact, double rowWidth) {
    return compact || rowWidth < 720.0;
}

double kvoTimelineVolumeBarWidth(bool compactRow, double rowWidth) {
    if (compactRow) {
        if (rowWidth >= 500.0) {
            return 150.0;
        }
        return rowWidth >= 380.0 ? 76.0 : 64.0;
    }
    // The 24 % only takes effect between about 792 and 1167 px, so a 1000 px row gives 240 px.
    return std::clamp(rowWidth * 0.24, 190.0, 280.0);
}

QString KvoCutStudioTimelineRules::zoomWindowLabel(double windowMs) const {
    // NaN or infinity counts as 0 and reads "0 s", because llround has no defined result for them.
    return kvoTimelineZoomWindowLabel(std::isfinite(windowMs) ? std::llround(windowMs * 1000.0) : 0);
}

QString KvoCutStudioTimelineRules::eightCountCaption(const QVariantList& anchorsMs, bool compact,
                                                     bool showMarkButton) const {
    KvoAnchorList anchors;
    for (const QVariant& anchor : anchorsMs) {
        anchors.append(std::chrono::milliseconds(std::llround(anchor.toDouble())));
    }
    return kvoEightCountPillCaption(anchors, compact, showMarkButton);
}

bool KvoCutStudioTimelineRules::controlRowCompact(bool compact, double rowWidth) const {
    return kvoTimelineControlRowCompact(compact, rowWidth);
}

double KvoCutStudioTimelineRules::volumeBarWidth(bool compactRow, double rowWidth) const {
    return kvoTimelineVolumeBarWidth(compactRow, rowWidth);
}
