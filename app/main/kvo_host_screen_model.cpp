/*
 * Answers the host views' reads from the bound page's live state and forwards their actions to the
 * page's playback, library, cut capture, server and control center objects. setPageState binds a
 * page and relays its signals, which tell the views when to read again; the getters go through to
 * the page on each call. Without a page the getters give an empty or neutral value and the actions
 * do nothing. Asynchronous operations go to _startUnawaited with a German failure text, so an
 * action returns without awaiting its result, and the views see the effect through the signals.
 */
#include "kvo_host_screen_model.h"
#include "audio/kvo_host_playback.h"

#include <chrono>
#include <cmath>
#include <cstdint>

#include <algorithm>

#include "control_center/kvo_control_center.h"
#include "cut_studio/kvo_cut_list.h"
#include "kvo_main_deck_rules.h"
#include "remote/kvo_remote_menu.h"
#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"
#include "widgets/kvo_time_format.h"

#include <QDateTime>

KvoHostScreenModel::KvoHostScreenModel(QObject* parent) : QObject(parent) {}

// Swaps the bound page in a fixed order: drop the old connections, store the new pointer, connect,
// then notify. Setting the same page again returns early, so the connections are not doubled and
// no view reloads. A null page is allowed and leaves the model unbound.
void KvoHostScreenModel::setPageState(KorvantoDesktopPageState* page) {
    if (page == m_page) {
        return;
    }
    // Without these three calls a replaced page that is still alive would go on triggering the
    // views. On the first call the handles are default-constructed, and disconnecting such a
    // handle has no effect.
    disconnect(m_stateConnection);
    disconnect(m_positionsConnection);
    disconnect(m_bandsConnection);
    // Stored before any signal goes out, because the getters that views call in response read
    // m_page.
    m_page = page;
    if (page) {
        // A rebuild may also have moved positions, and the position properties notify only through
        // positionsChanged, so both signals are sent. The reverse does not hold: a position report
        // below relays positionsChanged alone and leaves the bindings on changed untouched.
        m_stateConnection = connect(page, &KorvantoDesktopPageState::stateChanged, this, [this] {
            Q_EMIT changed();
            Q_EMIT positionsChanged();
        });
        m_positionsConnection = connect(page, &KorvantoDesktopPageState::positionsChanged, this,
                                        &KvoHostScreenModel::positionsChanged);
        m_bandsConnection = connect(page, &KorvantoDesktopPageState::mainLiveAnalyzerBandsChanged, this,
                                    &KvoHostScreenModel::liveBandsChanged);
    }
    // All four signals go out for a null page too, so that every bound property is read again and
    // falls back to its value without a page. pageStateChanged also refreshes controlCenter, which
    // has no other notifier.
    Q_EMIT pageStateChanged();
    Q_EMIT changed();
    Q_EMIT positionsChanged();
    Q_EMIT liveBandsChanged();
}

// Builds the full view map of the current team anew on each read. No page or no current team gives
// an invalid QVariant, which QML sees as undefined. The rows in teams() use the smaller list map
// instead.
QVariant KvoHostScreenModel::team() const {
    const auto current = m_page ? m_page->teamLibrary().currentTeam() : std::nullopt;
    return current ? QVariant(kvoTeamViewMap(*current)) : QVariant();
}

// The track is chosen by whether an extra track is active, not by whether it is playing, so a
// paused extra track that is still active keeps showing its own position. The state holds
// microseconds: 1500000 comes out as 1500.
double KvoHostScreenModel::positionMs() const {
    if (!m_page) {
        return 0;
    }
    return ms(extraTrackActive() ? m_page->hostPlayback().state()._extraTrackPosition
                                 : m_page->hostPlayback().state()._mainPosition);
}

// Has to choose the track by the same test as positionMs, or a view would set the position of one
// track against the length of the other.
double KvoHostScreenModel::durationMs() const {
    if (!m_page) {
        return 0;
    }
    return ms(extraTrackActive() ? m_page->hostPlayback().state()._extraTrackDuration
                                 : m_page->hostPlayback().state()._mainDuration);
}

