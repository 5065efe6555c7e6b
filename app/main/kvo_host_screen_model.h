#pragma once

#include "audio/kvo_host_playback.h"
#include "cut_studio/kvo_cut_capture.h"
#include "desktop_page_state.h"
#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"
#include "widgets/kvo_scroll_memory.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the host screens read of the desktop page and the operations their controls run. The views
// take plain values and callbacks (the remote builds the same views from its own data); this
// object turns the page's fields into those values on every rebuild and calls the page's
// operations by their names. Times cross as milliseconds.
class KvoHostScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(KorvantoDesktopPageState* pageState READ pageState WRITE setPageState NOTIFY pageStateChanged)

    // Main deck (desktop and touch).
    Q_PROPERTY(QVariant team READ team NOTIFY changed)
    Q_PROPERTY(int mainVolume READ mainVolume NOTIFY changed)
    Q_PROPERTY(int czVolume READ czVolume NOTIFY changed)
    Q_PROPERTY(QString czRepeat READ czRepeat NOTIFY changed)
    Q_PROPERTY(bool mainPlaying READ mainPlaying NOTIFY changed)
    Q_PROPERTY(bool mainBusy READ mainBusy NOTIFY changed)
    Q_PROPERTY(bool czPlaying READ czPlaying NOTIFY changed)
    Q_PROPERTY(bool extraTrackActive READ extraTrackActive NOTIFY changed)
    Q_PROPERTY(double positionMs READ positionMs NOTIFY positionsChanged)
    Q_PROPERTY(double durationMs READ durationMs NOTIFY changed)
    // Why the main track cannot be played; empty while it can.
    Q_PROPERTY(QString mainTrackError READ mainTrackError NOTIFY changed)
    Q_PROPERTY(double czPositionMs READ czPositionMs NOTIFY positionsChanged)
    Q_PROPERTY(double czDurationMs READ czDurationMs NOTIFY changed)
    Q_PROPERTY(QString waveformPath READ waveformPath NOTIFY changed)
    Q_PROPERTY(int analyzerDelayMs READ analyzerDelayMs NOTIFY changed)
    Q_PROPERTY(bool eightCountBadgeEnabled READ eightCountBadgeEnabled NOTIFY changed)
    Q_PROPERTY(bool seekable READ seekable NOTIFY changed)
    Q_PROPERTY(bool captureActive READ captureActive NOTIFY changed)
    Q_PROPERTY(QVariant captureTimeMs READ captureTimeMs NOTIFY changed)
    Q_PROPERTY(QList<double> liveBands READ liveBands NOTIFY liveBandsChanged)

    // Cut studio tool rail.
    Q_PROPERTY(bool captureEnabled READ captureEnabled NOTIFY changed)
    Q_PROPERTY(bool eightCountEnabled READ eightCountEnabled NOTIFY changed)

    // Host server and remotes.
    // Cuts panel and cut-studio workspace. Positions move through positionsChanged, so a stream of
    // position reports does not re-evaluate every card.
    Q_PROPERTY(bool cutsBusy READ cutsBusy NOTIFY changed)
    Q_PROPERTY(bool segmentReorderMode READ segmentReorderMode NOTIFY changed)
    Q_PROPERTY(QVariant activeCutIndex READ activeCutIndex NOTIFY changed)
    Q_PROPERTY(QVariant activeCutStart READ activeCutStart NOTIFY changed)
    Q_PROPERTY(QVariant activeCutEnd READ activeCutEnd NOTIFY changed)
    Q_PROPERTY(QVariant activeExtraTrackId READ activeExtraTrackId NOTIFY changed)
    Q_PROPERTY(bool extraTrackPlaying READ extraTrackPlaying NOTIFY changed)
    Q_PROPERTY(bool canStartCutCapture READ canStartCutCapture NOTIFY changed)
    Q_PROPERTY(bool cutsPauseResetMode READ cutsPauseResetMode NOTIFY changed)
    Q_PROPERTY(bool pauseResetToggleAvailable READ pauseResetToggleAvailable NOTIFY changed)
    Q_PROPERTY(bool extraTracksExpanded READ extraTracksExpanded NOTIFY changed)
    Q_PROPERTY(double mainPositionMs READ mainPositionMs NOTIFY positionsChanged)
    Q_PROPERTY(double mainDurationMs READ mainDurationMs NOTIFY positionsChanged)
    Q_PROPERTY(double extraTrackPositionMs READ extraTrackPositionMs NOTIFY positionsChanged)
    Q_PROPERTY(double extraTrackDurationMs READ extraTrackDurationMs NOTIFY positionsChanged)
    Q_PROPERTY(KvoScrollMemory* cutsScrollMemory READ cutsScrollMemory CONSTANT)

    Q_PROPERTY(QString serverUrl READ serverUrl NOTIFY changed)
    Q_PROPERTY(QString serverAddressText READ serverAddressText NOTIFY changed)
    Q_PROPERTY(int remoteCount READ remoteCount NOTIFY changed)
    Q_PROPERTY(QString pellarStatusText READ pellarStatusText NOTIFY changed)
    Q_PROPERTY(bool serverRunning READ serverRunning NOTIFY changed)
    Q_PROPERTY(bool serverStarting READ serverStarting NOTIFY changed)
    Q_PROPERTY(QString hostRemoteStatusText READ hostRemoteStatusText NOTIFY changed)
    Q_PROPERTY(KvoControlCenter* controlCenter READ controlCenter NOTIFY pageStateChanged)

    // Library. The team list's rows (kvoTeamListViewMap: no cuts).
    Q_PROPERTY(QVariantList teams READ teams NOTIFY changed)
    Q_PROPERTY(QVariant currentTeamId READ currentTeamId NOTIFY changed)
    Q_PROPERTY(QString teamDataStatus READ teamDataStatus NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool reorderMode READ reorderMode NOTIFY changed)
    Q_PROPERTY(QString clockText READ clockText NOTIFY changed)

    // Screen.
    Q_PROPERTY(bool hostDeckSplitMode READ hostDeckSplitMode NOTIFY changed)
    Q_PROPERTY(QString hostPortraitPanel READ hostPortraitPanel NOTIFY changed)
    Q_PROPERTY(bool competitionMode READ competitionMode NOTIFY changed)
    Q_PROPERTY(bool editMode READ editMode NOTIFY changed)
    Q_PROPERTY(bool powerOverlayShown READ powerOverlayShown NOTIFY changed)
    Q_PROPERTY(QString powerDialogSource READ powerDialogSource NOTIFY changed)
    Q_PROPERTY(bool noOutputOverlayShown READ noOutputOverlayShown NOTIFY changed)
    Q_PROPERTY(bool specialOverlayShown READ specialOverlayShown NOTIFY changed)
    // The training card.
    Q_PROPERTY(QString specialMode READ specialMode NOTIFY changed)
    Q_PROPERTY(bool specialPlaying READ specialPlaying NOTIFY changed)
    Q_PROPERTY(int specialVolume READ specialVolume NOTIFY changed)
    Q_PROPERTY(QStringList specialSongs READ specialSongs NOTIFY changed)
    Q_PROPERTY(int specialIndex READ specialIndex NOTIFY changed)

