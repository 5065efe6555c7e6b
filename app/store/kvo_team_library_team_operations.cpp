// Creating, editing, deleting and reordering teams, and replacing a team after a local edit.
#include "kvo_team_library.h"

#include "kvo_extra_track_recovery.h"
#include "kvo_library_paths.h"
#include "kvo_served_file.h"
#include "kvo_store_error.h"
#include "kvo_team_dialogs.h"
#include "kvo_team_edit.h"
#include "main/kvo_task_failure_texts.h"
#include "model/kvo_cut_identity.h"
#include "model/kvo_team_cap.h"
#include "model/kvo_team_id.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

const QString saveFailurePrefix = QStringLiteral("Lokales Config-Backup fehlgeschlagen: ");

} // namespace

// Replaces whichever team has the same id, not just the current one. An id that is no longer in
// the list leaves the teams as they are, but the rebuild, the change mark and the save still run.
// The stamp goes onto a copy, so the caller's team object keeps its old modification mark.
void KvoTeamLibrary::replaceCurrentTeam(const KvoTeam& team) {
    const KvoTeam stamped = kvoStampTeamModified(m_clock, team);
    const std::optional<KvoTeam> current = currentTeam();
    // Decided before the list is swapped, while the old track can still be compared with the new
    // one. Editing team B while team A is current gives false, so the file cache and the prepared
    // competition track are left alone.
    const bool currentTrackChanged =
        current && current->id() == stamped.id() && current->track() != stamped.track();
    KvoTeamList next;
    for (const KvoTeam& existing : std::as_const(m_teams)) {
        next.append(existing.id() == stamped.id() ? stamped : existing);
    }
    m_host->libraryReplaceTeamList(std::move(next));
    m_host->libraryRebuild();
    if (currentTrackChanged) {
        m_host->libraryMainTrackChanged();
        m_libraryFileCache.clear();
        // The old competition track is dropped before a new one is prepared, so the preparation
        // below cannot be undone by a late invalidation.
        m_host->libraryInvalidateCompetitionTrack();
        if (m_host->libraryCompetitionMode()) {
            m_host->libraryStartUnawaited(m_host->libraryPrepareCompetitionTrack(),
                                          QStringLiteral("Brimlo-Track konnte nicht vorbereitet werden: "));
        }
    }
    m_host->libraryMarkTeamsChanged();
    // The save is started but not awaited, because this method is no coroutine. Callers such as
    // editTeamCategory go on while it may still be running.
    m_host->libraryStartUnawaited(saveLocalState(true), saveFailurePrefix);
}

QString KvoTeamLibrary::newTeamId() {
    return kvoNewTeamId(static_cast<std::int64_t>(m_clock.nowMillis()), m_random);
}

// Asks the cap about the step from the present size to one more: with 5 teams it checks 5 against
// 6.
bool KvoTeamLibrary::takesNewTeam() const {
    return !kvoTeamCapRefuses(m_teams.size(), m_teams.size() + 1);
}

