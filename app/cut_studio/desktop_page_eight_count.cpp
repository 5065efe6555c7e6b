// Eight-count marking and the live cut capture of the cut studio: a tap marks the "1" that is
// heard; a first capture press starts a cut at the heard second, a second press ends it.
#include "audio/kvo_host_playback.h"
#include "cut_studio/kvo_eight_count_marking.h"
#include "main/desktop_page_state.h"
#include "main/kvo_task_failure_texts.h"
#include "model/kvo_cut_identity.h"
#include "model/kvo_eight_count_anchors.h"
#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace {} // namespace

KvoMicros KorvantoDesktopPageState::_eightCountMarkPosition() const {
    // The cut studio's timeline knows the position the coach sees (delayed by the audio sync and
    // snapped onto the waveform); without it the main position counts.
    if (QObject* timeline = _cutStudioTimelineKey.data()) {
        qint64 position = 0;
        // The direct connection runs the method before invokeMethod returns, so position is filled
        // when it is read. A timeline without a matching invokable method gives false, and the
        // main position below is used.
        if (QMetaObject::invokeMethod(timeline, "_positionForEightCountMark", Qt::DirectConnection,
                                      Q_RETURN_ARG(qint64, position))) {
            return position;
        }
    }
    return hostPlayback().state()._mainPosition;
}

// Clamps the position, lets kvoPlaceEightCountMark build the new anchor list and stores it. When
// no list comes back, a notice is shown and the anchors stay as they are.
void KorvantoDesktopPageState::_markCurrentEightCountOne() {
    const std::optional<KvoTeam> team = teamLibrary().currentTeam();
    if (!team || hostPlayback().state()._mainDuration <= 0) {
        return;
    }
    // With a track of 90 s, 90.2 s becomes 90 s and -0.1 s becomes 0. The duration test above also
    // keeps the bounds in the order std::clamp requires.
    const KvoMicros position =
        std::clamp<KvoMicros>(_eightCountMarkPosition(), 0, hostPlayback().state()._mainDuration);
    const std::optional<KvoAnchorList> next = kvoPlaceEightCountMark(team->eightCountAnchors(), position);
    if (!next) {
        _showShortcutNotice(QStringLiteral("Zum Setzen hinter die letzte 1 springen"));
        return;
    }
    _setCurrentEightCountAnchors(*next);
}

// Removes the end of the list. Lists stored by _setCurrentEightCountAnchors are ascending, so that
// is the latest anchor in the music, not necessarily the last one tapped: of 4 s, 8 s and 12 s, 12
// s goes.
void KorvantoDesktopPageState::_undoCurrentEightCountOne() {
    const std::optional<KvoTeam> team = teamLibrary().currentTeam();
    if (!team || team->eightCountAnchors().isEmpty()) {
        return;
    }
    KvoAnchorList anchors = team->eightCountAnchors();
    anchors.removeLast();
    _setCurrentEightCountAnchors(anchors);
}

void KorvantoDesktopPageState::_clearCurrentEightCounts() {
    const std::optional<KvoTeam> team = teamLibrary().currentTeam();
    if (!team || team->eightCountAnchors().isEmpty()) {
        return;
    }
    _setCurrentEightCountAnchors({});
}

// Marking, undo and clearing all store through here. The anchors belong to a main program, so the
// program list is rebuilt with new anchors for the active one and the others passed on unchanged.
void KorvantoDesktopPageState::_setCurrentEightCountAnchors(const KvoAnchorList& anchors) {
    _markHostInteraction();
    const std::optional<KvoTeam> team = teamLibrary().currentTeam();
    if (!team) {
        return;
    }
    const QString programId = team->resolvedActiveProgramId();
    // The same sorted copy goes into the team and into the event, so both carry the anchors in one
    // order. Equal anchors are kept.
    KvoAnchorList sorted = anchors;
    std::stable_sort(sorted.begin(), sorted.end());
    KvoMainProgramList programs;
    for (const KvoMainProgram& program : team->resolvedMainPrograms()) {
        programs.append(program.id() == programId ? program.copyWith({.eightCountAnchors = sorted})
                                                  : program);
    }
    teamLibrary().replaceCurrentTeam(team->withMainPrograms(programs));
    KvoJson payload = KvoJson::object();
    payload["programId"] = programId.toStdString();
    payload["anchors"] = kvoWriteEightCountAnchors(sorted);
    _pellar->_queuePellarEvent(QStringLiteral("team.eightCounts"), payload, team->id());
    _startUnawaited(_hostServer->_pushTeamsState(), kvoTeamsPushFailure);
}

// Needs a track on the team and refuses while other playback or an active cut or extra track is
// set. The main track may be stopped, because _startCutCapture starts it.
bool KorvantoDesktopPageState::_canStartCutCapture() const {
    const std::optional<KvoTeam> team = teamLibrary().currentTeam();
    return team && !team->track().trimmed().isEmpty() && !hostPlayback().state()._isCzPlaying &&
           !hostPlayback().state()._extraTrackPlaying && !hostPlayback().state()._specialPlaying &&
           !hostPlayback().state()._activeCutIndex && !hostPlayback().state()._activeExtraTrackId;
}

