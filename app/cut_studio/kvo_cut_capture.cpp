/*
 * Turns taps and presses into stored anchors and cuts, reaching the teams, the playback and the
 * publishing through the host. Marking, undoing and clearing each build a changed anchor list and
 * hand it to _setCurrentEightCountAnchors, which stores, queues and publishes it. A running
 * capture is held in two optionals, start and team id, which _startCutCapture sets and
 * _finishCutCapture clears; the start clears them itself when playback does not come up. Both
 * coroutines change that state before their first co_await, so a press arriving while they are
 * suspended already sees it.
 */
#include "kvo_cut_capture.h"

#include "kvo_eight_count_marking.h"
#include "main/kvo_task_failure_texts.h"
#include "model/kvo_cut_identity.h"

#include <QMetaObject>

#include <algorithm>

KvoCutCapture::KvoCutCapture(KvoClock& clock, KvoRandom& random, std::unique_ptr<KvoCutCaptureHost> host,
                             QObject* parent)
    : QObject(parent), m_clock(clock), m_random(random), m_host(std::move(host)) {}

KvoCutCapture::~KvoCutCapture() = default;

std::int64_t KvoCutCapture::_eightCountMarkPosition() const {
    // The cut studio's timeline knows the position the coach sees (delayed by the audio sync and
    // snapped onto the waveform); without it the main position counts.
    if (QObject* timeline = m_cutStudioTimeline.data()) {
        qint64 position = 0;
        // The direct connection runs the call before invokeMethod returns, so position is filled
        // by then. A timeline without such a method makes invokeMethod return false, and the main
        // position below is used.
        if (QMetaObject::invokeMethod(timeline, "_positionForEightCountMark", Qt::DirectConnection,
                                      Q_RETURN_ARG(qint64, position))) {
            return position;
        }
    }
    return m_host->cutCaptureMainPosition();
}

void KvoCutCapture::_registerCutStudioTimeline(QObject* timelineState) {
    m_cutStudioTimeline = timelineState;
}

void KvoCutCapture::_markCurrentEightCountOne() {
    const std::optional<KvoTeam> team = m_host->cutCaptureCurrentTeam();
    const std::int64_t duration = m_host->cutCaptureMainDuration();
    if (!team || duration <= 0) {
        return;
    }
    // The check above guarantees a duration over 0, which std::clamp needs for its bounds to be in
    // order. A heard position past the end marks the end of the track.
    const std::int64_t position = std::clamp<std::int64_t>(_eightCountMarkPosition(), 0, duration);
    const std::optional<KvoAnchorList> next = kvoPlaceEightCountMark(team->eightCountAnchors(), position);
    if (!next) {
        m_host->cutCaptureShowNotice(QStringLiteral("Zum Setzen hinter die letzte 1 springen"));
        return;
    }
    _setCurrentEightCountAnchors(*next);
}

void KvoCutCapture::_undoCurrentEightCountOne() {
    const std::optional<KvoTeam> team = m_host->cutCaptureCurrentTeam();
    if (!team || team->eightCountAnchors().isEmpty()) {
        return;
    }
    KvoAnchorList anchors = team->eightCountAnchors();
    // Anchors are stored sorted by _setCurrentEightCountAnchors, so the last entry is the latest
    // "1" in time.
    anchors.removeLast();
    _setCurrentEightCountAnchors(anchors);
}

void KvoCutCapture::_clearCurrentEightCounts() {
    const std::optional<KvoTeam> team = m_host->cutCaptureCurrentTeam();
    if (!team || team->eightCountAnchors().isEmpty()) {
        return;
    }
    _setCurrentEightCountAnchors({});
}

void KvoCutCapture::_setCurrentEightCountAnchors(const KvoAnchorList& anchors) {
    // Counts as an interaction even when no team is left to change.
    m_host->cutCaptureMarkInteraction();
    const std::optional<KvoTeam> team = m_host->cutCaptureCurrentTeam();
    if (!team) {
        return;
    }
    const QString programId = team->resolvedActiveProgramId();
    KvoAnchorList sorted = anchors;
    std::stable_sort(sorted.begin(), sorted.end());
    KvoMainProgramList programs;
    for (const KvoMainProgram& program : team->resolvedMainPrograms()) {
        // Only the active program gets the new anchors; the others go back into the list unchanged
        // and in their old order.
        programs.append(program.id() == programId ? program.copyWith({.eightCountAnchors = sorted})
                                                  : program);
    }
    m_host->cutCaptureReplaceCurrentTeam(team->withMainPrograms(programs));
    KvoJson payload = KvoJson::object();
    payload["programId"] = programId.toStdString();
    // The event carries the program's whole anchor list, not the single change, so a clear is sent
    // as an empty list.
    payload["anchors"] = kvoWriteEightCountAnchors(sorted);
    m_host->cutCaptureQueueEvent(QStringLiteral("team.eightCounts"), payload, team->id());
    // Marking does not wait for the publishing; the new anchors have been handed to the host
    // before it starts.
    m_host->cutCaptureStartUnawaited(m_host->cutCapturePushTeams(), kvoTeamsPushFailure);
}

bool KvoCutCapture::_canStartCutCapture() const {
    const std::optional<KvoTeam> team = m_host->cutCaptureCurrentTeam();
    return team && !team->track().trimmed().isEmpty() && !m_host->cutCaptureOtherPlaybackActive();
}

