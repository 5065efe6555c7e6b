#pragma once

#include "audio/engine/kvo_audio_player.h"
#include "audio/kvo_completion.h"
#include "audio/kvo_main_track_memory.h"
#include "audio/kvo_main_transport_gate.h"
#include "control_center/kvo_control_center.h"
#include "control_center/kvo_remote_devices_dialog_state.h"
#include "control_center/kvo_season_archiver.h"
#include "control_center/kvo_team_package_plan.h"
#include "model/kvo_season_archive.h"
#include "model/kvo_team.h"
#include "store/kvo_preferences.h"
#include "store/kvo_special_folders.h"
#include "store/kvo_team_drafts.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"
#include "util/kvo_clock.h"
#include "util/kvo_json.h"
#include "util/kvo_ordered_map.h"
#include "util/kvo_ordered_set.h"
#include "util/kvo_random.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KvoAutostartBackend;
class KvoChannelHub;
class KvoHostPlayback;
class KvoHostServer;
class KvoMethodChannel;
class QKeyEvent;
class KvoAudioEngine;
class KvoWaveformCache;

// Time points are microseconds since the epoch (0 = the epoch, "never"); durations are microseconds.
using KvoMicros = std::int64_t;

class KvoFilePicker;
class KvoTeamDialogs;
class KvoCutDialogs;
class KvoCutCapture;
class KvoCutList;
class KvoCadenzoPicker;
class KvoTeamPackages;
class KvoBrimloMode;
class KvoTeamPackageDialogs;

// The panels of the upright touch layout, in their declaration order.
enum class KvoHostPanel { library, cuts, player };

// What the page takes from outside, so tests can drive time, randomness and storage.
struct KorvantoDesktopPageDeps {
    KvoClock& clock;
    KvoPreferences& preferences;
    KvoRandom& random;
    // Puts a text on the clipboard; the system clipboard when empty.
    std::function<void(const QString&)> setClipboardText{};
    // The program's channels; the window channel "kvo/window" is one of them. Without a hub every
    // window call fails (and is logged).
    KvoChannelHub* channels = nullptr;
    // The user's autostart entry; without one autostart reads as off and cannot be switched on.
    KvoAutostartBackend* autostart = nullptr;
    // The running program's file; QCoreApplication::applicationFilePath() when empty.
    std::function<QString()> programFilePath{};
    // Whether the page listens to the application's key presses (the host's hardware keyboard).
    bool installKeyboardHandler = true;
    // Whether the set-up starts the boot (tests of single operations leave it off).
    bool bootOnSetUp = true;
    // The engine the four players play on; none: the page makes one on the default output.
    KvoAudioEngine* audioEngine = nullptr;
    // The waveform analyses; none: the application's one cache.
    KvoWaveformCache* waveformCache = nullptr;
    // Starts the power-off or restart command (program and argument list, never a shell) and
    // returns once it has started, or the error text when it could not start. Empty: the system's
    // own command through QProcess. Tests record the arguments here instead.
    std::function<std::optional<QString>(const QString& program, const QStringList& arguments)>
        runPowerCommand{};
    // ---- LAN discovery sources ----
    // The machine's interface addresses (Pellar's sweep and _detectLocalIpAddress); the system's
    // listing when empty. The addresses Pellar's sweep probes: none when empty (test programs); the
    // program passes kvoPellarProgramCandidates.
    KvoInterfaceAddressSource interfaceAddresses{};
    KvoPellarCandidateSource pellarCandidates{};
};

