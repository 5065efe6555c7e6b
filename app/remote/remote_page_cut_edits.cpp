// The remote page's edits of the host's current team and its team and program picks: each changes
// the remote's own copy at once and sends one command that makes the host do the real edit.
#include "kvo_remote_command_dialogs.h"
#include "kvo_remote_commands.h"
#include "kvo_remote_cut_edits.h"
#include "kvo_remote_page_state.h"
#include "util/kvo_clock.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

// The list with the team of the same id replaced.
KvoTeamList remoteTeamsWithReplaced(KvoTeamList teams, const KvoTeam& team) {
    // A team whose id isn't listed leaves the list as it was; nothing is appended.
    for (KvoTeam& entry : teams) {
        if (entry.id() == team.id()) {
            entry = team;
        }
    }
    return teams;
}

} // namespace

void KvoRemotePageState::_replaceCurrentSegment(int index, const KvoSegment& cut) {
    const std::optional<KvoTeam> team = _currentTeam();
    if (!team) {
        return;
    }
    const std::optional<KvoTeam> edited = kvoRemoteTeamWithCut(*team, index, cut, m_clock.nowMillis());
    // No edited team means there is nothing to change, and the mirror is left alone.
    if (!edited) {
        return;
    }
    // The change is made on a copy and handed over whole through setMirror(), so m_mirror isn't
    // altered halfway. Unlike _replaceCurrentTeam(), this path sets no hold.
    KvoRemoteMirror mirror = m_mirror;
    mirror.values.teams = remoteTeamsWithReplaced(mirror.values.teams, *edited);
    setMirror(std::move(mirror));
}

void KvoRemotePageState::_replaceCurrentTeam(const KvoTeam& team) {
    KvoRemoteMirror mirror = m_mirror;
    mirror.holds.pendingTeam = team;
    // The hold is stored as an end time, not a duration: the clock's present value plus
    // kvoRemotePendingValueHoldMs.
    mirror.holds.pendingTeamUntil = m_clock.nowMillis() + kvoRemotePendingValueHoldMs;
    mirror.values.teams = remoteTeamsWithReplaced(mirror.values.teams, team);
    // With no team selected, the edited one becomes the current team; an existing selection stays.
    if (!mirror.values.currentId) {
        mirror.values.currentId = team.id();
    }
    setMirror(std::move(mirror));
}

QCoro::Task<> KvoRemotePageState::_updateSegment(int index, KvoSegment cut) {
    const std::optional<KvoTeam> team = _currentTeam();
    if (!team) {
        co_return;
    }
    // Changes the local copy before the command goes out. The arguments carry the id of the team
    // read above, so the host is told which team the index belongs to.
    _replaceCurrentSegment(index, cut);
    const QString action = QStringLiteral("update_segment");
    KvoJson args = kvoRemoteUpdateSegmentArgs(team->id(), index, cut);
    co_await _dispatchRemoteAction(action, std::move(args));
}

void KvoRemotePageState::_setRemoteSegmentTime(int index, const QString& text, bool isEnd) {
    const std::optional<KvoTeam> team = _currentTeam();
    // Time edits are dropped without a notice while playback blocks them.
    if (!team || kvoRemoteEditBlockedByPlayback(m_mirror.values)) {
        return;
    }
    const KvoRemoteCutTimeEdit edit =
        kvoRemoteCutTimeEdit(*team, index, text, isEnd, m_mirror.positions.durationMs);
    // The edit has three results: a notice is shown and ends it, a cut is sent, and neither means
    // there is nothing to do.
    if (edit.notice) {
        _showRemoteNotice(*edit.notice);
        return;
    }
    if (edit.cut) {
        startCommandUnawaited(_updateSegment(index, *edit.cut), "Cut-Zeit senden");
    }
}

void KvoRemotePageState::_setRemoteSegmentName(int index, const QString& name) {
    const std::optional<KvoTeam> team = _currentTeam();
    if (!team || kvoRemoteEditBlockedByPlayback(m_mirror.values)) {
        return;
    }
    // No value means no rename, so no command is sent.
    if (const std::optional<KvoSegment> renamed = kvoRemoteCutRename(*team, index, name)) {
        startCommandUnawaited(_updateSegment(index, *renamed), "Cut-Name senden");
    }
}

