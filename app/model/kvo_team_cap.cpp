/*
 * Decides when a team count breaks the library's limit and words the message for it.
 */
#include "kvo_team_cap.h"

// Over the limit, shrinking or staying level is still allowed; only growth is refused.
bool kvoTeamCapRefuses(qsizetype teamsBefore, qsizetype teamsAfter) {
    return teamsAfter > kvoTeamsMax && teamsAfter > teamsBefore;
}

bool kvoTooManyIncomingTeams(const KvoJson& teams) {
    return teams.is_array() && static_cast<qsizetype>(teams.size()) > kvoTeamsMax;
}

QString kvoTooManyTeamsText(qsizetype count) {
    return QStringLiteral("zu viele Teams (") + QString::number(count) + QStringLiteral(", höchstens ") +
           QString::number(kvoTeamsMax) + QLatin1Char(')');
}