// The one state object of the host's desktop page. Every subsystem's page operations are
// methods of this class and share its fields; each subsystem implements its methods in its own
// folder (main/desktop_page_log.cpp, cut_studio/desktop_page_cuts_panel.cpp, ...), and the subsystems
// that are classes of their own (the team library, playback, the host server, Pellar, ...) have the page as
// their host and keep only forwards here. Fields keep the names of the operations that use them;
// their defaults are the page's initial state.
// "Set state / rebuild" is: change fields, then one stateChanged(), only while _mounted.
class KorvantoDesktopPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by KvoDesktopPageHost")
    Q_PROPERTY(QString teamDataStatus READ teamDataStatus NOTIFY stateChanged)
    Q_PROPERTY(QStringList logs READ logs NOTIFY stateChanged)
    Q_PROPERTY(QString shortcutNoticeText READ shortcutNoticeText NOTIFY stateChanged)
    Q_PROPERTY(bool shortcutNoticeVisible READ shortcutNoticeVisible NOTIFY stateChanged)
    Q_PROPERTY(bool shortcutNoticeSuccess READ shortcutNoticeSuccess NOTIFY stateChanged)
    Q_PROPERTY(int shortcutNoticeSerial READ shortcutNoticeSerial NOTIFY stateChanged)
    Q_PROPERTY(bool bootDone READ bootDone NOTIFY stateChanged)
    Q_PROPERTY(double bootProgress READ bootProgress NOTIFY stateChanged)
    Q_PROPERTY(QString bootStepText READ bootStepText NOTIFY stateChanged)
    Q_PROPERTY(bool startupIntroShowing READ startupIntroShowing NOTIFY stateChanged)
    Q_PROPERTY(QString startupIntroFile READ startupIntroFile NOTIFY stateChanged)
    Q_PROPERTY(int startupIntroVolume READ startupIntroVolume NOTIFY stateChanged)
    Q_PROPERTY(QString hostName READ hostName NOTIFY stateChanged)
    // Set by the view: false while a dialog or another page lies above the page.
    Q_PROPERTY(bool routeCurrent READ routeCurrent WRITE setRouteCurrent NOTIFY stateChanged)
    // The cut list's edit (reorder) mode; page-local, never saved or published.
    Q_PROPERTY(bool segmentReorderMode READ segmentReorderMode NOTIFY stateChanged)
    // The export progress bubble (team packages, season archives).
    Q_PROPERTY(bool exportProgressShown READ exportProgressShown NOTIFY stateChanged)
    Q_PROPERTY(QString exportProgressText READ exportProgressText NOTIFY stateChanged)
    Q_PROPERTY(double exportProgressValue READ exportProgressValue NOTIFY stateChanged)
    // The control center's model; its dialog is open while its `open` is set.
    Q_PROPERTY(KvoControlCenter* controlCenter READ controlCenter CONSTANT)
    Q_PROPERTY(
        QList<double> mainLiveAnalyzerBands READ _mainLiveAnalyzerBands NOTIFY mainLiveAnalyzerBandsChanged)