public:
    explicit KvoHostScreenModel(QObject* parent = nullptr);

    KorvantoDesktopPageState* pageState() const { return m_page; }
    void setPageState(KorvantoDesktopPageState* page);

    QVariant team() const;
    int mainVolume() const { return m_page ? m_page->hostPlayback().state()._volMain : 100; }
    int czVolume() const { return m_page ? m_page->hostPlayback().state()._volCz : 100; }
    QString czRepeat() const {
        return m_page ? m_page->hostPlayback().state()._czRepeat : QStringLiteral("Infinity");
    }
    bool mainPlaying() const { return m_page && m_page->hostPlayback().state()._mainPlaying; }
    bool mainBusy() const {
        return m_page && (m_page->hostPlayback().state()._mainPlaying ||
                          m_page->hostPlayback().state()._extraTrackPlaying);
    }
    bool czPlaying() const { return m_page && m_page->hostPlayback().state()._isCzPlaying; }
    bool extraTrackActive() const {
        return m_page && m_page->hostPlayback().state()._activeExtraTrackId.has_value();
    }
    double positionMs() const;
    double durationMs() const;
    QString mainTrackError() const {
        return m_page ? m_page->hostPlayback().state()._mainTrackError.value_or(QString()) : QString();
    }
    double czPositionMs() const { return m_page ? ms(m_page->hostPlayback().state()._czPosition) : 0; }
    double czDurationMs() const { return m_page ? ms(m_page->hostPlayback().state()._czDuration) : 0; }
    QString waveformPath() const {
        return m_page ? m_page->hostPlayback().state()._loadedMainPath.value_or(QString()) : QString();
    }
    int analyzerDelayMs() const { return m_page ? m_page->hostPlayback().state()._analyzerDelayMs : 0; }
    bool eightCountBadgeEnabled() const { return !extraTrackActive() && !czPlaying(); }
    bool seekable() const;
    bool captureActive() const { return m_page && m_page->_cutCapture->captureStart().has_value(); }
    QVariant captureTimeMs() const;
    QList<double> liveBands() const { return m_page ? m_page->_mainLiveAnalyzerBands() : QList<double>(); }

    // True while a capture runs, else when one can start.
    bool captureEnabled() const {
        return captureActive() || (m_page && m_page->_cutCapture->_canStartCutCapture());
    }
    // A current team and a main duration above zero.
    bool eightCountEnabled() const;

    bool cutsBusy() const { return m_page && m_page->_cutsPanelBusy(); }
    bool segmentReorderMode() const { return m_page && m_page->segmentReorderMode(); }
    QVariant activeCutIndex() const;
    QVariant activeCutStart() const;
    QVariant activeCutEnd() const;
    QVariant activeExtraTrackId() const;
    bool extraTrackPlaying() const { return m_page && m_page->hostPlayback().state()._extraTrackPlaying; }
    bool canStartCutCapture() const { return m_page && m_page->_cutCapture->_canStartCutCapture(); }
    // Lights the extra-track reset buttons: the team's pause-reset mode, never in the cut studio.
    bool cutsPauseResetMode() const;
    // The reset buttons' double tap toggles the mode: with a team and outside the cut studio.
    bool pauseResetToggleAvailable() const;
    bool extraTracksExpanded() const { return !m_page || m_page->_extraTracksExpanded; }
    double mainPositionMs() const { return m_page ? ms(m_page->hostPlayback().state()._mainPosition) : 0; }
    double mainDurationMs() const { return m_page ? ms(m_page->hostPlayback().state()._mainDuration) : 0; }
    double extraTrackPositionMs() const {
        return m_page ? ms(m_page->hostPlayback().state()._extraTrackPosition) : 0;
    }
    double extraTrackDurationMs() const {
        return m_page ? ms(m_page->hostPlayback().state()._extraTrackDuration) : 0;
    }
    KvoScrollMemory* cutsScrollMemory() { return &m_cutsScrollMemory; }

    QString serverUrl() const { return m_page ? m_page->hostServer().hostUrl() : QString(); }
    QString serverAddressText() const { return m_page ? m_page->hostServer().hostAddressText() : QString(); }
    int remoteCount() const { return m_page ? m_page->hostServer().remoteOnlineCount() : 0; }
    QString pellarStatusText() const { return m_page ? m_page->_pellar->_pellarStatus : QString(); }
    bool serverRunning() const { return m_page && m_page->hostServer().serverRunning(); }
    bool serverStarting() const { return m_page && m_page->hostServer().serverStarting(); }
    QString hostRemoteStatusText() const {
        return m_page ? m_page->hostServer()._hostRemoteStatusText() : QString();
    }
    KvoControlCenter* controlCenter() const { return m_page ? m_page->controlCenter() : nullptr; }

    QVariantList teams() const;
    QVariant currentTeamId() const;
    QString teamDataStatus() const { return m_page ? m_page->teamLibrary().teamDataStatus() : QString(); }
    bool busy() const;
    bool reorderMode() const { return m_page && m_page->teamLibrary().teamReorderMode(); }
    QString clockText() const;

    bool hostDeckSplitMode() const { return m_page && m_page->_hostDeckSplitMode; }
    QString hostPortraitPanel() const;
    bool competitionMode() const { return m_page && m_page->_competitionMode(); }
    bool editMode() const {
        return m_page && (m_page->teamLibrary().teamReorderMode() || m_page->segmentReorderMode());
    }
    bool powerOverlayShown() const {
        return m_page && m_page->hostServer().powerDialogOpen() && m_page->_bootDone;
    }
    QString powerDialogSource() const {
        return m_page ? m_page->hostServer().powerDialogSource() : QString();
    }
    bool noOutputOverlayShown() const;
    bool specialOverlayShown() const {
        return m_page && m_page->hostPlayback().state()._activeOverlay.has_value();
    }
    QString specialMode() const {
        return m_page ? m_page->hostPlayback().state()._activeOverlay.value_or(QString()) : QString();
    }
    bool specialPlaying() const { return m_page && m_page->hostPlayback().state()._specialPlaying; }
    int specialVolume() const { return m_page ? m_page->hostPlayback()._activeHostSpecialVolume() : 50; }
    // The mode's tracks by file name without the extension.
    QStringList specialSongs() const;
    int specialIndex() const { return m_page ? m_page->hostPlayback().state()._specialIndex : 0; }

    // Main deck.
    Q_INVOKABLE void playMain();
    Q_INVOKABLE void pausePlaybackGlobal();
    Q_INVOKABLE void resetMain();
    Q_INVOKABLE void seekMain(double positionMs);
    Q_INVOKABLE void togglePauseResetMode();
    Q_INVOKABLE void setMainVolume(int volume);

    // Cut studio tool rail: while a capture runs its finish (playback goes on), else its start.
    Q_INVOKABLE void cutCaptureAction();
    Q_INVOKABLE void markEightCountOne();
    Q_INVOKABLE void undoEightCountOne();
    Q_INVOKABLE void clearEightCounts();
    Q_INVOKABLE void setAnalyzerDelayMs(int delayMs);

    // Cuts panel and cut-studio workspace.
    Q_INVOKABLE void toggleSegmentReorderMode();
    Q_INVOKABLE void reorderCurrentSegments(int from, int to);
    Q_INVOKABLE void reorderCurrentExtraTracks(int from, int to);
    Q_INVOKABLE void addCurrentSegment();
    Q_INVOKABLE void deleteCurrentSegment(int index);
    Q_INVOKABLE void setCurrentSegmentName(int index, const QString& name);
    Q_INVOKABLE void setCurrentSegmentTime(int index, const QString& text, bool isEnd);
    Q_INVOKABLE void playCut(int index);
    // The current team's extra track with that id.
    Q_INVOKABLE void playExtraTrack(const QString& trackId);
    Q_INVOKABLE void resetExtraTrack(const QString& trackId);
    Q_INVOKABLE void setExtraTracksExpanded(bool expanded);
    // New "1" anchors of the current team, in milliseconds.
    Q_INVOKABLE void setCurrentEightCountAnchors(const QVariantList& anchorsMs);
    Q_INVOKABLE void startCutCapture();
    // Ends the capture; playback goes on.
    Q_INVOKABLE void finishCutCapture();
    // The workspace timeline's play button: pauses while the main track or an extra track plays,
    // else plays the main track.
    Q_INVOKABLE void toggleWorkspacePlayback();
    Q_INVOKABLE void registerCutStudioTimeline(QObject* timelineState);

    // Library.
    Q_INVOKABLE void selectTeam(const QString& teamId);
    Q_INVOKABLE void selectMainProgram(const QString& teamId, const QString& programId);
    Q_INVOKABLE void editTeamCategory(const QString& teamId);
    Q_INVOKABLE void toggleTeamReorderMode();
    Q_INVOKABLE void reorderTeams(int oldIndex, int newIndex);
    // The count track of the current team.
    Q_INVOKABLE void playCadenzo();
    Q_INVOKABLE void resetCadenzo();
    Q_INVOKABLE void setCzVolume(int volume);
    Q_INVOKABLE void setCzRepeat(const QString& repeat);
    Q_INVOKABLE void pickCadenzoTrack();
    Q_INVOKABLE void clearCadenzoTrack();
    Q_INVOKABLE void createTeam();
    // The library panel's "Team-Paket importieren": picks a ZIP file and imports it.
    Q_INVOKABLE void importTeamZip();
    // The library panel's "Teams empfangen": the receive page, then the download and the import.
    Q_INVOKABLE void receiveTeams();
    Q_INVOKABLE void toggleFullscreen();
    // The library's power button: opens the power dialog from this host (no source).
    Q_INVOKABLE void openPowerDialog();
    // The power overlay's buttons: "cancel", "poweroff" or "reboot".
    Q_INVOKABLE void sendPowerDialogAction(const QString& action);

    // Control center and remote access.
    Q_INVOKABLE void openControlCenter();
    Q_INVOKABLE void openRemotePairingDialog();
    Q_INVOKABLE void openRemoteDevicesDialog();
    Q_INVOKABLE void refreshQrHostInfo();
    Q_INVOKABLE void startServer();
    // Starts the server, then refreshes the QR information when it runs.
    Q_INVOKABLE void openRemoteAccess();
    Q_INVOKABLE void stopServer();

    // Training card.
    Q_INVOKABLE void closeSpecialMode();
    Q_INVOKABLE void toggleSpecialPlayback();
    Q_INVOKABLE void resetSpecial();
    Q_INVOKABLE void nextSpecial();
    Q_INVOKABLE void setSpecialVolume(int volume);
    Q_INVOKABLE void selectSpecial(int index);

    // Screen.
    Q_INVOKABLE void toggleHostDeckSplitMode();
    Q_INVOKABLE void selectHostPortraitPanel(int index);

Q_SIGNALS:
    void pageStateChanged();
    // Every rebuild; positions alone move through positionsChanged.
    void changed();
    // A position report or a rebuild.
    void positionsChanged();
    void liveBandsChanged();

private:
    static double ms(KvoMicros micros) { return static_cast<double>(micros) / 1000.0; }

    QPointer<KorvantoDesktopPageState> m_page;
    KvoScrollMemory m_cutsScrollMemory;
    QMetaObject::Connection m_stateConnection;
    QMetaObject::Connection m_positionsConnection;
    QMetaObject::Connection m_bandsConnection;
};