// Sets the capture state first and starts the main track afterwards if needed; the state is taken
// back when playback does not come up.
QCoro::Task<> KorvantoDesktopPageState::_startCutCapture() {
    _markHostInteraction();
    // A second start would overwrite the marker of the running capture, so it is ignored.
    if (_cutCaptureStart || !_canStartCutCapture()) {
        co_return;
    }
    const std::optional<KvoTeam> team = teamLibrary().currentTeam();
    if (!team) {
        co_return;
    }
    const QString teamId = team->id();
    // Start and team id are set and cleared as a pair; _finishCutCapture returns when either is
    // missing.
    _cutCaptureStart = roundCutMarkerToNearestSecond(hostPlayback().state()._mainPosition);
    _cutCaptureTeamId = teamId;
    _requestRebuild();

    QPointer<KorvantoDesktopPageState> self(this);
    if (!hostPlayback().state()._mainPlaying) {
        co_await hostPlayback()._playMain(true);
        if (!self) {
            co_return;
        }
    }
    // The team may have been switched while playback started, so its id is compared again. A
    // capture stays open only if the main track is really playing for the same team.
    if (_mounted && hostPlayback().state()._mainPlaying && _teamLibrary->currentId() == teamId) {
        co_await _hostServer->_pushPlaybackState();
        co_return;
    }
    // Without this reset _cutsPanelBusy() would stay true and each later start would be refused.
    _cutCaptureStart.reset();
    _cutCaptureTeamId.reset();
    _requestRebuild();
    co_await _hostServer->_pushPlaybackState();
    if (self) {
        _showShortcutNotice(QStringLiteral("Wiedergabe konnte nicht gestartet werden"));
    }
}

QCoro::Task<> KorvantoDesktopPageState::_finishCutCapture(std::optional<KvoMicros> endOverride,
                                                          bool pausePlayback) {
    _markHostInteraction();
    if (!_cutCaptureStart || !_cutCaptureTeamId) {
        co_return;
    }
    // The end is read before the first wait, so the time that pausing takes is not added to the
    // cut. endOverride takes the place of the heard position when given.
    const KvoMicros end =
        roundCutMarkerToNearestSecond(endOverride.value_or(hostPlayback().state()._mainPosition));
    const KvoMicros capturedStart = *_cutCaptureStart;
    const QString teamId = *_cutCaptureTeamId;
    // Cleared before the wait, so another call during the pause finds no capture and returns. The
    // values live on in the locals.
    _cutCaptureStart.reset();
    _cutCaptureTeamId.reset();
    _requestRebuild();

    QPointer<KorvantoDesktopPageState> self(this);
    if (pausePlayback && hostPlayback().state()._mainPlaying) {
        co_await hostPlayback()._pausePlaybackWithoutReset();
        if (!self) {
            co_return;
        }
    }
    const std::optional<KvoTeam> team = teamLibrary().teamById(teamId);
    const KvoMicros start = roundCutMarkerToNearestSecond(capturedStart);
    // The cut is stored through replaceCurrentTeam, so its team must still be the current one.
    // Markers at 12.3 s and 12.4 s both round to 12 s and leave no length to store.
    if (!team || _teamLibrary->currentId() != teamId || end <= start) {
        _showShortcutNotice(end > start ? QStringLiteral("Cut konnte nicht gespeichert werden")
                                        : QStringLiteral("Start und Ende liegen in derselben Sekunde"));
        co_await _hostServer->_pushPlaybackState();
        co_return;
    }
    const KvoSegmentList cuts = team->segments();
    // A first cut that is still an unused slot is filled at index 0 instead of a new cut being
    // appended.
    const bool blankSlot = !cuts.isEmpty() && cuts.first().isUnusedCaptureSlot();
    // The integer division turns microseconds into whole seconds: 83,000,000 gives 83.0.
    const double startSeconds = static_cast<double>(start / 1'000'000);
    const double endSeconds = static_cast<double>(end / 1'000'000);
    KvoSegmentList next = cuts;
    KvoSegment cut;
    int index = 0;
    if (blankSlot) {
        cut = kvoMarkCutChanged(m_deps.clock, _pellar->_pellarServerId,
                                cuts.first().copyWith({.start = startSeconds, .end = endSeconds}));
        next[0] = cut;
    } else {
        cut = kvoNewSyncedCut(m_deps.clock, m_deps.random, _pellar->_pellarServerId, startSeconds, endSeconds);
        index = static_cast<int>(cuts.size());
        next.append(cut);
    }
    const KvoTeam changed = team->copyWith({.segments = next});
    teamLibrary().replaceCurrentTeam(changed);
    _pellar->_queueCutUpsert(changed, cut, index);
    co_await _hostServer->_pushTeamsState();
    if (!self) {
        co_return;
    }
    co_await _hostServer->_pushPlaybackState();
    if (!self) {
        co_return;
    }
    // An appended cut is the last one, so the list size is its number counted from one: after four
    // cuts the notice names Cut 5.
    _showSuccessNotice(blankSlot ? QStringLiteral("Cut 1 wurde gespeichert")
                                 : QStringLiteral("Cut ") + QString::number(next.size()) +
                                       QStringLiteral(" wurde angelegt"));
}
