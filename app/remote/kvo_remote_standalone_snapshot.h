#pragma once

#include "kvo_remote_mirror.h"
#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The standalone copy's pure rules: the snapshot of the chosen host teams, their canonical form and
// fingerprint, the reading of the stored standalone state and the tests whether the copy and the
// host differ.

inline constexpr const char* kvoLocalPlayerStateKey = "kvo_local_player_state";
inline constexpr const char* kvoPendingStandaloneImportKey = "kvo_pending_standalone_team_import";
inline constexpr const char* kvoStandaloneFingerprintKey = "kvo_remote_standalone_teams_fingerprint";
inline constexpr const char* kvoStandaloneTeamsTsKey = "kvo_remote_standalone_teams_ts";

// A team's JSON without "_ts", "volMain" and "volCz", the other keys in their order.
KvoJson kvoCanonicalTeamJson(const KvoJson& team);
KvoJson kvoCanonicalTeamJson(const KvoTeam& team);

// The canonical forms of the teams sorted by id (as text, code-unit order), as one compact JSON array.
QString kvoTeamsFingerprint(const KvoTeamList& teams);
// The same of teams already in JSON form (a list of team maps).
QString kvoTeamJsonFingerprint(const KvoJson& teams);

// The stored id list as a selection: each id trimmed, blanks dropped; none when not stored.
std::optional<QSet<QString>> kvoStandaloneSelection(const std::optional<QStringList>& storedIds);

// The snapshot map of the chosen teams with the mirrored values; the markers only above 0.
KvoJson kvoStandaloneSnapshot(const KvoTeamList& chosen, const KvoRemoteValues& values, double lastServerTs,
                              double lastTeamsTs);

// A team as a snapshot wrote it: its compact bytes, and where in them the members ("key":value)
// that its canonical form keeps lie.
struct KvoStandaloneTeamText {
    QString id;
    std::string bytes;
    std::vector<std::pair<std::size_t, std::size_t>> kept;
};

// What the snapshot stores: the compact snapshot map and the fingerprint of the chosen teams, with
// each team turned into JSON once for both.
// Both are UTF-8, written into the room the texts already have (a copy keeps them between
// snapshots).
struct KvoStandaloneSnapshotTexts {
    std::string state;
    std::string fingerprint;
    // The state's change marker (kvoRemoteStateMarker).
    double marker = 0;
    // The teams of the last snapshot by id, each with the record it was written from. Teams are
    // immutable values and the mirror keeps the records of the teams the host did not change, so
    // a team whose record is still the one chosen is not written again.
    struct WrittenTeam {
        KvoTeam team;
        KvoStandaloneTeamText text;
    };
    std::unordered_map<QString, WrittenTeam> teams;
};
void kvoWriteStandaloneSnapshotTexts(KvoStandaloneSnapshotTexts& into, const KvoTeamList& chosen,
                                     const KvoRemoteValues& values, double lastServerTs, double lastTeamsTs);

// The stored standalone state: a JSON object whose "teams" is a non-empty list; else none.
std::optional<KvoJson> kvoDecodeStandaloneState(std::optional<std::string_view> text);

// The trimmed, non-blank ids of the state's team objects.
QSet<QString> kvoTeamIdsFromStandaloneState(const std::optional<KvoJson>& state);

// Whether the chosen host teams changed against the stored copy (the download offer's test).
// storedFingerprint is the fingerprint stored before the snapshot that the same poll started.
bool kvoServerTeamsChangedForStandalone(const KvoTeamList& hostTeams, const std::optional<KvoJson>& state,
                                        const std::optional<QStringList>& storedIds,
                                        const QString& storedFingerprint);

// Whether a team of the state is unknown to the host or differs from the host's in canonical form.
bool kvoLocalStandaloneDiffersFromServer(const KvoJson& state, const KvoTeamList& hostTeams);

// The state's change marker: the first present, non-null key of teams_ts, teamsModified,
// lastModified and server_ts, read as a number (0 when it does not parse); 0 without any.
double kvoRemoteStateMarker(const KvoJson& state);

// The new standalone state: the current one overlaid with the package state (without its Pellar
// keys), its team objects, a current id that names one of them and the device's name as hostName.
KvoJson kvoReplaceStandaloneTeamState(const KvoJson& current, const KvoJson& package, const QString& remoteName);
