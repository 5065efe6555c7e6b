// The edits of the host's current team from the cuts panel, and the team and program picks.
#include "kvo_remote_team_edits.h"

#include "kvo_remote_command_dialogs.h"
#include "kvo_remote_commands.h"
#include "kvo_remote_cut_edits.h"
#include "kvo_remote_unawaited.h"
#include "util/kvo_clock.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

// The list with the team of the same id replaced.
KvoTeamList remoteTeamsWithReplaced(KvoTeamList teams, const KvoTeam& team) {
    // Entries are overwritten in place, so the order and length stay as they were. A team whose id
    // is not in the list changes nothing; it is not appended.
    for (KvoTeam& entry : teams) {
        if (entry.id() == team.id()) {
            entry = team;
        }
    }
    return teams;
}

} // namespace

KvoRemoteTeamEdits::KvoRemoteTeamEdits(KvoRemoteTeamEditsHost& host, KvoClock& clock, QObject* parent)
    : QObject(parent), m_host(host), m_clock(clock) {}

KvoRemoteTeamEdits::~KvoRemoteTeamEdits() = default;

// The callers change their own copy first and get no result back. A failed send only ends in a log
// line labelled with what; nothing here takes the local change back.
void KvoRemoteTeamEdits::sendUnawaited(QString action, KvoJson args, const char* what) {
    kvoRemoteStartUnawaited(m_host.editsSend(std::move(action), std::move(args)), what);
}

// Shows an edited cut in the remote's copy without sending anything; _updateSegment does the
// sending. Unlike _replaceCurrentTeam it sets no pending team, so the change is not held.
void KvoRemoteTeamEdits::_replaceCurrentSegment(int index, const KvoSegment& cut) {
    const std::optional<KvoTeam> team = m_host.editsCurrentTeam();
    if (!team) {
        return;
    }
    const std::optional<KvoTeam> edited = kvoRemoteTeamWithCut(*team, index, cut, m_clock.nowMillis());
    // No edited team means there is nothing to show, and the mirror is not set at all.
    if (!edited) {
        return;
    }
    KvoRemoteMirror mirror = m_host.editsMirror();
    mirror.values.teams = remoteTeamsWithReplaced(mirror.values.teams, *edited);
    m_host.editsSetMirror(std::move(mirror));
}

// Shared by adding, deleting and moving. There is one pending slot, so a further edit within the
// hold replaces the held team and starts the time anew: with a 2 s hold, edits at 10000 and 11000
// ms leave the later team held until 13000 ms.
void KvoRemoteTeamEdits::_replaceCurrentTeam(const KvoTeam& team) {
    KvoRemoteMirror mirror = m_host.editsMirror();
    mirror.holds.pendingTeam = team;
    mirror.holds.pendingTeamUntil = m_clock.nowMillis() + kvoRemotePendingValueHoldMs;
    mirror.values.teams = remoteTeamsWithReplaced(mirror.values.teams, team);
    // Without a current id the edited team becomes the current one; an id that is already set is
    // left alone.
    if (!mirror.values.currentId) {
        mirror.values.currentId = team.id();
    }
    // The mirror is read by const reference, so the change is made on a copy. Hold, team list and
    // current id go back in one call and are never seen half updated.
    m_host.editsSetMirror(std::move(mirror));
}

// The cut is taken by value because the coroutine's frame must still own it if it suspends. The
// local copy changes before the send, so the panel need not wait for the host.
QCoro::Task<> KvoRemoteTeamEdits::_updateSegment(int index, KvoSegment cut) {
    const std::optional<KvoTeam> team = m_host.editsCurrentTeam();
    if (!team) {
        co_return;
    }
    _replaceCurrentSegment(index, cut);
    const QString action = QStringLiteral("update_segment");
    KvoJson args = kvoRemoteUpdateSegmentArgs(team->id(), index, cut);
    co_await m_host.editsSend(action, std::move(args));
}

void KvoRemoteTeamEdits::_setRemoteSegmentTime(int index, const QString& text, bool isEnd) {
    const std::optional<KvoTeam> team = m_host.editsCurrentTeam();
    if (!team || kvoRemoteEditBlockedByPlayback(m_host.editsMirror().values)) {
        return;
    }
    const KvoRemoteCutTimeEdit edit =
        kvoRemoteCutTimeEdit(*team, index, text, isEnd, m_host.editsMirror().positions.durationMs);
    // A notice wins over a cut: it is shown and nothing is changed or sent. With neither notice
    // nor cut the input is dropped silently.
    if (edit.notice) {
        m_host.editsShowNotice(*edit.notice);
        return;
    }
    if (edit.cut) {
        kvoRemoteStartUnawaited(_updateSegment(index, *edit.cut), "Cut-Zeit senden");
    }
}

