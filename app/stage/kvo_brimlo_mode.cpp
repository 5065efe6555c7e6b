/*
 * Controls the stage mode through a host that does the playback, dialogs and redrawing. Entering
 * starts a preparation run that loads the show track and records which team and path are ready;
 * readiness is later judged by comparing that record with the host's current values. Cues and
 * exits are coroutines, so the object, the page or the selection may change at each co_await and
 * is checked again afterwards. Two counters, one for preparation and one for cues, let a resumed
 * coroutine notice that it has been overtaken. Field changes come before brimloRebuild(), so the
 * redraw sees them.
 */
#include "kvo_brimlo_mode.h"

#include "main/kvo_task_failure_texts.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

const QString kBrimloPrepareFailure = QStringLiteral("Brimlo-Track konnte nicht vorbereitet werden: ");

// A path made only of spaces counts as no track.
bool brimloTeamHasTrack(const std::optional<KvoTeam>& team) {
    return team && !team->track().trimmed().isEmpty();
}

} // namespace

KvoBrimloMode::KvoBrimloMode(std::unique_ptr<KvoBrimloHost> host, QObject* parent)
    : QObject(parent), m_host(std::move(host)) {}

KvoBrimloMode::~KvoBrimloMode() = default;

void KvoBrimloMode::_enterCompetitionMode() {
    // Checked before any field changes, so a refused entry leaves the mode as it was.
    if (m_host->brimloCutCaptureRunning()) {
        m_host->brimloShowNotice(QStringLiteral("Cut-Aufnahme zuerst beenden"));
        return;
    }
    _competitionMode = true;
    _competitionLeftForCuts = false;
    m_host->brimloRebuild();
    m_host->brimloRefreshSystemMusicVolume();
    m_host->brimloStartUnawaited(_prepareCompetitionTrack(), kBrimloPrepareFailure);
}

QCoro::Task<> KvoBrimloMode::_prepareCompetitionTrack() {
    // Every call takes a new number, even one that finds no track, so an older run still waiting
    // cannot store its result over this one.
    const int generation = ++_competitionPrepareGeneration;
    const std::optional<KvoTeam> team = m_host->brimloCurrentTeam();
    if (!brimloTeamHasTrack(team)) {
        if (m_host->brimloMounted()) {
            _competitionPreparing = false;
            _competitionReadyTeamId.reset();
            _competitionReadyPath.reset();
            m_host->brimloRebuild();
        }
        co_return;
    }
    if (m_host->brimloMounted()) {
        _competitionPreparing = true;
        _competitionReadyTeamId.reset();
        _competitionReadyPath.reset();
        m_host->brimloRebuild();
    }
    // The mode may be destroyed while the host works. The QPointer then turns null, and no member,
    // m_host included, may be touched.
    QPointer<KvoBrimloMode> self(this);
    bool ready = false;
    try {
        ready = co_await m_host->brimloPrepareMainTrackAudio();
        if (ready && self) {
            ready = co_await m_host->brimloEnsureMainTrackLoaded();
        }
    } catch (const std::exception&) {
        ready = false; // the playback side has logged it
    }
    if (!self || !m_host->brimloMounted() || generation != _competitionPrepareGeneration) {
        co_return;
    }
    // The selection can change without a new preparation run, so the generation check alone does
    // not prove that the result belongs to the current team.
    const std::optional<KvoTeam> current = m_host->brimloCurrentTeam();
    if (!current || current->id() != team->id()) {
        co_return;
    }
    _competitionPreparing = false;
    if (ready) {
        _competitionReadyTeamId = team->id();
        _competitionReadyPath = m_host->brimloLoadedMainPath();
    } else {
        _competitionReadyTeamId.reset();
        _competitionReadyPath.reset();
    }
    m_host->brimloRebuild();
}

bool KvoBrimloMode::_competitionTrackReady() const {
    if (!_competitionMode || _competitionPreparing) {
        return false;
    }
    const std::optional<KvoTeam> team = m_host->brimloCurrentTeam();
    if (!brimloTeamHasTrack(team)) {
        return false;
    }
    // Without has_value(), an empty stored path would equal the host's empty path while nothing is
    // loaded.
    return _competitionReadyTeamId == team->id() && _competitionReadyPath.has_value() &&
           _competitionReadyPath == m_host->brimloLoadedMainPath();
}

void KvoBrimloMode::_invalidateCompetitionTrackReady() {
    _competitionReadyTeamId.reset();
    _competitionReadyPath.reset();
    if (_competitionMode && m_host->brimloMounted()) {
        m_host->brimloRebuild();
    }
}

void KvoBrimloMode::_markSelectionPreparing() {
    // Sets preparing without starting a run; _prepareCompetitionTrack() has to follow to clear it
    // and record the result.
    if (_competitionMode) {
        _competitionPreparing = true;
        _competitionReadyTeamId.reset();
        _competitionReadyPath.reset();
    }
}

QCoro::Task<> KvoBrimloMode::_playFromStage() {
    if (m_host->brimloExtraTrackArmed()) {
        m_host->brimloDisarmExtraTrack();
        if (m_host->brimloMounted()) {
            m_host->brimloRebuild();
        }
    }
    co_await m_host->brimloPlayMain();
}