// Each condition blocks on its own. An extra track or a cut that is still marked active prevents
// seeking even while nothing plays, since the shown position may then not belong to a free run of
// the main track.
bool KvoHostScreenModel::seekable() const {
    // Only in the cut studio layout, where the desktop hides this panel; the touch deck shows it.
    return m_page && m_page->_hostDeckSplitMode && !m_page->hostPlayback().state()._extraTrackPlaying &&
           !m_page->hostPlayback().state()._specialPlaying &&
           !m_page->hostPlayback().state()._activeCutIndex.has_value() &&
           !m_page->hostPlayback().state()._activeExtraTrackId.has_value();
}

// Invalid while no capture runs, which keeps that case apart from a capture that began at position
// 0 and returns 0.
QVariant KvoHostScreenModel::captureTimeMs() const {
    if (!m_page || !m_page->_cutCapture->captureStart()) {
        return {};
    }
    return ms(*m_page->_cutCapture->captureStart());
}

// The rows keep the library's order. Without a page the list is empty.
QVariantList KvoHostScreenModel::teams() const {
    QVariantList list;
    if (!m_page) {
        return list;
    }
    for (const KvoTeam& team : std::as_const(m_page->teamLibrary().teams())) {
        list.append(kvoTeamListViewMap(team));
    }
    return list;
}

QVariant KvoHostScreenModel::currentTeamId() const {
    const auto current = m_page ? m_page->teamLibrary().currentTeam() : std::nullopt;
    return current ? QVariant(current->id()) : QVariant();
}

// Covers the main track, the count track, training playback and a running capture.
// _extraTrackPlaying is not read here; mainBusy is the property that includes it.
bool KvoHostScreenModel::busy() const {
    return m_page &&
           (m_page->hostPlayback().state()._mainPlaying || m_page->hostPlayback().state()._isCzPlaying ||
            m_page->hostPlayback().state()._specialPlaying ||
            m_page->_cutCapture->captureStart().has_value());
}

QString KvoHostScreenModel::clockText() const {
    if (!m_page) {
        return QString();
    }
    // _clockNow counts microseconds since the epoch, while Qt expects milliseconds, hence the
    // division by 1000.
    return kvo::_formatClock(QDateTime::fromMSecsSinceEpoch(m_page->_clockNow / 1000).toLocalTime());
}

QString KvoHostScreenModel::hostPortraitPanel() const {
    if (!m_page) {
        return QStringLiteral("player");
    }
    // The switch has no default, so a compiler that checks enum switches can warn when a panel is
    // added. The player case leaves the switch and shares the final return, which also serves as
    // the fallback.
    switch (m_page->_hostPortraitPanel) {
    case KvoHostPanel::library:
        return QStringLiteral("library");
    case KvoHostPanel::cuts:
        return QStringLiteral("cuts");
    case KvoHostPanel::player:
        break;
    }
    return QStringLiteral("player");
}

bool KvoHostScreenModel::noOutputOverlayShown() const {
    return m_page && m_page->hostPlayback()._showNoOutputOverlay();
}

void KvoHostScreenModel::playMain() {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostPlayback()._playMain(),
                                QStringLiteral("Wiedergabe konnte nicht gestartet werden: "));
    }
}

void KvoHostScreenModel::pausePlaybackGlobal() {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostPlayback()._pausePlaybackGlobal(),
                                QStringLiteral("Wiedergabe konnte nicht angehalten werden: "));
    }
}

void KvoHostScreenModel::resetMain() {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostPlayback()._resetMain(),
                                QStringLiteral("Hauptlied konnte nicht zurückgesetzt werden: "));
    }
}

// NaN and infinity are dropped before the clamp, since std::clamp does not catch NaN and llround
// has no defined result for either.
void KvoHostScreenModel::seekMain(double positionMs) {
    if (m_page && std::isfinite(positionMs)) {
        // The upper bound of 1e9 ms, about eleven and a half days, keeps the product with 1000 at
        // 1e12 microseconds at most, well inside 64 bits. For example, -5 becomes 0, and 1234.5678
        // ms becomes 1234568 microseconds.
        const double clamped = std::clamp(positionMs, 0.0, 1.0e9);
        m_page->_startUnawaited(
            m_page->hostPlayback()._seekMain(static_cast<KvoMicros>(std::llround(clamped * 1000.0))),
            QStringLiteral("Hauptlied konnte nicht gespult werden: "));
    }
}

void KvoHostScreenModel::togglePauseResetMode() {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostPlayback()._togglePauseResetMode(),
                                QStringLiteral("Pause-Modus konnte nicht umgeschaltet werden: "));
    }
}

