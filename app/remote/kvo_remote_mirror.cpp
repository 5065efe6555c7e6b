/*
 * Folds each state document from the host into the remote's mirror of it. applyState works on a
 * copy and returns it, with the values the views show, the playback positions and the holds. A
 * hold carries a local change that the host may not have taken yet: it wins over the document
 * until its deadline passes or, for the pending values, until the host reports the same. The order
 * inside applyState matters: teams come before the selection, the selection before the volumes
 * tied to a team, and the playback flags before the overlay. kvoRemoteMirrorForNewHost drops what
 * belonged to the previous host.
 */
#include "kvo_remote_mirror.h"

#include "audio/kvo_extra_track_played_marks.h"
#include "model/kvo_incoming_team.h"
#include "model/kvo_model_readers.h"
#include "server/kvo_display_name.h"
#include "server/kvo_read_command_int.h"
#include "util/kvo_lenient.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

// Compares position by position, so the same teams in another order count as different. It asks
// for the same record, not for equal contents, which is why the functions below keep existing
// records wherever they can.
bool remoteTeamListsIdentical(const KvoTeamList& a, const KvoTeamList& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!a[i].isSameRecord(b[i])) {
            return false;
        }
    }
    return true;
}

// A text value; none for a missing key or null.
std::optional<QString> remoteTextOrNone(const KvoJson& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    return kvoReadText(value);
}

// A team entry's id when it is a text, else empty.
std::string_view remoteTeamEntryId(const KvoJson& entry) {
    const KvoJson& id = kvoField(entry, "id");
    // The view points into the entry's own string, so it is valid only while that JSON value lives
    // unchanged.
    return id.is_string() ? std::string_view(id.get_ref<const std::string&>()) : std::string_view();
}

// The teams of the host's list, read again because it differs from the list read before. A team
// whose entry is the same as the entry of its id in that list keeps its record: a host edit of one
// team leaves the others as they were for the views and the standalone copy.
KvoTeam remoteTeamFromHost(const KvoJson& entry) {
    // The host's texts are another device's: cleaned as the host cleans a peer's.
    KvoJson cleaned = entry;
    // Works on a copy because the raw entry is what the next list is compared with; cleaning it in
    // place would break that comparison.
    kvoCleanIncomingTeamJson(cleaned);
    return KvoTeam::fromJson(cleaned);
}

// With A, B and C read before and a new list of A, a changed B and C, the records of A and C are
// taken over and only B is read again. The result follows the order of the new list.
KvoTeamList remoteTeamsFromList(const KvoJson& list, const KvoJson& listBefore,
                                const KvoTeamList& teamsBefore) {
    // Keys and entry pointers refer into listBefore, so that value must not change before this
    // function returns. applyState replaces it only afterwards.
    std::unordered_map<std::string_view, std::pair<const KvoJson*, qsizetype>> before;
    if (listBefore.is_array()) {
        qsizetype index = 0;
        for (const KvoJson& entry : listBefore) {
            // teamsBefore holds a team for each object entry only, so other entries are skipped
            // without advancing the index. For A, 5, B the index of B is 1.
            if (!entry.is_object()) {
                continue;
            }
            // An entry without a text id cannot be found again and stays out of the map, but it
            // still advances the index because it has a team.
            if (const std::string_view id = remoteTeamEntryId(entry);
                !id.empty() && index < teamsBefore.size()) {
                // The first entry wins when an id occurs twice; later ones do not replace it.
                before.try_emplace(id, &entry, index);
            }
            ++index;
        }
    }
    KvoTeamList teams;
    teams.reserve(static_cast<qsizetype>(list.size()));
    for (const KvoJson& entry : list) {
        if (!entry.is_object()) {
            continue;
        }
        // An entry without a text id looks up the empty key, which is never stored, so it is read
        // anew each time.
        const auto found = before.find(remoteTeamEntryId(entry));
        if (found != before.end() && *found->second.first == entry) {
            teams.append(teamsBefore[found->second.second]);
        } else {
            teams.append(remoteTeamFromHost(entry));
        }
    }
    return teams;
}

} // namespace

