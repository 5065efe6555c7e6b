// The host's device settings: loading them at boot, the setters of the start-up settings and of
// the autostart entry, the window through the program's window channel, and the runtime folder.
#include "audio/kvo_host_playback.h"
#include "control_center/kvo_season_archiver.h"
#include "desktop_page_state.h"
#include "store/kvo_team_library.h"
#include "server/kvo_host_server.h"
#include "sync/kvo_pellar_sync.h"

#include "kvo_window_calls.h"
#include "settings/kvo_autostart_backend.h"
#include "settings/kvo_desktop_settings.h"
#include "store/kvo_paths.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace {

// Takes the stored device settings into the page and its parts at boot, and afterwards applies and
// stores single changes. The plain setters change the member, request a rebuild and then write the
// preference; the autostart setter goes to the backend first and stores only what succeeded.
// Window calls go over one channel and report a failure in the log. Coroutines that touch the page
// after an await hold a QPointer to it, because the page can be gone by then.
const QString kvoWindowChannelName = QStringLiteral("kvo/window");

} // namespace

KvoMethodChannel* KorvantoDesktopPageState::_windowChannel() const {
    return m_deps.channels ? m_deps.channels->channel(kvoWindowChannelName) : nullptr;
}

QCoro::Task<> KorvantoDesktopPageState::_loadDesktopSettings() {
    KvoDesktopSettings settings = kvoReadDesktopSettings(m_deps.preferences);
    if (settings.seasonArchivesError) {
        _appendLog(QStringLiteral("Saisonarchiv-Index konnte nicht gelesen werden: ") +
                   *settings.seasonArchivesError);
    }
    // This call also rewrites the autostart preference, even when the page turns out to be
    // unmounted below.
    const bool autostart = _readDesktopAutostartEnabled();
    const QString hostName = _hostServer->_loadOrCreateHostName();
    const QString serverId = _pellar->_loadOrCreatePellarServerId();
    // An unmounted page takes over none of the values; the loaded flag stays unset and the
    // heartbeat is not started.
    if (!_mounted) {
        co_return;
    }
    hostPlayback().state()._analyzerDelayMs = settings.analyzerDelayMs;
    _teamLibrary->setSpecialTabataFolder(settings.specialTabataFolder);
    _teamLibrary->setSpecialSallyFolder(settings.specialSallyFolder);
    _startupViewBrimlo = settings.startupViewBrimlo;
    _startupFullscreenEnabled = settings.startupFullscreenEnabled;
    _startupIntroEnabled = settings.startupIntroEnabled;
    _startupIntroVolume = settings.startupIntroVolume;
    _extraTracksExpanded = settings.extraTracksExpanded;
    hostPlayback().state()._audioOutputDevice = settings.audioOutputDevice;
    _pellar->_pellarAutoConnectServerIds = settings.pellarAutoConnectServerIds;
    _pellar->_pellarSelectedTeamIds = settings.pellarSelectedTeamIds;
    _pellar->_pellarDismissedSongVersions = settings.pellarDismissedSongVersions;
    _seasonArchiver->_seasonArchives = settings.seasonArchives;
    _desktopAutostartEnabled = autostart;
    _brimloForceMaxVolume = settings.brimloForceMaxVolume;
    hostPlayback().state()._extraTrackFadeOutSeconds = settings.extraTrackFadeOutSeconds;
    hostPlayback().state()._extraTrackPlayedThresholdPercent = settings.extraTrackPlayedThresholdPercent;
    hostPlayback().state()._extraTrackPlayedVisibleMinutes = settings.extraTrackPlayedVisibleMinutes;
    _hostServer->adoptHostName(hostName);
    _pellar->_pellarServerId = serverId;
    // Peers and status do not come from the stored settings; loading starts them out empty and
    // unconnected.
    _pellar->_pellarPeers = KvoOrderedSet();
    _pellar->_pellarPeerAddress.clear();
    _pellar->_pellarStatus = QStringLiteral("Nicht verbunden");
    _desktopSettingsLoaded = true;
    _requestRebuild();
    // Started last, when the server id, the peers and the selected teams are in place.
    _pellar->_startPellarHeartbeat();
}

bool KorvantoDesktopPageState::_readDesktopAutostartEnabled() {
    // Without a backend there is no entry to find.
    const bool enabled = m_deps.autostart && m_deps.autostart->isEnabled();
    // The backend's answer decides and the stored value follows it, so an entry removed outside
    // the program reads as off after the next load.
    m_deps.preferences.setBool(QStringLiteral("kvo_desktop_autostart"), enabled);
    return enabled;
}

void KorvantoDesktopPageState::_setStartupIntroVolume(int volume) {
    // 150 becomes 100 and -5 becomes 0; the clamped value is also the one stored.
    _startupIntroVolume = std::clamp(volume, 0, 100);
    _requestRebuild();
    m_deps.preferences.setInt(QStringLiteral("kvo_startup_intro_volume"), _startupIntroVolume);
}

void KorvantoDesktopPageState::_setStartupIntroEnabled(bool enabled) {
    _startupIntroEnabled = enabled;
    // The intro's sound plays on the training-special player; switching the intro off while the
    // overlay shows ends both. At any other time that player belongs to the training modes.
    const bool endsOverlay = !enabled && _startupIntroShowing;
    if (endsOverlay) {
        _startupIntroShowing = false;
        // Marked as done too, so switching the intro on again does not bring it back through
        // _playStartupIntro.
        _startupIntroDone = true;
        _startupIntroFile.reset();
    }
    _requestRebuild();
    m_deps.preferences.setBool(QStringLiteral("kvo_startup_intro_enabled"), enabled);
    if (endsOverlay) {
        _stopHostSpecialPlayer();
    }
}