void KvoHostScreenModel::setMainVolume(int volume) {
    if (m_page) {
        m_page->hostPlayback()._setMainVolume(volume);
    }
}

bool KvoHostScreenModel::eightCountEnabled() const {
    return m_page && m_page->teamLibrary().currentTeam().has_value() &&
           m_page->hostPlayback().state()._mainDuration > 0;
}

// The running capture decides the direction, so one button serves for both. Without a page
// captureActive is false, and startCutCapture then does nothing.
void KvoHostScreenModel::cutCaptureAction() {
    if (captureActive()) {
        finishCutCapture();
    } else {
        startCutCapture();
    }
}

void KvoHostScreenModel::markEightCountOne() {
    if (m_page) {
        m_page->_cutCapture->_markCurrentEightCountOne();
    }
}

void KvoHostScreenModel::undoEightCountOne() {
    if (m_page) {
        m_page->_cutCapture->_undoCurrentEightCountOne();
    }
}

void KvoHostScreenModel::clearEightCounts() {
    if (m_page) {
        m_page->_cutCapture->_clearCurrentEightCounts();
    }
}

void KvoHostScreenModel::setAnalyzerDelayMs(int delayMs) {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostPlayback()._setAnalyzerDelayMs(delayMs),
                                QStringLiteral("Audio-Synchronisierung konnte nicht gespeichert werden: "));
    }
}

void KvoHostScreenModel::selectTeam(const QString& teamId) {
    if (m_page) {
        m_page->teamLibrary().selectTeam(teamId);
    }
}

void KvoHostScreenModel::selectMainProgram(const QString& teamId, const QString& programId) {
    if (m_page) {
        m_page->teamLibrary().selectMainProgram(teamId, programId);
    }
}

// The id is looked up at the time of the call, so an id that no longer matches a team is ignored
// without a message.
void KvoHostScreenModel::editTeamCategory(const QString& teamId) {
    if (!m_page) {
        return;
    }
    if (const auto team = m_page->teamLibrary().teamById(teamId)) {
        m_page->_startUnawaited(m_page->teamLibrary().editTeamCategory(*team),
                                QStringLiteral("Team konnte nicht bearbeitet werden: "));
    }
}

void KvoHostScreenModel::toggleTeamReorderMode() {
    if (m_page) {
        m_page->teamLibrary().toggleTeamReorderMode();
    }
}

// Both indexes go on unchanged; no adjustment for the row that leaves its old place is made here.
// The two reorder calls for segments and extra tracks pass theirs on in the same way.
void KvoHostScreenModel::reorderTeams(int oldIndex, int newIndex) {
    if (m_page) {
        m_page->teamLibrary().reorderTeams(oldIndex, newIndex);
    }
}

void KvoHostScreenModel::playCadenzo() {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostPlayback()._playCadenzo(),
                                QStringLiteral("Count-Track konnte nicht gestartet werden: "));
    }
}

void KvoHostScreenModel::resetCadenzo() {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostPlayback()._resetCadenzo(),
                                QStringLiteral("Count-Track konnte nicht zurückgesetzt werden: "));
    }
}

void KvoHostScreenModel::setCzVolume(int volume) {
    if (m_page) {
        m_page->hostPlayback()._setCzVolume(volume);
    }
}

void KvoHostScreenModel::setCzRepeat(const QString& repeat) {
    if (m_page) {
        m_page->hostPlayback()._setCzRepeat(repeat);
    }
}

void KvoHostScreenModel::pickCadenzoTrack() {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostPlayback()._pickCadenzoTrack(),
                                QStringLiteral("Count-Track konnte nicht gewählt werden: "));
    }
}

void KvoHostScreenModel::clearCadenzoTrack() {
    if (m_page) {
        m_page->hostPlayback()._clearCadenzoTrack();
    }
}

void KvoHostScreenModel::createTeam() {
    if (m_page) {
        m_page->_startUnawaited(m_page->teamLibrary().createTeamFromCoaches(),
                                QStringLiteral("Team konnte nicht erstellt werden: "));
    }
}

void KvoHostScreenModel::toggleFullscreen() {
    if (m_page) {
        m_page->_startUnawaited(m_page->_toggleFullscreen(),
                                QStringLiteral("Vollbild konnte nicht umgeschaltet werden: "));
    }
}