// The list is written out by hand: a value added for the views must be added here too, or a change
// in it alone counts as no change. confirmedTeams, hostTeams and hostTeamsSource are not compared.
bool KvoRemoteValues::sameForViews(const KvoRemoteValues& o) const {
    return remoteTeamListsIdentical(teams, o.teams) && currentId == o.currentId && hostName == o.hostName &&
           pellarServerId == o.pellarServerId && hostPlatform == o.hostPlatform &&
           masterRemoteId == o.masterRemoteId && remoteControlAllowed == o.remoteControlAllowed &&
           brimloActive == o.brimloActive && brimloEnterPending == o.brimloEnterPending &&
           volMain == o.volMain && volCz == o.volCz && specialVolume == o.specialVolume &&
           extraTrackFadeOutSeconds == o.extraTrackFadeOutSeconds &&
           extraTrackPlayedThresholdPercent == o.extraTrackPlayedThresholdPercent &&
           extraTrackPlayedVisibleMinutes == o.extraTrackPlayedVisibleMinutes && czRepeat == o.czRepeat &&
           activeOverlay == o.activeOverlay && mainPlaying == o.mainPlaying &&
           competitionCueActive == o.competitionCueActive && czPlaying == o.czPlaying &&
           specialPlaying == o.specialPlaying && extraTrackPlaying == o.extraTrackPlaying;
}

// A pending volume without a team id applies to whichever team is selected; one with an id applies
// to that team only. The deadline itself is excluded: with 5000 it applies at 4999 and no longer
// at 5000.
bool KvoRemoteHolds::pendingMainVolumeApplies(const std::optional<QString>& teamId, std::int64_t now) const {
    return pendingVolMain.has_value() && now < pendingVolMainUntil &&
           (!pendingVolMainTeamId.has_value() || pendingVolMainTeamId == teamId);
}

bool KvoRemoteHolds::pendingCzVolumeApplies(const std::optional<QString>& teamId, std::int64_t now) const {
    return pendingVolCz.has_value() && now < pendingVolCzUntil &&
           (!pendingVolCzTeamId.has_value() || pendingVolCzTeamId == teamId);
}

// This check and the ones below are not tied to a team; they need only a pending value and an
// unexpired deadline.
bool KvoRemoteHolds::pendingSpecialVolumeApplies(std::int64_t now) const {
    return pendingSpecialVolume.has_value() && now < pendingSpecialVolumeUntil;
}

bool KvoRemoteHolds::pendingExtraTrackFadeOutSecondsApplies(std::int64_t now) const {
    return pendingFadeOutSeconds.has_value() && now < pendingFadeOutSecondsUntil;
}

bool KvoRemoteHolds::pendingExtraTrackPlayedThresholdPercentApplies(std::int64_t now) const {
    return pendingPlayedThresholdPercent.has_value() && now < pendingPlayedThresholdUntil;
}

bool KvoRemoteHolds::pendingExtraTrackPlayedVisibleMinutesApplies(std::int64_t now) const {
    return pendingPlayedVisibleMinutes.has_value() && now < pendingVisibleMinutesUntil;
}

bool KvoRemoteHolds::pendingCzRepeatApplies(std::int64_t now) const {
    return pendingCzRepeat.has_value() && now < pendingCzRepeatUntil;
}

// Only a JSON true counts. A missing key, null, 1 or "true" reads as false.
bool readRemoteFlag(const KvoJson& value) {
    return value.is_boolean() && value.get<bool>();
}

int readRemoteInt(const KvoJson& value, int fallback) {
    return kvoReadCommandInt(value, fallback);
}

double readRemoteDouble(const KvoJson& value, double fallback) {
    return kvoReadDouble(value).value_or(fallback);
}

// Turns seconds into whole milliseconds: 12.3456 becomes 12346. A value that cannot be read or
// rounded becomes 0.
std::int64_t durationFromSeconds(const KvoJson& value) {
    const std::optional<double> seconds = kvoReadDouble(value);
    if (!seconds) {
        return 0;
    }
    return kvoRoundHalfAwayFromZero(*seconds * 1000.0).value_or(0);
}

QSet<QString> readPlayedExtraTrackIds(const KvoJson& value) {
    QSet<QString> ids;
    if (!value.is_array()) {
        return ids;
    }
    for (const KvoJson& entry : value) {
        // Ids are trimmed before they are stored, so lookups must use the trimmed form; blank ones
        // are dropped.
        const QString id = kvoReadText(entry).trimmed();
        if (!id.isEmpty()) {
            ids.insert(id);
        }
    }
    return ids;
}

bool teamSnapshotsMatch(const KvoTeam& a, const KvoTeam& b) {
    // The record check comes first because it spares writing both teams out as JSON. Separate
    // records with the same contents still match.
    return a.isSameRecord(b) || kvoJsonCompact(a.toJson()) == kvoJsonCompact(b.toJson());
}

