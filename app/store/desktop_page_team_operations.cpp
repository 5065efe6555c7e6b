// Creating, editing, deleting and reordering teams, and replacing a team after a local edit.
#include "audio/kvo_host_playback.h"
#include "main/desktop_page_state.h"
#include "server/kvo_host_server.h"

#include "cut_studio/kvo_cut_list.h"
#include "kvo_extra_track_recovery.h"
#include "kvo_library_paths.h"
#include "kvo_served_file.h"
#include "kvo_team_dialogs.h"
#include "kvo_team_edit.h"
#include "main/kvo_task_failure_texts.h"
#include "model/kvo_cut_identity.h"
#include "util/kvo_base36.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

const QString saveFailurePrefix = QStringLiteral("Lokales Config-Backup fehlgeschlagen: ");

// Every track reference of the teams: main tracks, count tracks, program tracks, extra tracks.
QStringList allTrackReferences(const KvoTeamList& teams) {
    // Empty strings and duplicates are kept on purpose of simplicity: _setAsideRemovedExtraTracks
    // resolves each reference to a file and drops those that do not resolve.
    QStringList references;
    for (const KvoTeam& team : teams) {
        references << team.track() << team.czTrack();
        for (const KvoMainProgram& program : team.resolvedMainPrograms()) {
            references << program.track();
        }
        for (const KvoExtraTrack& track : team.extraTracks()) {
            references << track.track();
        }
    }
    return references;
}

} // namespace

// One of the three kinds of playback is enough to refuse. Creating, editing and deleting ask this
// before their dialog opens; reordering does not ask.
bool KorvantoDesktopPageState::_teamEditRefusedByPlayback() const {
    const KvoHostPlaybackState& playback = hostPlayback().state();
    return playback._mainPlaying || playback._isCzPlaying || playback._specialPlaying;
}

// Hands out a copy, not a reference into _teams, so the result stays valid when the list is
// replaced during a later wait. A missing or empty id gives std::nullopt like an unknown one.
std::optional<KvoTeam> KorvantoDesktopPageState::_teamById(const std::optional<QString>& id) const {
    if (!id || id->isEmpty()) {
        return std::nullopt;
    }
    const auto it =
        std::find_if(_teams.cbegin(), _teams.cend(), [&](const KvoTeam& team) { return team.id() == *id; });
    return it == _teams.cend() ? std::nullopt : std::optional<KvoTeam>(*it);
}

// Matches by id, so despite its name it replaces whichever team carries that id, current or not;
// an id that is not in the list changes no entry. It stamps the team as modified, swaps it in and
// then starts the follow-up work.
void KorvantoDesktopPageState::_replaceCurrentTeam(const KvoTeam& team) {
    const KvoTeam stamped = kvoStampTeamModified(m_clock, team);
    // The comparison has to happen before the swap, because afterwards the old track of the
    // current team could no longer be read. Only a new track on the current team counts; a new
    // name or new cuts do not.
    const std::optional<KvoTeam> current = _currentTeam();
    const bool currentTrackChanged =
        current && current->id() == stamped.id() && current->track() != stamped.track();
    KvoTeamList next;
    // Rebuilding the list entry by entry keeps the order of the teams and leaves the others
    // untouched.
    for (const KvoTeam& existing : std::as_const(_teams)) {
        next.append(existing.id() == stamped.id() ? stamped : existing);
    }
    _cutList->_replaceTeamList(std::move(next));
    _requestRebuild();
    // The player, the file cache and the competition preparation may still refer to the previous
    // track. All are reset together, since one of them left over could bring the old music back.
    if (currentTrackChanged) {
        hostPlayback()._clearMainTrackMemory();
        hostPlayback()._forgetLoadedMainTrack();
        _libraryFileCache.clear();
        _invalidateCompetitionTrackReady();
        if (_competitionMode()) {
            _startUnawaited(_prepareCompetitionTrack(),
                            QStringLiteral("Brimlo-Track konnte nicht vorbereitet werden: "));
        }
    }
    if (_hostServer->httpServer()) {
        _markNativeStateChanged(true);
    }
    // This method is not a coroutine and cannot wait for the save. The task runs on by itself, and
    // the prefix introduces the log text if it fails.
    _startUnawaited(_saveLocalState(true), saveFailurePrefix);
}

