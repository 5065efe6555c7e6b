/*
 * Builds the texts and measures of the tool rail from plain values. The free functions hold the
 * rules and take typed, optional input. The KvoToolRailRules methods are a thin layer over them
 * for QML: they turn QVariant arguments into optionals with numberFrom() or into anchors with
 * anchorsFrom(), call the matching free function and hand back a plain value, a QVariant or a map.
 * Nothing here keeps state between calls.
 */
#include "kvo_tool_rail_rules.h"

#include "cut_studio/eight_count_grid.h"
#include "cut_studio/kvo_eight_count_marking.h"
#include "widgets/kvo_time_format.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

// Gives nullopt for an unset or null value, text that does not parse, NaN and infinity. Null is
// tested apart from the conversion so that it counts as no value and not as 0: the body margin is
// 12 without an inset but 14 for an inset of 0.
std::optional<double> numberFrom(const QVariant& value) {
    bool ok = false;
    const double inset = value.toDouble(&ok);
    if (!value.isValid() || value.isNull() || !ok || !std::isfinite(inset)) {
        return std::nullopt;
    }
    return inset;
}

KvoAnchorList anchorsFrom(const QVariantList& anchorsMs) {
    KvoAnchorList anchors;
    for (const QVariant& value : anchorsMs) {
        const double ms = value.toDouble();
        // NaN and infinity are left out because llround() has no defined result for them; the
        // other entries keep their order and are rounded to whole milliseconds, 1000.6 to 1001.
        if (std::isfinite(ms)) {
            anchors.append(std::chrono::milliseconds(std::llround(ms)));
        }
    }
    return anchors;
}

} // namespace

QString kvoFormatCaptureTime(std::int64_t micros) {
    // The time is rounded to whole seconds before it is formatted, so a capture at 12.5 s is shown
    // as 13 s.
    return kvo::_formatTime(kvo::Duration(roundCutMarkerToNearestSecond(micros)));
}

std::optional<QString> kvoEightCountEstimateText(const KvoAnchorList& anchors) {
    QList<KvoChronoMicros> micros;
    micros.reserve(anchors.size());
    for (const auto anchor : anchors) {
        micros.append(std::chrono::duration_cast<KvoChronoMicros>(anchor));
    }
    const std::optional<KvoChronoMicros> estimate = kvoEstimatedEightCountDuration(micros);
    if (!estimate) {
        return std::nullopt;
    }
    // QString::number() writes a point whatever the locale, so the swap to a comma can rely on it:
    // an estimate of 3,456,000 microseconds becomes "3,46".
    return QString::number(static_cast<double>(estimate->count()) / 1e6, 'f', 2)
        .replace(QLatin1Char('.'), QLatin1Char(','));
}

double kvoToolRailBodyLeftMargin(std::optional<double> leftSafeInset) {
    // The body starts 2 past the inset but never below 14: an inset of 0 gives 14, one of 44 gives
    // 46.
    return leftSafeInset ? std::max(*leftSafeInset + 2.0, 14.0) : 12.0;
}

std::optional<double> kvoToolRailHeaderLeadingInset(std::optional<double> leftSafeInset) {
    if (!leftSafeInset) {
        return std::nullopt;
    }
    // Half the inset, held between 16 and 28: 20 gives 16, 44 gives 22 and 60 gives 28.
    return std::clamp(*leftSafeInset / 2.0, 16.0, 28.0);
}

bool kvoToolRailBodyCompact(double bodyWidth, double bodyHeight, std::optional<double> leftSafeInset) {
    // The width test looks at what remains after the left margin and another 12. Without an inset,
    // a width of 173 leaves 149 and is compact, while 174 leaves 150 and is compact only if the
    // height is below 300.
    return bodyWidth - kvoToolRailBodyLeftMargin(leftSafeInset) - 12.0 < 150.0 || bodyHeight < 300.0;
}