void KvoHostScreenModel::importTeamZip() {
    if (m_page) {
        m_page->importTeamZip();
    }
}

void KvoHostScreenModel::receiveTeams() {
    if (m_page) {
        m_page->receiveTeams();
    }
}

void KvoHostScreenModel::openPowerDialog() {
    if (!m_page) {
        return;
    }
    m_page->hostServer()._openPowerDialogOnHost();
    // powerOverlayShown notifies through changed, which accompanies a rebuild, so the rebuild is
    // requested once the dialog has been opened.
    m_page->_requestRebuild();
}

void KvoHostScreenModel::sendPowerDialogAction(const QString& action) {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostServer()._sendPowerDialogAction(action),
                                QStringLiteral("Power-Aktion konnte nicht gesendet werden: "));
    }
}

void KvoHostScreenModel::toggleHostDeckSplitMode() {
    if (m_page) {
        m_page->_toggleHostDeckSplitMode();
    }
}

void KvoHostScreenModel::selectHostPortraitPanel(int index) {
    if (m_page) {
        m_page->_selectHostPortraitPanel(index);
    }
}

namespace {

// The three overloads keep "no value" apart from a real zero or empty text: cut index 0 becomes a
// valid QVariant holding 0, while an empty optional becomes an invalid one, undefined in QML.
QVariant optionalValue(const std::optional<int>& value) {
    return value ? QVariant(*value) : QVariant();
}

QVariant optionalValue(const std::optional<double>& value) {
    return value ? QVariant(*value) : QVariant();
}

QVariant optionalValue(const std::optional<QString>& value) {
    return value ? QVariant(*value) : QVariant();
}

// Searches only the current team, so an id from another team finds nothing. The first match wins.
// The track is returned by value because the team copy it comes from ends with this function.
std::optional<KvoExtraTrack> currentExtraTrack(const KorvantoDesktopPageState& page, const QString& trackId) {
    const std::optional<KvoTeam> team = page.teamLibrary().currentTeam();
    if (!team) {
        return std::nullopt;
    }
    for (const KvoExtraTrack& track : team->extraTracks()) {
        if (track.id() == trackId) {
            return track;
        }
    }
    return std::nullopt;
}

} // namespace

QVariant KvoHostScreenModel::activeCutIndex() const {
    return m_page ? optionalValue(m_page->hostPlayback().state()._activeCutIndex) : QVariant();
}

// Handed on as the playback state holds it, without the ms() conversion that the positions go
// through. The same goes for activeCutEnd.
QVariant KvoHostScreenModel::activeCutStart() const {
    return m_page ? optionalValue(m_page->hostPlayback().state()._activeCutStart) : QVariant();
}

QVariant KvoHostScreenModel::activeCutEnd() const {
    return m_page ? optionalValue(m_page->hostPlayback().state()._activeCutEnd) : QVariant();
}

QVariant KvoHostScreenModel::activeExtraTrackId() const {
    return m_page ? optionalValue(m_page->hostPlayback().state()._activeExtraTrackId) : QVariant();
}

bool KvoHostScreenModel::cutsPauseResetMode() const {
    if (!m_page || m_page->_hostDeckSplitMode) {
        return false;
    }
    const std::optional<KvoTeam> team = m_page->teamLibrary().currentTeam();
    return team && team->pauseResetMode();
}

// Shares the team and layout conditions of cutsPauseResetMode but does not ask whether the mode is
// on; otherwise it could be switched off and never on again.
bool KvoHostScreenModel::pauseResetToggleAvailable() const {
    return m_page && !m_page->_hostDeckSplitMode && m_page->teamLibrary().currentTeam().has_value();
}

void KvoHostScreenModel::toggleSegmentReorderMode() {
    if (m_page) {
        m_page->_cutList->_toggleSegmentReorderMode();
    }
}

void KvoHostScreenModel::reorderCurrentSegments(int from, int to) {
    if (m_page) {
        m_page->_cutList->_reorderCurrentSegments(from, to);
    }
}

void KvoHostScreenModel::reorderCurrentExtraTracks(int from, int to) {
    if (m_page) {
        m_page->_cutList->_reorderCurrentExtraTracks(from, to);
    }
}

void KvoHostScreenModel::addCurrentSegment() {
    if (m_page) {
        m_page->_cutList->_addCurrentSegment();
    }
}

