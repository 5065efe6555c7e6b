/*
 * Keeps the offered teams as id and name maps, and a shared outcome that choose, dismiss or
 * destruction completes.
 */
#include "kvo_competition_team_sheet_state.h"

#include "store/kvo_dialog_outcome.h"

KvoCompetitionTeamSheetState::KvoCompetitionTeamSheetState(const QList<KvoTeam>& teams,
                                                           std::optional<QString> currentId, QObject* parent)
    : QObject(parent), m_currentId(std::move(currentId)),
      m_outcome(std::make_shared<KvoDialogOutcome<QString>>()) {
    for (const KvoTeam& team : teams) {
        m_teams.append(QVariantMap{{QStringLiteral("id"), team.id()}, {QStringLiteral("name"), team.name()}});
    }
}

KvoCompetitionTeamSheetState::~KvoCompetitionTeamSheetState() {
    // Ends the wait of an opener whose sheet is destroyed unanswered. It also runs after choose,
    // so the first completion has to be the one that counts.
    m_outcome->complete(std::nullopt);
}

QVariant KvoCompetitionTeamSheetState::currentId() const {
    // A nullptr variant reaches QML as null, an invalid one would be undefined.
    return m_currentId ? QVariant(*m_currentId) : QVariant::fromValue(nullptr);
}

void KvoCompetitionTeamSheetState::choose(const QString& teamId) {
    m_outcome->complete(teamId);
}

void KvoCompetitionTeamSheetState::dismiss() {
    m_outcome->complete(std::nullopt);
}