QCoro::Task<> KorvantoDesktopPageState::_createTeamFromCoaches() {
    _markHostInteraction();
    if (_teamEditRefusedByPlayback() || !m_teamDialogs) {
        co_return;
    }
    QPointer<KorvantoDesktopPageState> self(this);
    // An empty result means the dialog was cancelled. No file has been copied by then, so there is
    // nothing to undo.
    const std::optional<KvoTeamCreateResult> result = co_await m_teamDialogs->createTeam();
    if (!self || !_mounted || !result) {
        co_return;
    }
    const QString mainCopy = co_await _copyPickedNewTeamTrackToLocalStore(result->trackPath, result->name);
    KvoExtraTrackList extraTracks;
    for (const KvoExtraTrackDraft& draft : result->extraTracks) {
        // A new team has no earlier track to fall back on, so an extra track without a picked file
        // is dropped instead of being stored empty.
        if (!draft.hasPickedFile()) {
            continue;
        }
        const QString picked = *draft.pickedPath;
        const QString copy = co_await _copyPickedExtraTrackToLocalStore(picked, result->name, draft.name);
        extraTracks.append(KvoExtraTrack(draft.id, draft.name.trimmed(), _relativeTrackPath(copy)));
    }
    if (!self || !_mounted) {
        co_return;
    }
    // The id joins the time in milliseconds and a random number, both in base 36. 46656 is 36 * 36
    // * 36, so the random part needs at most three digits, and two teams made in the same
    // millisecond rarely share an id.
    const QString id = kvoBase36(static_cast<std::int64_t>(m_clock.nowMillis())) +
                       kvoBase36(static_cast<std::uint64_t>(m_random.below(46656)));
    // The team refers to the local copies through _relativeTrackPath, not to the files the user
    // picked, and it starts with one new cut.
    const KvoTeam team(KvoTeam::Fields{
        .id = id,
        .name = result->name,
        .category = result->category,
        .club = result->club,
        .musicSetup = result->musicSetup,
        .track = _relativeTrackPath(mainCopy),
        .extraTracks = extraTracks,
        .segments = {kvoNewSyncedCut(m_clock, m_random, _pellar->_pellarServerId)},
    });
    _teams.append(team);
    _currentId = id;
    _pendingTeamSelectionId = id;
    _pendingTeamSelectionAt = m_clock.nowMicros();
    _requestRebuild();
    _queuePellarTeamSnapshot(team);
    co_await _pushTeamsState();
}

// Turns the dialog's drafts into tracks. A draft with a picked file gets a fresh local copy,
// another keeps the track it had, and one without a name or a track is left out. Leaving a draft
// out is also how an extra track is removed.
QCoro::Task<KvoExtraTrackList>
KorvantoDesktopPageState::_resolveExtraTrackDrafts(QString teamName, QList<KvoExtraTrackDraft> drafts) {
    KvoExtraTrackList tracks;
    for (const KvoExtraTrackDraft& draft : std::as_const(drafts)) {
        const QString name = draft.name.trimmed();
        if (name.isEmpty()) {
            continue;
        }
        QString track = draft.track;
        if (draft.hasPickedFile()) {
            const QString picked = *draft.pickedPath;
            const QString copy = co_await _copyPickedExtraTrackToLocalStore(picked, teamName, name);
            track = _relativeTrackPath(copy);
        }
        // Catches a draft that was named but never given a file: it has neither an old track nor a
        // picked one.
        if (track.trimmed().isEmpty()) {
            continue;
        }
        tracks.append(KvoExtraTrack(draft.id, name, track));
    }
    co_return tracks;
}

