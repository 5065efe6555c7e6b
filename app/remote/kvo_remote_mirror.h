#pragma once

#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

// The remote's copy of the host's state document, the short holds of values the user just chose,
// and the pure apply of one document. Times are milliseconds since the epoch (0: the epoch, so a
// hold ending there has ended), durations are milliseconds.

inline constexpr std::int64_t kvoRemoteTeamPickHoldMs = 4000;

// What the host's document sets, apart from positions (steps "teams and selection", "values",
// "playback flags" and "overlay").
struct KvoRemoteValues {
    // The host's teams as read from `hostTeamsSource`, before the local overlay; kept so that a
    // document with the same list is not read again, and a changed list keeps the records of the
    // teams whose entries did not change.
    KvoTeamList hostTeams;
    KvoJson hostTeamsSource;
    // The host's teams with the local edits and volumes; what the screens show.
    KvoTeamList teams;
    // The host's teams as its documents gave them (the list with the current team in it), without
    // anything changed here: what the standalone copy stores and compares with.
    KvoTeamList confirmedTeams;
    std::optional<QString> currentId;
    QString hostName = QStringLiteral("Korvanto");
    QString pellarServerId;
    QString hostPlatform = QStringLiteral("desktop");
    QString masterRemoteId;
    bool remoteControlAllowed = true;
    bool brimloActive = false;
    bool brimloEnterPending = false;
    int volMain = 100;
    int volCz = 100;
    int specialVolume = 50;
    int extraTrackFadeOutSeconds = 3;
    int extraTrackPlayedThresholdPercent = 50;
    int extraTrackPlayedVisibleMinutes = 20;
    QString czRepeat = QStringLiteral("Infinity");
    std::optional<QString> activeOverlay;
    bool mainPlaying = false;
    bool competitionCueActive = false;
    bool czPlaying = false;
    bool specialPlaying = false;
    bool extraTrackPlaying = false;

    // Equal for the screens: the same team records (not merely equal content) and equal values.
    bool sameForViews(const KvoRemoteValues& other) const;
};

// Positions and marks, taken from every document without any hold.
struct KvoRemotePositions {
    std::optional<int> activeSegment;
    std::optional<QString> activeExtraTrackId;
    QSet<QString> playedExtraTrackIds;
    std::int64_t currentTimeMs = 0;
    std::int64_t durationMs = 0;
    // Why the host cannot play the current team's main track; empty while it can.
    QString mainTrackError;
    bool cutCaptureActive = false;
    std::optional<std::int64_t> cutCaptureStartMs;
    std::int64_t extraTrackCurrentTimeMs = 0;
    std::int64_t extraTrackDurationMs = 0;
    std::int64_t czCurrentTimeMs = 0;
    std::int64_t czDurationMs = 0;

    bool operator==(const KvoRemotePositions&) const = default;
};

// The local holds: values chosen here win over the host's until their deadline or their echo.
struct KvoRemoteHolds {
    std::int64_t transportHoldUntil = 0;
    std::int64_t overlayHoldUntil = 0;
    std::int64_t pendingVolMainUntil = 0;
    std::int64_t pendingVolCzUntil = 0;
    std::int64_t pendingSpecialVolumeUntil = 0;
    std::int64_t pendingFadeOutSecondsUntil = 0;
    std::int64_t pendingPlayedThresholdUntil = 0;
    std::int64_t pendingVisibleMinutesUntil = 0;
    std::int64_t pendingCzRepeatUntil = 0;
    std::int64_t pendingTeamUntil = 0;
    std::optional<QString> pendingSelectedTeamId;
    std::optional<std::int64_t> pendingSelectedTeamAt;
    std::optional<int> pendingVolMain;
    std::optional<int> pendingVolCz;
    std::optional<QString> pendingVolMainTeamId;
    std::optional<QString> pendingVolCzTeamId;
    std::optional<int> pendingSpecialVolume;
    std::optional<int> pendingFadeOutSeconds;
    std::optional<int> pendingPlayedThresholdPercent;
    std::optional<int> pendingPlayedVisibleMinutes;
    std::optional<QString> pendingCzRepeat;
    std::optional<KvoTeam> pendingTeam;
    std::int64_t brimloEnterPendingUntil = 0;
    std::int64_t brimloExitHoldUntil = 0;

    // The pending value's test: set, now strictly before its deadline, and (for the volumes) its
    // team none or the given one.
    bool pendingMainVolumeApplies(const std::optional<QString>& teamId, std::int64_t now) const;
    bool pendingCzVolumeApplies(const std::optional<QString>& teamId, std::int64_t now) const;
    bool pendingSpecialVolumeApplies(std::int64_t now) const;
    bool pendingExtraTrackFadeOutSecondsApplies(std::int64_t now) const;
    bool pendingExtraTrackPlayedThresholdPercentApplies(std::int64_t now) const;
    bool pendingExtraTrackPlayedVisibleMinutesApplies(std::int64_t now) const;
    bool pendingCzRepeatApplies(std::int64_t now) const;
};

struct KvoRemoteMirror {
    KvoRemoteValues values;
    KvoRemotePositions positions;
    KvoRemoteHolds holds;
};

// ---- Readers of the document's values ----
// A flag is set only by the JSON value true itself.
bool readRemoteFlag(const KvoJson& value);
// An int from a number (rounded, halves away from zero) or a text holding a whole number.
int readRemoteInt(const KvoJson& value, int fallback);
// A real from a number or a text holding one.
double readRemoteDouble(const KvoJson& value, double fallback);
// Seconds as milliseconds, rounded; 0 when the value holds no number.
std::int64_t durationFromSeconds(const KvoJson& value);
// Each element of a list as text, trimmed, the empty ones dropped; not a list: the empty set.
QSet<QString> readPlayedExtraTrackIds(const KvoJson& value);

// ---- Team list helpers ----
// Equal compact JSON texts of the two teams' toJson maps.
bool teamSnapshotsMatch(const KvoTeam& a, const KvoTeam& b);
// The list with the pending team over the host's copy while its hold lasts; clears the pending
// team in `holds` once the deadline passed or the host's copy matches.
KvoTeamList overlayPendingLocalTeam(const KvoTeamList& teams, KvoRemoteHolds& holds, std::int64_t now);
// Every team with that id copied with the given volumes; the list itself when none matched (or
// when no team's volumes change).
KvoTeamList replaceRemoteTeamVolumes(const KvoTeamList& teams, const std::optional<QString>& teamId,
                                     std::optional<int> volMain, std::optional<int> volCz);
// The teams whose ids are in the set, in list order; all teams when there is no set.
KvoTeamList kvoTeamsForDeviceSelection(const KvoTeamList& teams, const std::optional<QSet<QString>>& ids);

// The mirror when the remote switches to another host, before its first document: the old host's
// teams, selection, pending values and holds, open training mode and active cut and extra track
// are forgotten; the values the new host's document brings stay until it does.
KvoRemoteMirror kvoRemoteMirrorForNewHost(const KvoRemoteMirror& mirror);

// ---- The apply ----
// The mirror after one good state document, taken at `now`: teams and selection, identity and
// master rule, Brimlo, values with their pending holds and echoes, playback flags (unless the
// transport hold), the overlay (unless its hold) and the positions.
KvoRemoteMirror applyState(const KvoRemoteMirror& mirror, const KvoJson& document, std::int64_t now);