public:
    explicit KorvantoDesktopPageState(KorvantoDesktopPageDeps deps, QObject* parent = nullptr);
    ~KorvantoDesktopPageState() override;

    // Set-up when the page is first shown, and disposal when it is removed.
    void setUp();
    void dispose();

    QString teamDataStatus() const { return _teamLibrary->teamDataStatus(); }
    QStringList logs() const { return _logs; }
    QString shortcutNoticeText() const { return _shortcutNoticeText.value_or(QString()); }
    bool shortcutNoticeVisible() const { return _shortcutNoticeText.has_value(); }
    bool shortcutNoticeSuccess() const { return _shortcutNoticeSuccess; }
    int shortcutNoticeSerial() const { return _shortcutNoticeSerial; }
    bool bootDone() const { return _bootDone; }
    double bootProgress() const { return _bootProgress; }
    QString bootStepText() const { return _bootStepText; }
    bool startupIntroShowing() const { return _startupIntroShowing; }
    QString startupIntroFile() const { return _startupIntroFile.value_or(QString()); }
    int startupIntroVolume() const { return _startupIntroVolume; }
    QString hostName() const;
    bool routeCurrent() const { return _pageRouteCurrent; }
    bool segmentReorderMode() const;
    bool exportProgressShown() const { return _exportProgressShown; }
    QString exportProgressText() const { return _exportProgressText; }
    double exportProgressValue() const { return _exportProgressValue; }
    void setRouteCurrent(bool current);

    KvoClock& clock() const { return m_clock; }
    KvoPreferences& preferences() const { return m_preferences; }
    KvoWaveformCache& waveformCache() const { return *m_waveformCache; }

    // The team dialogs and the pickers the page shows; without them, the operations that need
    // them end as if the dialog had been dismissed. Not owned.
    void setTeamDialogs(KvoTeamDialogs* dialogs) { m_teamDialogs = dialogs; }
    KvoTeamDialogs* teamDialogs() const { return m_teamDialogs; }
    void setFilePicker(KvoFilePicker* picker) { m_filePicker = picker; }
    KvoFilePicker* filePicker() const { return m_filePicker; }
    // Counts what lies open over the page (dialogs, sheets, menus, pickers); Space and P rest
    // while it is not zero. Without one nothing counts as open.
    void setOpenOverlayCounter(std::function<int()> counter) { m_openOverlayCounter = std::move(counter); }
    void setCadenzoPicker(KvoCadenzoPicker* picker) { m_cadenzoPicker = picker; }
    KvoCadenzoPicker* cadenzoPicker() const { return m_cadenzoPicker; }
    // The cut delete confirmation; without it a delete ends as if the dialog had been dismissed.
    void setCutDialogs(KvoCutDialogs* dialogs);
    // The import preview; without it an import that asks ends as if the preview had been declined.
    void setTeamPackageDialogs(KvoTeamPackageDialogs* dialogs) { m_teamPackageDialogs = dialogs; }
    // The new-season, history, restore and delete dialogs; without them each ends as if dismissed.
    void setSeasonDialogs(KvoSeasonDialogs* dialogs);

    // ---- Log, notices and host interaction (main/desktop_page_log.cpp) ----
    void _appendLog(const QString& text);
    QCoro::Task<> _copyLogs();
    void _showShortcutNotice(const QString& text, bool success = false);
    void _showSuccessNotice(const QString& text);
    void _markHostInteraction();

    // ---- Boot sequence and shortcuts (main/desktop_page_boot.cpp) ----
    QCoro::Task<> _bootstrapWithSettings();
    QCoro::Task<> _bootstrapRuntime();
    void _setBootStep(const QString& text, double progress);
    QCoro::Task<> _autoDetect();
    // Returns true when the key event is handled (then no other control sees it).
    bool _handleKeyboardEvent(const QKeyEvent& event);
    bool _keyboardShortcutBlocked() const;
    // Nothing plays and no cut capture, cut or extra track is active.
    bool _hostIdle() const;
    // Waits on the page's clock; ends early when the page is deleted, so no wait outlives it
    // (callers check their QPointer to the page after it).
    QCoro::Task<> _pageDelay(int delayMs);

    // ---- Desktop settings and window mode (main/desktop_page_settings.cpp) ----
    QCoro::Task<> _loadDesktopSettings();
    bool _readDesktopAutostartEnabled();
    Q_INVOKABLE void _setStartupIntroVolume(int volume);
    Q_INVOKABLE void _setStartupIntroEnabled(bool enabled);
    QCoro::Task<> _setStartupFullscreenEnabled(bool enabled);
    Q_INVOKABLE void _setStartupViewBrimlo(bool brimlo);
    QCoro::Task<> _setDesktopAutostartEnabled(bool enabled);
    // The running program's file; none when it is not known.
    std::optional<QString> _desktopAutostartExecPath() const;
    QCoro::Task<> _setFullscreen(bool fullscreen);
    QCoro::Task<> _setMaximized();
    QCoro::Task<> _toggleFullscreen();
    std::optional<QString> _findRuntimeDir() const;
    void _openUrl(const QString& path);
    // The window channel, or none without the program's channels.
    KvoMethodChannel* _windowChannel() const;

    // ---- Start-up intro (main/desktop_page_intro.cpp) ----
    QCoro::Task<> _playStartupIntro();
    // The intro video to play; throws KvoStoreError when there is none.
    QString _resolveIntroVideoFile();
    Q_INVOKABLE void _finishStartupIntro();
    // Stops the training-special player through its stop() slot, when one exists.
    void _stopHostSpecialPlayer();

    // ---- Host screens (main/desktop_page_host_screens.cpp) ----
    // Switches the cut studio layout, except while a cut capture runs (then a notice says so).
    void _toggleHostDeckSplitMode();
    // The upright touch layout's panel by its bottom-bar index 0..2 (library, player, cuts).
    void _selectHostPortraitPanel(int index);

    // ---- The team library (store/desktop_page_team_library.cpp; the work is _teamLibrary's) ----
    // Makes _teamLibrary with the page as its host (at construction).
    void _setUpTeamLibrary();
    // The teams, the selection, the local state and its saves, the library folder: callers ask it.
    KvoTeamLibrary& teamLibrary() const { return *_teamLibrary; }
    // Create, edit and delete wait while the main track, the count track or a training track plays.
    bool _teamEditRefusedByPlayback() const;

    // ---- Playback (audio/desktop_page_host_playback.cpp; the work is _hostPlayback's) ----
    // Makes _hostPlayback with the page as its host (at construction).
    void _setUpHostPlayback(KorvantoDesktopPageDeps& deps);
    KvoHostPlayback& hostPlayback() const { return *_hostPlayback; }
    KvoAudioEngine& audioEngine() const;
    // The bands the main deck shows.
    QList<double> _mainLiveAnalyzerBands() const;

    // ---- The host server (server/desktop_page_host_server.cpp; the work is _hostServer's) ----
    // Makes _hostServer with the page as its host (at construction).
    void _setUpHostServer(KorvantoDesktopPageDeps& deps);
    KvoHostServer& hostServer() const { return *_hostServer; }
    bool _serverRuns() const;

    // ---- Pellar (sync/desktop_page_pellar.cpp) ----
    // Makes _pellar with the page as its host (at construction).
    void _setUpPellar(KvoPellarCandidateSource candidates);
    // Anything plays, or a cut or an extra track is active (a cut capture alone is not busy).
    bool _pellarPlaybackBusy() const;
    // Replaces every team with that id by the transform's result; no state change, no save.
    void _replacePellarTeam(const QString& teamId, const std::function<KvoTeam(const KvoTeam&)>& transform);

    // ---- Season archive (control_center/desktop_page_season_archive.cpp) ----
    // Makes _seasonArchiver with the page as its host (at construction).
    void _setUpSeasonArchiver();

    // ---- Devices dialog and remote access ----
    // The host screen's entries to the two dialogs, which the control center runs
    // (control_center/desktop_page_control_center.cpp).
    QCoro::Task<> _openRemoteDevicesDialog();
    QCoro::Task<> _openRemotePairingDialog();

    // ---- Brimlo stage mode: forwards to _brimlo (stage/desktop_page_brimlo.cpp) ----
    bool _competitionMode() const;
    // The platform's music volume (the stage mode's hint and watch) and the forced full volume.
    void _setBrimloForceMaxVolume(bool value);
    void _refreshSystemMusicVolume(bool announce = false);
    void _stopSystemVolumeWatch();
    void _hideSystemVolumeHint();

    // ---- Eight counts and capture: forwards to _cutCapture (cut_studio/desktop_page_cut_capture.cpp) ----
    // Makes _cutCapture with the page as its host (at construction).
    void _setUpCutCapture();
    // The views' eight-count calls; every other caller asks _cutCapture.
    Q_INVOKABLE void _markCurrentEightCountOne();
    Q_INVOKABLE void _undoCurrentEightCountOne();
    Q_INVOKABLE void _clearCurrentEightCounts();

    // ---- Cut-list edits: forwards to _cutList (cut_studio/desktop_page_cut_list.cpp) ----
    Q_INVOKABLE void _setCurrentSegmentTime(int index, const QString& text, bool isEnd);
    Q_INVOKABLE void _setCurrentSegmentName(int index, const QString& text);
    QCoro::Task<> _deleteCurrentSegment(int index);
    Q_INVOKABLE void deleteCurrentSegment(int index);
    Q_INVOKABLE void _addCurrentSegment();
    Q_INVOKABLE void _reorderCurrentExtraTracks(int from, int to);
    Q_INVOKABLE void _reorderCurrentSegments(int from, int to);
    Q_INVOKABLE void _toggleSegmentReorderMode();
    // Makes _cutList with the page as its host (at construction).
    void _setUpCutList();

    // ---- Cuts panel (cut_studio/desktop_page_cuts_panel.cpp) ----
    // Edits and play are off: the main track, the count track or a special plays, or a capture runs.
    bool _cutsPanelBusy() const;
    // The extra-track section's arrow: kept for the next start.
    void _setExtraTracksExpanded(bool expanded);

    // ---- Team packages (control_center/desktop_page_team_package.cpp; the work is _teamPackages') ----
    // Makes _teamPackages with the page as its host (at construction).
    void _setUpTeamPackages();
    // The file export into the export folder; ids none: every team. Never fails to the caller.
    QCoro::Task<> _exportTeamZip(std::optional<QStringList> teamIds = std::nullopt);
    // The package for one answer of the server, written to a temporary file; throws when no team matches.
    QCoro::Task<KvoBuiltTeamPackage> _buildTeamPackage(std::optional<QStringList> teamIds);
    void _showExportProgress(const QString& text, double value);
    void _clearExportProgress();
    // A snackbar over the page (snackBarRequested), only while the page is shown.
    void _showSnackBar(const QString& text, int durationMs = 4000);
    // The library panel's import: asks for a ZIP file and imports it.
    Q_INVOKABLE void importTeamZip();
    QCoro::Task<> _importTeamZip();
    // Imports a package file; never fails to the caller.
    QCoro::Task<> _importTeamZipFromPath(QString path, std::optional<QString> sourceLabel = std::nullopt);
    // Imports a received package file; {"ok": true, "teamCount", "fileCount"} or {"ok": false,
    // "cancelled": true}; every error goes to the caller.
    QCoro::Task<KvoJson> _importTeamZipBytes(QString file, QString sourceLabel, bool confirm = true);
    QCoro::Task<> _handleIncomingTeamPackage(QString path, QString name);
    // Sending and receiving teams between hosts (the send dialog and the receive page).
    QCoro::Task<> _openSendTeamsDialog(QStringList teamIds);
    QCoro::Task<> _openReceiveTeamsDialog();
    // The library panel's "Teams empfangen".
    Q_INVOKABLE void receiveTeams();
    // Takes over the teams and music of an older installation's folder.
    QCoro::Task<> _importLegacyKorvantoFolder();

    // ---- Control center (control_center/desktop_page_control_center.cpp) ----
    KvoControlCenter* controlCenter() const;
    // Opens the control center unless it is open (the library menu, the title and the remote).
    Q_INVOKABLE void _openControlCenter();
    void _closeControlCenterFromRemote();
    // Makes _controlCenter with the page as its host (at construction).
    void _setUpControlCenter();

    // Runs a task nobody awaits: its failure is logged with the prefix, never thrown on.
    void _startUnawaited(QCoro::Task<> task, const QString& failurePrefix);

