#pragma once

#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// The rules for turning an applied state map into page state; the page's _applyStateData
// orchestrates them.

// The id of a team that never enters the library.
inline constexpr const char* kvoDroppedTeamId = "debug-lightning";

// How long a local team selection outranks a differing current id in applied state.
inline constexpr std::int64_t kvoPendingTeamSelectionMicros = 4'000'000;

// Whether an entry of a pushed team list becomes a team: an object whose id is not blank.
bool kvoPushedTeamUsable(const KvoJson& entry);

// How many teams a pushed team list holds (its usable entries).
qsizetype kvoPushedTeamCount(const KvoJson& teams);

// A boolean unchanged; a number true unless 0; a text (trimmed, any case) "true", "1", "yes" or
// "false", "0", "no"; anything else gives the fallback.
bool kvoReadStateBool(const KvoJson& value, bool fallback);

// A count >= 0: a number rounded, a text holding an integer, else the fallback; negative gives 0.
int kvoReadStateCount(const KvoJson& value, int fallback);

// The new team list of a map: every map entry of its "teams" list read as a team, without the
// team "debug-lightning"; none when "teams" is not a list. With nowSeconds, a team's markers
// beyond the lead limit are brought back to it (kvoTeamMapWithinLead). Every team can be addressed
// by an id of its own: a second team of an id gets that id made free, and with newTeamId a team
// without id gets one (kvoGiveTeamsIds). Names stay as stored: the folder of a nameless team is
// named after its id.
std::optional<KvoTeamList> kvoReadAppliedTeamList(const KvoJson& map,
                                                  std::optional<double> nowSeconds = std::nullopt,
                                                  const std::function<QString()>& newTeamId = {});

// The fields that decide the current team.
struct KvoTeamSelectionFields {
    std::optional<QString> currentId{};
    std::optional<QString> lastPushedTeamId{};
    std::optional<QString> pendingTeamSelectionId{};
    std::optional<std::int64_t> pendingTeamSelectionAt{};

    bool operator==(const KvoTeamSelectionFields&) const = default;
};

// Applies an incoming current id (empty = none) to the selection against the (new) team list:
// a local selection younger than 4 s wins over a differing incoming id; an incoming id that names
// the pending selection confirms it; an unknown current id falls back to the first team.
KvoTeamSelectionFields kvoApplyIncomingCurrentId(KvoTeamSelectionFields fields, const QString& incoming,
                                                 const KvoTeamList& teams, std::int64_t nowMicros);

// "Keine Teams gefunden" for no teams, else "<label>: <count> Teams geladen".
QString kvoTeamDataStatusText(const QString& sourceLabel, qsizetype teamCount);

// The work started after an apply.
struct KvoApplyFollowUps {
    bool warmAudio = false;
    bool save = false;
    bool recoverExtraTracks = false;
    bool reconcileSongOffers = false;

    bool operator==(const KvoApplyFollowUps&) const = default;
};

// Follow-up work happens only for a new, non-empty team list; the audio is not warmed while the
// start-up intro shows.
KvoApplyFollowUps kvoApplyFollowUps(const std::optional<KvoTeamList>& newTeams, bool startupIntroShowing);
