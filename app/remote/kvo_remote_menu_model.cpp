// The remote menu, its training modes and the control center it shows for the host.
#include "kvo_remote_menu_model.h"

#include "kvo_remote_commands.h"
#include "kvo_remote_control_center.h"
#include "util/kvo_clock.h"
#include "util/kvo_task_failure.h"

#include <QPointer>

#include <exception>
#include <stdexcept>

namespace {

// Awaits the task and logs its failure instead of letting it escape. A null text means success, so
// a failure with an empty message is still logged. Both parameters are taken by value because the
// coroutine outlives the caller's arguments once it suspends.
QCoro::Task<> runRemoteMenuUnawaited(QCoro::Task<> task, QString failurePrefix) {
    const QString failure = co_await kvoTaskFailure(std::move(task));
    if (!failure.isNull()) {
        qWarning("Korvanto: %s%s", qPrintable(failurePrefix), qPrintable(failure));
    }
}

// Drops the returned task on purpose: a QCoro coroutine starts at once and runs on after its task
// object is gone.
void startRemoteMenuUnawaited(QCoro::Task<> task, const QString& failurePrefix) {
    runRemoteMenuUnawaited(std::move(task), failurePrefix);
}

// Switches to the player only after the disconnect has completed; if that throws, the mode stays
// as it is. The menu may be destroyed during the wait, so it is checked before the host is touched
// again.
QCoro::Task<> remoteMenuStandalone(QPointer<KvoRemoteMenuModel> menu, KvoRemoteMenuHost& host) {
    co_await host.menuDisconnect();
    if (menu && host.menuMounted()) {
        host.menuSelectMode(QStringLiteral("player"), true);
    }
}

} // namespace

KvoRemoteMenuModel::KvoRemoteMenuModel(KvoRemoteMenuHost& host, KvoClock& clock, QObject* parent)
    : QObject(parent), m_host(host), m_clock(clock),
      m_controlCenter(std::make_unique<KvoRemoteControlCenter>(host, clock)) {}

// Defined here because the unique_ptr member needs the complete KvoRemoteControlCenter to delete
// it, and the header only declares that class.
KvoRemoteMenuModel::~KvoRemoteMenuModel() = default;

// ---- What the views read ----

QString KvoRemoteMenuModel::activeOverlay() const {
    // This and the next two getters read the mirror at each call, unlike the menu entries, which
    // are a stored snapshot.
    return m_host.menuMirror().values.activeOverlay.value_or(QString());
}

bool KvoRemoteMenuModel::specialPlaying() const {
    return m_host.menuMirror().values.specialPlaying;
}

int KvoRemoteMenuModel::specialVolume() const {
    return m_host.menuMirror().values.specialVolume;
}

KvoControlCenter* KvoRemoteMenuModel::controlCenter() const {
    return m_controlCenter->sheet();
}

KvoRemoteMenuEntries KvoRemoteMenuModel::currentEntries() const {
    const KvoRemoteValues& values = m_host.menuMirror().values;
    return KvoRemoteMenuEntries{
        .trainingEnabled =
            kvoRemoteTrainingRowsEnabled(values.mainPlaying, values.czPlaying, values.specialPlaying),
        .powerShown = m_host.menuHostCanPowerOff(),
        .welcomeScreenEnabled = m_host.menuWelcomeScreenEnabled(),
    };
}

// ---- Operations ----

void KvoRemoteMenuModel::_openRemoteMenu() {
    const KvoRemoteMenuEntries entries = currentEntries();
    // entriesChanged goes out before shown, so bindings already hold the new entries when the menu
    // appears; an unchanged set is not announced.
    if (!(entries == m_entries)) {
        m_entries = entries;
        Q_EMIT entriesChanged();
    }
    Q_EMIT shown();
}

void KvoRemoteMenuModel::_toggleWelcomeScreen() {
    // Leaves m_entries alone, so the welcomeScreenEnabled property keeps its value until the menu
    // is opened again.
    m_host.menuSetWelcomeScreenEnabled(!m_host.menuWelcomeScreenEnabled());
}

QCoro::Task<> KvoRemoteMenuModel::_openSpecialMode(QString mode) {
    const KvoRemoteValues& values = m_host.menuMirror().values;
    // Asks the mirror, not the stored entries, because playback may have begun since the menu
    // opened. When something plays, the call ends without an error and without a command.
    if (values.mainPlaying || values.czPlaying || values.specialPlaying) {
        co_return;
    }
    KvoRemoteMirror next = m_host.menuMirror();
    // applyState leaves activeOverlay alone until this time. Without the hold, a host state sent
    // before the command arrived would close the mode again.
    next.holds.overlayHoldUntil = m_clock.nowMillis() + kvoRemoteOverlayHoldMs;
    next.values.activeOverlay = mode;
    next.values.specialPlaying = false;
    // Set before the command is awaited so the views need not wait for the post. Nothing is rolled
    // back if sending fails; host states after the hold decide.
    m_host.menuSetMirror(std::move(next));
    KvoJson args = KvoJson::object();
    args["val"] = kvoToUtf8(mode);
    co_await m_host.menuSend(QStringLiteral("set_special_mode"), std::move(args));
}