// Lays the local team edit over the host's list while its deadline runs. The holds are changed in
// place: the edit is dropped once it has expired or the host's team matches it.
KvoTeamList overlayPendingLocalTeam(const KvoTeamList& teams, KvoRemoteHolds& holds, std::int64_t now) {
    if (!holds.pendingTeam) {
        return teams;
    }
    if (now < holds.pendingTeamUntil) {
        const KvoTeam& pending = *holds.pendingTeam;
        const auto found = std::find_if(teams.begin(), teams.end(), [&pending](const KvoTeam& team) {
            return team.id() == pending.id();
        });
        // The host does not list the team yet, so it is appended and the edit stays pending.
        if (found == teams.end()) {
            KvoTeamList copy = teams;
            copy.append(pending);
            return copy;
        }
        // A difference means the host's list does not carry the edit yet, so the local version
        // replaces the entry.
        if (!teamSnapshotsMatch(*found, pending)) {
            KvoTeamList copy = teams;
            copy[std::distance(teams.begin(), found)] = pending;
            return copy;
        }
    }
    // Reached when the deadline has passed or the host's team already equals the edit; either way
    // the host's list stands from now on.
    holds.pendingTeam.reset();
    return teams;
}

// Writes the given volumes into the team of this id. A volume without a value is not compared, so
// a team at 80 asked for a main volume of 80 and no other keeps its record.
KvoTeamList replaceRemoteTeamVolumes(const KvoTeamList& teams, const std::optional<QString>& teamId,
                                     std::optional<int> volMain, std::optional<int> volCz) {
    if (!teamId || teamId->isEmpty()) {
        return teams;
    }
    KvoTeamList result = teams;
    bool changed = false;
    for (KvoTeam& team : result) {
        if (team.id() != *teamId) {
            continue;
        }
        // A team that already has these volumes stays the same record.
        if ((!volMain || team.volMain() == *volMain) && (!volCz || team.volCz() == *volCz)) {
            continue;
        }
        KvoTeam::Changes changes;
        changes.volMain = volMain;
        changes.volCz = volCz;
        team = team.copyWith(changes);
        changed = true;
    }
    return changed ? result : teams;
}

// No set means no restriction, while an empty set selects no team. The order is that of teams, and
// ids without a team are ignored.
KvoTeamList kvoTeamsForDeviceSelection(const KvoTeamList& teams, const std::optional<QSet<QString>>& ids) {
    if (!ids) {
        return teams;
    }
    KvoTeamList chosen;
    for (const KvoTeam& team : teams) {
        if (ids->contains(team.id())) {
            chosen.append(team);
        }
    }
    return chosen;
}

namespace {

// The list with the host's current team in place of the entry of its id, or appended.
KvoTeamList remoteTeamsWithCurrent(KvoTeamList teams, const KvoTeam& current) {
    const auto found = std::find_if(teams.begin(), teams.end(),
                                    [&current](const KvoTeam& team) { return team.id() == current.id(); });
    if (found == teams.end()) {
        teams.append(current);
    } else {
        *found = current;
    }
    return teams;
}

} // namespace