QString kvoAudioSyncTooltip(int delayMs) {
    return QStringLiteral("Audio-Synchronisierung · ") + QString::number(delayMs) + QStringLiteral(" ms");
}

KvoCaptureTexts kvoCaptureTexts(bool captureActive, std::optional<std::int64_t> captureStart, bool english) {
    const auto pick = [english](const char* german, const char* englishText) {
        // The literals hold characters outside ASCII, such as the umlaut in "wählen", so they are
        // decoded as UTF-8.
        return QString::fromUtf8(english ? englishText : german);
    };
    KvoCaptureTexts texts;
    texts.sideCaption = pick("CUT MARKIEREN", "MARK CUT");
    texts.sideButton = captureActive ? pick("ENDPUNKT", "END POINT") : pick("STARTPUNKT", "START POINT");
    texts.barButton = captureActive ? pick("Endpunkt setzen", "Set end point")
                                    : pick("Startpunkt setzen", "Set start point");
    texts.barTitle = captureActive ? pick("Cut wird markiert", "Cut is being marked")
                                   : pick("Cut-Markierung bereit", "Cut marking ready");
    // A time appears only while a capture runs and its start is known; otherwise both status lines
    // use the texts without a time, whatever the buttons say.
    if (captureActive && captureStart) {
        const QString time = kvoFormatCaptureTime(*captureStart);
        texts.sideStatus = english ? QStringLiteral("Start ") + time + QStringLiteral(" set")
                                   : QStringLiteral("Start ") + time + QStringLiteral(" gesetzt");
        texts.barSubtitle = pick("Startpunkt ", "Start point ") + time;
    } else {
        texts.sideStatus = pick("Bereit zum Markieren", "Ready to mark");
        texts.barSubtitle = pick("Position im Hauptlied wählen oder Wiedergabe starten",
                                 "Choose a position in the main track or start playback");
    }
    // The compact texts follow captureActive alone; the english flag does not reach them.
    texts.compactTitle = captureActive ? QStringLiteral("CUT ENDE") : QStringLiteral("CUT START");
    texts.compactAction =
        captureActive ? QStringLiteral("ENDPUNKT SETZEN") : QStringLiteral("STARTPUNKT SETZEN");
    texts.compactTooltip =
        captureActive ? QStringLiteral("Endpunkt setzen") : QStringLiteral("Startpunkt setzen");
    texts.compactAccessibleName =
        captureActive ? QStringLiteral("Cut-Endpunkt setzen") : QStringLiteral("Cut-Startpunkt setzen");
    return texts;
}

KvoEightCountTexts kvoEightCountTexts(const KvoAnchorList& anchors) {
    const QString count = QString::number(anchors.size());
    const std::optional<QString> estimate = kvoEightCountEstimateText(anchors);
    const bool any = !anchors.isEmpty();
    KvoEightCountTexts texts;
    // The estimate can be absent although anchors exist, so each text that shows it has a form
    // with the count alone. Three anchors and an estimate of "3,46" give "3 Einsen · 3,46 s",
    // without the estimate "3 Einsen gespeichert".
    texts.sideSummary = estimate ? count + QStringLiteral(" Einsen · ") + *estimate + QStringLiteral(" s")
                                 : count + QStringLiteral(" Einsen gespeichert");
    texts.sideMarkLabel = any ? QStringLiteral("NÄCHSTE 1") : QStringLiteral("SETZEN");
    // The empty list is tested first, so it gets its own text whatever the estimate is.
    if (!any) {
        texts.sideStatus = QStringLiteral("Noch kein Raster");
    } else if (estimate) {
        texts.sideStatus = count + QStringLiteral(" gespeichert · ") + *estimate + QStringLiteral(" s");
    } else {
        texts.sideStatus = count + QStringLiteral(" gespeichert");
    }
    texts.markAccessible =
        any ? QStringLiteral("Nächste 1 des 8ers setzen") : QStringLiteral("Erste 1 des 8ers setzen");
    texts.compactSummary = estimate ? count + QStringLiteral("× 1 · ") + *estimate + QStringLiteral(" s")
                                    : count + QStringLiteral(" Einsen · ÄNDERN");
    texts.compactMarkLabel = any ? QStringLiteral("NÄCHSTE 1") : QStringLiteral("8ER SETZEN");
    texts.compactStatus = any ? count + QStringLiteral(" gespeichert") : QString();
    return texts;
}