QCoro::Task<> KvoCutCapture::_startCutCapture() {
    m_host->cutCaptureMarkInteraction();
    // A start that is already set means a capture is running, so a repeated press leaves its start
    // untouched.
    if (m_cutCaptureStart || !_canStartCutCapture()) {
        co_return;
    }
    const std::optional<KvoTeam> team = m_host->cutCaptureCurrentTeam();
    if (!team) {
        co_return;
    }
    const QString teamId = team->id();
    // Set before playback is started below: while that is awaited, a second start returns at the
    // check above and _finishCutCapture already finds a capture to end.
    m_cutCaptureStart = roundCutMarkerToNearestSecond(m_host->cutCaptureMainPosition());
    m_cutCaptureTeamId = teamId;
    m_host->cutCaptureRebuild();

    // The page may destroy this object while the coroutine is suspended, so self is checked after
    // an await before any member is used again.
    QPointer<KvoCutCapture> self(this);
    if (!m_host->cutCaptureMainPlaying()) {
        co_await m_host->cutCapturePlayMain();
        if (!self) {
            co_return;
        }
    }
    // Asked afresh because the page, the playback and the chosen team can all have changed during
    // the await. The capture stands only if all three still hold.
    if (m_host->cutCaptureMounted() && m_host->cutCaptureMainPlaying() &&
        m_host->cutCaptureCurrentId() == teamId) {
        co_await m_host->cutCapturePushPlayback();
        co_return;
    }
    // Takes the capture back, so that the next press starts a new one instead of ending one whose
    // music never ran.
    m_cutCaptureStart.reset();
    m_cutCaptureTeamId.reset();
    m_host->cutCaptureRebuild();
    co_await m_host->cutCapturePushPlayback();
    if (self) {
        m_host->cutCaptureShowNotice(QStringLiteral("Wiedergabe konnte nicht gestartet werden"));
    }
}

QCoro::Task<> KvoCutCapture::_finishCutCapture(std::optional<std::int64_t> endOverride, bool pausePlayback) {
    m_host->cutCaptureMarkInteraction();
    if (!m_cutCaptureStart || !m_cutCaptureTeamId) {
        co_return;
    }
    // The end is read before the pause below, so the time the pause takes does not move it.
    const std::int64_t end =
        roundCutMarkerToNearestSecond(endOverride.value_or(m_host->cutCaptureMainPosition()));
    // Copied out and cleared before the first await, so a second finish during the pause finds no
    // capture and cannot store the cut twice.
    const std::int64_t capturedStart = *m_cutCaptureStart;
    const QString teamId = *m_cutCaptureTeamId;
    m_cutCaptureStart.reset();
    m_cutCaptureTeamId.reset();
    m_host->cutCaptureRebuild();

    QPointer<KvoCutCapture> self(this);
    if (pausePlayback && m_host->cutCaptureMainPlaying()) {
        co_await m_host->cutCapturePausePlayback();
        if (!self) {
            co_return;
        }
    }
    // Fetched by the captured id after the pause, so that edits made to the team meanwhile are
    // kept.
    const std::optional<KvoTeam> team = m_host->cutCaptureTeamById(teamId);
    // Rounded once more because setCaptureStart stores its value as given.
    const std::int64_t start = roundCutMarkerToNearestSecond(capturedStart);
    // The changed team is stored as the current one, so the cut is dropped if another team was
    // chosen meanwhile. Start and end both at 12,000,000 are refused too, as the cut would have no
    // length.
    if (!team || m_host->cutCaptureCurrentId() != teamId || end <= start) {
        m_host->cutCaptureShowNotice(end > start
                                         ? QStringLiteral("Cut konnte nicht gespeichert werden")
                                         : QStringLiteral("Start und Ende liegen in derselben Sekunde"));
        co_await m_host->cutCapturePushPlayback();
        co_return;
    }
    const KvoSegmentList cuts = team->segments();
    const bool blankSlot = !cuts.isEmpty() && cuts.first().isUnusedCaptureSlot();
    // Whole seconds: 12,000,000 / 1,000,000 gives 12. The integer division loses nothing, as both
    // ends were rounded before.
    const double startSeconds = static_cast<double>(start / 1'000'000);
    const double endSeconds = static_cast<double>(end / 1'000'000);
    KvoSegmentList next = cuts;
    KvoSegment cut;
    int index = 0;
    if (blankSlot) {
        // The blank first cut is copied with new times, so its other values stay, and index
        // remains 0.
        cut = kvoMarkCutChanged(m_clock, m_host->cutCaptureServerId(),
                                cuts.first().copyWith({.start = startSeconds, .end = endSeconds}));
        next[0] = cut;
    } else {
        cut = kvoNewSyncedCut(m_clock, m_random, m_host->cutCaptureServerId(), startSeconds, endSeconds);
        // The size before the append is the new cut's index: with three cuts it is 3, and the
        // notice below says "Cut 4" from the new size.
        index = static_cast<int>(cuts.size());
        next.append(cut);
    }
    const KvoTeam changed = team->copyWith({.segments = next});
    // The team is stored before the event is queued and the teams are published, so both awaits
    // below run with the cut already in place.
    m_host->cutCaptureReplaceCurrentTeam(changed);
    m_host->cutCaptureQueueCutUpsert(changed, cut, index);
    co_await m_host->cutCapturePushTeams();
    if (!self) {
        co_return;
    }
    co_await m_host->cutCapturePushPlayback();
    if (!self) {
        co_return;
    }
    m_host->cutCaptureShowSuccessNotice(blankSlot ? QStringLiteral("Cut 1 wurde gespeichert")
                                                  : QStringLiteral("Cut ") + QString::number(next.size()) +
                                                        QStringLiteral(" wurde angelegt"));
}