// The mirror passed in stays untouched. now must come from the same millisecond clock that set the
// deadlines in the holds.
KvoRemoteMirror applyState(const KvoRemoteMirror& mirror, const KvoJson& document, std::int64_t now) {
    KvoRemoteMirror next = mirror;
    KvoRemoteValues& values = next.values;
    KvoRemoteHolds& holds = next.holds;

    // Teams: the document's list (read again only when it differs from the one read last), else the
    // current list; then the current team and the local edit over it.
    const KvoJson& teamsValue = kvoField(document, "teams");
    KvoTeamList teams;
    if (teamsValue.is_array()) {
        // Compares the raw JSON, so a document that repeats the list keeps the records already
        // read.
        if (teamsValue != values.hostTeamsSource) {
            values.hostTeams = remoteTeamsFromList(teamsValue, values.hostTeamsSource, values.hostTeams);
            values.hostTeamsSource = teamsValue;
        }
        teams = values.hostTeams;
        // Holds the host's view without the local edit, which further down is laid over teams
        // only.
        values.confirmedTeams = values.hostTeams;
    } else {
        teams = values.teams;
    }
    const KvoJson& currentTeamValue = kvoField(document, "currentTeam");
    if (currentTeamValue.is_object()) {
        const KvoTeam current = remoteTeamFromHost(currentTeamValue);
        // The current team wins over the list's entry of the same id. hostTeams is left out on
        // purpose: it must stay in step with hostTeamsSource, or the reuse by index would pick up
        // wrong records.
        teams = remoteTeamsWithCurrent(teams, current);
        values.confirmedTeams = remoteTeamsWithCurrent(values.confirmedTeams, current);
    }
    teams = overlayPendingLocalTeam(teams, holds, now);

    const std::optional<QString> hostCurrentId = remoteTextOrNone(kvoField(document, "currentId"));
    const bool hostCurrentSet = hostCurrentId && !hostCurrentId->isEmpty();
    // Keeps a team picked here while the host still names another one, for kvoRemoteTeamPickHoldMs
    // after the pick. As soon as the host names the picked team the hold is off and the pick is
    // cleared below.
    const bool pickHold = holds.pendingSelectedTeamId && holds.pendingSelectedTeamAt &&
                          now - *holds.pendingSelectedTeamAt < kvoRemoteTeamPickHoldMs && hostCurrentSet &&
                          *hostCurrentId != *holds.pendingSelectedTeamId;
    const bool transportHold = now < holds.transportHoldUntil;
    const bool overlayHold = now < holds.overlayHoldUntil;
    const std::optional<QString> overlayBefore = values.activeOverlay;

    // Teams and selection.
    values.teams = teams;
    if (hostCurrentSet && !pickHold) {
        values.currentId = hostCurrentId;
        if (hostCurrentId == holds.pendingSelectedTeamId) {
            holds.pendingSelectedTeamId.reset();
            holds.pendingSelectedTeamAt.reset();
        }
    }
    // A selected team that is no longer in the list gives way to the first team, or to none when
    // the list is empty. This runs during a pick hold as well.
    if (values.currentId &&
        std::none_of(values.teams.begin(), values.teams.end(),
                     [&values](const KvoTeam& team) { return team.id() == *values.currentId; })) {
        values.currentId =
            values.teams.isEmpty() ? std::nullopt : std::optional<QString>(values.teams.first().id());
    }
    values.hostName = kvoSanitizedHostName(kvoReadText(kvoField(document, "hostName"), values.hostName));
    values.pellarServerId = kvoReadText(kvoField(document, "pellarServerId"), values.pellarServerId);
    values.hostPlatform = kvoReadText(kvoField(document, "hostPlatform"), values.hostPlatform);
    // Falls back to empty, unlike the three fields above, which keep their previous value when the
    // document has none.
    values.masterRemoteId = kvoReadText(kvoField(document, "masterRemoteId"), QString());
    const KvoJson& allowed = kvoField(document, "remoteControlAllowed");
    // Only an explicit false forbids control; a missing key or another type allows it.
    values.remoteControlAllowed = !(allowed.is_boolean() && !allowed.get<bool>());
    // Until this deadline the document cannot change the two brimlo values, so a state from before
    // a local exit does not switch the view back.
    if (!(now < holds.brimloExitHoldUntil)) {
        const bool hostBrimlo = readRemoteFlag(kvoField(document, "competitionMode")) ||
                                readRemoteFlag(kvoField(document, "brimloActive"));
        // A true from the host ends the waiting for entry. A false is ignored while an entry is
        // pending and its deadline has not passed; otherwise it switches the view off.
        if (hostBrimlo) {
            values.brimloActive = true;
            values.brimloEnterPending = false;
        } else if (!(values.brimloEnterPending && now < holds.brimloEnterPendingUntil)) {
            values.brimloActive = false;
            values.brimloEnterPending = false;
        }
    }

    // Values, echoes and the pending ones.
    int m = kvoReadVolumeValue(kvoField(document, "volMain"), values.volMain);
    int c = kvoReadVolumeValue(kvoField(document, "volCz"), values.volCz);
    QString r = kvoReadText(kvoField(document, "czRepeat"), values.czRepeat);
    // Chosen by the overlay from before this document, since activeOverlay is only updated further
    // down. Anything but "sally", also no overlay, reads volTabata.
    const char* specialKey = overlayBefore == QLatin1String("sally") ? "volSally" : "volTabata";
    int s = kvoReadVolumeValue(kvoField(document, specialKey), values.specialVolume);
    // A missing value falls back to the current one, and the result is kept within 1 to 10: 0
    // becomes 1 and 15 becomes 10.
    int f = std::clamp(
        readRemoteInt(kvoField(document, "extraTrackFadeOutSeconds"), values.extraTrackFadeOutSeconds), 1,
        10);
    int t = kvoNormalizeExtraTrackPlayedThresholdPercent(readRemoteInt(
        kvoField(document, "extraTrackPlayedThresholdPercent"), values.extraTrackPlayedThresholdPercent));
    int v = std::clamp(readRemoteInt(kvoField(document, "extraTrackPlayedVisibleMinutes"),
                                     values.extraTrackPlayedVisibleMinutes),
                       1, 20);

    // The echo checks must run while these variables still hold the host's values; after the
    // overlaying below they would match the pending ones at once. With 70 pending, a host value of
    // 50 leaves it pending, while 70 clears it, so a later 60 shows immediately.
    if (holds.pendingVolMain && holds.pendingVolMainTeamId == values.currentId &&
        m == *holds.pendingVolMain) {
        holds.pendingVolMain.reset();
        holds.pendingVolMainTeamId.reset();
    }
    if (holds.pendingVolCz && holds.pendingVolCzTeamId == values.currentId && c == *holds.pendingVolCz) {
        holds.pendingVolCz.reset();
        holds.pendingVolCzTeamId.reset();
    }
    // An empty optional never equals a value, so this check and those below need no test for a
    // pending value.
    if (holds.pendingCzRepeat == r) {
        holds.pendingCzRepeat.reset();
    }
    if (holds.pendingSpecialVolume == s) {
        holds.pendingSpecialVolume.reset();
    }
    if (holds.pendingFadeOutSeconds == f) {
        holds.pendingFadeOutSeconds.reset();
    }
    if (holds.pendingPlayedThresholdPercent == t) {
        holds.pendingPlayedThresholdPercent.reset();
    }
    if (holds.pendingPlayedVisibleMinutes == v) {
        holds.pendingPlayedVisibleMinutes.reset();
    }

    // What is still pending after the echo checks replaces the host's value, limited to 0 to 100.
    if (holds.pendingMainVolumeApplies(values.currentId, now)) {
        m = std::clamp(*holds.pendingVolMain, 0, 100);
    }
    values.volMain = m;
    if (holds.pendingCzVolumeApplies(values.currentId, now)) {
        c = std::clamp(*holds.pendingVolCz, 0, 100);
    }
    values.volCz = c;
    // Runs after both pending volumes are applied, so the selected team's record shows the same
    // numbers as volMain and volCz. confirmedTeams keeps the host's numbers.
    values.teams = replaceRemoteTeamVolumes(values.teams, values.currentId, values.volMain, values.volCz);
    if (holds.pendingSpecialVolumeApplies(now)) {
        s = std::clamp(*holds.pendingSpecialVolume, 0, 100);
    }
    if (holds.pendingExtraTrackFadeOutSecondsApplies(now)) {
        f = std::clamp(*holds.pendingFadeOutSeconds, 1, 10);
    }
    if (holds.pendingExtraTrackPlayedThresholdPercentApplies(now)) {
        t = kvoNormalizeExtraTrackPlayedThresholdPercent(*holds.pendingPlayedThresholdPercent);
    }
    if (holds.pendingExtraTrackPlayedVisibleMinutesApplies(now)) {
        v = std::clamp(*holds.pendingPlayedVisibleMinutes, 1, 20);
    }
    if (holds.pendingCzRepeatApplies(now)) {
        r = *holds.pendingCzRepeat;
    }
    values.specialVolume = s;
    values.extraTrackFadeOutSeconds = f;
    values.extraTrackPlayedThresholdPercent = t;
    values.extraTrackPlayedVisibleMinutes = v;
    values.czRepeat = r;

    // Playback flags.
    if (!transportHold) {
        // isPlaying alone does not say which player runs. With a non-blank activeExtraTrackId it
        // counts for the extra track, otherwise for the main track. During a transport hold all
        // five flags keep their values.
        const bool hasExtra = !kvoReadText(kvoField(document, "activeExtraTrackId")).trimmed().isEmpty();
        const bool isPlaying = readRemoteFlag(kvoField(document, "isPlaying"));
        values.mainPlaying = readRemoteFlag(kvoField(document, "mainPlaying")) || (isPlaying && !hasExtra);
        values.extraTrackPlaying =
            readRemoteFlag(kvoField(document, "extraTrackPlaying")) || (isPlaying && hasExtra);
        values.czPlaying = readRemoteFlag(kvoField(document, "isCzPlaying"));
        values.specialPlaying = readRemoteFlag(kvoField(document, "specialPlaying"));
        values.competitionCueActive = readRemoteFlag(kvoField(document, "competitionCueActive"));
    }

    // Overlay.
    if (!overlayHold) {
        const std::optional<QString> overlay = remoteTextOrNone(kvoField(document, "activeOverlay"));
        // An empty overlay closes the training only when nothing special is playing and no
        // transport hold runs. It relies on specialPlaying having been updated just above.
        if (overlay && !overlay->isEmpty()) {
            values.activeOverlay = overlay;
        } else if (!transportHold && !values.specialPlaying) {
            values.activeOverlay.reset();
        }
    }

    // Positions, never held.
    KvoRemotePositions& positions = next.positions;
    // -1 stands for a missing segment, and any negative number becomes none; 0 stays a segment.
    const int segment = readRemoteInt(kvoField(document, "activeSegment"), -1);
    positions.activeSegment = segment < 0 ? std::nullopt : std::optional<int>(segment);
    const QString extraId = kvoReadText(kvoField(document, "activeExtraTrackId"));
    // Trimming only tests for a blank id; the stored id keeps its spaces.
    positions.activeExtraTrackId =
        extraId.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(extraId);
    positions.playedExtraTrackIds = readPlayedExtraTrackIds(kvoField(document, "playedExtraTrackIds"));
    positions.currentTimeMs = durationFromSeconds(kvoField(document, "currentTime"));
    positions.durationMs = durationFromSeconds(kvoField(document, "duration"));
    positions.mainTrackError = kvoReadText(kvoField(document, "mainTrackError")).trimmed();
    positions.cutCaptureActive = readRemoteFlag(kvoField(document, "cutCaptureActive"));
    // No capture gives no start at all, because 0 would read as a start at the beginning.
    positions.cutCaptureStartMs =
        positions.cutCaptureActive
            ? std::optional<std::int64_t>(durationFromSeconds(kvoField(document, "cutCaptureStart")))
            : std::nullopt;
    positions.extraTrackCurrentTimeMs = durationFromSeconds(kvoField(document, "extraTrackCurrentTime"));
    positions.extraTrackDurationMs = durationFromSeconds(kvoField(document, "extraTrackDuration"));
    positions.czCurrentTimeMs = durationFromSeconds(kvoField(document, "czCurrentTime"));
    positions.czDurationMs = durationFromSeconds(kvoField(document, "czDuration"));

    // Covers a mirror with teams but no selection; the check further up only replaces an id that
    // is set.
    if (!values.teams.isEmpty() && !values.currentId) {
        values.currentId = values.teams.first().id();
    }
    return next;
}

