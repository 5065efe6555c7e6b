#include "kvo_team_dialog_actions.h"

#include "main/desktop_page_state.h"
#include "store/kvo_team_library.h"

namespace {

const QString failurePrefix = QStringLiteral("Team-Dialog fehlgeschlagen: ");

} // namespace

KvoTeamDialogActions::KvoTeamDialogActions(QObject* parent) : QObject(parent) {}

void KvoTeamDialogActions::createTeam() {
    if (m_page) {
        m_page->_startUnawaited(m_page->teamLibrary().createTeamFromCoaches(), failurePrefix);
    }
}

void KvoTeamDialogActions::editTeam(const QString& teamId) {
    if (!m_page) {
        return;
    }
    if (const std::optional<KvoTeam> team = m_page->teamLibrary().teamById(teamId)) {
        m_page->_startUnawaited(m_page->teamLibrary().editTeamCategory(*team), failurePrefix);
    }
}

void KvoTeamDialogActions::deleteTeam(const QString& teamId) {
    if (!m_page) {
        return;
    }
    if (const std::optional<KvoTeam> team = m_page->teamLibrary().teamById(teamId)) {
        m_page->_startUnawaited(m_page->teamLibrary().deleteTeamFromCoaches(*team), failurePrefix);
    }
}
