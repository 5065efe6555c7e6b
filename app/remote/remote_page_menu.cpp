// The remote page's menu, its two training modes and the control center it shows for the host.
#include "kvo_remote_commands.h"
#include "kvo_remote_control_center.h"
#include "kvo_remote_page_state.h"
#include "util/kvo_clock.h"

#include <QPointer>

#include <exception>
#include <stdexcept>

// Drives the remote's menu, its special-mode overlays and the control center that stands in for
// the host's. setUpMenu creates the objects that the other methods dereference, so it has to run
// before a menu or sheet is shown. Mode changes are applied locally first: a copy of the mirror
// gets the expected values and a hold deadline, setMirror publishes it, and only then does the
// command go to the host. The control center sends one command when it opens and another once its
// view has ended.
void KvoRemotePageState::setUpMenu() {
    m_controlCenter = std::make_unique<KvoRemoteControlCenter>(*this, m_clock);
    connect(m_controlCenter->sheet(), &KvoControlCenter::modeSelected, this,
            [this](const QString& mode, bool remember) {
                if (m_selectMode) {
                    m_selectMode(mode, remember);
                }
            });
    // The control center's start-view switch and its "open" button enter or leave Brimlo as the
    // menu does.
    m_controlCenter->setBrimloSwitch([this](bool on) { return on ? _openRemoteBrimlo() : _exitRemoteBrimlo(); });
    m_menu = std::make_unique<KvoRemoteMenuModel>(*this);
}

KvoRemoteMenuEntries KvoRemotePageState::remoteMenuEntries() const {
    const KvoRemoteValues& values = m_mirror.values;
    return KvoRemoteMenuEntries{
        .trainingEnabled =
            kvoRemoteTrainingRowsEnabled(values.mainPlaying, values.czPlaying, values.specialPlaying),
        .powerShown = _remoteHostCanPowerOff(),
        .welcomeScreenEnabled = m_screen.welcomeScreenEnabled,
    };
}

void KvoRemotePageState::_openRemoteMenu() {
    m_menu->show(remoteMenuEntries());
}

void KvoRemotePageState::_toggleWelcomeScreen() {
    // The flag belongs to this remote's own screen state, so no command is sent to the host.
    m_screen.welcomeScreenEnabled = !m_screen.welcomeScreenEnabled;
    Q_EMIT screenChanged();
}

QCoro::Task<> KvoRemotePageState::_openSpecialMode(QString mode) {
    const KvoRemoteValues& values = m_mirror.values;
    // Any of the three playbacks blocks the opening. The return comes before the mirror is copied
    // and before the command is built, so neither side changes.
    if (values.mainPlaying || values.czPlaying || values.specialPlaying) {
        co_return;
    }
    KvoRemoteMirror next = m_mirror;
    next.holds.overlayHoldUntil = m_clock.nowMillis() + kvoRemoteOverlayHoldMs;
    // The mode is copied here and not moved, because the command arguments below still need it.
    next.values.activeOverlay = mode;
    next.values.specialPlaying = false;
    setMirror(std::move(next));
    KvoJson args = KvoJson::object();
    args["val"] = kvoToUtf8(mode);
    co_await m_commands->_dispatchRemoteAction(QStringLiteral("set_special_mode"), std::move(args));
}

// Closing has no playback check, unlike opening, so it also works while a special is playing and
// clears that flag along with the overlay.
QCoro::Task<> KvoRemotePageState::_closeSpecialMode() {
    KvoRemoteMirror next = m_mirror;
    next.holds.overlayHoldUntil = m_clock.nowMillis() + kvoRemoteOverlayHoldMs;
    next.values.activeOverlay.reset();
    next.values.specialPlaying = false;
    setMirror(std::move(next));
    KvoJson args = KvoJson::object();
    // The key is sent with a JSON null, as the same action serves both directions: a mode name
    // opens, no mode closes.
    args["val"] = nullptr;
    co_await m_commands->_dispatchRemoteAction(QStringLiteral("set_special_mode"), std::move(args));
}

QCoro::Task<> KvoRemotePageState::_openRemoteControlCenter() {
    // The command is started without waiting, so the local sheet appears without a round trip to
    // the host.
    startUnawaited(m_commands->_dispatchRemoteAction(QStringLiteral("open_control_center")),
                          "Kontrollzentrum öffnen");
    co_await _showRemoteControlCenter();
}

QCoro::Task<> KvoRemotePageState::_showRemoteControlCenter() {
    m_controlCenter->takeHostName(m_mirror.values.hostName);
    if (!m_mounted) {
        co_return;
    }
    // The page can be destroyed while the sheet is on display. After the await, members may be
    // touched only if this pointer is still set.
    QPointer<KvoRemotePageState> self(this);
    KvoControlCenter* sheet = m_controlCenter->sheet();
    std::exception_ptr failure;
    try {
        if (!m_controlCenterView) {
            // Throwing inside the try sends a missing view down the same path as a failed display,
            // so the host still gets its close command.
            throw std::runtime_error("Kontrollzentrum konnte nicht angezeigt werden");
        }
        sheet->_openControlCenter();
        co_await m_controlCenterView->showControlCenter(sheet);
    } catch (...) {
        // The exception is kept and not rethrown at once, because the close command below has to
        // go out after a failure too.
        failure = std::current_exception();
    }
    if (self) {
        if (failure) {
            m_controlCenter->sheet()->close();
        }
        startUnawaited(m_commands->_dispatchRemoteAction(QStringLiteral("close_control_center")),
                              "Kontrollzentrum schließen");
    }
    // This needs only the local exception pointer, so the failure reaches the caller even when the
    // page is gone.
    if (failure) {
        std::rethrow_exception(failure);
    }
}
