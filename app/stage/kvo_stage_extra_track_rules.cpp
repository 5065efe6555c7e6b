/*
 * Works out the sizes and row contents of the extra-track section. The free functions hold the
 * rules on typed values; the methods of KvoStageExtraTrackRules convert QML's values, call them
 * and convert the results back. For heights, the layout selects the metrics, the room limits the
 * shown rows, and their number gives the frame's height. For rows, the same inputs are applied to
 * each track in turn. No state is kept between calls.
 */
#include "kvo_stage_extra_track_rules.h"

#include "kvo_competition_timeline_values.h"
#include "main/kvo_main_deck_rules.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

} // namespace

// Portrait wins over shortHeight, which matters only in landscape.
KvoStageExtraTrackLayout kvoStageExtraTrackLayout(bool landscape, bool shortHeight) {
    if (!landscape) {
        return KvoStageExtraTrackLayout::portrait;
    }
    return shortHeight ? KvoStageExtraTrackLayout::shortLandscape : KvoStageExtraTrackLayout::landscape;
}

// The values are matched to the struct's fields by position, so portrait's 58, 8, 10 are
// rowHeight, rowGap and padding. Reordering or inserting a field in KvoStageExtraTrackMetrics
// shifts these lists without a compile error, as they are all doubles.
KvoStageExtraTrackMetrics kvoStageExtraTrackMetrics(KvoStageExtraTrackLayout layout) {
    switch (layout) {
    case KvoStageExtraTrackLayout::portrait:
        return {58, 8, 10, 21, 10, 42, 94, 92, 13, 13, 8, 18};
    case KvoStageExtraTrackLayout::landscape:
        return {56, 8, 12, 22, 10, 42, 104, 88, 14, 14, 6, 14};
    case KvoStageExtraTrackLayout::shortLandscape:
        return {43, 4, 7, 19, 6, 34, 74, 90, 12, 12, 6, 14};
    }
    return {};
}

// Adds padding above and below, the header with its gap, the rows, and one gap fewer than rows.
// Three landscape rows take 24 + 22 + 10 + 168 + 16 = 240. Zero rows must return early, or the
// header would still take up space.
double kvoStageExtraTrackFrameHeight(KvoStageExtraTrackLayout layout, qsizetype shownRows) {
    if (shownRows <= 0) {
        return 0;
    }
    const KvoStageExtraTrackMetrics m = kvoStageExtraTrackMetrics(layout);
    const auto shown = static_cast<double>(shownRows);
    return 2 * m.padding + m.headerHeight + m.headerGap + shown * m.rowHeight + (shown - 1) * m.rowGap;
}

double kvoStageExtraTrackSectionHeight(KvoStageExtraTrackLayout layout, qsizetype trackCount) {
    return kvoStageExtraTrackFrameHeight(layout, std::clamp<qsizetype>(trackCount, 0, 3));
}

// Drops one row at a time until the frame fits. Five landscape tracks in a room of 200 start at
// three rows (240, too high) and end at two (176). The loop stops at one row even if that is still
// higher than the room.
qsizetype kvoStageExtraTrackShownRows(KvoStageExtraTrackLayout layout, qsizetype trackCount, double room) {
    qsizetype shown = std::clamp<qsizetype>(trackCount, 0, 3);
    // NaN counts as no limit, as Infinity does.
    while (shown > 1 && kvoStageExtraTrackFrameHeight(layout, shown) > room) {
        --shown;
    }
    return shown;
}

// Both times are cut to whole milliseconds first, so a duration under 1 ms counts as 0.
double kvoStageExtraTrackActiveProgress(microseconds position, microseconds duration) {
    return kvoMainDeckProgress(std::chrono::duration_cast<milliseconds>(position).count(),
                               std::chrono::duration_cast<milliseconds>(duration).count());
}

QList<KvoStageExtraTrackRow> kvoStageExtraTrackRows(const QList<KvoStageExtraTrackEntry>& tracks,
                                                    const KvoStageExtraTrackInputs& inputs) {
    // Computed once for the whole list, since position and duration belong to the active track and
    // not to a particular entry.
    const double activeProgress =
        kvoStageExtraTrackActiveProgress(inputs.extraPosition, inputs.extraDuration);
    QList<KvoStageExtraTrackRow> rows;
    rows.reserve(tracks.size());
    for (const KvoStageExtraTrackEntry& track : tracks) {
        KvoStageExtraTrackRow row;
        row.id = track.id;
        row.name = kvoStageExtraTrackName(track.name, inputs.english);
        row.active = inputs.activeExtraTrackId && *inputs.activeExtraTrackId == track.id;
        row.activePlaying = inputs.playing && row.active;
        // While something plays, a row is either activePlaying or playingElsewhere; while nothing
        // plays it is neither. Playing without an active id therefore marks every row as
        // playingElsewhere.
        row.playingElsewhere = inputs.playing && !row.active;
        row.played = inputs.playedExtraTracks.contains(track.id);
        // The active row shows its progress instead of the badge, even if it has been played
        // before.
        row.showsPlayedBadge = row.played && !row.active;
        if (row.active) {
            row.progress = std::clamp(activeProgress, 0.0, 1.0);
            // A paused active track keeps its progress fill, only fainter.
            row.progressOpacity = row.activePlaying ? 0.34 : 0.22;
        }
        // Both playing flags must be false, so play is offered only while nothing plays; a paused
        // active track can thus be started again. Fading is the opposite case: only the row that
        // is playing offers it.
        row.playEnabled =
            !inputs.blocked && !row.activePlaying && !row.playingElsewhere && inputs.hasPlayHandler;
        row.fadeEnabled = !inputs.blocked && row.activePlaying && inputs.hasFadeHandler;
        rows.append(row);
    }
    return rows;
}

