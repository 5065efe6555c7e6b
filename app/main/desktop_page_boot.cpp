// The page's boot: old data, settings, window, intro, then the steps over the progress card; and
// the page's keyboard shortcuts.
#include "audio/kvo_host_playback.h"
#include "cut_studio/kvo_cut_capture.h"
#include "desktop_page_state.h"
#include "server/kvo_host_server.h"
#include "stage/kvo_brimlo_mode.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"

#include "control_center/kvo_team_packages.h"
#include "kvo_keyboard_shortcuts.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <coroutine>
#include <utility>

namespace {

// Resumed by the timer or by the page's destruction, whichever comes first.
struct KvoPageWaitAwaiter {
    KvoTimer* timer;
    QObject* page;
    bool byTimer = false;
    QMetaObject::Connection fired{};
    QMetaObject::Connection gone{};

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        fired = QObject::connect(timer, &KvoTimer::timeout, timer, [this, handle]() {
            byTimer = true;
            QObject::disconnect(fired);
            QObject::disconnect(gone);
            handle.resume();
        });
        gone = QObject::connect(page, &QObject::destroyed, timer, [this, handle]() {
            QObject::disconnect(fired);
            QObject::disconnect(gone);
            handle.resume();
        });
    }
    void await_resume() const noexcept {}
};

// When the boot's frame goes, by whatever way it ends, a library load it did not finish is given
// up, unless the page went first (its server answers nothing more then).
struct KvoLibraryLoadEnd {
    QPointer<KorvantoDesktopPageState> page;
    ~KvoLibraryLoadEnd() {
        if (page) {
            page->_abandonLibraryLoad();
        }
    }
};

constexpr int kvoFullscreenSettleMs = 180;
constexpr int kvoIntroHeadStartMs = 1200;
constexpr int kvoReadyHoldMs = 250;

// Nothing plays and no cut capture, cut or extra track is active.
bool hostIdle(const KorvantoDesktopPageState& page) {
    const KvoHostPlaybackState& playback = page.hostPlayback().state();
    KvoHostActivity activity;
    activity.mainPlaying = playback._mainPlaying;
    activity.extraTrackPlaying = playback._extraTrackPlaying;
    activity.countTrackPlaying = playback._isCzPlaying;
    activity.specialPlaying = playback._specialPlaying;
    activity.cutCaptureRunning = page._cutCapture->captureStart().has_value();
    activity.cutActive = playback._activeCutIndex.has_value();
    activity.extraTrackActive = playback._activeExtraTrackId.has_value();
    return activity.idle();
}

} // namespace

QCoro::Task<> KorvantoDesktopPageState::_pageDelay(int delayMs) {
    KvoTimer* timer = m_deps.clock.createTimer().release();
    timer->setSingleShot(true);
    timer->start(delayMs);
    KvoPageWaitAwaiter awaiter{timer, this};
    co_await awaiter;
    // After the timer's own signal it goes later; after the page's end there may be no loop left.
    if (awaiter.byTimer) {
        timer->deleteLater();
    } else {
        delete timer;
    }
}

QCoro::Task<> KorvantoDesktopPageState::_bootstrapWithSettings() {
    // The page may be deleted while a step waits: every resumption checks it first.
    QPointer<KorvantoDesktopPageState> self(this);
    _libraryLoadPending = true;
    // A boot that fails or ends before the load does not leave the waiting requests waiting, nor
    // lets them answer from a library that was never read.
    const KvoLibraryLoadEnd loadEnd{self};
    teamLibrary().migrateWindowsTempStorage();
    co_await _loadDesktopSettings();
    if (!self) {
        co_return;
    }
    if (_startupFullscreenEnabled) {
        co_await _setFullscreen(true);
        if (!self) {
            co_return;
        }
        co_await _pageDelay(kvoFullscreenSettleMs);
    } else {
        co_await _setMaximized();
    }
    if (!self) {
        co_return;
    }
    if (_mounted && _startupIntroEnabled) {
        const bool nativeIntroPlayed = qgetenv("KVO_NATIVE_INTRO_PLAYED") == QByteArrayLiteral("1");
        if (!nativeIntroPlayed && !_startupViewBrimlo) {
            co_await _playStartupIntro();
            if (!self) {
                co_return;
            }
            if (_startupIntroShowing) {
                co_await _pageDelay(kvoIntroHeadStartMs);
                if (!self) {
                    co_return;
                }
            }
        }
    }
    co_await _bootstrapRuntime();
}

