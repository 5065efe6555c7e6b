// Team and program selection: which team is current, choosing another team or main program, and
// what a selection sets off. The selection token lets only the latest selection's delayed work run.
#include "kvo_team_library.h"

#include "main/kvo_task_failure_texts.h"

namespace {

// Changes the current team or its main program and starts the work that follows. Both entry points
// first ask the host whether playback blocks the change, then raise m_teamSelectionToken, update
// the state and end in applySelectedTeam, which resets playback, publishes the team and prepares
// its audio. A team selection also stays marked as pending until currentTeamPublished is called
// with the same id.
constexpr int kvoSelectionPreloadDelayMs = 120;
const QString kvoSelectionSaveFailure = QStringLiteral("Lokales Config-Backup fehlgeschlagen: ");

} // namespace

// Offers at most the first two resolved programs. selectMainProgram checks against this list, so a
// third program of a team cannot be chosen there.
KvoMainProgramList KvoTeamLibrary::availableMainPrograms(const KvoTeam& team) {
    return team.resolvedMainPrograms().mid(0, 2);
}

void KvoTeamLibrary::setPendingTeamSelection(std::optional<QString> id, std::optional<std::int64_t> at) {
    m_pendingTeamSelectionId = std::move(id);
    m_pendingTeamSelectionAt = at;
}

void KvoTeamLibrary::currentTeamPublished(const QString& teamId) {
    // Only the matching id clears the mark: if A and then B were selected, a late publication of A
    // leaves B pending.
    if (m_pendingTeamSelectionId == teamId) {
        m_pendingTeamSelectionId.reset();
        m_pendingTeamSelectionAt.reset();
    }
}

void KvoTeamLibrary::selectTeam(const QString& teamId) {
    m_host->libraryTrace(QStringLiteral("team.request"));
    m_host->libraryMarkInteraction();
    if (m_host->libraryTeamSelectionBlocked()) {
        return;
    }
    // Choosing the current team again ends here, so the token, the pending mark and playback stay
    // as they are.
    if (m_currentId == teamId) {
        return;
    }
    // The pointer leads into m_teams, so that list must not be replaced before libraryTeamSelected
    // has used the team.
    const KvoTeam* team = nullptr;
    for (const KvoTeam& candidate : std::as_const(m_teams)) {
        if (candidate.id() == teamId) {
            team = &candidate;
            break;
        }
    }
    if (!team) {
        return;
    }
    // From here on, a preload still waiting from an earlier selection finds a different token and
    // does nothing.
    const int token = ++m_teamSelectionToken;
    m_host->libraryTrace(QStringLiteral("team.accepted"));
    m_currentId = teamId;
    // A track missing when it was last looked for may be back: the selection looks again.
    lookAgainAtMissedFiles();
    m_pendingTeamSelectionId = teamId;
    m_pendingTeamSelectionAt = m_clock.nowMicros();
    m_host->libraryTeamSelected(*team);
    m_host->libraryRebuild();
    if (!m_host->libraryServerRunning()) {
        m_host->libraryStartUnawaited(saveLocalState(), kvoSelectionSaveFailure);
    }
    applySelectedTeam(teamId, token);
}

void KvoTeamLibrary::selectMainProgram(const QString& teamId, const QString& programId) {
    m_host->libraryMarkInteraction();
    if (m_currentId != teamId) {
        return;
    }
    if (m_host->libraryProgramSelectionBlocked()) {
        return;
    }
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_teams.size(); ++i) {
        if (m_teams.at(i).id() == teamId) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        return;
    }
    const KvoTeam team = m_teams.at(index);
    bool offered = false;
    for (const KvoMainProgram& program : availableMainPrograms(team)) {
        offered = offered || program.id() == programId;
    }
    if (!offered) {
        return;
    }
    const KvoTeam changed = team.withActiveProgram(programId);
    // The same record means the program was already active; returning here avoids dropping the
    // loaded track and sending an event for no change.
    if (changed.isSameRecord(team)) {
        return;
    }
    const int token = ++m_teamSelectionToken;
    KvoTeamList teams = m_teams;
    teams[index] = changed;
    m_teams = teams;
    m_host->libraryMainProgramSwitched();
    m_libraryFileCache.clear();
    m_host->libraryRebuild();
    m_host->libraryInvalidateCompetitionTrack();
    KvoJson payload = KvoJson::object();
    payload["programId"] = kvoToUtf8(programId);
    m_host->libraryQueuePellarEvent(QStringLiteral("team.activeProgram"), payload, teamId);
    m_host->libraryStartUnawaited(m_host->libraryPushTeamsState(), kvoTeamsPushFailure);
    applySelectedTeam(teamId, token);
}

void KvoTeamLibrary::applySelectedTeam(const QString& teamId, int token) {
    if (m_host->libraryMounted()) {
        m_host->libraryResetPlaybackForSelection();
        m_host->libraryRebuild();
    }
    // If the host's calls above led to another selection, this one is outdated and must not
    // publish its team.
    if (token != m_teamSelectionToken || m_currentId != teamId) {
        return;
    }
    m_host->libraryStartUnawaited(m_host->libraryPushCurrentTeam(teamId),
                                  QStringLiteral("Aktuelles Team konnte nicht veröffentlicht werden: "));
    // The stage mode prepares its own track and returns, so no preload is scheduled in that case.
    if (m_host->libraryCompetitionMode()) {
        m_host->libraryStartUnawaited(m_host->libraryPrepareCompetitionTrack(),
                                      QStringLiteral("Brimlo-Lied konnte nicht vorbereitet werden: "));
        return;
    }
    // The delay lets quick changes pass without loading each team. With A chosen at 0 ms and B at
    // 80 ms, A's timer fires at 120 ms, finds a newer token and does nothing; B's fires at 200 ms
    // and preloads.
    m_clock.singleShot(kvoSelectionPreloadDelayMs, this, [this, teamId, token]() {
        if (m_host->libraryMounted() && token == m_teamSelectionToken && m_currentId == teamId) {
            m_host->libraryStartUnawaited(m_host->libraryPreloadCurrentTeamTracks(),
                                          QStringLiteral("Teamdaten konnten nicht vorgeladen werden: "));
        }
    });
}
