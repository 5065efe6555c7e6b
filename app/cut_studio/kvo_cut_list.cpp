/*
 * Carries out the edits of the current team's cuts and extra tracks through the host. An edit
 * reads the team as a copy, checks it, builds a changed copy and hands that back; only then does
 * it queue the event and publish the teams. Edits mark the interaction before their checks, so a
 * refused one counts as well. Delete is the only one that waits for an answer in between, and
 * therefore reads the team a second time.
 */
#include "kvo_cut_list.h"

#include "kvo_active_cut.h"
#include "kvo_cut_dialogs.h"
#include "main/kvo_task_failure_texts.h"
#include "model/kvo_cut_identity.h"
#include "model/kvo_list_move.h"
#include "sync/kvo_cut_list_events.h"
#include "widgets/kvo_time_format.h"

#include <QPointer>

namespace {

bool cutListValidIndex(int index, qsizetype count) {
    return index >= 0 && index < count;
}

int cutListIndexOfCut(const KvoSegmentList& cuts, const QString& syncId) {
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        if (cuts.at(i).syncId() == syncId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

KvoCutList::KvoCutList(KvoClock& clock, KvoRandom& random, std::unique_ptr<KvoCutListHost> host,
                       QObject* parent)
    : QObject(parent), m_clock(clock), m_random(random), m_host(std::move(host)) {}

KvoCutList::~KvoCutList() = default;

void KvoCutList::_replaceTeamList(KvoTeamList next) {
    // Read before the new list goes in, because the old order of the cuts is needed to follow the
    // playing one. Without an active cut there is nothing to follow.
    const std::optional<KvoTeam> before =
        m_host->cutListActiveCutIndex() ? m_host->cutListCurrentTeam() : std::nullopt;
    m_host->cutListSetTeams(std::move(next));
    if (!before) {
        return;
    }
    const std::optional<KvoTeam> after = m_host->cutListCurrentTeam();
    // An index means something only within the same team. If cut 2 plays and cut 0 is removed, the
    // active index becomes 1.
    if (after && after->id() == before->id()) {
        m_host->cutListSetActiveCutIndex(
            kvoFollowActiveCut(before->segments(), after->segments(), m_host->cutListActiveCutIndex()));
    }
}

void KvoCutList::_storeEditedCurrentCut(const KvoTeam& before, int index, const KvoSegment& edited) {
    const KvoSegment cut = kvoMarkCutChanged(m_clock, m_host->cutListServerId(), edited);
    KvoSegmentList cuts = before.segments();
    // The index is not checked here; callers get their team from _teamForCutEdit, which has done
    // so.
    cuts[index] = cut;
    m_host->cutListReplaceCurrentTeam(before.copyWith({.segments = cuts}));
    m_host->cutListQueueCutUpsert(before, cut, index);
    m_host->cutListStartUnawaited(m_host->cutListPushTeams(), kvoTeamsPushFailure);
}

std::optional<KvoTeam> KvoCutList::_teamForCutEdit(int index) {
    m_host->cutListMarkInteraction();
    std::optional<KvoTeam> team = m_host->cutListCurrentTeam();
    // The range check here is what lets the callers use at(index) directly.
    if (!team || m_host->cutListEditRefusedByPlayback() ||
        !cutListValidIndex(index, team->segments().size())) {
        return std::nullopt;
    }
    return team;
}

void KvoCutList::_setCurrentSegmentTime(int index, const QString& text, bool isEnd) {
    const std::optional<KvoTeam> team = _teamForCutEdit(index);
    if (!team) {
        return;
    }
    const KvoSegment& cut = team->segments().at(index);
    // For the check alone, an unset start counts as 0; the end is passed on as it is, set or not.
    const kvo::CutTimeInputValidation result = kvo::validateCutTimeInput(
        text, cut.start().value_or(0.0), cut.end(), isEnd, kvo::Duration(m_host->cutListMainDuration()));
    if (!result.isValid) {
        m_host->cutListShowNotice(
            kvo::cutTimeInputIssueMessage(result.issue.value_or(kvo::CutTimeInputIssue::invalidFormat)));
        return;
    }
    // An unset start is not 0; an empty end on a cut without end is no change either.
    if (result.seconds == (isEnd ? cut.end() : cut.start())) {
        // Stopping here spares an unchanged cut a new revision, an event and a publication.
        return;
    }
    KvoSegment edited;
    if (!isEnd) {
        edited = cut.copyWith({.start = *result.seconds});
    } else if (result.seconds) {
        edited = cut.copyWith({.end = *result.seconds});
    } else {
        // Removing the end takes its own flag, since a field left out of copyWith keeps its value.
        edited = cut.copyWith({.clearEnd = true});
    }
    _storeEditedCurrentCut(*team, index, edited);
}

void KvoCutList::_setCurrentSegmentName(int index, const QString& text) {
    const std::optional<KvoTeam> team = _teamForCutEdit(index);
    if (!team) {
        return;
    }
    const KvoSegment& cut = team->segments().at(index);
    const QString name = text.trimmed();
    // Compared after trimming, so added blanks at either end are no change. An empty name is
    // accepted and stored.
    if (name == cut.name()) {
        return;
    }
    _storeEditedCurrentCut(*team, index, cut.copyWith({.name = name}));
}

QCoro::Task<> KvoCutList::_deleteCurrentSegment(int index) {
    m_host->cutListMarkInteraction();
    const std::optional<KvoTeam> team = m_host->cutListCurrentTeam();
    if (!team || !_segmentReorderMode || !cutListValidIndex(index, team->segments().size())) {
        co_return;
    }
    // The list may change while the dialog is open (a remote command, a peer event): the cut is
    // found again by its sync id in the team it was asked for.
    const QString teamId = team->id();
    const QString syncId = team->segments().at(index).syncId();
    // This object may be destroyed while the coroutine is suspended in the dialog.
    QPointer<KvoCutList> self(this);
    const std::optional<bool> answer =
        m_cutDialogs ? co_await m_cutDialogs->confirmCutDelete() : std::optional<bool>();
    // self must be tested first: m_host belongs to this object and may be gone with it. Both "no"
    // and no answer end the delete.
    if (!self || !m_host->cutListMounted() || answer != true) {
        co_return;
    }
    const std::optional<KvoTeam> now = m_host->cutListTeamById(teamId);
    // If cut 3 was chosen and cut 1 vanished meanwhile, the cut is found at 2; if it is gone
    // itself, the result is -1 and nothing happens.
    const int currentIndex = now ? cutListIndexOfCut(now->segments(), syncId) : -1;
    if (currentIndex < 0) {
        co_return;
    }
    KvoSegmentList cuts = now->segments();
    const KvoSegment removed = cuts.takeAt(currentIndex);
    m_host->cutListReplaceCurrentTeam(now->copyWith({.segments = cuts}));
    m_host->cutListQueueEvent(QStringLiteral("team.cut.delete"),
                              kvoCutDeleteEventPayload(removed, now->resolvedActiveProgramId()), now->id());
    // Edit mode ends once neither list has two entries left to reorder: deleting one of two cuts
    // beside a single extra track ends it, beside two extra tracks it stays.
    if (cuts.size() < 2 && now->extraTracks().size() < 2 && _segmentReorderMode) {
        _segmentReorderMode = false;
        m_host->cutListRebuild();
    }
    // Awaited rather than started on its own, so a failed publication reaches the caller of this
    // task.
    co_await m_host->cutListPushTeams();
}

void KvoCutList::deleteCurrentSegment(int index) {
    m_host->cutListStartUnawaited(_deleteCurrentSegment(index),
                                  QStringLiteral("Cut konnte nicht gelöscht werden: "));
}

void KvoCutList::_addCurrentSegment() {
    m_host->cutListMarkInteraction();
    const std::optional<KvoTeam> team = m_host->cutListCurrentTeam();
    if (!team || m_host->cutListEditRefusedByPlayback()) {
        return;
    }
    const KvoSegment cut = kvoNewSyncedCut(m_clock, m_random, m_host->cutListServerId());
    KvoSegmentList cuts = team->segments();
    cuts.append(cut);
    m_host->cutListReplaceCurrentTeam(team->copyWith({.segments = cuts}));
    // The upsert gets the team without the new cut, so the index is one past its last cut: 3 for a
    // team that had three.
    m_host->cutListQueueCutUpsert(*team, cut, static_cast<int>(cuts.size()) - 1);
    if (_segmentReorderMode) {
        _segmentReorderMode = false;
        m_host->cutListRebuild();
    }
    m_host->cutListStartUnawaited(m_host->cutListPushTeams(), kvoTeamsPushFailure);
}

void KvoCutList::_reorderCurrentExtraTracks(int from, int to) {
    m_host->cutListMarkInteraction();
    const std::optional<KvoTeam> team = m_host->cutListCurrentTeam();
    // Two different valid indices exist only in a list of at least two, so no separate size check
    // is needed.
    if (!team || from == to || !cutListValidIndex(from, team->extraTracks().size()) ||
        !cutListValidIndex(to, team->extraTracks().size())) {
        return;
    }
    const KvoExtraTrackList tracks = kvoMoveEntry(team->extraTracks(), from, to);
    m_host->cutListReplaceCurrentTeam(team->copyWith({.extraTracks = tracks}));
    m_host->cutListQueueEvent(QStringLiteral("team.extraTracks"), kvoExtraTracksEventPayload(tracks),
                              team->id());
    m_host->cutListStartUnawaited(m_host->cutListPushTeams(), kvoTeamsPushFailure);
}

// Unlike time, name and add, a reorder is not refused during playback. Its event is built from the
// whole new order, not from the two indices.
void KvoCutList::_reorderCurrentSegments(int from, int to) {
    m_host->cutListMarkInteraction();
    const std::optional<KvoTeam> team = m_host->cutListCurrentTeam();
    if (!team || team->segments().size() < 2 || from == to ||
        !cutListValidIndex(from, team->segments().size()) ||
        !cutListValidIndex(to, team->segments().size())) {
        return;
    }
    const KvoSegmentList cuts = kvoMoveEntry(team->segments(), from, to);
    m_host->cutListReplaceCurrentTeam(team->copyWith({.segments = cuts}));
    m_host->cutListQueueEvent(QStringLiteral("team.cuts.order"),
                              kvoCutsOrderEventPayload(cuts, team->resolvedActiveProgramId()), team->id());
    m_host->cutListStartUnawaited(m_host->cutListPushTeams(), kvoTeamsPushFailure);
}

void KvoCutList::_toggleSegmentReorderMode() {
    const std::optional<KvoTeam> team = m_host->cutListCurrentTeam();
    const bool enoughToReorder = team && (team->segments().size() >= 2 || team->extraTracks().size() >= 2);
    // Only switching on needs two entries in one of the lists; switching off must work even after
    // the lists have shrunk.
    if (!enoughToReorder && !_segmentReorderMode) {
        return;
    }
    _segmentReorderMode = !_segmentReorderMode;
    m_host->cutListRebuild();
}
