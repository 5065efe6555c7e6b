// Recovery of extra tracks that exist as files in a team's library folder but not in its record.
#include "kvo_team_library.h"

#include "kvo_extra_track_recovery.h"

#include <QPointer>

#include <exception>

// Looks in a team's library folders for audio files and adds them to the team as extra tracks.
// recoverMissingExtraTracksFromLibrary drives the pass: it copies the teams concerned, sends each
// through teamWithRecoveredExtraTracks, which lists the folders through this method, and collects
// the teams that came back different. Only then is m_teams replaced, in one step, followed by one
// rebuild and one push, so a pass without finds changes nothing on the page.
QCoro::Task<KvoExtraTrackList> KvoTeamLibrary::discoverExtraTracksForTeam(KvoTeam team) {
    co_return kvoDiscoverExtraTracks(
        kvoTeamExtraTrackFolders(localLibraryRoot(), team),
        [this](const QString& file) { return relativeTrackPath(file); }, m_listDirectory);
}

QCoro::Task<KvoTeam> KvoTeamLibrary::teamWithRecoveredExtraTracks(KvoTeam team) {
    // A team with a season epoch above 0 is returned unchanged before its folders are listed, so
    // files lying there are not added to it.
    if (team.seasonEpoch() > 0) {
        co_return team;
    }
    const KvoExtraTrackList found = co_await discoverExtraTracksForTeam(team);
    // Files another team plays, or that lie in a folder whose name another team shares, stay out.
    const KvoExtraTrackList discovered = kvoExtraTracksOfNoOtherTeam(found, team, m_teams);
    if (discovered.isEmpty()) {
        co_return team;
    }
    co_return kvoTeamWithDiscoveredExtraTracks(team, discovered);
}

// Without an id every team is a candidate, with one only the team of that id. An unknown id leaves
// the list empty and the pass ends without a log line.
QCoro::Task<> KvoTeamLibrary::recoverMissingExtraTracksFromLibrary(std::optional<QString> teamId) {
    KvoTeamList candidates;
    for (const KvoTeam& team : std::as_const(m_teams)) {
        if (!teamId || team.id() == *teamId) {
            candidates.append(team);
        }
    }
    if (candidates.isEmpty()) {
        co_return;
    }
    // The library can be destroyed while a team is awaited. The guarded pointer is checked right
    // after each await, before m_host or another member is touched.
    QPointer<KvoTeamLibrary> self(this);
    QList<KvoTeam> changed;
    int recovered = 0;
    for (const KvoTeam& candidate : std::as_const(candidates)) {
        std::optional<KvoTeam> result;
        QString failure;
        try {
            result = co_await teamWithRecoveredExtraTracks(candidate);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!self) {
            co_return;
        }
        if (!result) {
            // One unreadable folder costs only that team's recovery.
            m_host->libraryAppendLog(
                QStringLiteral("Zusatzlieder konnten nicht aus Dateien gelesen werden: ") + failure);
            continue;
        }
        // A result can be a new record with the same content. Comparing music setup and extra
        // tracks as well keeps it from causing a rebuild and a push.
        const bool same = result->isSameRecord(candidate) ||
                          (result->musicSetup() == candidate.musicSetup() &&
                           kvoExtraTracksEqual(result->extraTracks(), candidate.extraTracks()));
        if (same) {
            continue;
        }
        // At most one result per id is kept, and the later one wins.
        changed.removeIf([&](const KvoTeam& earlier) { return earlier.id() == candidate.id(); });
        changed.append(*result);
        // Counts only gains: 3 tracks before and 5 after add 2, while a result with fewer tracks
        // adds 0.
        recovered +=
            std::max<int>(0, static_cast<int>(result->extraTracks().size() - candidate.extraTracks().size()));
    }
    if (changed.isEmpty() || !m_host->libraryMounted()) {
        co_return;
    }
    KvoTeamList next;
    // The new list is built from m_teams as it stands after the awaits, not from the candidates. A
    // team added meanwhile therefore stays, and one deleted meanwhile does not come back.
    for (const KvoTeam& team : std::as_const(m_teams)) {
        const auto replacement = std::find_if(changed.cbegin(), changed.cend(), [&](const KvoTeam& result) {
            return result.id() == team.id();
        });
        next.append(replacement == changed.cend() ? team : *replacement);
    }
    m_teams = next;
    m_libraryFileCache.clear();
    m_teamDataStatus = kvoRecoveredStatusText(recovered);
    m_host->libraryRebuild();
    m_host->libraryAppendLog(kvoRecoveredLogText(recovered));
    co_await m_host->libraryPushTeamsState();
}