void KvoHostScreenModel::deleteCurrentSegment(int index) {
    if (m_page) {
        m_page->_cutList->deleteCurrentSegment(index);
    }
}

void KvoHostScreenModel::setCurrentSegmentName(int index, const QString& name) {
    if (m_page) {
        m_page->_cutList->_setCurrentSegmentName(index, name);
    }
}

// The text goes on as typed, with no parsing here. isEnd chooses between the end and the start of
// the segment.
void KvoHostScreenModel::setCurrentSegmentTime(int index, const QString& text, bool isEnd) {
    if (m_page) {
        m_page->_cutList->_setCurrentSegmentTime(index, text, isEnd);
    }
}

void KvoHostScreenModel::playCut(int index) {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostPlayback()._playCut(index),
                                QStringLiteral("Cut konnte nicht gestartet werden: "));
    }
}

// The view knows only the id, while playback takes the track itself, so the id is resolved first.
// An unknown id or a missing current team does nothing; resetExtraTrack follows the same rule.
void KvoHostScreenModel::playExtraTrack(const QString& trackId) {
    if (!m_page) {
        return;
    }
    if (const std::optional<KvoExtraTrack> track = currentExtraTrack(*m_page, trackId)) {
        m_page->_startUnawaited(m_page->hostPlayback()._playExtraTrack(*track),
                                QStringLiteral("Einspieler konnte nicht gestartet werden: "));
    }
}

void KvoHostScreenModel::resetExtraTrack(const QString& trackId) {
    if (!m_page) {
        return;
    }
    if (const std::optional<KvoExtraTrack> track = currentExtraTrack(*m_page, trackId)) {
        m_page->_startUnawaited(m_page->hostPlayback()._resetExtraTrack(*track),
                                QStringLiteral("Einspieler konnte nicht zurückgesetzt werden: "));
    }
}

void KvoHostScreenModel::setExtraTracksExpanded(bool expanded) {
    if (m_page) {
        m_page->_setExtraTracksExpanded(expanded);
    }
}

// Turns the QML list into whole milliseconds, keeping its order; sorting and removal of duplicates
// do not happen here. A list of 1000.4, "x" and 2000.5 yields 1000 and 2001: the text does not
// convert, and llround rounds halves away from zero.
void KvoHostScreenModel::setCurrentEightCountAnchors(const QVariantList& anchorsMs) {
    if (!m_page) {
        return;
    }
    KvoAnchorList anchors;
    for (const QVariant& value : anchorsMs) {
        bool ok = false;
        const double ms = value.toDouble(&ok);
        // One bad entry is skipped rather than rejecting the whole list. The finite check is
        // needed as well as ok, because a double holding NaN converts successfully.
        if (ok && std::isfinite(ms)) {
            anchors.append(std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(ms))));
        }
    }
    // Also called with an empty list, so a view can pass on a state without anchors.
    m_page->_cutCapture->_setCurrentEightCountAnchors(anchors);
}

void KvoHostScreenModel::startCutCapture() {
    if (m_page) {
        m_page->_startUnawaited(m_page->_cutCapture->_startCutCapture(),
                                QStringLiteral("Cut-Aufnahme konnte nicht gestartet werden: "));
    }
}

// cutCaptureAction ends a capture through this method too, so both ways finish it with the same
// arguments.
void KvoHostScreenModel::finishCutCapture() {
    if (m_page) {
        m_page->_startUnawaited(m_page->_cutCapture->_finishCutCapture(std::nullopt, false),
                                QStringLiteral("Cut-Aufnahme konnte nicht beendet werden: "));
    }
}

// Only the main and extra tracks count as playing here. With an extra track active but paused, the
// button therefore starts the main track. Both branches go through the public actions, which bring
// their own failure texts.
void KvoHostScreenModel::toggleWorkspacePlayback() {
    if (!m_page) {
        return;
    }
    if (m_page->hostPlayback().state()._mainPlaying || m_page->hostPlayback().state()._extraTrackPlaying) {
        pausePlaybackGlobal();
    } else {
        playMain();
    }
}

// The model keeps no pointer to the timeline object; it goes straight to the cut capture.
void KvoHostScreenModel::registerCutStudioTimeline(QObject* timelineState) {
    if (m_page) {
        m_page->_cutCapture->_registerCutStudioTimeline(timelineState);
    }
}