// Runs from the dialog through the file copies to the push of the new state. Closing the dialog
// without a result ends it before anything is copied. The first cap check stands outside the try
// block, since at that point there is no copy to remove. The team is added only after its files
// are copied, so its track references point to local copies and not to the files the user picked.
QCoro::Task<> KvoTeamLibrary::createTeamFromCoaches() {
    m_host->libraryMarkInteraction();
    if (m_host->libraryTeamEditRefusedByPlayback() || !m_host->libraryTeamDialogs()) {
        co_return;
    }
    // The pointer becomes null if the library is destroyed while the dialog is open, which is why
    // it is tested before m_host is touched again.
    QPointer<KvoTeamLibrary> self(this);
    const std::optional<KvoTeamCreateResult> result =
        co_await m_host->libraryTeamDialogs()->createTeam(m_teams.size());
    if (!self || !m_host->libraryMounted() || !result) {
        co_return;
    }
    // Other teams may have come in while the dialog was open: the library as it is now decides,
    // before any file is copied and again before the team is added.
    refuseNewTeamPastCap();
    // Full paths of the copies made so far, main track first, kept so that the catch block can
    // delete them. A main track and two picked extras give three entries. The team itself stores
    // the relative form.
    QStringList copies;
    try {
        const QString mainCopy = co_await copyPickedNewTeamTrackToLocalStore(result->trackPath, result->name);
        copies.append(mainCopy);
        KvoExtraTrackList extraTracks;
        for (const KvoExtraTrackDraft& draft : result->extraTracks) {
            // A new team has no earlier track to fall back on, so a draft without a picked file is
            // dropped. resolveExtraTrackDrafts differs here: it keeps the track the draft already
            // had.
            if (!draft.hasPickedFile()) {
                continue;
            }
            const QString picked = *draft.pickedPath;
            const QString copy = co_await copyPickedExtraTrackToLocalStore(picked, result->name, draft.name);
            copies.append(copy);
            extraTracks.append(KvoExtraTrack(draft.id, draft.name.trimmed(), relativeTrackPath(copy)));
        }
        if (!self || !m_host->libraryMounted()) {
            co_return;
        }
        // No co_await stands between this check and the append, so no other coroutine on this
        // thread can add a team in between. Keep the two together.
        refuseNewTeamPastCap();
        appendCreatedTeam(*result, relativeTrackPath(mainCopy), extraTracks);
    } catch (const KvoTooManyTeamsError&) {
        // Nothing of the refused team stays behind.
        for (const QString& copy : std::as_const(copies)) {
            QFile::remove(copy);
        }
        // Passed on after the clean-up, so the awaiting caller still learns why no team was
        // created.
        throw;
    }
    co_await m_host->libraryPushTeamsState();
}

// The message gives the size the library would have reached, not its present one: at 40 teams it
// speaks of 41.
void KvoTeamLibrary::refuseNewTeamPastCap() const {
    if (!takesNewTeam()) {
        throw KvoTooManyTeamsError(QStringLiteral("Team nicht angelegt: die Bibliothek hätte ") +
                                   kvoTooManyTeamsText(m_teams.size() + 1));
    }
}

// Adds the team and selects it in one go, without suspending. The same id goes into the team, the
// current selection and the pending selection, so the three agree by the time the rebuild runs.
// The team starts with one new cut, made with this host's Pellar server id.
void KvoTeamLibrary::appendCreatedTeam(const KvoTeamCreateResult& result, const QString& track,
                                       const KvoExtraTrackList& extraTracks) {
    const QString id = newTeamId();
    const KvoTeam team(KvoTeam::Fields{
        .id = id,
        .name = result.name,
        .category = result.category,
        .club = result.club,
        .musicSetup = result.musicSetup,
        .track = track,
        .extraTracks = extraTracks,
        .segments = {kvoNewSyncedCut(m_clock, m_random, m_host->libraryPellarServerId())},
    });
    m_teams.append(team);
    m_currentId = id;
    m_pendingTeamSelectionId = id;
    // Microseconds, unlike the milliseconds newTeamId uses. Code that measures the age of the
    // selection must use the same unit.
    m_pendingTeamSelectionAt = m_clock.nowMicros();
    m_host->libraryRebuild();
    m_host->libraryQueueTeamSnapshot(team);
}

// Arguments are taken by value because the coroutine suspends during the copies, and references
// could outlive what they refer to. A picked file wins over the stored track. A draft left out
// here is missing from the edited team, so setAsideRemovedExtraTracks later treats its old track
// as removed.
QCoro::Task<KvoExtraTrackList> KvoTeamLibrary::resolveExtraTrackDrafts(QString teamName,
                                                                       QList<KvoExtraTrackDraft> drafts) {
    KvoExtraTrackList tracks;
    for (const KvoExtraTrackDraft& draft : std::as_const(drafts)) {
        const QString name = draft.name.trimmed();
        // Tested before the copy, so a draft without a name leaves no file behind.
        if (name.isEmpty()) {
            continue;
        }
        QString track = draft.track;
        if (draft.hasPickedFile()) {
            const QString picked = *draft.pickedPath;
            const QString copy = co_await copyPickedExtraTrackToLocalStore(picked, teamName, name);
            track = relativeTrackPath(copy);
        }
        // Reached with an empty track when the draft had none stored and no file was picked.
        if (track.trimmed().isEmpty()) {
            continue;
        }
        tracks.append(KvoExtraTrack(draft.id, name, track));
    }
    co_return tracks;
}

