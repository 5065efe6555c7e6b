/*
 * Carries the panel rules over to QML: each call turns variants into typed values, asks the plain
 * rule and packs the answer into a variant, map or simple value. Teams are rebuilt from their maps
 * on every call, so nothing is shared between calls and a changed map takes effect at the next
 * one. Missing or unusable times become unset here, before the rules see them.
 */
#include "kvo_cuts_panel_rules_qml.h"

#include "kvo_cuts_panel_rules.h"
#include "main/kvo_main_deck_rules.h"
#include "model/kvo_team.h"
#include "widgets/kvo_viewport.h"

#include <cmath>
#include <optional>

namespace {

// Keeps an unset bound apart from a real 0: invalid, null, non-numeric and non-finite values give
// none, while 0 stays a time. A numeric string such as "12.5" converts as well.
std::optional<double> secondsOf(const QVariant& value) {
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (!value.isValid() || value.isNull() || !ok || !std::isfinite(seconds)) {
        return std::nullopt;
    }
    return seconds;
}

// The result points into the optional, so it must not outlive it. A temporary argument lasts just
// to the end of the calling expression.
const KvoTeam* pointer(const std::optional<KvoTeam>& team) {
    return team ? &*team : nullptr;
}

} // namespace

std::optional<KvoTeam> kvoCutsPanelTeamOf(const QVariant& value) {
    const std::optional<QVariantMap> viewMap = kvoTeamViewMapOf(value);
    if (!viewMap) {
        return std::nullopt;
    }
    const QVariantMap& map = *viewMap;
    KvoTeam::Fields fields;
    fields.id = map.value(QStringLiteral("id")).toString();
    fields.track = map.value(QStringLiteral("track")).toString();
    // The default applies when the key is absent; a value that is present is taken as it is.
    fields.musicSetup = map.value(QStringLiteral("musicSetup"), QStringLiteral("compact")).toString();
    for (const QVariant& entry : map.value(QStringLiteral("segments")).toList()) {
        const QVariantMap cut = entry.toMap();
        KvoSegment::Fields cutFields;
        cutFields.name = cut.value(QStringLiteral("name")).toString();
        cutFields.start = secondsOf(cut.value(QStringLiteral("start")));
        cutFields.end = secondsOf(cut.value(QStringLiteral("end")));
        cutFields.syncId = cut.value(QStringLiteral("syncId")).toString();
        // An entry that is not a map is still appended, as a cut without name or bounds, so the
        // indexes keep matching the view's list.
        fields.segments.append(KvoSegment(std::move(cutFields)));
    }
    for (const QVariant& entry : map.value(QStringLiteral("extraTracks")).toList()) {
        const QVariantMap track = entry.toMap();
        fields.extraTracks.append(KvoExtraTrack(track.value(QStringLiteral("id")).toString(),
                                                track.value(QStringLiteral("name")).toString(),
                                                track.value(QStringLiteral("track")).toString()));
    }
    return KvoTeam(std::move(fields));
}

QVariantMap KvoCutsPanelRules::grid(double bodyWidth) const {
    const KvoCutsPanelGrid grid = kvoCutsPanelGrid(bodyWidth);
    return {{QStringLiteral("contentWidth"), grid.contentWidth},
            {QStringLiteral("columns"), grid.columns},
            {QStringLiteral("cardWidth"), grid.cardWidth}};
}

QVariantMap KvoCutsPanelRules::header(const QVariant& team, bool busy, bool reorderMode, bool cutMarkMode,
                                      bool captureActive, double viewportWidth, double viewportHeight) const {
    // Held in a local because the rule below receives a pointer into it.
    const std::optional<KvoTeam> shown = kvoCutsPanelTeamOf(team);
    const KvoViewport viewport = KvoViewport::fromSize(viewportWidth, viewportHeight);
    const KvoCutsPanelHeader header =
        kvoCutsPanelHeader(pointer(shown), busy, reorderMode, cutMarkMode, captureActive,
                           !viewport.isLandscape(), viewportWidth);
    return {{QStringLiteral("modeTitleEnabled"), header.modeTitleEnabled},
            {QStringLiteral("reorderToggleEnabled"), header.reorderToggleEnabled},
            {QStringLiteral("addEnabled"), header.addEnabled},
            {QStringLiteral("centrePill"), header.centrePill}};
}

bool KvoCutsPanelRules::compact(double viewportWidth, double viewportHeight) const {
    return kvoCutsPanelCompact(classifyViewport(KvoViewport::fromSize(viewportWidth, viewportHeight)),
                               viewportHeight);
}

bool KvoCutsPanelRules::showsExtraTracks(const QVariant& team) const {
    return kvoCutsPanelShowsExtraTracks(pointer(kvoCutsPanelTeamOf(team)));
}

double KvoCutsPanelRules::activeProgress(const QVariant& start, const QVariant& end,
                                         double positionMs) const {
    // The rule takes whole microseconds: 1234.5678 ms becomes 1234568. NaN and infinity count as
    // position 0, since they have no integer value.
    const double micros = std::isfinite(positionMs) ? std::round(positionMs * 1000.0) : 0.0;
    return kvoActiveCutProgress(secondsOf(start), secondsOf(end), static_cast<std::int64_t>(micros));
}

QVariant KvoCutsPanelRules::pickerDurationMs(double durationMs) const {
    // The comparison is made in microseconds: 0.0004 ms is 0.4 and gives an empty variant, as do
    // zero and negative lengths.
    return durationMs * 1000.0 < 1.0 ? QVariant() : QVariant(durationMs);
}

QString KvoCutsPanelRules::placeholderTitle(bool english) const {
    return english ? QStringLiteral("No cut created") : QStringLiteral("Kein Cut angelegt");
}
