// The cut studio's edits of the current team's cut list and extra-track order. Time, name and add
// give the cut a new revision, replace the team (saved with a timestamped backup), queue the cut
// for the paired hosts and publish the teams; delete and the two reorders change only the lists.
#include "main/desktop_page_state.h"

#include "kvo_active_cut.h"
#include "kvo_cut_dialogs.h"
#include "main/kvo_task_failure_texts.h"
#include "model/kvo_cut_identity.h"
#include "model/kvo_list_move.h"
#include "sync/kvo_cut_list_events.h"
#include "widgets/kvo_time_format.h"

#include <QPointer>

namespace {

// An empty list has no valid index, because 0 < 0 is false.
bool validIndex(int index, qsizetype count) {
    return index >= 0 && index < count;
}

// Gives the position of the first cut with this sync id, or -1. Positions shift when cuts are
// moved or removed, so an id kept across a wait is turned back into an index here.
int indexOfCut(const KvoSegmentList& cuts, const QString& syncId) {
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        if (cuts.at(i).syncId() == syncId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

// Swaps in a new list of teams and keeps _activeCutIndex on the right cut. The old team is copied
// before _teams is overwritten, because kvoFollowActiveCut compares the old cut list with the new
// one. Without an active cut there is no index to carry over.
void KorvantoDesktopPageState::_replaceTeamList(KvoTeamList next) {
    const std::optional<KvoTeam> before = _activeCutIndex ? _currentTeam() : std::nullopt;
    _teams = std::move(next);
    if (!before) {
        return;
    }
    const std::optional<KvoTeam> after = _currentTeam();
    // An index has a meaning only within one team's cut list, so it is recalculated only when the
    // same team is current before and after the swap.
    if (after && after->id() == before->id()) {
        _activeCutIndex = kvoFollowActiveCut(before->segments(), after->segments(), _activeCutIndex);
    }
}

// Shared last step of the time and name edits. index must be valid in before.segments(); both
// callers check it against the same team copy. The cut is stamped first, so the stored list and
// the queued event carry the same revision.
void KorvantoDesktopPageState::_storeEditedCurrentCut(const KvoTeam& before, int index,
                                                      const KvoSegment& edited) {
    const KvoSegment cut = kvoMarkCutChanged(m_clock, _pellar->_pellarServerId, edited);
    KvoSegmentList cuts = before.segments();
    cuts[index] = cut;
    _replaceCurrentTeam(before.copyWith({.segments = cuts}));
    _queueCutUpsert(before, cut, index);
    _startUnawaited(_pushTeamsState(), kvoTeamsPushFailure);
}

// Checks the text against the cut's present times and the main duration, then edits a copy in
// which one of the two times differs. Rejected input shows a notice and stores nothing.
void KorvantoDesktopPageState::_setCurrentSegmentTime(int index, const QString& text, bool isEnd) {
    _markHostInteraction();
    const std::optional<KvoTeam> team = _currentTeam();
    if (!team || _teamEditRefusedByPlayback() || !validIndex(index, team->segments().size())) {
        return;
    }
    const KvoSegment& cut = team->segments().at(index);
    // An unset start goes into the check as 0.0, while an unset end is passed on as unset.
    const kvo::CutTimeInputValidation result = kvo::validateCutTimeInput(
        text, cut.start().value_or(0.0), cut.end(), isEnd, kvo::Duration(_mainDuration));
    if (!result.isValid) {
        _showShortcutNotice(
            kvo::cutTimeInputIssueMessage(result.issue.value_or(kvo::CutTimeInputIssue::invalidFormat)));
        return;
    }
    // An unset start is not 0; an empty end on a cut without end is no change either.
    if (result.seconds == (isEnd ? cut.end() : cut.start())) {
        // Returning here spares an unchanged cut a new revision, a backup and an event.
        return;
    }
    KvoSegment edited;
    if (!isEnd) {
        edited = cut.copyWith({.start = *result.seconds});
    } else if (result.seconds) {
        edited = cut.copyWith({.end = *result.seconds});
    } else {
        // The end is removed through a flag of its own; leaving .end out, as the start edit above
        // does, is no request to remove it.
        edited = cut.copyWith({.clearEnd = true});
    }
    _storeEditedCurrentCut(*team, index, edited);
}

// Compares after trimming: with "Pyramide" stored, " Pyramide " is no change. An empty text is not
// refused and is stored as an empty name.
void KorvantoDesktopPageState::_setCurrentSegmentName(int index, const QString& text) {
    _markHostInteraction();
    const std::optional<KvoTeam> team = _currentTeam();
    if (!team || _teamEditRefusedByPlayback() || !validIndex(index, team->segments().size())) {
        return;
    }
    const KvoSegment& cut = team->segments().at(index);
    const QString name = text.trimmed();
    if (name == cut.name()) {
        return;
    }
    _storeEditedCurrentCut(*team, index, cut.copyWith({.name = name}));
}

// Runs in two halves around the confirmation dialog and does nothing outside reorder mode. Only
// the team id, the sync id and the guarded pointer are used after the wait, not index or the first
// team copy.
QCoro::Task<> KorvantoDesktopPageState::_deleteCurrentSegment(int index) {
    _markHostInteraction();
    const std::optional<KvoTeam> team = _currentTeam();
    if (!team || !_segmentReorderMode || !validIndex(index, team->segments().size())) {
        co_return;
    }
    // The list may change while the dialog is open (a remote command, a peer event): the cut is
    // found again by its sync id in the team it was asked for.
    const QString teamId = team->id();
    const QString syncId = team->segments().at(index).syncId();
    QPointer<KorvantoDesktopPageState> self(this);
    const std::optional<bool> answer =
        m_cutDialogs ? co_await m_cutDialogs->confirmCutDelete() : std::optional<bool>();
    // The page can be destroyed during the wait, so self is tested before any member is read. Only
    // an explicit true deletes; a missing dialog object leaves the answer empty and ends here too.
    if (!self || !_mounted || answer != true) {
        co_return;
    }
    const std::optional<KvoTeam> now = _teamById(teamId);
    const int currentIndex = now ? indexOfCut(now->segments(), syncId) : -1;
    if (currentIndex < 0) {
        co_return;
    }
    KvoSegmentList cuts = now->segments();
    const KvoSegment removed = cuts.takeAt(currentIndex);
    _replaceCurrentTeam(now->copyWith({.segments = cuts}));
    _queuePellarEvent(QStringLiteral("team.cut.delete"),
                      kvoCutDeleteEventPayload(removed, now->resolvedActiveProgramId()), now->id());
    // Reordering needs two entries in at least one list. Going from two cuts to one ends the mode
    // when there is one extra track, but not when there are two.
    if (cuts.size() < 2 && now->extraTracks().size() < 2 && _segmentReorderMode) {
        _segmentReorderMode = false;
        _requestRebuild();
    }
    co_await _pushTeamsState();
}

// The push is awaited inside the task, so its failure also comes under this text and not under
// kvoTeamsPushFailure.
void KorvantoDesktopPageState::deleteCurrentSegment(int index) {
    _startUnawaited(_deleteCurrentSegment(index), QStringLiteral("Cut konnte nicht gelöscht werden: "));
}

void KorvantoDesktopPageState::_addCurrentSegment() {
    _markHostInteraction();
    const std::optional<KvoTeam> team = _currentTeam();
    if (!team || _teamEditRefusedByPlayback()) {
        return;
    }
    const KvoSegment cut = kvoNewSyncedCut(m_clock, m_random, _pellar->_pellarServerId);
    KvoSegmentList cuts = team->segments();
    cuts.append(cut);
    _replaceCurrentTeam(team->copyWith({.segments = cuts}));
    // cuts already holds the new entry: with three cuts before, size() - 1 gives index 3.
    _queueCutUpsert(*team, cut, static_cast<int>(cuts.size()) - 1);
    if (_segmentReorderMode) {
        _segmentReorderMode = false;
        _requestRebuild();
    }
    _startUnawaited(_pushTeamsState(), kvoTeamsPushFailure);
}

// Fewer than two tracks need no test of their own, since two different valid indexes cannot exist
// then.
void KorvantoDesktopPageState::_reorderCurrentExtraTracks(int from, int to) {
    _markHostInteraction();
    const std::optional<KvoTeam> team = _currentTeam();
    if (!team || from == to || !validIndex(from, team->extraTracks().size()) ||
        !validIndex(to, team->extraTracks().size())) {
        return;
    }
    const KvoExtraTrackList tracks = kvoMoveEntry(team->extraTracks(), from, to);
    _replaceCurrentTeam(team->copyWith({.extraTracks = tracks}));
    _queuePellarEvent(QStringLiteral("team.extraTracks"), kvoExtraTracksEventPayload(tracks), team->id());
    _startUnawaited(_pushTeamsState(), kvoTeamsPushFailure);
}

// Does not ask _teamEditRefusedByPlayback(), unlike the time, name and add edits. The event is
// built from the whole list after the move, not from the two positions.
void KorvantoDesktopPageState::_reorderCurrentSegments(int from, int to) {
    _markHostInteraction();
    const std::optional<KvoTeam> team = _currentTeam();
    if (!team || team->segments().size() < 2 || from == to || !validIndex(from, team->segments().size()) ||
        !validIndex(to, team->segments().size())) {
        return;
    }
    const KvoSegmentList cuts = kvoMoveEntry(team->segments(), from, to);
    _replaceCurrentTeam(team->copyWith({.segments = cuts}));
    _queuePellarEvent(QStringLiteral("team.cuts.order"),
                      kvoCutsOrderEventPayload(cuts, team->resolvedActiveProgramId()), team->id());
    _startUnawaited(_pushTeamsState(), kvoTeamsPushFailure);
}

// Switching on needs two cuts or two extra tracks. Switching off is possible at any time, so the
// mode cannot get stuck when the lists shrink or no team is current.
void KorvantoDesktopPageState::_toggleSegmentReorderMode() {
    const std::optional<KvoTeam> team = _currentTeam();
    const bool enoughToReorder = team && (team->segments().size() >= 2 || team->extraTracks().size() >= 2);
    if (!enoughToReorder && !_segmentReorderMode) {
        return;
    }
    _segmentReorderMode = !_segmentReorderMode;
    _requestRebuild();
}
