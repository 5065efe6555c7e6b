#pragma once

#include "control_center/kvo_control_center.h"
#include "main/kvo_desktop_page_deps.h"
#include "model/kvo_team.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class KvoAudioEngine;
class KvoBrimloMode;
class KvoCadenzoPicker;
class KvoClock;
class KvoCutCapture;
class KvoCutDialogs;
class KvoCutList;
class KvoFilePicker;
class KvoHostPlayback;
class KvoHostServer;
class KvoMethodChannel;
class KvoPellarHost;
class KvoPellarSync;
class KvoPreferences;
class KvoRemoteDevicesDialogState;
class KvoSeasonArchiver;
class KvoSeasonDialogs;
class KvoTeamDialogs;
class KvoTeamLibrary;
class KvoTeamPackageDialogs;
class KvoTeamPackages;
class KvoTimer;
class KvoWaveformCache;
class QKeyEvent;

// Time points are microseconds since the epoch (0 = the epoch, "never"); durations are microseconds.
using KvoMicros = std::int64_t;

// The panels of the upright touch layout, in their declaration order.
enum class KvoHostPanel { library, cuts, player };

// The host's desktop page, the composition root of its subsystems: it makes those that are classes of
// their own (team library, playback, host server, Pellar, Brimlo, ...) with itself as their host, keeps
// what the QML views read and call as thin forwards, and owns the shell (boot, settings, window, intro,
// notices, log). "Set state / rebuild": change fields, then one stateChanged(), only while _mounted.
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

    QString teamDataStatus() const;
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

    KvoClock& clock() const { return m_deps.clock; }
    KvoPreferences& preferences() const { return m_deps.preferences; }
    KvoWaveformCache& waveformCache() const { return *m_deps.waveformCache; }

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
    // Takes the notice away at once when it still shows exactly this text.
    void _dismissShortcutNotice(const QString& text);
    void _markHostInteraction();

    // ---- Boot sequence and shortcuts (main/desktop_page_boot.cpp) ----
    QCoro::Task<> _bootstrapWithSettings();
    QCoro::Task<> _bootstrapRuntime();
    // The library's start-up load is done: the requests that waited for it are answered. On a page
    // that is being taken down they are not: the program ends, and a change answered now would
    // never be saved.
    void _finishLibraryLoad();
    // The boot ended without reading the library (the page went down first, or a step failed):
    // the requests that wait for it, and every later one, are answered 503.
    void _abandonLibraryLoad();
    void _setBootStep(const QString& text, double progress);
    QCoro::Task<> _autoDetect();
    // Returns true when the key event is handled (then no other control sees it).
    bool _handleKeyboardEvent(const QKeyEvent& event);
    bool _keyboardShortcutBlocked() const;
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
    Q_INVOKABLE void _finishStartupIntro();
    // Stops the training-special player through its stop() slot, when one exists.
    void _stopHostSpecialPlayer();

    // ---- Host screens (main/desktop_page_host_screens.cpp) ----
    // Switches the cut studio layout, except while a cut capture runs (then a notice says so).
    void _toggleHostDeckSplitMode();
    // The upright touch layout's panel by its bottom-bar index 0..2 (library, player, cuts).
    void _selectHostPortraitPanel(int index);

    // ---- The subsystems that are classes of their own (the page wires them; callers ask them) ----
    KvoTeamLibrary& teamLibrary() const { return *_teamLibrary; }
    KvoHostPlayback& hostPlayback() const { return *_hostPlayback; }
    KvoAudioEngine& audioEngine() const;
    KvoHostServer& hostServer() const { return *_hostServer; }
    // The bands the main deck shows.
    QList<double> _mainLiveAnalyzerBands() const;
    bool _serverRuns() const;
    bool _competitionMode() const;
    // The stage's forced full volume (a stored setting).
    void _setBrimloForceMaxVolume(bool value);
    // Replaces every team with that id by the transform's result; no state change, no save
    // (Pellar's receipts and the season archive's restore).
    void _replacePellarTeam(const QString& teamId, const std::function<KvoTeam(const KvoTeam&)>& transform);

    // ---- Cuts panel (main/desktop_page_cuts_panel.cpp) ----
    // Edits and play are off: the main track, the count track or a special plays, or a capture runs.
    bool _cutsPanelBusy() const;
    // The extra-track section's arrow: kept for the next start.
    void _setExtraTracksExpanded(bool expanded);

    // ---- Team packages (main/desktop_page_team_package.cpp; the work is _teamPackages') ----
    void _showExportProgress(const QString& text, double value);
    void _clearExportProgress();
    // A snackbar over the page (snackBarRequested), only while the page is shown.
    void _showSnackBar(const QString& text, int durationMs = 4000);
    // The library panel's import: asks for a ZIP file and imports it.
    Q_INVOKABLE void importTeamZip();
    // The library panel's "Teams empfangen".
    Q_INVOKABLE void receiveTeams();

    // ---- Control center (main/desktop_page_control_center.cpp) ----
    KvoControlCenter* controlCenter() const;
    // Opens the control center unless it is open (the library menu, the title and the remote).
    Q_INVOKABLE void _openControlCenter();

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
    // From the boot's start until its library load. The server may run already (a peer found at
    // the settings load starts it), but no team is known yet: requests that read or change the
    // library wait (_finishLibraryLoad). It stays set when the boot ends without the load.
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

    // ======== Cut studio, Brimlo, exports ========
    bool _extraTracksExpanded = true;
    bool _brimloForceMaxVolume = false;
    // The export progress bubble of team packages and season archives.
    QPointer<QObject> _exportProgressEntry{};
    bool _exportProgressShown = false;
    QString _exportProgressText{};
    double _exportProgressValue = 0.0;

    // ======== The subsystems, each with its own state; the page is their host ========
    // They are destroyed from the bottom up; keep the order.
    std::unique_ptr<KvoTeamLibrary> _teamLibrary{};       // teams, selection, local state and its saves
    std::unique_ptr<KvoCutCapture> _cutCapture{};         // eight-count marks, live capture, the timeline
    std::unique_ptr<KvoCutList> _cutList{};               // the cut-list edits and the reorder mode
    std::unique_ptr<KvoBrimloMode> _brimlo{};             // the stage mode
    std::unique_ptr<KvoControlCenter> _controlCenter{};   // its open flag, copies, tab and selection
    std::unique_ptr<KvoSeasonArchiver> _seasonArchiver{}; // the season archives with their index
    std::unique_ptr<KvoTeamPackages> _teamPackages{};     // export, import, the handed-over packages
    std::unique_ptr<KvoHostPlayback> _hostPlayback{};     // the players, warm-up, analyzer, played marks
    std::unique_ptr<KvoHostServer> _hostServer{};         // routes, remotes, power dialog, host name
    std::unique_ptr<KvoPellarHost> _pellarHost{};
    std::unique_ptr<KvoPellarSync> _pellar{}; // the device sync's state, timers and operations

private:
    // The subsystems, made at construction with the page as their host; each is defined beside the
    // host it implements (main/desktop_page_team_library.cpp, main/desktop_page_host_playback.cpp, ...).
    void _setUpTeamLibrary();
    void _setUpHostPlayback();
    void _setUpHostServer();
    void _setUpPellar();
    void _setUpSeasonArchiver();
    void _setUpCutCapture();
    void _setUpCutList();
    void _setUpTeamPackages();
    void _setUpControlCenter();

    QCoro::Task<> _runUnawaited(QCoro::Task<> task, QString failurePrefix);

    // What the page was given; the set-up fills in the waveform cache and the clipboard when empty.
    KorvantoDesktopPageDeps m_deps;
    bool m_keyboardHandlerInstalled = false;
    KvoTeamDialogs* m_teamDialogs = nullptr;
    KvoFilePicker* m_filePicker = nullptr;
    std::function<int()> m_openOverlayCounter;
    KvoCadenzoPicker* m_cadenzoPicker = nullptr;
    KvoTeamPackageDialogs* m_teamPackageDialogs = nullptr;
};