void KvoRemoteTeamEdits::_setRemoteSegmentName(int index, const QString& name) {
    const std::optional<KvoTeam> team = m_host.editsCurrentTeam();
    if (!team || kvoRemoteEditBlockedByPlayback(m_host.editsMirror().values)) {
        return;
    }
    // The rename rule returns no cut when there is nothing to send.
    if (const std::optional<KvoSegment> renamed = kvoRemoteCutRename(*team, index, name)) {
        kvoRemoteStartUnawaited(_updateSegment(index, *renamed), "Cut-Name senden");
    }
}

QCoro::Task<> KvoRemoteTeamEdits::_deleteRemoteSegment(int index) {
    try {
        const std::optional<KvoTeam> team = m_host.editsCurrentTeam();
        // The team is tested first, since the later conditions read its cuts. The index is checked
        // here because at() needs a valid one.
        if (!team || !m_host.editsSegmentEditMode() || index < 0 || index >= team->segments().size()) {
            co_return;
        }
        // The list may change while the dialog is open (the host's document, another remote, a
        // peer): the cut is found again by its identity, in the team it was asked for.
        const QString teamId = team->id();
        const QString identity = kvoRemoteCutIdentity(team->segments().at(index));
        // The object may be destroyed while the dialog is open, and m_host is reached through it.
        // So self has to be tested first after the await, before any member is touched.
        QPointer<KvoRemoteTeamEdits> self(this);
        KvoRemoteCommandDialogs* dialogs = m_dialogs;
        const std::optional<bool> answer =
            dialogs ? co_await dialogs->confirmRemoteCutDelete() : std::optional<bool>();
        // An empty answer, from a missing dialog helper or an unanswered question, also compares
        // unequal to true, so only an explicit yes deletes.
        if (!self || !m_host.editsMounted() || answer != true) {
            co_return;
        }
        const std::optional<KvoTeam> now = m_host.editsCurrentTeam();
        // If another team is current by now, or the cut is gone, the result is -1 and nothing is
        // deleted. Example: the question was asked for index 2 and the cut at 0 vanished
        // meanwhile; the cut is found at 1, and 1 is removed and sent.
        const int currentIndex =
            now && now->id() == teamId ? kvoRemoteIndexOfCut(now->segments(), identity) : -1;
        if (currentIndex < 0) {
            co_return;
        }
        KvoSegmentList cuts = now->segments();
        cuts.removeAt(currentIndex);
        _replaceCurrentTeam(now->copyWith({.segments = cuts}));
        // The mode is read again because it may have changed during the dialog. cuts.size() is
        // already the count after the removal.
        if (m_host.editsSegmentEditMode() &&
            kvoRemoteEditModeEndsAfterDelete(cuts.size(), now->extraTracks().size())) {
            m_host.editsSetSegmentEditMode(false);
        }
        const QString action = QStringLiteral("delete_segment");
        KvoJson args = KvoJson::object();
        args["teamId"] = kvoToUtf8(teamId);
        args["index"] = currentIndex;
        co_await m_host.editsSend(action, std::move(args));
    } catch (const std::exception& error) {
        qWarning("Korvanto: Cut konnte nicht gelöscht werden: %s", error.what());
    } catch (...) {
        qWarning("Korvanto: Cut konnte nicht gelöscht werden: unbekannter Fehler");
    }
}

// The new cut is shown from the local rule, but the command carries just the team id. An active
// edit mode is ended by adding.
void KvoRemoteTeamEdits::_addRemoteSegment() {
    const std::optional<KvoTeam> team = m_host.editsCurrentTeam();
    if (!team || kvoRemoteEditBlockedByPlayback(m_host.editsMirror().values)) {
        return;
    }
    _replaceCurrentTeam(kvoRemoteTeamWithNewCut(*team));
    if (m_host.editsSegmentEditMode()) {
        m_host.editsSetSegmentEditMode(false);
    }
    sendUnawaited(QStringLiteral("add_segment"), KvoJson{{"teamId", kvoToUtf8(team->id())}}, "Cut hinzufügen");
}

void KvoRemoteTeamEdits::_reorderRemoteSegments(int oldIndex, int newIndex) {
    sendMove(kvoRemoteTeamWithMovedCut, "reorder_segment", oldIndex, newIndex, "Cut-Reihenfolge senden");
}