QCoro::Task<> KorvantoDesktopPageState::_bootstrapRuntime() {
    QPointer<KorvantoDesktopPageState> self(this);
    _setBootStep(QStringLiteral("Runtime wird gesucht..."), 0.18);
    co_await _autoDetect();
    if (!self) {
        co_return;
    }
    _setBootStep(QStringLiteral("Server wird gestartet..."), 0.42);
    co_await _hostServer->_startServer(true);
    if (!self || !_mounted) {
        co_return;
    }
    _setBootStep(QStringLiteral("Teamdaten werden geladen..."), 0.74);
    if (!_hostServer->serverRunning() || _teamLibrary->teams().isEmpty()) {
        co_await teamLibrary().loadLocalState();
        if (!self) {
            co_return;
        }
        _finishLibraryLoad();
        if (_hostServer->serverRunning() && !_teamLibrary->teams().isEmpty()) {
            co_await _hostServer->_pushTeamsState();
            if (!self) {
                co_return;
            }
        }
    }
    _finishLibraryLoad();
    teamLibrary().refreshBackupInfo();
    _setBootStep(QStringLiteral("Korvanto ist bereit"), 1.0);
    _appendLog(QStringLiteral("Korvanto ist bereit"));
    co_await _pageDelay(kvoReadyHoldMs);
    if (!self || !_mounted) {
        co_return;
    }
    _bootDone = true;
    // A power dialog opened during the boot is on screen from now on.
    _hostServer->_markPowerDialogShown();
    // A package handed over during the boot waited for its end, and so did Pellar's discovery.
    _teamPackages->_incomingTeamPackageQueue().bootFinished();
    _pellar->_pellarStartupFinished();
    const bool openStage = _startupViewBrimlo;
    if (openStage) {
        _brimlo->_competitionMode = true;
        _brimlo->_competitionLeftForCuts = false;
        _appendLog(QStringLiteral("Startansicht Brimlo geöffnet"));
    }
    _requestRebuild();
    if (openStage) {
        _startUnawaited(_brimlo->_prepareCompetitionTrack(),
                        QStringLiteral("Brimlo-Track konnte nicht vorbereitet werden: "));
    } else if (!_startupIntroShowing) {
        _startUnawaited(hostPlayback()._preloadCurrentTeamTracks(),
                        QStringLiteral("Tracks konnten nicht vorgeladen werden: "));
    }
    _hostServer->_startStatePolling();
}

void KorvantoDesktopPageState::_finishLibraryLoad() {
    if (!_mounted) {
        _abandonLibraryLoad();
        return;
    }
    if (std::exchange(_libraryLoadPending, false) && _hostServer) {
        _hostServer->_libraryLoadFinished();
    }
}

void KorvantoDesktopPageState::_abandonLibraryLoad() {
    if (_libraryLoadPending && _hostServer) {
        _hostServer->_libraryLoadAbandoned();
    }
}

void KorvantoDesktopPageState::_setBootStep(const QString& text, double progress) {
    if (!_mounted) {
        return;
    }
    _bootStepText = text;
    _bootProgress = std::clamp(progress, 0.0, 1.0);
    _requestRebuild();
}

QCoro::Task<> KorvantoDesktopPageState::_autoDetect() {
    const std::optional<QString> found = _findRuntimeDir();
    if (!_mounted) {
        co_return;
    }
    _runtimeDir = found;
    _requestRebuild();
    if (found) {
        _appendLog(QStringLiteral("Runtime erkannt: ") + *found);
    } else {
        _appendLog(
            QStringLiteral("Keine externe Web-Runtime gefunden; integrierte Web-Assets werden verwendet."));
    }
}

bool KorvantoDesktopPageState::_keyboardShortcutBlocked() const {
    return KvoShortcutBlockers{.routeCurrent = _pageRouteCurrent,
                               .openOverlays = m_openOverlayCounter ? m_openOverlayCounter() : 0,
                               .focusInEditableText = kvoFocusInEditableText(QGuiApplication::focusObject())}
        .blocked();
}

bool KorvantoDesktopPageState::_handleKeyboardEvent(const QKeyEvent& event) {
    const bool keyDown = event.type() == QEvent::KeyPress;
    // Linux has no system back request: on stage Escape is it (not in a text field, nothing open).
    if (keyDown && event.key() == Qt::Key_Escape && _competitionMode() && !_keyboardShortcutBlocked()) {
        _startUnawaited(_brimlo->_handleCompetitionBack(),
                        QStringLiteral("Brimlo verlassen fehlgeschlagen: "));
        return true;
    }
    const KvoShortcutDecision decision =
        kvoDecideShortcut(event.key(), event.modifiers(), keyDown, event.isAutoRepeat(),
                          _keyboardShortcutBlocked(), hostIdle(*this));
    switch (decision.action) {
    case KvoShortcutAction::none:
        break;
    case KvoShortcutAction::restartServer:
        _showShortcutNotice(QStringLiteral("F5 erkannt: Server wird neu gestartet..."));
        _startUnawaited(_hostServer->_restartServerFromShortcut(),
                        QStringLiteral("Server-Neustart fehlgeschlagen: "));
        break;
    case KvoShortcutAction::f6Notice:
        _showShortcutNotice(QStringLiteral("F6-Build ist nur in der Linux-Entwicklungsumgebung verfügbar."));
        break;
    case KvoShortcutAction::playMain:
        _startUnawaited(hostPlayback()._playMain(), QStringLiteral("Wiedergabe fehlgeschlagen: "));
        break;
    case KvoShortcutAction::pausePlayback:
        _startUnawaited(hostPlayback()._pausePlaybackGlobal(), QStringLiteral("Pause fehlgeschlagen: "));
        break;
    }
    return decision.handled;
}

bool KorvantoDesktopPageState::eventFilter(QObject* watched, QEvent* event) {
    // Key events pass the application twice: once to the window, then to the focused item. The
    // window's turn comes first; a handled key never reaches the item.
    if (event->type() == QEvent::KeyPress && watched && watched->isWindowType() && _mounted) {
        return _handleKeyboardEvent(*static_cast<QKeyEvent*>(event));
    }
    return QObject::eventFilter(watched, event);
}