QCoro::Task<> KvoBrimloMode::_startCompetitionCue() {
    // Also ignores a second press while a cue is active, so one cue cannot start twice.
    if (!_competitionMode || _competitionCueActive || !m_host->brimloIdle()) {
        co_return;
    }
    const int token = ++_competitionCueToken;
    _competitionCueActive = true;
    m_host->brimloRebuild();
    QPointer<KvoBrimloMode> self(this);
    co_await m_host->brimloPlayMain();
    if (!self) {
        co_return;
    }
    // Example: the start took token 1 and the release raised it to 2, so 1 != 2 shows here that
    // the cue has already ended.
    if (token != _competitionCueToken) {
        // Released while the start was still under way (preparation, seek chain, load): the
        // release's pause came too early, so pause again and go back to the start.
        co_await m_host->brimloPauseWithoutReset();
        if (!self) {
            co_return;
        }
        co_await m_host->brimloResetMain();
        co_return;
    }
    // The start returned but nothing plays, so the cue flag is taken back; otherwise it would
    // block the next cue.
    if (m_host->brimloMounted() && !m_host->brimloMainPlaying()) {
        _competitionCueActive = false;
        m_host->brimloRebuild();
    }
}

QCoro::Task<> KvoBrimloMode::_endCompetitionCue() {
    if (!_competitionCueActive) {
        co_return;
    }
    // Raised before the first co_await, so a start that resumes during the pause already sees the
    // release.
    ++_competitionCueToken;
    if (m_host->brimloMounted()) {
        _competitionCueActive = false;
        m_host->brimloRebuild();
    }
    QPointer<KvoBrimloMode> self(this);
    co_await m_host->brimloPauseWithoutReset();
    if (!self) {
        co_return;
    }
    co_await m_host->brimloResetMain();
}

// The mode flag is cleared before the rebuild, so the page redraws without the stage. Both callers
// pause a playing track beforehand.
void KvoBrimloMode::leaveAndRestoreVolume() {
    _competitionMode = false;
    _competitionPreparing = false;
    _competitionReadyTeamId.reset();
    _competitionReadyPath.reset();
    _competitionLeftForCuts = false;
    m_host->brimloRebuild();
    // The host gives 0..100 and the players take 0..1, so 80 becomes 0.8; the clamp holds stray
    // values within that range.
    m_host->brimloSetPlayerVolumes(std::clamp(m_host->brimloMainVolume() / 100.0, 0.0, 1.0));
    m_host->brimloStartUnawaited(m_host->brimloPushPlaybackState(), kvoPlaybackPushFailure);
}

QCoro::Task<> KvoBrimloMode::_confirmExitCompetitionMode() {
    // This one reading decides the dialog's texts and whether leaving pauses.
    const bool playing = m_host->brimloMainPlaying();
    QPointer<KvoBrimloMode> self(this);
    const std::optional<bool> answer = co_await m_host->brimloConfirmExit(playing);
    // Both false and an empty answer differ from true, so dismissing the dialog keeps the stage
    // open.
    if (!self || answer != true || !m_host->brimloMounted()) {
        co_return;
    }
    if (playing) {
        co_await m_host->brimloPauseWithoutReset();
        if (!self) {
            co_return;
        }
    }
    m_host->brimloStopSystemVolumeWatch();
    if (m_host->brimloMounted()) {
        leaveAndRestoreVolume();
    }
}

// Leaves without a dialog, so the playing state is read right before the pause. Outside the mode
// it does nothing.
QCoro::Task<> KvoBrimloMode::_exitCompetitionModeFromRemote() {
    if (!_competitionMode) {
        co_return;
    }
    QPointer<KvoBrimloMode> self(this);
    if (m_host->brimloMainPlaying()) {
        co_await m_host->brimloPauseWithoutReset();
        if (!self) {
            co_return;
        }
    }
    m_host->brimloStopSystemVolumeWatch();
    if (m_host->brimloMounted()) {
        leaveAndRestoreVolume();
    }
}

void KvoBrimloMode::_openCompetitionCuts() {
    leaveStageFor(true);
}

void KvoBrimloMode::_openCompetitionCadenzo() {
    leaveStageFor(false);
}

// Unlike leaveAndRestoreVolume(), this keeps the ready team and path. _competitionTrackReady()
// answers false while the mode is off and can answer true again on return if team and loaded path
// still match.
void KvoBrimloMode::leaveStageFor(bool cuts) {
    m_host->brimloStopSystemVolumeWatch();
    _competitionMode = false;
    _competitionLeftForCuts = cuts;
    m_host->brimloShowPortraitPanel(cuts);
    m_host->brimloRebuild();
}

// Only sets the flags: it neither rebuilds nor prepares the track again, so redrawing is up to the
// caller.
void KvoBrimloMode::_returnFromCompetitionCuts() {
    _competitionMode = true;
    _competitionLeftForCuts = false;
}

QCoro::Task<> KvoBrimloMode::_handleCompetitionBack() {
    if (_competitionMode) {
        co_await _confirmExitCompetitionMode();
    }
}

QCoro::Task<> KvoBrimloMode::_openCompetitionTeams() {
    QPointer<KvoBrimloMode> self(this);
    const std::optional<QString> chosen = co_await m_host->brimloChooseTeam();
    // A dismissed sheet gives no id and leaves the selection alone.
    if (self && chosen) {
        m_host->brimloSelectTeam(*chosen);
    }
}