void KvoHostScreenModel::openControlCenter() {
    if (m_page) {
        m_page->_openControlCenter();
    }
}

void KvoHostScreenModel::openRemotePairingDialog() {
    if (m_page) {
        m_page->_startUnawaited(m_page->_controlCenter->_openRemotePairingDialog(),
                                QStringLiteral("Remote-Zugang konnte nicht geöffnet werden: "));
    }
}

void KvoHostScreenModel::openRemoteDevicesDialog() {
    if (m_page) {
        m_page->_startUnawaited(m_page->_controlCenter->_openRemoteDevicesDialog(),
                                QStringLiteral("Remote-Liste konnte nicht geöffnet werden: "));
    }
}

void KvoHostScreenModel::refreshQrHostInfo() {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostServer()._refreshQrHostInfo(),
                                QStringLiteral("QR-IP konnte nicht aktualisiert werden: "));
    }
}

void KvoHostScreenModel::startServer() {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostServer()._startServer(),
                                QStringLiteral("Server konnte nicht starten: "));
    }
}

void KvoHostScreenModel::openRemoteAccess() {
    if (!m_page) {
        return;
    }
    // The server start is awaited, and the page may be destroyed in the meantime. The QPointer
    // then turns null, where a raw pointer would dangle.
    QPointer<KorvantoDesktopPageState> page(m_page);
    // The page is a parameter and not a capture on purpose. A coroutine copies its parameters into
    // its own frame, but captures stay in the lambda object, which is gone once this function
    // returns, possibly before the coroutine resumes.
    auto open = [](QPointer<KorvantoDesktopPageState> page) -> QCoro::Task<> {
        co_await page->hostServer()._startServer();
        // Everything is checked again after the wait: the page must still exist, must be mounted
        // and the server must really run. The pointer test comes first because the other two read
        // through it. If one fails, the QR information stays as it was.
        if (page && page->_mounted && page->_serverRuns()) {
            co_await page->hostServer()._refreshQrHostInfo();
        }
    };
    // Both steps form one task, so a failure in either the start or the refresh is reported with
    // this one text.
    m_page->_startUnawaited(open(page), QStringLiteral("Remote-Zugang konnte nicht geöffnet werden: "));
}

void KvoHostScreenModel::stopServer() {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostServer()._stopServer(),
                                QStringLiteral("Server konnte nicht stoppen: "));
    }
}

// ---- Training card ----

QStringList KvoHostScreenModel::specialSongs() const {
    return m_page ? kvoTrainingSongNames(m_page->hostPlayback().state()._specialTracks) : QStringList();
}

// Changes no overlay flag itself. specialOverlayShown follows _activeOverlay in the playback
// state, so the card disappears when that is empty and changed arrives.
void KvoHostScreenModel::closeSpecialMode() {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostPlayback()._closeHostSpecialMode(),
                                QStringLiteral("Training konnte nicht geschlossen werden: "));
    }
}

// The choice between starting and pausing is left to the playback object, unlike
// toggleWorkspacePlayback, which decides in this model.
void KvoHostScreenModel::toggleSpecialPlayback() {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostPlayback()._toggleHostSpecialPlayback(),
                                QStringLiteral("Training konnte nicht gestartet werden: "));
    }
}

void KvoHostScreenModel::resetSpecial() {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostPlayback()._resetHostSpecial(),
                                QStringLiteral("Training konnte nicht zurückgesetzt werden: "));
    }
}

void KvoHostScreenModel::nextSpecial() {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostPlayback()._nextHostSpecial(),
                                QStringLiteral("Nächster Trainingstitel konnte nicht geladen werden: "));
    }
}

// Unlike setMainVolume and setCzVolume, which are plain calls, this operation is asynchronous and
// so needs _startUnawaited and a failure text.
void KvoHostScreenModel::setSpecialVolume(int volume) {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostPlayback()._setHostSpecialVolume(volume),
                                QStringLiteral("Trainingslautstärke konnte nicht gesetzt werden: "));
    }
}

void KvoHostScreenModel::selectSpecial(int index) {
    if (m_page) {
        m_page->_startUnawaited(m_page->hostPlayback()._selectHostSpecial(index),
                                QStringLiteral("Trainingstitel konnte nicht geladen werden: "));
    }
}
