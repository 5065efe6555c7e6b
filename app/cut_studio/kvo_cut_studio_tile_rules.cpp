/*
 * Decides how the reorder tiles and the extra-track section behave, in plain functions without
 * state. The class at the end offers them to QML and only converts at the border: fractional times
 * to whole milliseconds, the row layout to a map.
 */
#include "kvo_cut_studio_tile_rules.h"

#include "main/kvo_main_deck_rules.h"

#include <algorithm>
#include <cmath>

namespace {

// Cuts the fraction off, 1999.9 to 1999. NaN and infinity become 0, as converting them to an
// integer is undefined.
std::int64_t tileWholeMs(double milliseconds) {
    return std::isfinite(milliseconds) ? static_cast<std::int64_t>(milliseconds) : 0;
}

} // namespace

bool kvoReorderDropAccepted(const QString& sourceList, int sourceIndex, const QString& targetList,
                            int targetIndex) {
    // A drag without a list key is refused even if the target's key is empty too.
    return !sourceList.isEmpty() && sourceList == targetList && sourceIndex != targetIndex;
}

KvoExtraTrackTileRow kvoExtraTrackTileRow(double width) {
    // A width that is no finite number ends as one tile of width 0.
    if (!std::isfinite(width)) {
        width = 0;
    }
    // A tile needs 260 plus a gap of 12; the added 12 makes up for the last tile having no gap. A
    // width of 804 gives 816 / 272 = 3 tiles of 260, while 800 gives 2 of 394. From 4 tiles on
    // they only grow wider: 1400 gives 4 of 341.
    const int perRow = std::clamp(static_cast<int>(std::floor((width + 12.0) / 272.0)), 1, 4);
    return {perRow, (width - (perRow - 1) * 12.0) / perRow};
}

bool kvoExtraTrackTileDraggable(bool reorderMode, int trackCount) {
    return reorderMode && trackCount >= 2;
}

double kvoExtraTrackTileProgress(bool reorderMode, bool active, std::int64_t positionMs,
                                 std::int64_t durationMs) {
    if (reorderMode || !active) {
        return 0;
    }
    return kvoMainDeckProgress(positionMs, durationMs);
}

QString kvoExtraTrackCardTitle(const QString& name, bool english) {
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty()) {
        return trimmed;
    }
    return english ? QStringLiteral("Extra track") : QStringLiteral("Einspieler");
}

bool KvoCutStudioTileRules::dropAccepted(const QString& sourceList, int sourceIndex,
                                         const QString& targetList, int targetIndex) const {
    return kvoReorderDropAccepted(sourceList, sourceIndex, targetList, targetIndex);
}

QVariantMap KvoCutStudioTileRules::extraTrackTileRow(double width) const {
    // The struct has no meta-object, so QML could not read its fields; the map's keys are what the
    // views use.
    const KvoExtraTrackTileRow row = kvoExtraTrackTileRow(width);
    return {{QStringLiteral("perRow"), row.perRow}, {QStringLiteral("tileWidth"), row.tileWidth}};
}

bool KvoCutStudioTileRules::extraTrackTileDraggable(bool reorderMode, int trackCount) const {
    return kvoExtraTrackTileDraggable(reorderMode, trackCount);
}

double KvoCutStudioTileRules::extraTrackTileProgress(bool reorderMode, bool active, double positionMs,
                                                     double durationMs) const {
    // A duration below 1 ms becomes 0 here and so gives no progress.
    return kvoExtraTrackTileProgress(reorderMode, active, tileWholeMs(positionMs), tileWholeMs(durationMs));
}

QString KvoCutStudioTileRules::extraTrackCardTitle(const QString& name, bool english) const {
    return kvoExtraTrackCardTitle(name, english);
}

QVariantMap KvoCutStudioTileRules::extraTrackSectionTexts(bool english) const {
    // Both languages must fill the same four keys, because the views look the texts up by key.
    if (english) {
        return {{QStringLiteral("title"), QStringLiteral("Extra tracks")},
                {QStringLiteral("showTooltip"), QStringLiteral("Show extra tracks")},
                {QStringLiteral("hideTooltip"), QStringLiteral("Hide extra tracks")},
                {QStringLiteral("empty"),
                 QStringLiteral("No extra tracks created yet. Add them in the team settings.")}};
    }
    return {{QStringLiteral("title"), QStringLiteral("Einspieler")},
            {QStringLiteral("showTooltip"), QStringLiteral("Einspieler einblenden")},
            {QStringLiteral("hideTooltip"), QStringLiteral("Einspieler ausblenden")},
            {QStringLiteral("empty"),
             QStringLiteral("Noch keine Einspieler angelegt. In den Team-Einstellungen hinzufügen.")}};
}