// Builds the main programs from the dialog's drafts, with the team as it was when the dialog
// opened as the base for the anchors and for the fallback at the end.
QCoro::Task<KvoMainProgramList>
KorvantoDesktopPageState::_resolveMainProgramDrafts(KvoTeam team, QString teamName,
                                                    QList<KvoMainProgramDraft> drafts) {
    const KvoMainProgramList basePrograms = team.resolvedMainPrograms();
    KvoMainProgramList programs;
    // At most the first two drafts count; with three drafts the third is ignored.
    // _editTeamCategory takes the same slice when it collects the picked ids, so the two must be
    // changed together.
    const QList<KvoMainProgramDraft> considered = drafts.mid(0, 2);
    for (const KvoMainProgramDraft& draft : considered) {
        if (!draft.isConfigured()) {
            continue;
        }
        QString track = draft.track;
        if (draft.hasPickedFile()) {
            const QString picked = *draft.pickedPath;
            const QString copy =
                co_await _copyPickedMainProgramTrackToLocalStore(picked, teamName, draft.name);
            track = _relativeTrackPath(copy);
        }
        const QString name = draft.name.trimmed();
        if (track.trimmed().isEmpty() || name.isEmpty()) {
            continue;
        }
        // The base program with the same id supplies the eight-count anchors, but only while the
        // track is unchanged. If the base has "a.mp3" with five anchors, a draft still on "a.mp3"
        // keeps all five and a draft now on "b.mp3" starts with none, since positions in one
        // recording do not fit another.
        const auto base = std::find_if(basePrograms.cbegin(), basePrograms.cend(),
                                       [&](const KvoMainProgram& p) { return p.id() == draft.id; });
        programs.append(KvoMainProgram(KvoMainProgram::Fields{
            .id = draft.id,
            .name = name,
            .track = track,
            .segments = draft.segments,
            .eightCountAnchors = base != basePrograms.cend() && base->track() == track
                                     ? base->eightCountAnchors()
                                     : KvoAnchorList{},
        }));
    }
    // When no draft survives, the first existing program is kept, so that clearing the dialog does
    // not leave a team that had programs without one.
    if (programs.isEmpty() && !basePrograms.isEmpty()) {
        programs.append(basePrograms.first());
    }
    co_return programs;
}

// Recovers missing extra tracks, shows the dialog, copies the picked files, then lays the changes
// onto the team as it stands by then. After each of these waits the page may be gone or unmounted,
// so both are tested before going on.
QCoro::Task<> KorvantoDesktopPageState::_editTeamCategory(KvoTeam team) {
    _markHostInteraction();
    if (_teamEditRefusedByPlayback()) {
        co_return;
    }
    QPointer<KorvantoDesktopPageState> self(this);
    const std::optional<QString> teamId = team.id();
    co_await _recoverMissingExtraTracksFromLibrary(teamId);
    if (!self || !_mounted || !m_teamDialogs) {
        co_return;
    }
    // Read again because the recovery may have added extra tracks. The team passed in serves only
    // if its id is no longer in the list.
    const KvoTeam base = _teamById(team.id()).value_or(team);
    const int archiveCount = static_cast<int>(_seasonArchivesForTeam(base.id()).size());
    KvoTeamEditRequest request;
    request.team = base;
    request.hostUrl = _hostServer->hostUrl();
    request.archiveCount = archiveCount;
    // Both run once the edit dialog has closed without a result.
    request.onNewSeason = [self, base]() {
        if (self) {
            self->_startUnawaited(self->_startNewSeason(base),
                                  QStringLiteral("Neue Saison fehlgeschlagen: "));
        }
    };
    request.onShowArchives = [self, base]() {
        if (self) {
            self->_startUnawaited(self->_showSeasonHistory(base),
                                  QStringLiteral("Saisonarchiv konnte nicht angezeigt werden: "));
        }
    };
    const std::optional<KvoTeamEditResult> result = co_await m_teamDialogs->editTeam(request);
    if (!self || !_mounted || !result) {
        co_return;
    }
    const QString name = result->name.trimmed();
    // The picked files are copied before the comparison below, because the comparison needs the
    // track paths that result from the copying.
    const KvoExtraTrackList extraTracks = co_await _resolveExtraTrackDrafts(name, result->extraTracks);
    const KvoMainProgramList programs = co_await _resolveMainProgramDrafts(base, name, result->mainPrograms);
    if (!self || !_mounted) {
        co_return;
    }
    // The base values are trimmed before comparing, so stray blanks at the ends of a stored name,
    // category or club do not count as a change.
    const bool basicsUnchanged =
        name == base.name().trimmed() && result->category == base.category().trimmed() &&
        result->club == base.club().trimmed() && result->musicSetup == base.musicSetup() &&
        kvoExtraTracksEqual(extraTracks, base.extraTracks());
    // An unchanged team must not go further: _replaceCurrentTeam would stamp it as modified and
    // save it, and the snapshot and push below would follow.
    if (basicsUnchanged && kvoMainProgramsSameJson(programs, base.resolvedMainPrograms())) {
        co_return;
    }
    // The dialog was open for a while: cuts, anchors or tracks may have changed meanwhile (a remote,
    // a peer, the count track). Lay only what the dialog changes onto the team as it is now.
    const std::optional<KvoTeam> current = _teamById(base.id());
    if (!current) {
        co_return; // deleted while the dialog was open
    }
    // A newly picked file has to be told apart from a track that merely differs because the team
    // changed while the dialog was open; the ids in this set mark the programs whose file was
    // picked here.
    QSet<QString> pickedIds;
    for (const KvoMainProgramDraft& draft : result->mainPrograms.mid(0, 2)) {
        if (draft.hasPickedFile()) {
            pickedIds.insert(draft.id);
        }
    }
    KvoTeam::Changes changes;
    changes.name = name;
    changes.category = result->category;
    changes.club = result->club;
    changes.musicSetup = result->musicSetup;
    changes.extraTracks = extraTracks;
    // Starting from current instead of base keeps what the dialog does not cover. Only the five
    // fields in changes are overwritten, and the programs are merged separately with the ids of
    // the picked ones.
    const KvoTeam edited = current->copyWith(changes).withMainPrograms(
        kvoEditedProgramsOnCurrentTeam(*current, programs, pickedIds));
    _replaceCurrentTeam(edited);
    // Must follow the replacement: the list of files in use is built from _teams, and with the old
    // team still in it each removed track would count as used and stay where it is.
    co_await _setAsideRemovedExtraTracks(*current, edited);
    if (!self || !_mounted) {
        co_return;
    }
    // Looks the team up again to send the stamped version from the list; edited itself was made
    // before _replaceCurrentTeam set the modification stamp.
    _queuePellarTeamSnapshot(_teamById(edited.id()).value_or(edited));
    co_await _pushTeamsState();
    if (!self || !_mounted) {
        co_return;
    }
    // Whether or not the edited team is the current one: on stage its show track, else the tracks.
    if (_competitionMode()) {
        co_await _prepareCompetitionTrack();
    } else {
        co_await hostPlayback()._preloadCurrentTeamTracks();
    }
}