// Clears teams, selection and pending changes, which refer to the previous host. Other values,
// such as the volumes, stay and serve as fallbacks until the new host's first document.
KvoRemoteMirror kvoRemoteMirrorForNewHost(const KvoRemoteMirror& mirror) {
    KvoRemoteMirror next = mirror;
    next.values.teams.clear();
    next.values.confirmedTeams.clear();
    next.values.hostTeams.clear();
    // Must be cleared together with hostTeams. Otherwise a new host sending an identical list
    // would count as unchanged, and the emptied hostTeams would be used.
    next.values.hostTeamsSource = KvoJson();
    next.values.currentId.reset();
    // brimloActive keeps its value; with no entry pending and no exit hold, the next document
    // alone decides it.
    next.values.brimloEnterPending = false;
    next.values.activeOverlay.reset();
    next.positions.activeSegment.reset();
    next.positions.activeExtraTrackId.reset();
    KvoRemoteHolds& holds = next.holds;
    holds.pendingTeam.reset();
    holds.pendingSelectedTeamId.reset();
    holds.pendingSelectedTeamAt.reset();
    // Clearing the values is enough: the leftover team ids and deadlines have no effect without
    // them.
    holds.pendingVolMain.reset();
    holds.pendingVolCz.reset();
    holds.pendingSpecialVolume.reset();
    holds.pendingCzRepeat.reset();
    holds.pendingFadeOutSeconds.reset();
    holds.pendingPlayedThresholdPercent.reset();
    holds.pendingPlayedVisibleMinutes.reset();
    // A deadline of 0 lies in the past for any positive clock time, so the first document applies
    // without these holds.
    holds.transportHoldUntil = 0;
    holds.overlayHoldUntil = 0;
    holds.brimloExitHoldUntil = 0;
    return next;
}