QString kvoStageExtraTrackName(const QString& name, bool english) {
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty()) {
        return trimmed;
    }
    return english ? QStringLiteral("Extra track") : QStringLiteral("Einspieler");
}

QString kvoStageExtraTracksTitle(bool english) {
    return english ? QStringLiteral("Extra tracks") : QStringLiteral("Einspieler");
}

QString kvoStageExtraTracksFadeLabel(int fadeOutSeconds, bool english) {
    return (english ? QStringLiteral("Fade ") : QStringLiteral("Ausbl. ")) + QString::number(fadeOutSeconds) +
           QLatin1Char('s');
}

QVariantMap KvoStageExtraTrackRules::metrics(bool landscape, bool shortHeight) const {
    const KvoStageExtraTrackMetrics m =
        kvoStageExtraTrackMetrics(kvoStageExtraTrackLayout(landscape, shortHeight));
    return {
        {QStringLiteral("rowHeight"), m.rowHeight}, {QStringLiteral("rowGap"), m.rowGap},
        {QStringLiteral("padding"), m.padding},     {QStringLiteral("headerHeight"), m.headerHeight},
        {QStringLiteral("headerGap"), m.headerGap}, {QStringLiteral("buttonHeight"), m.buttonHeight},
        {QStringLiteral("fadeWidth"), m.fadeWidth}, {QStringLiteral("playWidth"), m.playWidth},
        {QStringLiteral("nameFont"), m.nameFont},   {QStringLiteral("titleFont"), m.titleFont},
        {QStringLiteral("buttonGap"), m.buttonGap}, {QStringLiteral("frameRadius"), m.frameRadius},
    };
}

// Uses the same row count as shownRows, so the height and the number of visible rows agree for
// equal arguments.
double KvoStageExtraTrackRules::sectionHeight(int trackCount, bool landscape, bool shortHeight, double room) const {
    const KvoStageExtraTrackLayout layout = kvoStageExtraTrackLayout(landscape, shortHeight);
    return kvoStageExtraTrackFrameHeight(layout, kvoStageExtraTrackShownRows(layout, trackCount, room));
}

int KvoStageExtraTrackRules::shownRows(int trackCount, bool landscape, bool shortHeight, double room) const {
    // The count is at most three, so narrowing it to int loses nothing.
    return static_cast<int>(
        kvoStageExtraTrackShownRows(kvoStageExtraTrackLayout(landscape, shortHeight), trackCount, room));
}

QVariantList KvoStageExtraTrackRules::rows(const QVariantList& tracks, const QVariant& activeExtraTrackId,
                                           bool playing, double extraPositionMs, double extraDurationMs,
                                           bool blocked, const QVariantList& playedExtraTracks,
                                           bool hasPlayHandler, bool hasFadeHandler, bool english) const {
    QList<KvoStageExtraTrackEntry> entries;
    entries.reserve(tracks.size());
    for (const QVariant& value : tracks) {
        // A value that isn't a map becomes an entry with empty id and name; it still gets a row,
        // labelled with the fallback name.
        const QVariantMap map = value.toMap();
        entries.append(
            {map.value(QStringLiteral("id")).toString(), map.value(QStringLiteral("name")).toString()});
    }
    KvoStageExtraTrackInputs inputs;
    // Without this test a missing id would become an empty string and match a track whose id is
    // empty.
    if (activeExtraTrackId.isValid() && !activeExtraTrackId.isNull()) {
        inputs.activeExtraTrackId = activeExtraTrackId.toString();
    }
    inputs.playing = playing;
    // Infinity or NaN from the view becomes 0 here, so the rules below see finite times only.
    inputs.extraPosition = kvoStageMicrosFromMs(extraPositionMs);
    inputs.extraDuration = kvoStageMicrosFromMs(extraDurationMs);
    inputs.blocked = blocked;
    // A set makes the lookup for each row cheap, and repeated ids collapse into one.
    for (const QVariant& id : playedExtraTracks) {
        inputs.playedExtraTracks.insert(id.toString());
    }
    inputs.hasPlayHandler = hasPlayHandler;
    inputs.hasFadeHandler = hasFadeHandler;
    inputs.english = english;

    QVariantList result;
    // The rows keep the order of the tracks passed in, so the view can match them by index.
    for (const KvoStageExtraTrackRow& row : kvoStageExtraTrackRows(entries, inputs)) {
        result.append(QVariantMap{
            {QStringLiteral("id"), row.id},
            {QStringLiteral("name"), row.name},
            {QStringLiteral("active"), row.active},
            {QStringLiteral("activePlaying"), row.activePlaying},
            {QStringLiteral("playingElsewhere"), row.playingElsewhere},
            {QStringLiteral("played"), row.played},
            {QStringLiteral("showsPlayedBadge"), row.showsPlayedBadge},
            {QStringLiteral("progress"), row.progress},
            {QStringLiteral("progressOpacity"), row.progressOpacity},
            {QStringLiteral("playEnabled"), row.playEnabled},
            {QStringLiteral("fadeEnabled"), row.fadeEnabled},
        });
    }
    return result;
}

// Names the action without the seconds; fadeLabel gives the text that includes them.
QString KvoStageExtraTrackRules::fadeButtonText(bool english) const {
    return english ? QStringLiteral("Fade out") : QStringLiteral("Ausblenden");
}

QString KvoStageExtraTrackRules::playedBadgeText(bool english) const {
    return english ? QStringLiteral("Played") : QStringLiteral("Gespielt");
}