// Moves the files of extra tracks that an edit removed out of the team's extra folders, so that
// the recovery, which fills in tracks from those folders, does not bring them back. Files are
// renamed into a neighbouring folder, not deleted.
QCoro::Task<> KorvantoDesktopPageState::_setAsideRemovedExtraTracks(KvoTeam before, KvoTeam after) {
    // Only first-season teams are recovered from their folders, so only they need this.
    if (after.seasonEpoch() > 0) {
        co_return;
    }
    // Tracks are compared by their trimmed path, not by id or name, so a renamed extra track with
    // the same file is not taken for a removed one.
    QSet<QString> kept;
    for (const KvoExtraTrack& track : after.extraTracks()) {
        kept.insert(track.track().trimmed());
    }
    QStringList removed;
    for (const KvoExtraTrack& track : before.extraTracks()) {
        if (!kept.contains(track.track().trimmed())) {
            removed.append(track.track());
        }
    }
    if (removed.isEmpty()) {
        co_return;
    }
    QPointer<KorvantoDesktopPageState> self(this);
    // Another team, or another slot of this team, may use the same file. The paths are canonical,
    // so that two spellings or a symbolic link leading to one file are recognised as the same.
    QStringList inUse;
    for (const QString& reference : allTrackReferences(_teams)) {
        const std::optional<QString> asReference = reference;
        if (const std::optional<QString> file = co_await _resolveLibraryFile(asReference)) {
            inUse.append(QFileInfo(*file).canonicalFilePath());
        }
        if (!self) {
            co_return;
        }
    }
    bool moved = false;
    for (const QString& reference : std::as_const(removed)) {
        const std::optional<QString> asReference = reference;
        const std::optional<QString> file = co_await _resolveLibraryFile(asReference);
        if (!self) {
            co_return;
        }
        // A reference without a file behind it leaves nothing to move.
        if (!file) {
            continue;
        }
        const QString canonical = QFileInfo(*file).canonicalFilePath();
        for (const QString& folder : kvoTeamExtraTrackFolders(_localLibraryRoot(), after)) {
            const QString extraFolder = QFileInfo(folder).canonicalFilePath();
            // canonicalFilePath is empty for a folder that does not exist. Together with the
            // containment test this limits the move to entries inside the team's own extra
            // folders; a track stored elsewhere stays put.
            if (extraFolder.isEmpty() || !kvoIsWithinCanonicalRoot(canonical, extraFolder) ||
                canonical == extraFolder) {
                continue;
            }
            // A loose file is one track, a sub-folder is one track: set aside the whole entry.
            const QString entryName = canonical.mid(extraFolder.size() + 1).section(QLatin1Char('/'), 0, 0);
            // With the extra folder "/lib/T/extra" and the file "/lib/T/extra/Song/a.mp3",
            // entryName is "Song" and entry is "/lib/T/extra/Song". For "/lib/T/extra/b.mp3" the
            // entry is the file itself.
            const QString entry = extraFolder + QLatin1Char('/') + entryName;
            // Because a whole sub-folder may be moved, a used file anywhere below it counts. The
            // added slash keeps "/lib/T/extra/Song" from matching "/lib/T/extra/Song2/a.mp3".
            const bool used = std::any_of(inUse.cbegin(), inUse.cend(), [&](const QString& path) {
                return path == entry || path.startsWith(entry + QLatin1Char('/'));
            });
            if (used) {
                break;
            }
            // The target lies beside the extra folder, not in it: "/lib/T/extra" gives
            // "/lib/T/extra_removed". Inside it, the recovery could find the track again.
            const QString asideFolder =
                QFileInfo(extraFolder).dir().filePath(QStringLiteral("extra_removed"));
            // A free name is chosen so that a track of the same name set aside earlier is not in
            // the way of the rename.
            const QString target = kvoUniqueFileInDirectory(asideFolder, entryName);
            // The folder is created first because rename does not create missing parents. A
            // failure is only logged, and the edit itself stands.
            if (QDir().mkpath(asideFolder) && QDir().rename(entry, target)) {
                _appendLog(QStringLiteral("Entferntes Zusatzlied abgelegt: ") + target);
                moved = true;
            } else {
                _appendLog(QStringLiteral("Entferntes Zusatzlied konnte nicht verschoben werden: ") + entry);
            }
            break;
        }
    }
    // The cache may still hold paths to entries that have just moved, so it is emptied once after
    // all moves.
    if (moved) {
        _libraryFileCache.clear();
    }
}

