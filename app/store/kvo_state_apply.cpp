/*
 * Turns a received state map into values the page can use: lenient booleans and counts, the team
 * list, the current selection, a status text and the follow-up work. The functions keep no state
 * of their own; the time, the id maker and the selection fields are passed in and results are
 * returned. The team list read by kvoReadAppliedTeamList has the type that the selection and
 * follow-up rules take.
 */
#include "kvo_state_apply.h"

#include "model/kvo_marker_lead.h"
#include "model/kvo_team_id.h"
#include "util/kvo_lenient.h"

#include <algorithm>
#include <limits>

// Numbers are settled here, so -1 and 0.5 are both true; everything else is left to kvoReadBool.
bool kvoReadStateBool(const KvoJson& value, bool fallback) {
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    return kvoReadBool(value, fallback);
}

int kvoReadStateCount(const KvoJson& value, int fallback) {
    std::optional<std::int64_t> read;
    if (value.is_number()) {
        read = kvoRoundHalfAwayFromZero(value.get<double>());
    } else if (value.is_string()) {
        read = kvoParseInteger(value.get_ref<const std::string&>());
    }
    const std::int64_t result = read.value_or(fallback);
    // Clamping happens in 64 bits before the cast, so 5000000000 becomes the largest int instead
    // of wrapping, and -4 becomes 0. A negative fallback is raised to 0 as well.
    return static_cast<int>(std::clamp<std::int64_t>(result, 0, std::numeric_limits<int>::max()));
}

bool kvoPushedTeamUsable(const KvoJson& entry) {
    return entry.is_object() && !kvoReadText(kvoField(entry, "id")).trimmed().isEmpty();
}

qsizetype kvoPushedTeamCount(const KvoJson& teams) {
    return teams.is_array() ? std::count_if(teams.begin(), teams.end(), kvoPushedTeamUsable) : 0;
}

std::optional<KvoTeamList> kvoReadAppliedTeamList(const KvoJson& map, std::optional<double> nowSeconds,
                                                  const std::function<QString()>& newTeamId) {
    const KvoJson& given = kvoField(map, "teams");
    if (!given.is_array()) {
        return std::nullopt;
    }
    // A copy only when a team needs an id.
    KvoJson copy;
    const bool changed = kvoTeamsWantIds(given, static_cast<bool>(newTeamId));
    if (changed) {
        // The team that never enters the library takes no id from the others.
        copy = KvoJson::array();
        for (const KvoJson& entry : given) {
            // Entries that are not objects are left out of the copy too, so ids are given only
            // among teams that can be kept.
            if (entry.is_object() && kvoReadText(kvoField(entry, "id")) != QLatin1String(kvoDroppedTeamId)) {
                copy.push_back(entry);
            }
        }
        kvoGiveTeamsIds(copy, newTeamId);
    }
    const KvoJson& teams = changed ? copy : given;
    KvoTeamList result;
    for (const KvoJson& entry : teams) {
        if (!entry.is_object()) {
            continue;
        }
        KvoTeam team = KvoTeam::fromJson(nowSeconds ? kvoTeamMapWithinLead(entry, *nowSeconds) : entry);
        // Still needed after the filter above, because a list that wants no ids is read directly
        // from the given map and may hold this team.
        if (team.id() == QLatin1String(kvoDroppedTeamId)) {
            continue;
        }
        result.append(std::move(team));
    }
    return result;
}

KvoTeamSelectionFields kvoApplyIncomingCurrentId(KvoTeamSelectionFields f, const QString& incoming,
                                                 const KvoTeamList& teams, std::int64_t nowMicros) {
    // With a selection made at 1000000, a differing id arriving at 3000000 is ignored. At 5000000
    // exactly 4000000 have passed, which is no longer less than the limit, so the incoming id
    // wins.
    const bool pendingFresh = f.pendingTeamSelectionId && f.pendingTeamSelectionAt &&
                              nowMicros - *f.pendingTeamSelectionAt < kvoPendingTeamSelectionMicros;
    const bool ignored = pendingFresh && !incoming.isEmpty() && incoming != *f.pendingTeamSelectionId;
    if (!incoming.isEmpty() && !ignored) {
        f.currentId = incoming;
        f.lastPushedTeamId = incoming;
        // Once confirmed, the pending selection is cleared, so a later differing id applies at
        // once instead of waiting out the 4 s.
        if (f.pendingTeamSelectionId == incoming) {
            f.pendingTeamSelectionId.reset();
            f.pendingTeamSelectionAt.reset();
        }
    } else if (!f.currentId && !teams.isEmpty()) {
        f.currentId = teams.first().id();
    }
    // This check also covers an id just taken from incoming. If the list lacks it, currentId moves
    // to the first team, or to none for an empty list, while lastPushedTeamId keeps the incoming
    // id.
    if (f.currentId) {
        const bool known = std::any_of(teams.begin(), teams.end(),
                                       [&](const KvoTeam& team) { return team.id() == *f.currentId; });
        if (!known) {
            f.currentId = teams.isEmpty() ? std::nullopt : std::optional<QString>(teams.first().id());
        }
    }
    return f;
}

QString kvoTeamDataStatusText(const QString& sourceLabel, qsizetype teamCount) {
    if (teamCount == 0) {
        return QStringLiteral("Keine Teams gefunden");
    }
    return sourceLabel + QStringLiteral(": ") + QString::number(teamCount) + QStringLiteral(" Teams geladen");
}

KvoApplyFollowUps kvoApplyFollowUps(const std::optional<KvoTeamList>& newTeams, bool startupIntroShowing) {
    if (!newTeams || newTeams->isEmpty()) {
        return {};
    }
    return {.warmAudio = !startupIntroShowing,
            .save = true,
            .recoverExtraTracks = true,
            .reconcileSongOffers = true};
}
