// Recovery of extra tracks that exist as files in a team's library folder but not in its record.
#include "main/desktop_page_state.h"

#include "kvo_extra_track_recovery.h"

#include <QPointer>

#include <exception>

// The team is taken by value, because a reference parameter of a coroutine could dangle once the
// coroutine is suspended.
QCoro::Task<KvoExtraTrackList> KorvantoDesktopPageState::_discoverExtraTracksForTeam(KvoTeam team) {
    co_return kvoDiscoverExtraTracks(
        kvoTeamExtraTrackFolders(_localLibraryRoot(), team),
        [this](const QString& file) { return _relativeTrackPath(file); }, _listDirectory);
}

QCoro::Task<KvoTeam> KorvantoDesktopPageState::_teamWithRecoveredExtraTracks(KvoTeam team) {
    // A team with a season epoch above zero is returned as it is, and its folders are not read at
    // all.
    if (team.seasonEpoch() > 0) {
        co_return team;
    }
    const KvoExtraTrackList discovered = co_await _discoverExtraTracksForTeam(team);
    if (discovered.isEmpty()) {
        co_return team;
    }
    co_return kvoTeamWithDiscoveredExtraTracks(team, discovered);
}

// Without a team id every team is a candidate. The candidates are copied out first, because _teams
// may be replaced while the loop is suspended.
QCoro::Task<> KorvantoDesktopPageState::_recoverMissingExtraTracksFromLibrary(std::optional<QString> teamId) {
    KvoTeamList candidates;
    for (const KvoTeam& team : std::as_const(_teams)) {
        if (!teamId || team.id() == *teamId) {
            candidates.append(team);
        }
    }
    if (candidates.isEmpty()) {
        co_return;
    }
    // The page can be destroyed during the await in the loop, so this guard is tested after it and
    // before a member is used.
    QPointer<KorvantoDesktopPageState> self(this);
    QList<KvoTeam> changed;
    int recovered = 0;
    for (const KvoTeam& candidate : std::as_const(candidates)) {
        std::optional<KvoTeam> result;
        QString failure;
        try {
            result = co_await _teamWithRecoveredExtraTracks(candidate);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!self) {
            co_return;
        }
        if (!result) {
            // One unreadable folder costs only that team's recovery.
            _appendLog(QStringLiteral("Zusatzlieder konnten nicht aus Dateien gelesen werden: ") + failure);
            continue;
        }
        // A record that differs elsewhere still counts as unchanged when its music setup and extra
        // tracks are equal.
        const bool same = result->isSameRecord(candidate) ||
                          (result->musicSetup() == candidate.musicSetup() &&
                           kvoExtraTracksEqual(result->extraTracks(), candidate.extraTracks()));
        if (same) {
            continue;
        }
        // If two candidates share an id, the later result replaces the earlier one.
        changed.removeIf([&](const KvoTeam& earlier) { return earlier.id() == candidate.id(); });
        changed.append(*result);
        // Going from 3 tracks to 5 adds 2, and a shorter list adds 0 instead of lowering the
        // total.
        recovered +=
            std::max<int>(0, static_cast<int>(result->extraTracks().size() - candidate.extraTracks().size()));
    }
    if (changed.isEmpty() || !_mounted) {
        co_return;
    }
    // Built from the present _teams and not from the candidates, so a team added during the awaits
    // stays and a removed one does not come back.
    KvoTeamList next;
    for (const KvoTeam& team : std::as_const(_teams)) {
        const auto replacement = std::find_if(changed.cbegin(), changed.cend(), [&](const KvoTeam& result) {
            return result.id() == team.id();
        });
        next.append(replacement == changed.cend() ? team : *replacement);
    }
    _teams = next;
    _libraryFileCache.clear();
    _teamDataStatus = kvoRecoveredStatusText(recovered);
    _requestRebuild();
    _appendLog(kvoRecoveredLogText(recovered));
    co_await _pushTeamsState();
}