QCoro::Task<> KvoRemotePageState::_deleteRemoteSegment(int index) {
    try {
        const std::optional<KvoTeam> team = _currentTeam();
        // The range check has to come first, because at() below needs an existing index.
        if (!team || !m_screen.segmentEditMode || index < 0 || index >= team->segments().size()) {
            co_return;
        }
        // The list may change while the dialog is open (the host's document, another remote, a
        // peer): the cut is found again by its identity, in the team it was asked for.
        const QString teamId = team->id();
        const QString identity = kvoRemoteCutIdentity(team->segments().at(index));
        QPointer<KvoRemotePageState> self(this);
        KvoRemoteCommandDialogs* dialogs = m_commandDialogs;
        // Without a dialog object there is no answer, and only an explicit yes deletes.
        const std::optional<bool> answer =
            dialogs ? co_await dialogs->confirmRemoteCutDelete() : std::optional<bool>();
        // Tests self first, as m_mounted belongs to a page that may be gone after the wait.
        if (!self || !m_mounted || answer != true) {
            co_return;
        }
        const std::optional<KvoTeam> now = _currentTeam();
        // The index may have moved. If the cut was at 2 and the one at 0 vanished during the
        // dialog, it is found at 1, and 1 is what gets removed and sent. A different current team
        // gives -1 and ends the deletion.
        const int currentIndex =
            now && now->id() == teamId ? kvoRemoteIndexOfCut(now->segments(), identity) : -1;
        if (currentIndex < 0) {
            co_return;
        }
        KvoSegmentList cuts = now->segments();
        cuts.removeAt(currentIndex);
        _replaceCurrentTeam(now->copyWith({.segments = cuts}));
        // The mode may have been left during the dialog, so it is read again. cuts.size() already
        // counts without the deleted cut.
        if (m_screen.segmentEditMode &&
            kvoRemoteEditModeEndsAfterDelete(cuts.size(), now->extraTracks().size())) {
            m_screen.segmentEditMode = false;
            Q_EMIT screenChanged();
        }
        const QString action = QStringLiteral("delete_segment");
        KvoJson args = KvoJson::object();
        args["teamId"] = kvoToUtf8(teamId);
        args["index"] = currentIndex;
        co_await _dispatchRemoteAction(action, std::move(args));
    } catch (const std::exception& error) {
        qWarning("Korvanto: Cut konnte nicht gelöscht werden: %s", error.what());
    } catch (...) {
        qWarning("Korvanto: Cut konnte nicht gelöscht werden: unbekannter Fehler");
    }
}

void KvoRemotePageState::_addRemoteSegment() {
    const std::optional<KvoTeam> team = _currentTeam();
    if (!team || kvoRemoteEditBlockedByPlayback(m_mirror.values)) {
        return;
    }
    // Shows a new cut at once, while the command below names only the team and leaves creating the
    // real cut to the host.
    _replaceCurrentTeam(kvoRemoteTeamWithNewCut(*team));
    if (m_screen.segmentEditMode) {
        m_screen.segmentEditMode = false;
        Q_EMIT screenChanged();
    }
    startCommandUnawaited(
        _dispatchRemoteAction(QStringLiteral("add_segment"), KvoJson{{"teamId", kvoToUtf8(team->id())}}),
        "Cut hinzufügen");
}

void KvoRemotePageState::_reorderRemoteSegments(int oldIndex, int newIndex) {
    const std::optional<KvoTeam> team = _currentTeam();
    const std::optional<KvoTeam> moved =
        team ? kvoRemoteTeamWithMovedCut(*team, oldIndex, newIndex) : std::nullopt;
    // A moved team exists only if there was a current one, so team->id() below needs no check of
    // its own.
    if (!moved) {
        return;
    }
    // The page shows the new order first; the command then carries the same two indexes for the
    // host to repeat the move.
    _replaceCurrentTeam(*moved);
    startCommandUnawaited(
        _dispatchRemoteAction(
            QStringLiteral("reorder_segment"),
            KvoJson{{"teamId", kvoToUtf8(team->id())}, {"oldIndex", oldIndex}, {"newIndex", newIndex}}),
        "Cut-Reihenfolge senden");
}

