#pragma once

#include "kvo_remote_layout.h"
#include "kvo_remote_page_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the remote screens read of the remote page's state, and the operations their controls run.
// The shared views (library list, player panel, cuts panel, stage view) take plain values and
// callbacks; this object makes those values from the mirror and sends every callback on as a
// command or an edit. It notifies narrowly, so that a poll every 50 ms repaints only what moved:
// the team list and the current team only when their content changed (no row or cut card is
// rebuilt otherwise), the panels' other inputs when one of them changed, the positions on their
// own signal and the clock once a second. Times cross as milliseconds.
class KvoRemoteScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(KvoRemotePageState* pageState READ pageState WRITE setPageState NOTIFY pageStateChanged)

    // Teams.
    Q_PROPERTY(QVariantList teams READ teams NOTIFY teamsChanged)
    Q_PROPERTY(QVariant team READ team NOTIFY teamChanged)
    Q_PROPERTY(QVariant currentId READ currentId NOTIFY inputsChanged)
    // The host has teams (visible here or not).
    Q_PROPERTY(bool hasTeams READ hasTeams NOTIFY inputsChanged)

    // Body and overlays.
    Q_PROPERTY(bool hasServer READ hasServer NOTIFY inputsChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY inputsChanged)
    Q_PROPERTY(bool brimloActive READ brimloActive NOTIFY inputsChanged)
    Q_PROPERTY(bool noOutputOverlayShown READ noOutputOverlayShown NOTIFY inputsChanged)
    Q_PROPERTY(QString panel READ panel NOTIFY inputsChanged)
    Q_PROPERTY(int panelIndex READ panelIndex NOTIFY inputsChanged)
    Q_PROPERTY(bool deckSplitMode READ deckSplitMode NOTIFY inputsChanged)
    Q_PROPERTY(QString hostStatusText READ hostStatusText NOTIFY inputsChanged)
    Q_PROPERTY(bool anyPlaying READ anyPlaying NOTIFY inputsChanged)
    Q_PROPERTY(bool canPowerOff READ canPowerOff NOTIFY inputsChanged)
    Q_PROPERTY(QString clockText READ clockText NOTIFY clockChanged)

    // Player panel.
    Q_PROPERTY(int mainVolume READ mainVolume NOTIFY inputsChanged)
    Q_PROPERTY(int czVolume READ czVolume NOTIFY inputsChanged)
    Q_PROPERTY(QString czRepeat READ czRepeat NOTIFY inputsChanged)
    Q_PROPERTY(bool mainPlaying READ mainPlaying NOTIFY inputsChanged)
    Q_PROPERTY(bool czPlaying READ czPlaying NOTIFY inputsChanged)
    Q_PROPERTY(bool playerMainBusy READ playerMainBusy NOTIFY inputsChanged)
    Q_PROPERTY(bool eightCountBadgeEnabled READ eightCountBadgeEnabled NOTIFY inputsChanged)
    Q_PROPERTY(bool seekable READ seekable NOTIFY inputsChanged)
    Q_PROPERTY(bool pauseResetToggleEnabled READ pauseResetToggleEnabled NOTIFY inputsChanged)
    Q_PROPERTY(QString playerHeaderTooltip READ playerHeaderTooltip NOTIFY inputsChanged)
    // Why the host cannot play the main track; empty while it can. The play button is off with it.
    Q_PROPERTY(QString playerTrackError READ playerTrackError NOTIFY inputsChanged)
    Q_PROPERTY(double playerPositionMs READ playerPositionMs NOTIFY positionsChanged)
    Q_PROPERTY(double playerDurationMs READ playerDurationMs NOTIFY positionsChanged)
    Q_PROPERTY(double czPositionMs READ czPositionMs NOTIFY positionsChanged)
    Q_PROPERTY(double czDurationMs READ czDurationMs NOTIFY positionsChanged)

    // Cuts panel.
    Q_PROPERTY(bool cutsBusy READ cutsBusy NOTIFY inputsChanged)
    Q_PROPERTY(bool captureActive READ captureActive NOTIFY inputsChanged)
    Q_PROPERTY(QVariant captureStartMs READ captureStartMs NOTIFY inputsChanged)
    Q_PROPERTY(bool canStartCapture READ canStartCapture NOTIFY inputsChanged)
    Q_PROPERTY(bool segmentEditMode READ segmentEditMode NOTIFY inputsChanged)
    Q_PROPERTY(QVariant activeCutIndex READ activeCutIndex NOTIFY inputsChanged)
    Q_PROPERTY(QVariant activeExtraTrackId READ activeExtraTrackId NOTIFY inputsChanged)
    Q_PROPERTY(QVariant activeCutStart READ activeCutStart NOTIFY inputsChanged)
    Q_PROPERTY(QVariant activeCutEnd READ activeCutEnd NOTIFY inputsChanged)
    Q_PROPERTY(bool cutsPlaying READ cutsPlaying NOTIFY inputsChanged)
    Q_PROPERTY(bool cutsPauseResetMode READ cutsPauseResetMode NOTIFY inputsChanged)
    Q_PROPERTY(bool pauseResetToggleOffered READ pauseResetToggleOffered NOTIFY inputsChanged)
    Q_PROPERTY(bool extraTracksExpanded READ extraTracksExpanded NOTIFY inputsChanged)
    Q_PROPERTY(double positionMs READ positionMs NOTIFY positionsChanged)
    Q_PROPERTY(double durationMs READ durationMs NOTIFY positionsChanged)
    Q_PROPERTY(double extraTrackPositionMs READ extraTrackPositionMs NOTIFY positionsChanged)
    Q_PROPERTY(double extraTrackDurationMs READ extraTrackDurationMs NOTIFY positionsChanged)

    // Stage view.
    Q_PROPERTY(bool stagePlaying READ stagePlaying NOTIFY inputsChanged)
    Q_PROPERTY(bool stageLocked READ stageLocked NOTIFY inputsChanged)
    Q_PROPERTY(bool stageOtherPlaying READ stageOtherPlaying NOTIFY inputsChanged)
    Q_PROPERTY(bool stageTrackReady READ stageTrackReady NOTIFY inputsChanged)
    Q_PROPERTY(bool cueActive READ cueActive NOTIFY inputsChanged)
    Q_PROPERTY(int fadeOutSeconds READ fadeOutSeconds NOTIFY inputsChanged)
    Q_PROPERTY(int playedThresholdPercent READ playedThresholdPercent NOTIFY inputsChanged)
    Q_PROPERTY(int playedVisibleMinutes READ playedVisibleMinutes NOTIFY inputsChanged)
    Q_PROPERTY(QStringList playedExtraTracks READ playedExtraTracks NOTIFY inputsChanged)
    Q_PROPERTY(QVariantList mainPrograms READ mainPrograms NOTIFY teamChanged)