QCoro::Task<> KorvantoDesktopPageState::_setStartupFullscreenEnabled(bool enabled) {
    QPointer<KorvantoDesktopPageState> self(this);
    _startupFullscreenEnabled = enabled;
    _requestRebuild();
    m_deps.preferences.setBool(QStringLiteral("kvo_startup_fullscreen_enabled"), enabled);
    // The setting is stored before the window is asked, so a failed call is logged but the choice
    // stays.
    co_await _setFullscreen(enabled);
    if (self && !enabled) {
        // Maximizing waits until the call to leave fullscreen has been answered. The page may have
        // been destroyed meanwhile, which is why self is tested first.
        co_await _setMaximized();
    }
}

void KorvantoDesktopPageState::_setStartupViewBrimlo(bool brimlo) {
    _startupViewBrimlo = brimlo;
    _requestRebuild();
    m_deps.preferences.setString(QStringLiteral("kvo_startup_view"),
                            brimlo ? QStringLiteral("brimlo") : QStringLiteral("training"));
}

std::optional<QString> KorvantoDesktopPageState::_desktopAutostartExecPath() const {
    // A programFilePath function in m_deps wins over Qt's own answer. A path of nothing but blanks
    // counts as unknown, while a usable one is returned untrimmed.
    const QString path = m_deps.programFilePath ? m_deps.programFilePath() : QCoreApplication::applicationFilePath();
    if (path.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return path;
}

QCoro::Task<> KorvantoDesktopPageState::_setDesktopAutostartEnabled(bool enabled) {
    QPointer<KorvantoDesktopPageState> self(this);
    QString failure;
    try {
        if (!m_deps.autostart) {
            throw std::runtime_error("Autostart wird auf diesem System nicht unterstützt");
        }
        KvoAutostartBackend::Result result;
        if (enabled) {
            // An entry must name this program; a guessed name could start something else.
            const std::optional<QString> program = _desktopAutostartExecPath();
            if (!program) {
                throw std::runtime_error("Programmpfad ist unbekannt");
            }
            result = m_deps.autostart->enable(*program);
        } else {
            result = m_deps.autostart->disable();
        }
        // A refusal by the backend becomes an exception, so that it ends in the same report as a
        // missing backend or an unknown program path.
        if (!result.ok) {
            throw std::runtime_error(result.error.toStdString());
        }
        // Reached only after the backend succeeded, so a failed change leaves the stored value and
        // the member as they were.
        m_deps.preferences.setBool(QStringLiteral("kvo_desktop_autostart"), enabled);
        if (_mounted) {
            _desktopAutostartEnabled = enabled;
            _requestRebuild();
        }
        _appendLog(enabled ? QStringLiteral("Autostart aktiviert") : QStringLiteral("Autostart deaktiviert"));
        if (enabled) {
            // Turning autostart on also asks for fullscreen at once; _startupFullscreenEnabled is
            // not touched.
            co_await _setFullscreen(true);
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // self is tested before _appendLog because the page may not have survived the await above.
    if (failure.isNull() || !self) {
        co_return;
    }
    const QString text = QStringLiteral("Autostart konnte nicht geändert werden: ") + failure;
    _appendLog(text);
    if (_mounted) {
        _showShortcutNotice(text);
    }
}

QCoro::Task<> KorvantoDesktopPageState::_setFullscreen(bool fullscreen) {
    QPointer<KorvantoDesktopPageState> self(this);
    const KvoMethodResult result =
        co_await kvoCallWindow(_windowChannel(), QStringLiteral("setFullscreen"), fullscreen);
    if (self && !result.isSuccess()) {
        _appendLog(QStringLiteral("Vollbild konnte nicht gesetzt werden: ") +
                   kvoMethodResultErrorText(result));
    }
}

QCoro::Task<> KorvantoDesktopPageState::_setMaximized() {
    QPointer<KorvantoDesktopPageState> self(this);
    const KvoMethodResult result =
        co_await kvoCallWindow(_windowChannel(), QStringLiteral("setMaximized"), true);
    if (self && !result.isSuccess()) {
        _appendLog(QStringLiteral("Fenster konnte nicht maximiert werden: ") +
                   kvoMethodResultErrorText(result));
    }
}

QCoro::Task<> KorvantoDesktopPageState::_toggleFullscreen() {
    QPointer<KorvantoDesktopPageState> self(this);
    // Sent without a value, as the page does not say which state it wants. Neither the start-up
    // member nor its preference changes.
    const KvoMethodResult result =
        co_await kvoCallWindow(_windowChannel(), QStringLiteral("toggleFullscreen"));
    if (self && !result.isSuccess()) {
        _appendLog(QStringLiteral("Vollbild konnte nicht umgeschaltet werden: ") +
                   kvoMethodResultErrorText(result));
    }
}

std::optional<QString> KorvantoDesktopPageState::_findRuntimeDir() const {
    // The search is given the program's folder and the working directory, so its result can depend
    // on where the program was started from.
    return kvoFindRuntimeDir(QCoreApplication::applicationDirPath(), QDir::currentPath());
}

void KorvantoDesktopPageState::_openUrl(const QString& path) {
    // The own server where it listens (KVO_SERVER_PORT, a bound address), not a fixed port.
    const QString address = _hostServer->_ownServerUrl(path);
    // A false result is logged with the full address, so that the user can still open it by hand.
    if (!QDesktopServices::openUrl(QUrl(address))) {
        _appendLog(QStringLiteral("Konnte URL nicht öffnen: ") + address);
    }
}