Q_SIGNALS:
    void stateChanged();
    // Only the players' positions moved; views that show them listen to this instead of a rebuild.
    void positionsChanged();
    void mainLiveAnalyzerBandsChanged();
    void snackBarRequested(const QString& text, int durationMs);
    // The devices dialog with its state (a child of the control center until the dialog dismisses
    // it).
    void remoteDevicesDialogRequested(KvoRemoteDevicesDialogState* state);
    void remotePairingDialogRequested();

protected:
    // The hardware keyboard: key presses reach the page before any control of the window.
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // One rebuild request: stateChanged() while the page is on screen.
    void _requestRebuild();
    // A position report: tells the views that show positions, without a rebuild.
    void _notifyPositions();

    // "mounted": true between set-up and disposal.
    bool _mounted = false;

    // ======== Shell, boot, settings, window, intro, notices, log ========
    std::optional<QString> _runtimeDir{};
    QStringList _logs{};
    std::unique_ptr<KvoTimer> _clockTimer{};
    std::unique_ptr<KvoTimer> _shortcutNoticeTimer{};
    KvoMicros _lastHostInteraction = 0;
    KvoMicros _clockNow = 0;
    bool _desktopSettingsLoaded = false;
    bool _hostDeckSplitMode = false;
    bool _startupViewBrimlo = false;
    bool _startupFullscreenEnabled = true;
    bool _desktopAutostartEnabled = false;
    bool _startupIntroEnabled = true;
    int _startupIntroVolume = 45;
    KvoHostPanel _hostPortraitPanel = KvoHostPanel::player;
    bool _bootDone = false;
    // From the boot's start until its library load. The server may answer already (a peer found at
    // the settings load starts it), but no team is known yet.
    bool _libraryLoadPending = false;
    double _bootProgress = 0.08;
    QString _bootStepText = QStringLiteral("Korvanto wird vorbereitet...");
    bool _startupIntroShowing = false;
    bool _startupIntroDone = false;
    std::optional<QString> _startupIntroFile{};
    std::optional<QString> _shortcutNoticeText{};
    bool _shortcutNoticeSuccess = false;
    int _shortcutNoticeSerial = 0;
    bool _pageRouteCurrent = true;

    // ======== Team library ========
    // The teams, the current team, the selection, the local state and its saves.
    std::unique_ptr<KvoTeamLibrary> _teamLibrary{};

    // ======== Cut studio ========
    // The eight-count marking, the live capture and the workspace's timeline.
    std::unique_ptr<KvoCutCapture> _cutCapture{};
    std::unique_ptr<KvoCutList> _cutList{}; // the cut-list edits and the reorder mode
    bool _extraTracksExpanded = true;

    // ======== Brimlo stage mode ========
    std::optional<KvoJson> _systemVolumeHint{};
    std::optional<KvoJson> _systemVolumeWatch{};
    bool _brimloForceMaxVolume = false;
    std::unique_ptr<KvoBrimloMode> _brimlo; // the mode's own state; its host is the page

    // ======== Control center, team packages, season archive ========
    // The control center: its open flag (the dialog's context), copies, tab and selection.
    std::unique_ptr<KvoControlCenter> _controlCenter{};
    // The season archives with their index; the page forwards to it.
    std::unique_ptr<KvoSeasonArchiver> _seasonArchiver{};
    QPointer<QObject> _exportProgressEntry{};
    bool _exportProgressShown = false;
    QString _exportProgressText{};
    double _exportProgressValue = 0.0;
    // Export and import of team packages, with the queue of handed-over packages.
    std::unique_ptr<KvoTeamPackages> _teamPackages{};

    // ======== Playback ========
    // The four players with the transport state, the warm-up, the analyzer and the played marks.
    std::unique_ptr<KvoHostPlayback> _hostPlayback{};

    // ======== Host server and remote control ========
    // The server with its routes, remotes, power dialog, host name and state markers.
    std::unique_ptr<KvoHostServer> _hostServer{};

    // ======== Pellar device sync ========
    // Pellar's state, timers and operations; the page forwards its producers' calls to it.
    std::unique_ptr<KvoPellarHost> _pellarHost{};
    std::unique_ptr<KvoPellarSync> _pellar{};

private:
    QCoro::Task<> _runUnawaited(QCoro::Task<> task, QString failurePrefix);

    KvoWaveformCache* m_waveformCache = nullptr;
    KvoClock& m_clock;
    KvoPreferences& m_preferences;
    KvoRandom& m_random;
    std::function<void(const QString&)> m_setClipboardText;
    KvoChannelHub* m_channels;
    KvoAutostartBackend* m_autostart;
    std::function<QString()> m_programFilePath;
    KvoInterfaceAddressSource m_interfaceAddresses;
    bool m_installKeyboardHandler;
    bool m_bootOnSetUp;
    bool m_keyboardHandlerInstalled = false;
    KvoTeamDialogs* m_teamDialogs = nullptr;
    KvoFilePicker* m_filePicker = nullptr;
    std::function<int()> m_openOverlayCounter;
    KvoCadenzoPicker* m_cadenzoPicker = nullptr;
    KvoTeamPackageDialogs* m_teamPackageDialogs = nullptr;
};