QCoro::Task<> KvoRemoteMenuModel::_closeSpecialMode() {
    KvoRemoteMirror next = m_host.menuMirror();
    next.holds.overlayHoldUntil = m_clock.nowMillis() + kvoRemoteOverlayHoldMs;
    next.values.activeOverlay.reset();
    // Cleared together with the overlay, since a leftover playing flag would keep the training
    // rows disabled in currentEntries.
    next.values.specialPlaying = false;
    m_host.menuSetMirror(std::move(next));
    KvoJson args = KvoJson::object();
    args["val"] = nullptr;
    co_await m_host.menuSend(QStringLiteral("set_special_mode"), std::move(args));
}

QCoro::Task<> KvoRemoteMenuModel::_openRemoteControlCenter() {
    // Started but not awaited, so a slow or failing post neither delays nor prevents showing the
    // control center here.
    startRemoteMenuUnawaited(m_host.menuSend(QStringLiteral("open_control_center"), KvoJson::object()),
                             QStringLiteral("Kontrollzentrum öffnen fehlgeschlagen: "));
    co_await _showRemoteControlCenter();
}

QCoro::Task<> KvoRemoteMenuModel::_showRemoteControlCenter() {
    m_controlCenter->takeHostName(m_host.menuMirror().values.hostName);
    if (!m_host.menuMounted()) {
        co_return;
    }
    // The model may be destroyed while the control center is showing, so members may be used after
    // the wait only if this pointer is still set.
    QPointer<KvoRemoteMenuModel> self(this);
    KvoControlCenter* sheet = m_controlCenter->sheet();
    // Keeps the exception until the sheet is closed and the close command has been started; it is
    // rethrown at the end.
    std::exception_ptr failure;
    try {
        // Thrown inside the try block so that a missing view takes the same cleanup path as a view
        // that fails.
        if (!m_controlCenterView) {
            throw std::runtime_error("Kontrollzentrum konnte nicht angezeigt werden");
        }
        sheet->_openControlCenter();
        co_await m_controlCenterView->showControlCenter(sheet);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the model is gone, no close command is sent from here, as m_host is a member too. The
    // failure lives in the coroutine frame and can still be rethrown.
    if (self) {
        if (failure) {
            m_controlCenter->sheet()->close();
        }
        startRemoteMenuUnawaited(m_host.menuSend(QStringLiteral("close_control_center"), KvoJson::object()),
                                 QStringLiteral("Kontrollzentrum schließen fehlgeschlagen: "));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// ---- The views' calls ----

void KvoRemoteMenuModel::open() {
    _openRemoteMenu();
}

void KvoRemoteMenuModel::openSpecialMode(const QString& mode) {
    startRemoteMenuUnawaited(_openSpecialMode(mode), QStringLiteral("Training konnte nicht geöffnet werden: "));
}

void KvoRemoteMenuModel::closeSpecialMode() {
    startRemoteMenuUnawaited(_closeSpecialMode(), QStringLiteral("Training konnte nicht geschlossen werden: "));
}

// For commands without arguments. The action is read as Latin-1, so pass plain ASCII names.
void KvoRemoteMenuModel::command(const char* action, const QString& failurePrefix) {
    startRemoteMenuUnawaited(m_host.menuSend(QString::fromLatin1(action), KvoJson::object()), failurePrefix);
}

void KvoRemoteMenuModel::toggleSpecialPlay() {
    command("special_play", QStringLiteral("Training konnte nicht gestartet werden: "));
}

void KvoRemoteMenuModel::resetSpecial() {
    command("special_reset", QStringLiteral("Training konnte nicht zurückgesetzt werden: "));
}

void KvoRemoteMenuModel::nextSpecial() {
    command("special_next", QStringLiteral("Nächster Trainingstitel konnte nicht geladen werden: "));
}

void KvoRemoteMenuModel::setSpecialVolume(int volume) {
    KvoJson args = KvoJson::object();
    args["val"] = volume;
    // The mode goes along so the command names the training the volume belongs to; it is "" when
    // none is open. The mirror is not changed here.
    args["mode"] = kvoToUtf8(activeOverlay());
    startRemoteMenuUnawaited(m_host.menuSend(QStringLiteral("special_vol"), std::move(args)),
                             QStringLiteral("Trainingslautstärke konnte nicht gesetzt werden: "));
}

void KvoRemoteMenuModel::openControlCenter() {
    startRemoteMenuUnawaited(_openRemoteControlCenter(),
                             QStringLiteral("Kontrollzentrum konnte nicht geöffnet werden: "));
}

void KvoRemoteMenuModel::toggleWelcomeScreen() {
    _toggleWelcomeScreen();
}

void KvoRemoteMenuModel::reconnect() {
    // Connects again to the address text of the present connection.
    startRemoteMenuUnawaited(m_host.menuConnect(m_host.menuConnection().addressText),
                             QStringLiteral("Verbindung zum Server fehlgeschlagen: "));
}

void KvoRemoteMenuModel::switchServer() {
    m_host.menuOpenServerSelection();
}

void KvoRemoteMenuModel::disconnectRemote() {
    startRemoteMenuUnawaited(m_host.menuDisconnect(), QStringLiteral("Trennen fehlgeschlagen: "));
}

void KvoRemoteMenuModel::goStandalone() {
    // The guarded pointer lets the coroutine notice that this model was destroyed during the
    // disconnect.
    startRemoteMenuUnawaited(remoteMenuStandalone(QPointer<KvoRemoteMenuModel>(this), m_host),
                             QStringLiteral("Standalone-Wechsel fehlgeschlagen: "));
}

void KvoRemoteMenuModel::powerOff() {
    startRemoteMenuUnawaited(m_host.menuConfirmPoweroff(), QStringLiteral("Power-Dialog fehlgeschlagen: "));
}