QCoro::Task<> KorvantoDesktopPageState::_deleteTeamFromCoaches(KvoTeam team) {
    _markHostInteraction();
    if (_teamEditRefusedByPlayback() || !m_teamDialogs) {
        co_return;
    }
    QPointer<KorvantoDesktopPageState> self(this);
    const std::optional<bool> confirmed = co_await m_teamDialogs->confirmDelete(team);
    // Both a refusal and an empty answer from a closed dialog differ from true, so only an
    // explicit yes deletes.
    if (!self || !_mounted || confirmed != true) {
        co_return;
    }
    // Filters the list as it is after the dialog, by id, so changes made to other teams during the
    // wait are kept.
    KvoTeamList remaining;
    for (const KvoTeam& existing : std::as_const(_teams)) {
        if (existing.id() != team.id()) {
            remaining.append(existing);
        }
    }
    _teams = remaining;
    // The selection moves only if the deleted team was the current one. It goes to the first
    // remaining team, or to none when the list is empty.
    if (_currentId == team.id()) {
        _currentId = remaining.isEmpty() ? std::nullopt : std::optional<QString>(remaining.first().id());
    }
    _requestRebuild();
    co_await _pushTeamsState();
}

// newIndex is the position the team has after the move, not a gap between rows in the old list.
// Equal or out-of-range indexes, and with them every call on an empty list, change nothing.
void KorvantoDesktopPageState::_reorderTeams(int oldIndex, int newIndex) {
    _markHostInteraction();
    const int count = static_cast<int>(_teams.size());
    if (oldIndex == newIndex || oldIndex < 0 || newIndex < 0 || oldIndex >= count || newIndex >= count) {
        return;
    }
    KvoTeamList next = _teams;
    // Taking the team out first shifts the later ones down by one. Moving index 0 to 2 in A, B, C,
    // D leaves B, C, D and then gives B, C, A, D, so A really ends at index 2.
    const KvoTeam moved = next.takeAt(oldIndex);
    next.insert(newIndex, moved);
    _teams = next;
    _requestRebuild();
    // The event carries the complete new order of ids, not the two indexes, so applying it does
    // not depend on the receiver having had the same order before.
    KvoJson order = KvoJson::array();
    for (const KvoTeam& team : std::as_const(_teams)) {
        order.push_back(kvoToUtf8(team.id()));
    }
    KvoJson payload = KvoJson::object();
    payload["order"] = order;
    _queuePellarEvent(QStringLiteral("teams.reorder"), payload);
    _startUnawaited(_pushTeamsState(), kvoTeamsPushFailure);
}

void KorvantoDesktopPageState::_toggleTeamReorderMode() {
    // With fewer than two teams there is nothing to reorder, so the call leaves the mode as it is.
    if (_teams.size() < 2) {
        return;
    }
    _teamReorderMode = !_teamReorderMode;
    _requestRebuild();
}