void KvoRemoteTeamEdits::_reorderRemoteExtraTracks(int oldIndex, int newIndex) {
    sendMove(kvoRemoteTeamWithMovedExtraTrack, "reorder_extra_track", oldIndex, newIndex,
             "Einspieler-Reihenfolge senden");
}

// One path for cuts and extra tracks; the rule passed in decides whether the move is valid. No
// team or no resulting change means neither a local change nor a command.
void KvoRemoteTeamEdits::sendMove(MoveRule move, const char* action, int oldIndex, int newIndex, const char* what) {
    // Also while something plays and outside the edit mode.
    const std::optional<KvoTeam> team = m_host.editsCurrentTeam();
    const std::optional<KvoTeam> moved = team ? move(*team, oldIndex, newIndex) : std::nullopt;
    if (!moved) {
        return;
    }
    _replaceCurrentTeam(*moved);
    sendUnawaited(QString::fromLatin1(action),
                  KvoJson{{"teamId", kvoToUtf8(team->id())}, {"oldIndex", oldIndex}, {"newIndex", newIndex}}, what);
}

void KvoRemoteTeamEdits::_toggleRemoteSegmentReorderMode() {
    // Switching on needs a current team, switching off does not, so the mode can still be left
    // after the team has gone.
    if (!m_host.editsCurrentTeam() && !m_host.editsSegmentEditMode()) {
        return;
    }
    m_host.editsSetSegmentEditMode(!m_host.editsSegmentEditMode());
}

void KvoRemoteTeamEdits::_toggleDeckSplitMode() {
    // A running capture blocks the switch in both directions, on as well as off.
    if (m_host.editsMirror().positions.cutCaptureActive) {
        m_host.editsShowNotice(QStringLiteral("Cut-Aufnahme zuerst beenden"));
        return;
    }
    m_host.editsSetDeckSplitMode(!m_host.editsDeckSplitMode());
}

QCoro::Task<> KvoRemoteTeamEdits::_selectTeam(QString id) {
    // Marked before the checks, so a refused pick counts as an interaction too.
    m_host.editsMarkInteraction();
    // This reference points into the host's mirror and is used only before editsSetMirror replaces
    // that mirror.
    const KvoTeamList& teams = m_host.editsMirror().values.teams;
    if (kvoRemoteEditBlockedByPlayback(m_host.editsMirror().values) ||
        std::none_of(teams.begin(), teams.end(), [&id](const KvoTeam& team) { return team.id() == id; })) {
        co_return;
    }
    KvoRemoteMirror mirror = m_host.editsMirror();
    mirror.values.currentId = id;
    mirror.holds.pendingSelectedTeamId = id;
    // The hold of a pick stores its start time, whereas pendingTeamUntil stores an end time.
    mirror.holds.pendingSelectedTeamAt = m_clock.nowMillis();
    m_host.editsSetMirror(std::move(mirror));
    const QString action = QStringLiteral("select_team");
    KvoJson args = KvoJson::object();
    args["id"] = kvoToUtf8(id);
    co_await m_host.editsSend(action, std::move(args));
}

QCoro::Task<> KvoRemoteTeamEdits::_selectRemoteMainProgram(QString teamId, QString programId) {
    m_host.editsMarkInteraction();
    // Only the current team's program can be switched; a pick for another team is dropped.
    if (kvoRemoteEditBlockedByPlayback(m_host.editsMirror().values) || m_host.editsMirror().values.currentId != teamId) {
        co_return;
    }
    const KvoTeamList& teams = m_host.editsMirror().values.teams;
    const auto found = std::find_if(teams.begin(), teams.end(),
                                    [&teamId](const KvoTeam& team) { return team.id() == teamId; });
    if (found == teams.end()) {
        co_return;
    }
    const KvoTeam switched = found->withActiveProgram(programId);
    // Getting the same record back means the switch changed nothing, so the position is not reset
    // and no command goes out.
    if (switched.isSameRecord(*found)) {
        co_return;
    }
    KvoRemoteMirror mirror = m_host.editsMirror();
    mirror.values.teams = remoteTeamsWithReplaced(mirror.values.teams, switched);
    // Position, duration and active cut belong to the program played before, so they are cleared
    // in the same mirror update that shows the new one.
    mirror.positions.currentTimeMs = 0;
    mirror.positions.durationMs = 0;
    mirror.positions.activeSegment.reset();
    m_host.editsSetMirror(std::move(mirror));
    const QString action = QStringLiteral("select_main_program");
    KvoJson args = KvoJson::object();
    args["teamId"] = kvoToUtf8(teamId);
    args["programId"] = kvoToUtf8(programId);
    co_await m_host.editsSend(action, std::move(args));
}
