#include "kvo_remote_menu_model.h"

#include "kvo_remote_control_center.h"
#include "kvo_remote_page_state.h"
#include "util/kvo_task_failure.h"

#include <QPointer>

namespace {

QCoro::Task<> runRemoteMenuUnawaited(QCoro::Task<> task, QString failurePrefix) {
    const QString failure = co_await kvoTaskFailure(std::move(task));
    if (!failure.isNull()) {
        qWarning("Korvanto: %s%s", qPrintable(failurePrefix), qPrintable(failure));
    }
}

void startRemoteMenuUnawaited(QCoro::Task<> task, const QString& failurePrefix) {
    runRemoteMenuUnawaited(std::move(task), failurePrefix);
}

QCoro::Task<> remoteMenuStandalone(QPointer<KvoRemotePageState> page) {
    co_await page->_disconnectRemote();
    if (page && page->mounted()) {
        page->_switchToPlayerMode();
    }
}

} // namespace

KvoRemoteMenuModel::KvoRemoteMenuModel(KvoRemotePageState& page, QObject* parent)
    : QObject(parent), m_page(page) {
    connect(&page, &KvoRemotePageState::mirrorChanged, this, &KvoRemoteMenuModel::trainingChanged);
}

QString KvoRemoteMenuModel::activeOverlay() const {
    return m_page.mirror().values.activeOverlay.value_or(QString());
}

bool KvoRemoteMenuModel::specialPlaying() const {
    return m_page.mirror().values.specialPlaying;
}

int KvoRemoteMenuModel::specialVolume() const {
    return m_page.mirror().values.specialVolume;
}

KvoControlCenter* KvoRemoteMenuModel::controlCenter() const {
    return m_page.remoteControlCenter().sheet();
}

void KvoRemoteMenuModel::show(const KvoRemoteMenuEntries& entries) {
    if (!(entries == m_entries)) {
        m_entries = entries;
        Q_EMIT entriesChanged();
    }
    Q_EMIT shown();
}

void KvoRemoteMenuModel::open() {
    m_page._openRemoteMenu();
}

void KvoRemoteMenuModel::openSpecialMode(const QString& mode) {
    startRemoteMenuUnawaited(m_page._openSpecialMode(mode),
                             QStringLiteral("Training konnte nicht geöffnet werden: "));
}

void KvoRemoteMenuModel::closeSpecialMode() {
    startRemoteMenuUnawaited(m_page._closeSpecialMode(),
                             QStringLiteral("Training konnte nicht geschlossen werden: "));
}

void KvoRemoteMenuModel::command(const char* action, const QString& failurePrefix) {
    startRemoteMenuUnawaited(m_page.commands()._dispatchRemoteAction(QString::fromLatin1(action)), failurePrefix);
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
    args["mode"] = kvoToUtf8(activeOverlay());
    startRemoteMenuUnawaited(m_page.commands()._dispatchRemoteAction(QStringLiteral("special_vol"), std::move(args)),
                             QStringLiteral("Trainingslautstärke konnte nicht gesetzt werden: "));
}

void KvoRemoteMenuModel::openControlCenter() {
    startRemoteMenuUnawaited(m_page._openRemoteControlCenter(),
                             QStringLiteral("Kontrollzentrum konnte nicht geöffnet werden: "));
}

void KvoRemoteMenuModel::toggleWelcomeScreen() {
    m_page._toggleWelcomeScreen();
}

void KvoRemoteMenuModel::reconnect() {
    startRemoteMenuUnawaited(m_page._connect(m_page.addressText()),
                             QStringLiteral("Verbindung zum Server fehlgeschlagen: "));
}

void KvoRemoteMenuModel::switchServer() {
    m_page.openServerSelection();
}

void KvoRemoteMenuModel::disconnectRemote() {
    startRemoteMenuUnawaited(m_page._disconnectRemote(), QStringLiteral("Trennen fehlgeschlagen: "));
}

void KvoRemoteMenuModel::goStandalone() {
    startRemoteMenuUnawaited(remoteMenuStandalone(QPointer<KvoRemotePageState>(&m_page)),
                             QStringLiteral("Standalone-Wechsel fehlgeschlagen: "));
}

void KvoRemoteMenuModel::powerOff() {
    startRemoteMenuUnawaited(m_page.commands()._confirmPoweroff(), QStringLiteral("Power-Dialog fehlgeschlagen: "));
}