// Turns the dialog's drafts into programs, looking at the first two at most. editTeamCategory
// applies the same limit when it collects the picked ids, so change both together.
QCoro::Task<KvoMainProgramList> KvoTeamLibrary::resolveMainProgramDrafts(KvoTeam team, QString teamName,
                                                                         QList<KvoMainProgramDraft> drafts) {
    const KvoMainProgramList basePrograms = team.resolvedMainPrograms();
    KvoMainProgramList programs;
    const QList<KvoMainProgramDraft> considered = drafts.mid(0, 2);
    for (const KvoMainProgramDraft& draft : considered) {
        if (!draft.isConfigured()) {
            continue;
        }
        QString track = draft.track;
        if (draft.hasPickedFile()) {
            const QString picked = *draft.pickedPath;
            const QString copy =
                co_await copyPickedMainProgramTrackToLocalStore(picked, teamName, draft.name);
            track = relativeTrackPath(copy);
        }
        const QString name = draft.name.trimmed();
        if (track.trimmed().isEmpty() || name.isEmpty()) {
            continue;
        }
        const auto base = std::find_if(basePrograms.cbegin(), basePrograms.cend(),
                                       [&](const KvoMainProgram& p) { return p.id() == draft.id; });
        // Anchors are carried over only while the program keeps its track, since they mark
        // positions in that piece of music. A program that stays on a.mp3 keeps them; one switched
        // to b.mp3 starts with an empty list. The end test comes first because base must not be
        // dereferenced when the id is new.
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
    // If no draft survives, the first existing program stays, so an edit cannot strip a team of
    // its last program. A team that had none still gets an empty list.
    if (programs.isEmpty() && !basePrograms.isEmpty()) {
        programs.append(basePrograms.first());
    }
    co_return programs;
}

// Works with three states of the team: base is what the dialog showed, result is what the user
// entered, and current is the team after the dialog and copies are done. Comparing result with
// base tells whether the user changed anything; the changes are then laid onto current.
QCoro::Task<> KvoTeamLibrary::editTeamCategory(KvoTeam team) {
    m_host->libraryMarkInteraction();
    if (m_host->libraryTeamEditRefusedByPlayback()) {
        co_return;
    }
    QPointer<KvoTeamLibrary> self(this);
    const std::optional<QString> teamId = team.id();
    // Runs before the dialog so that recovered extra tracks are already in the list the user
    // edits. The team is read again by id below for the same reason, with the passed copy as
    // fallback.
    co_await recoverMissingExtraTracksFromLibrary(teamId);
    if (!self || !m_host->libraryMounted() || !m_host->libraryTeamDialogs()) {
        co_return;
    }
    const KvoTeam base = teamById(team.id()).value_or(team);
    const int archiveCount = m_host->librarySeasonArchiveCount(base.id());
    KvoTeamEditRequest request;
    request.team = base;
    request.hostUrl = m_host->libraryHostUrl();
    request.archiveCount = archiveCount;
    // Both run once the edit dialog has closed without a result.
    request.onNewSeason = [self, base]() {
        // The library may be gone by the time the callback runs, so it holds the guarded pointer
        // and its own copy of base.
        if (self) {
            self->m_host->libraryStartUnawaited(self->m_host->libraryStartNewSeason(base),
                                                QStringLiteral("Neue Saison fehlgeschlagen: "));
        }
    };
    request.onShowArchives = [self, base]() {
        if (self) {
            self->m_host->libraryStartUnawaited(
                self->m_host->libraryShowSeasonHistory(base),
                QStringLiteral("Saisonarchiv konnte nicht angezeigt werden: "));
        }
    };
    const std::optional<KvoTeamEditResult> result = co_await m_host->libraryTeamDialogs()->editTeam(request);
    if (!self || !m_host->libraryMounted() || !result) {
        co_return;
    }
    const QString name = result->name.trimmed();
    const KvoExtraTrackList extraTracks = co_await resolveExtraTrackDrafts(name, result->extraTracks);
    const KvoMainProgramList programs = co_await resolveMainProgramDrafts(base, name, result->mainPrograms);
    if (!self || !m_host->libraryMounted()) {
        co_return;
    }
    // The base texts are trimmed for the comparison, so a stored name "Falken " and an entered
    // "Falken" count as equal. An unchanged dialog ends without a new stamp, save or push.
    const bool basicsUnchanged =
        name == base.name().trimmed() && result->category == base.category().trimmed() &&
        result->club == base.club().trimmed() && result->musicSetup == base.musicSetup() &&
        kvoExtraTracksEqual(extraTracks, base.extraTracks());
    if (basicsUnchanged && kvoMainProgramsSameJson(programs, base.resolvedMainPrograms())) {
        co_return;
    }
    // The dialog was open for a while: cuts, anchors or tracks may have changed meanwhile (a remote,
    // a peer, the count track). Lay only what the dialog changes onto the team as it is now.
    const std::optional<KvoTeam> current = teamById(base.id());
    if (!current) {
        co_return; // deleted while the dialog was open
    }
    // Tells the merge which programs received a new file in this dialog, as opposed to those that
    // just carry their old track along.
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
    // Built from current, so whatever the dialog does not cover keeps its present value.
    const KvoTeam edited = current->copyWith(changes).withMainPrograms(
        kvoEditedProgramsOnCurrentTeam(*current, programs, pickedIds));
    replaceCurrentTeam(edited);
    // Must follow replaceCurrentTeam: the files in use are gathered from m_teams, and with the old
    // team still listed there the removed tracks would count as used and stay in place.
    co_await setAsideRemovedExtraTracks(*current, edited);
    if (!self || !m_host->libraryMounted()) {
        co_return;
    }
    // Read back from the library because replaceCurrentTeam stamps its own copy; edited does not
    // carry the new modification mark.
    m_host->libraryQueueTeamSnapshot(teamById(edited.id()).value_or(edited));
    co_await m_host->libraryPushTeamsState();
    if (!self || !m_host->libraryMounted()) {
        co_return;
    }
    // Whether or not the edited team is the current one: on stage its show track, else the tracks.
    if (m_host->libraryCompetitionMode()) {
        co_await m_host->libraryPrepareCompetitionTrack();
    } else {
        co_await m_host->libraryPreloadCurrentTeamTracks();
    }
}

// Moves the files of removed extra tracks into a folder beside the extra folder instead of
// deleting them. Left in place, they could be picked up again by the recovery that
// editTeamCategory runs first.
QCoro::Task<> KvoTeamLibrary::setAsideRemovedExtraTracks(KvoTeam before, KvoTeam after) {
    // Only first-season teams are recovered from their folders, so only they need this.
    if (after.seasonEpoch() > 0) {
        co_return;
    }
    // Tracks are matched by their reference, not by id or name, so a track that was only renamed
    // is not moved.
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
    QPointer<KvoTeamLibrary> self(this);
    // Covers all teams, since another one may play the same file. Canonical paths make different
    // references to one file compare equal.
    QStringList inUse;
    for (const QString& reference : kvoTeamTrackReferences(m_teams)) {
        const std::optional<QString> asReference = reference;
        if (const std::optional<QString> file = co_await resolveLibraryFile(asReference)) {
            inUse.append(QFileInfo(*file).canonicalFilePath());
        }
        if (!self) {
            co_return;
        }
    }
    bool moved = false;
    for (const QString& reference : std::as_const(removed)) {
        const std::optional<QString> asReference = reference;
        const std::optional<QString> file = co_await resolveLibraryFile(asReference);
        if (!self) {
            co_return;
        }
        if (!file) {
            continue;
        }
        const QString canonical = QFileInfo(*file).canonicalFilePath();
        for (const QString& folder : kvoTeamExtraTrackFolders(localLibraryRoot(), after)) {
            const QString extraFolder = QFileInfo(folder).canonicalFilePath();
            // The canonical path is empty when the folder does not exist. The folder itself is
            // excluded because only an entry inside it may be moved.
            if (extraFolder.isEmpty() || !kvoIsWithinCanonicalRoot(canonical, extraFolder) ||
                canonical == extraFolder) {
                continue;
            }
            // A loose file is one track, a sub-folder is one track: set aside the whole entry.
            const QString entryName = canonical.mid(extraFolder.size() + 1).section(QLatin1Char('/'), 0, 0);
            // For the folder /m/extra and the file /m/extra/Song/a.mp3 the entry is /m/extra/Song.
            const QString entry = extraFolder + QLatin1Char('/') + entryName;
            // The added slash keeps /m/extra/Song2/b.mp3 from counting as a use of /m/extra/Song.
            const bool used = std::any_of(inUse.cbegin(), inUse.cend(), [&](const QString& path) {
                return path == entry || path.startsWith(entry + QLatin1Char('/'));
            });
            if (used) {
                break;
            }
            const QString asideFolder =
                QFileInfo(extraFolder).dir().filePath(QStringLiteral("extra_removed"));
            const QString target = kvoUniqueFileInDirectory(asideFolder, entryName);
            // mkpath also succeeds if the folder already exists. A failed move is only logged: the
            // edit stands and the file stays where it was.
            if (QDir().mkpath(asideFolder) && QDir().rename(entry, target)) {
                m_host->libraryAppendLog(QStringLiteral("Entferntes Zusatzlied abgelegt: ") + target);
                moved = true;
            } else {
                m_host->libraryAppendLog(
                    QStringLiteral("Entferntes Zusatzlied konnte nicht verschoben werden: ") + entry);
            }
            break;
        }
    }
    // Cached lookups may still name the old location of a moved file.
    if (moved) {
        m_libraryFileCache.clear();
    }
}

// Filters the list as it is after the dialog, so teams that arrived meanwhile survive. Only the
// list changes here; the team's files are not touched.
QCoro::Task<> KvoTeamLibrary::deleteTeamFromCoaches(KvoTeam team) {
    m_host->libraryMarkInteraction();
    if (m_host->libraryTeamEditRefusedByPlayback() || !m_host->libraryTeamDialogs()) {
        co_return;
    }
    QPointer<KvoTeamLibrary> self(this);
    const std::optional<bool> confirmed = co_await m_host->libraryTeamDialogs()->confirmDelete(team);
    // An empty optional also differs from true, so closing the dialog counts as a refusal.
    if (!self || !m_host->libraryMounted() || confirmed != true) {
        co_return;
    }
    KvoTeamList remaining;
    for (const KvoTeam& existing : std::as_const(m_teams)) {
        if (existing.id() != team.id()) {
            remaining.append(existing);
        }
    }
    m_teams = remaining;
    // Deleting the current team selects the first one left, or none. Deleting another team keeps
    // the selection.
    if (m_currentId == team.id()) {
        m_currentId = remaining.isEmpty() ? std::nullopt : std::optional<QString>(remaining.first().id());
    }
    m_host->libraryRebuild();
    co_await m_host->libraryPushTeamsState();
}

// newIndex is the position in the finished list. Moving 0 to 2 in A, B, C, D first leaves B, C, D
// and then gives B, C, A, D. The range check also keeps the insert valid, since after the removal
// the highest allowed index is exactly the end of the list.
void KvoTeamLibrary::reorderTeams(int oldIndex, int newIndex) {
    m_host->libraryMarkInteraction();
    const int count = static_cast<int>(m_teams.size());
    if (oldIndex == newIndex || oldIndex < 0 || newIndex < 0 || oldIndex >= count || newIndex >= count) {
        return;
    }
    KvoTeamList next = m_teams;
    const KvoTeam moved = next.takeAt(oldIndex);
    next.insert(newIndex, moved);
    m_teams = next;
    m_host->libraryRebuild();
    // The event carries the ids of the whole new order rather than the single move, and names no
    // team because it concerns all of them.
    KvoJson order = KvoJson::array();
    for (const KvoTeam& team : std::as_const(m_teams)) {
        order.push_back(kvoToUtf8(team.id()));
    }
    KvoJson payload = KvoJson::object();
    payload["order"] = order;
    m_host->libraryQueuePellarEvent(QStringLiteral("teams.reorder"), payload, std::nullopt);
    m_host->libraryStartUnawaited(m_host->libraryPushTeamsState(), kvoTeamsPushFailure);
}

void KvoTeamLibrary::toggleTeamReorderMode() {
    if (m_teams.size() < 2) {
        return;
    }
    m_teamReorderMode = !m_teamReorderMode;
    m_host->libraryRebuild();
}