public:
    explicit KvoRemoteScreenModel(QObject* parent = nullptr);

    KvoRemotePageState* pageState() const { return m_page; }
    void setPageState(KvoRemotePageState* page);

    QVariantList teams() const { return m_teams; }
    QVariant team() const { return m_team; }
    QVariant currentId() const;
    bool hasTeams() const { return m_page && !m_page->mirror().values.teams.isEmpty(); }

    bool hasServer() const { return m_page && m_page->connection().serverUri.has_value(); }
    bool connected() const { return m_page && m_page->connection().connected; }
    bool brimloActive() const { return m_page && m_page->mirror().values.brimloActive; }
    bool noOutputOverlayShown() const;
    QString panel() const { return m_page ? m_page->screen().panel : QStringLiteral("player"); }
    int panelIndex() const { return kvoRemotePanelIndex(panel()); }
    bool deckSplitMode() const { return m_page && m_page->screen().deckSplitMode; }
    QString hostStatusText() const;
    bool anyPlaying() const;
    bool canPowerOff() const { return m_page && m_page->_remoteHostCanPowerOff(); }
    QString clockText() const;

    int mainVolume() const { return m_page ? m_page->mirror().values.volMain : 100; }
    int czVolume() const { return m_page ? m_page->mirror().values.volCz : 100; }
    QString czRepeat() const { return m_page ? m_page->mirror().values.czRepeat : QStringLiteral("Infinity"); }
    bool mainPlaying() const { return m_page && m_page->mirror().values.mainPlaying; }
    bool czPlaying() const { return m_page && m_page->mirror().values.czPlaying; }
    bool playerMainBusy() const { return m_inputs.player.mainBusy; }
    bool eightCountBadgeEnabled() const { return m_inputs.player.eightCountBadgeEnabled; }
    bool seekable() const { return m_inputs.player.seekable; }
    bool pauseResetToggleEnabled() const { return m_inputs.player.pauseResetToggleEnabled; }
    QString playerHeaderTooltip() const { return m_inputs.player.headerTooltip; }
    QString playerTrackError() const { return m_inputs.player.trackError; }
    double playerPositionMs() const { return static_cast<double>(m_playerPositionMs); }
    double playerDurationMs() const { return static_cast<double>(m_playerDurationMs); }
    double czPositionMs() const;
    double czDurationMs() const;

    bool cutsBusy() const { return m_inputs.cuts.busy; }
    bool captureActive() const { return m_page && m_page->mirror().positions.cutCaptureActive; }
    QVariant captureStartMs() const;
    bool canStartCapture() const { return m_inputs.cuts.canStartCapture; }
    bool segmentEditMode() const { return m_page && m_page->screen().segmentEditMode; }
    QVariant activeCutIndex() const;
    QVariant activeExtraTrackId() const;
    QVariant activeCutStart() const;
    QVariant activeCutEnd() const;
    bool cutsPlaying() const { return m_inputs.cuts.playing; }
    bool cutsPauseResetMode() const { return m_inputs.cuts.pauseResetMode; }
    bool pauseResetToggleOffered() const { return m_inputs.cuts.pauseResetToggleOffered; }
    bool extraTracksExpanded() const { return !m_page || m_page->screen().extraTracksExpanded; }
    double positionMs() const;
    double durationMs() const;
    double extraTrackPositionMs() const;
    double extraTrackDurationMs() const;

    bool stagePlaying() const { return m_inputs.stage.playing; }
    bool stageLocked() const { return m_inputs.stage.locked; }
    bool stageOtherPlaying() const { return m_inputs.stage.otherPlaying; }
    bool stageTrackReady() const { return m_inputs.stage.trackReady; }
    bool cueActive() const { return m_page && m_page->mirror().values.competitionCueActive; }
    int fadeOutSeconds() const { return m_page ? m_page->mirror().values.extraTrackFadeOutSeconds : 3; }
    int playedThresholdPercent() const;
    int playedVisibleMinutes() const;
    QStringList playedExtraTracks() const;
    QVariantList mainPrograms() const { return m_mainPrograms; }

    // Library card.
    Q_INVOKABLE void selectTeam(const QString& teamId);
    Q_INVOKABLE void selectMainProgram(const QString& teamId, const QString& programId);
    Q_INVOKABLE void powerOff();
    // Bottom bar.
    Q_INVOKABLE void selectPanel(int index);

    // Player panel.
    Q_INVOKABLE void setMainVolume(int volume);
    Q_INVOKABLE void setCzVolume(int volume);
    Q_INVOKABLE void playMain();
    // The deck's pause: keeps the position in deck split.
    Q_INVOKABLE void pauseMain();
    Q_INVOKABLE void resetMain();
    Q_INVOKABLE void togglePauseResetMode();
    Q_INVOKABLE void seekMain(double positionMs);
    Q_INVOKABLE void playCz();
    Q_INVOKABLE void pauseCz();
    Q_INVOKABLE void resetCz();
    Q_INVOKABLE void pickCz();
    Q_INVOKABLE void clearCz();
    Q_INVOKABLE void setCzRepeat(const QString& repeat);

    // Cuts panel.
    Q_INVOKABLE void setExtraTracksExpanded(bool expanded);
    Q_INVOKABLE void toggleSegmentEditMode();
    Q_INVOKABLE void reorderCuts(int from, int to);
    Q_INVOKABLE void reorderExtraTracks(int from, int to);
    Q_INVOKABLE void addCut();
    Q_INVOKABLE void deleteCut(int index);
    Q_INVOKABLE void renameCut(int index, const QString& name);
    Q_INVOKABLE void submitCutTime(int index, const QString& text, bool isEnd);
    Q_INVOKABLE void playCut(int index);
    Q_INVOKABLE void playExtraTrack(const QString& trackId);
    Q_INVOKABLE void resetExtraTrack(const QString& trackId);
    // The extra tracks' pause-reset toggle (no team named).
    Q_INVOKABLE void toggleCutsPauseResetMode();
    Q_INVOKABLE void stopCut();
    Q_INVOKABLE void toggleDeckSplitMode();
    Q_INVOKABLE void startCutCapture();
    Q_INVOKABLE void finishCutCapture();

    // Stage view.
    Q_INVOKABLE void openBrimlo();
    Q_INVOKABLE void exitBrimlo();
    Q_INVOKABLE void openStageTeams();
    Q_INVOKABLE void selectStageProgram(const QString& programId);
    Q_INVOKABLE void startCue();
    // Where the stage's play button ends its cues: it outlives the view (a turn of the device
    // replaces the view's layout during a hold).
    Q_INVOKABLE void endCue();
    // The stage's pause: no arguments.
    Q_INVOKABLE void pauseStage();
    Q_INVOKABLE void fadeOutExtraTrack(const QString& trackId);
    Q_INVOKABLE void setFadeOutSeconds(int value);
    Q_INVOKABLE void setPlayedThresholdPercent(int value);
    Q_INVOKABLE void setPlayedVisibleMinutes(int value);

Q_SIGNALS:
    void pageStateChanged();
    void teamsChanged();
    void teamChanged();
    void inputsChanged();
    void positionsChanged();
    void clockChanged();

private:
    // The panels' inputs without the positions.
    struct Inputs {
        KvoRemotePlayerInputs player;
        KvoRemoteCutsInputs cuts;
        KvoRemoteStageInputs stage;
        bool operator==(const Inputs&) const = default;
    };
    // Re-reads the inputs (and with teamsToo the team list and the current team) and notifies the
    // groups whose content changed.
    void refresh(bool teamsToo);
    void send(const char* action, KvoJson args = KvoJson::object());

    QPointer<KvoRemotePageState> m_page;
    QList<QMetaObject::Connection> m_connections;
    QVariantList m_teams;
    QVariant m_team;
    QVariantList m_mainPrograms;
    Inputs m_inputs;
    // Everything the screens read besides the groups above, to notice a change of any of it.
    QVariantList m_plainValues;
    KvoRemotePositions m_positions;
    std::int64_t m_playerPositionMs = 0;
    std::int64_t m_playerDurationMs = 0;
};