void KvoRemotePageState::_reorderRemoteExtraTracks(int oldIndex, int newIndex) {
    const std::optional<KvoTeam> team = _currentTeam();
    const std::optional<KvoTeam> moved =
        team ? kvoRemoteTeamWithMovedExtraTrack(*team, oldIndex, newIndex) : std::nullopt;
    if (!moved) {
        return;
    }
    // Same order of steps as for the cuts, but the indexes count within the extra tracks.
    _replaceCurrentTeam(*moved);
    startCommandUnawaited(
        _dispatchRemoteAction(
            QStringLiteral("reorder_extra_track"),
            KvoJson{{"teamId", kvoToUtf8(team->id())}, {"oldIndex", oldIndex}, {"newIndex", newIndex}}),
        "Einspieler-Reihenfolge senden");
}

void KvoRemotePageState::_toggleRemoteSegmentReorderMode() {
    // Entering the mode needs a team, but leaving it works without one, so the page can't get
    // stuck in it when the team disappears.
    if (!_currentTeam() && !m_screen.segmentEditMode) {
        return;
    }
    m_screen.segmentEditMode = !m_screen.segmentEditMode;
    Q_EMIT screenChanged();
}

void KvoRemotePageState::_toggleDeckSplitMode() {
    if (m_mirror.positions.cutCaptureActive) {
        _showRemoteNotice(QStringLiteral("Cut-Aufnahme zuerst beenden"));
        return;
    }
    m_screen.deckSplitMode = !m_screen.deckSplitMode;
    Q_EMIT screenChanged();
}

QCoro::Task<> KvoRemotePageState::_selectTeam(QString id) {
    // Counts as an interaction even if the pick is refused below.
    _markRemoteInteraction();
    // Refers into m_mirror, so it is used only before setMirror() replaces the contents.
    const KvoTeamList& teams = m_mirror.values.teams;
    if (kvoRemoteEditBlockedByPlayback(m_mirror.values) ||
        std::none_of(teams.begin(), teams.end(), [&id](const KvoTeam& team) { return team.id() == id; })) {
        co_return;
    }
    KvoRemoteMirror mirror = m_mirror;
    mirror.values.currentId = id;
    // The pick is also noted with its time, apart from currentId, so that it can be told from a
    // selection the host reported.
    mirror.holds.pendingSelectedTeamId = id;
    mirror.holds.pendingSelectedTeamAt = m_clock.nowMillis();
    // Has to precede the dispatch, which applies its own expected effect on top of m_mirror.
    setMirror(std::move(mirror));
    const QString action = QStringLiteral("select_team");
    KvoJson args = KvoJson::object();
    args["id"] = kvoToUtf8(id);
    co_await _dispatchRemoteAction(action, std::move(args));
}

QCoro::Task<> KvoRemotePageState::_selectRemoteMainProgram(QString teamId, QString programId) {
    _markRemoteInteraction();
    // Only the current team's program can be switched, and not while playback blocks edits.
    if (kvoRemoteEditBlockedByPlayback(m_mirror.values) || m_mirror.values.currentId != teamId) {
        co_return;
    }
    const KvoTeamList& teams = m_mirror.values.teams;
    const auto found = std::find_if(teams.begin(), teams.end(),
                                    [&teamId](const KvoTeam& team) { return team.id() == teamId; });
    if (found == teams.end()) {
        co_return;
    }
    const KvoTeam switched = found->withActiveProgram(programId);
    // If the switch leaves the record the same, position and duration are kept and the host gets
    // no command.
    if (switched.isSameRecord(*found)) {
        co_return;
    }
    KvoRemoteMirror mirror = m_mirror;
    mirror.values.teams = remoteTeamsWithReplaced(mirror.values.teams, switched);
    // Position, duration and active cut belong to the previous program, so they are cleared
    // together with the switch.
    mirror.positions.currentTimeMs = 0;
    mirror.positions.durationMs = 0;
    mirror.positions.activeSegment.reset();
    setMirror(std::move(mirror));
    const QString action = QStringLiteral("select_main_program");
    KvoJson args = KvoJson::object();
    args["teamId"] = kvoToUtf8(teamId);
    args["programId"] = kvoToUtf8(programId);
    co_await _dispatchRemoteAction(action, std::move(args));
}