double KvoToolRailRules::bodyLeftMargin(const QVariant& leftSafeInset) const {
    return kvoToolRailBodyLeftMargin(numberFrom(leftSafeInset));
}

QVariant KvoToolRailRules::headerLeadingInset(const QVariant& leftSafeInset) const {
    const std::optional<double> inset = kvoToolRailHeaderLeadingInset(numberFrom(leftSafeInset));
    // A QVariant made from nullptr reaches QML as null, whereas a default QVariant would arrive as
    // undefined.
    return inset ? QVariant(*inset) : QVariant::fromValue(nullptr);
}

bool KvoToolRailRules::bodyCompact(double bodyWidth, double bodyHeight, const QVariant& leftSafeInset) const {
    return kvoToolRailBodyCompact(bodyWidth, bodyHeight, numberFrom(leftSafeInset));
}

QString KvoToolRailRules::audioSyncTooltip(int delayMs) const {
    return kvoAudioSyncTooltip(delayMs);
}

QVariantMap KvoToolRailRules::captureTexts(bool captureActive, const QVariant& captureStartMs,
                                           bool english) const {
    const std::optional<double> startMs = numberFrom(captureStartMs);
    // QML passes milliseconds and the rules take microseconds: 1234.5 becomes 1,234,500. A start
    // that is not a finite number counts as no start.
    const std::optional<std::int64_t> start =
        startMs ? std::optional<std::int64_t>(std::llround(*startMs * 1000.0)) : std::nullopt;
    const KvoCaptureTexts texts = kvoCaptureTexts(captureActive, start, english);
    // The keys are the property names QML sees on the returned object, so a key renamed here reads
    // as undefined under its old name, without an error at this place.
    return {{QStringLiteral("sideCaption"), texts.sideCaption},
            {QStringLiteral("sideButton"), texts.sideButton},
            {QStringLiteral("sideStatus"), texts.sideStatus},
            {QStringLiteral("barButton"), texts.barButton},
            {QStringLiteral("barTitle"), texts.barTitle},
            {QStringLiteral("barSubtitle"), texts.barSubtitle},
            {QStringLiteral("compactTitle"), texts.compactTitle},
            {QStringLiteral("compactAction"), texts.compactAction},
            {QStringLiteral("compactTooltip"), texts.compactTooltip},
            {QStringLiteral("compactAccessibleName"), texts.compactAccessibleName}};
}

QVariantMap KvoToolRailRules::eightCountTexts(const QVariantList& anchorsMs) const {
    const KvoAnchorList anchors = anchorsFrom(anchorsMs);
    const KvoEightCountTexts texts = kvoEightCountTexts(anchors);
    // kvoEightCountTexts() works out the same estimate but only embeds it in its sentences; here
    // the bare figure is fetched for a key of its own, which is null when there is no estimate.
    const std::optional<QString> estimate = kvoEightCountEstimateText(anchors);
    return {{QStringLiteral("sideSummary"), texts.sideSummary},
            {QStringLiteral("sideMarkLabel"), texts.sideMarkLabel},
            {QStringLiteral("sideStatus"), texts.sideStatus},
            {QStringLiteral("markAccessible"), texts.markAccessible},
            {QStringLiteral("compactSummary"), texts.compactSummary},
            {QStringLiteral("compactMarkLabel"), texts.compactMarkLabel},
            {QStringLiteral("compactStatus"), texts.compactStatus},
            {QStringLiteral("estimate"), estimate ? QVariant(*estimate) : QVariant::fromValue(nullptr)}};
}
