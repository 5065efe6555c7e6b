/*
 * Connects the menu's calls to the library's team operations. Each operation is handed to the
 * library's host to run unawaited, with a shared prefix for failure messages. Editing and deleting
 * look the team up by id first.
 */
#include "kvo_team_dialog_actions.h"

#include "kvo_team_library.h"
#include "kvo_team_library_host.h"

namespace {

const QString failurePrefix = QStringLiteral("Team-Dialog fehlgeschlagen: ");

} // namespace

KvoTeamDialogActions::KvoTeamDialogActions(QObject* parent) : QObject(parent) {}

void KvoTeamDialogActions::setLibrary(KvoTeamLibrary* library) {
    // The QPointer becomes null when the library is destroyed, so calls made before setLibrary or
    // after that do nothing.
    m_library = library;
}

void KvoTeamDialogActions::createTeam() {
    if (m_library) {
        m_library->host().libraryStartUnawaited(m_library->createTeamFromCoaches(), failurePrefix);
    }
}

void KvoTeamDialogActions::editTeam(const QString& teamId) {
    if (!m_library) {
        return;
    }
    if (const std::optional<KvoTeam> team = m_library->teamById(teamId)) {
        m_library->host().libraryStartUnawaited(m_library->editTeamCategory(*team), failurePrefix);
    }
}

void KvoTeamDialogActions::deleteTeam(const QString& teamId) {
    if (!m_library) {
        return;
    }
    if (const std::optional<KvoTeam> team = m_library->teamById(teamId)) {
        m_library->host().libraryStartUnawaited(m_library->deleteTeamFromCoaches(*team), failurePrefix);
    }
}
