// The team library's teams, current team and resolved references; its saves and selection live in
// kvo_team_library_saves.cpp and kvo_team_library_selection.cpp.
#include "kvo_team_library.h"

#include "kvo_save_retry.h"
#include "main/kvo_current_team.h"

#include <algorithm>
#include <utility>

KvoTeamLibrary::KvoTeamLibrary(KvoTeamLibraryDeps deps, std::unique_ptr<KvoTeamLibraryHost> host,
                               QObject* parent)
    : QObject(parent), m_clock(deps.clock), m_preferences(deps.preferences), m_random(deps.random),
      m_host(std::move(host)) {
    m_localStateSaveRetry = std::make_unique<KvoSaveRetry>(m_clock, [this]() {
        m_host->libraryStartUnawaited(saveLocalState(),
                                      QStringLiteral("Lokales Config-Backup fehlgeschlagen: "));
    });
}

KvoTeamLibrary::~KvoTeamLibrary() {
    // The saves' chain and coalesced runs end with the members below and resume their waiters
    // then, while a QPointer to this object is still set: those waiters look at this flag.
    *m_alive = false;
}

std::optional<KvoTeam> KvoTeamLibrary::currentTeam() const {
    return kvoCurrentTeam(m_teams, m_currentId);
}

std::optional<KvoTeam> KvoTeamLibrary::teamById(const std::optional<QString>& id) const {
    if (!id || id->isEmpty()) {
        return std::nullopt;
    }
    const auto it =
        std::find_if(m_teams.cbegin(), m_teams.cend(), [&](const KvoTeam& team) { return team.id() == *id; });
    return it == m_teams.cend() ? std::nullopt : std::optional<KvoTeam>(*it);
}

void KvoTeamLibrary::rememberResolvedFile(const QString& reference, std::optional<QString> file) {
    m_libraryFileCache.insertOrAssign(reference, std::move(file));
}

void KvoTeamLibrary::lookAgainAtMissedFiles() {
    m_libraryFileCache.removeIf([](const auto& entry) { return !entry.second.has_value(); });
}
