/*
 * Finds the current team in one pass over the list and returns a copy; an id that matches no team
 * falls back to the first entry.
 */
#include "kvo_current_team.h"

std::optional<KvoTeam> kvoCurrentTeam(const KvoTeamList& teams, const std::optional<QString>& currentId) {
    if (teams.isEmpty()) {
        return std::nullopt;
    }
    if (currentId) {
        for (const KvoTeam& team : teams) {
            if (team.id() == *currentId) {
                return team;
            }
        }
    }
    return teams.first();
}
