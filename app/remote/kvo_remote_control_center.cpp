/*
 * Lets the shared control center sheet run on a remote, where the host device owns the teams and
 * most settings. The sheet calls a nested adapter that reads its values from the remote page's
 * menu host and passes actions back to it: team packages go through the standalone copy, the
 * Brimlo switch and the host name go to the menu host. Actions reserved for the server only show a
 * notice, and several setters do nothing. The owner holds the sheet, the sheet holds the adapter,
 * and the adapter refers back to the owner, so code that resumes after a wait must first check
 * that the owner still exists.
 */
#include "kvo_remote_control_center.h"

#include "kvo_remote_menu_host.h"
#include "kvo_remote_standalone.h"
#include "util/kvo_task_failure.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <exception>
#include <utility>

namespace {

// Awaits a task nobody else waits for, so that its failure ends up in the log instead of being
// lost. Both parameters are taken by value because they have to live in the coroutine until the
// task ends, long after the caller returned. A null failure text means success.
QCoro::Task<> runRemoteControlCenterUnawaited(QCoro::Task<> task, QString failurePrefix) {
    const QString failure = co_await kvoTaskFailure(std::move(task));
    if (!failure.isNull()) {
        qWarning("Korvanto: %s%s", qPrintable(failurePrefix), qPrintable(failure));
    }
}

// Gives the overrides that have nothing to do a task that is already finished, so a caller can
// await it like a real one.
QCoro::Task<> remoteControlCenterNothing() {
    co_return;
}

} // namespace

// The control center's view of the remote page.
class KvoRemoteControlCenter::Host final : public KvoControlCenterHost {
public:
    // Runs while the owner is still being constructed and already reads its m_host. That reference
    // must therefore be initialised before m_sheet; the clock is passed in separately.
    Host(KvoRemoteControlCenter& owner, KvoClock& clock) : m_owner(owner), m_host(owner.m_host), m_clock(clock) {}

    bool controlCenterMounted() const override { return m_host.menuMounted(); }
    QString controlCenterAppMode() const override { return QStringLiteral("remote"); }

    // Only the connection, the teams, the Brimlo state and the host name are live. The remaining
    // values are fixed fillers for settings that cannot be changed from here, so an intro volume
    // of 45 says nothing about the host's real one.
    KvoControlCenterPageValues controlCenterValues() const override {
        const KvoRemoteConnection& connection = m_host.menuConnection();
        const QString uri = m_host.menuServerUrl();
        KvoControlCenterPageValues values;
        // The server fields are reused for the connection: starting means a connect is in
        // progress, running means the last poll succeeded, and runtimeDir carries the host's
        // address.
        values.serverStarting = connection.busy;
        values.serverRunning = connection.connected;
        values.runtimeDir = connection.serverUri ? std::optional<QString>(uri) : std::nullopt;
        values.logLines = QStringList{connection.connected ? QStringLiteral("Remote verbunden mit ") + uri
                                                           : QStringLiteral("Remote nicht verbunden")};
        values.teams = m_host.menuVisibleTeams();
        values.startupBrimlo = m_host.menuMirror().values.brimloActive;
        values.startupFullscreenEnabled = true;
        values.startupIntroEnabled = true;
        values.startupIntroVolume = 45;
        values.audioOutputDevice = QString();
        values.desktopAutostartEnabled = false;
        values.brimloForceMaxVolume = true;
        // Taken from the owner and not from the mirror, so a name just entered shows before the
        // host has confirmed it.
        values.hostName = m_owner.m_dialogHostName;
        values.pellarPeerAddress = QString();
        values.pellarStatus = QStringLiteral("Nur am Server einstellbar");
        values.backupInfo = std::nullopt;
        values.analyzerDelayMs = 0;
        return values;
    }

    int seasonArchiveCount(const QString&) const override { return 0; }
    void startUnawaited(QCoro::Task<> task, const QString& failurePrefix) override {
        runRemoteControlCenterUnawaited(std::move(task), failurePrefix);
    }
    void showSnackBar(const QString& text) override { m_host.menuShowNotice(text); }

    // Coaches tab: the host keeps the teams; packages go to and from the standalone copy.
    QCoro::Task<> createTeam() override { return notice("Teams werden am Server angelegt."); }
    QCoro::Task<> editTeam(KvoTeam) override { return notice("Team-Bearbeitung läuft über den Server."); }
    QCoro::Task<> deleteTeam(KvoTeam) override { return notice("Team-Löschen läuft über den Server."); }
    QCoro::Task<> startNewSeason(KvoTeam) override {
        return notice("Der Saisonwechsel wird direkt am Server gestartet.");
    }
    QCoro::Task<> showSeasonHistory(KvoTeam) override {
        return notice("Das Saisonarchiv ist direkt am Server verfügbar.");
    }
    QCoro::Task<> exportTeams(std::optional<QStringList> teamIds) override {
        // No list and an empty list differ: without one the general download offer opens, while an
        // empty list asks for a package of zero teams. The conversion to a set drops duplicate
        // ids.
        if (!teamIds) {
            return m_host.menuStandalone().offerDownload();
        }
        return m_host.menuStandalone().downloadPackage(QSet<QString>(teamIds->begin(), teamIds->end()));
    }
    // The whole standalone copy goes to the host; the chosen ids are not used.
    QCoro::Task<> sendTeams(QStringList) override {
        const std::optional<KvoJson> state = m_host.menuStandalone().loadState();
        if (!state) {
            co_return;
        }
        // The sheet owns this object, so it can be gone when the upload ends. The owner guard and
        // the host reference are therefore kept in the coroutine, and nothing after the wait goes
        // through `this`.
        QPointer<KvoRemoteControlCenter> owner(&m_owner);
        KvoRemoteMenuHost& host = m_host;
        co_await host.menuStandalone().uploadPackage(*state);
        // The owner is tested first; the menu host is asked only if the owner is still there.
        if (owner && host.menuMounted()) {
            host.menuShowNotice(QStringLiteral("Standalone-Stand gesendet"));
        }
    }
    QCoro::Task<> importTeams() override { return m_host.menuStandalone().offerDownload(); }
    QCoro::Task<> importLegacyFolder() override { return notice("Legacy-Import ist am Server verfügbar."); }

    // Settings tab: shown, not changed from here.
    QCoro::Task<> startServer() override { return notice("Server ist verbunden"); }
    QCoro::Task<> stopServer() override { return notice("Server-Stop ist auf Remote deaktiviert."); }
    // The sheet closes first so that it does not cover the view being opened. The switch is
    // started even when the page is not mounted, and its failure is only logged.
    void openLocalView() override {
        if (m_host.menuMounted()) {
            m_owner.m_sheet->close();
        }
        startUnawaited(m_host.menuSwitchBrimlo(true), QStringLiteral("Brimlo konnte nicht geöffnet werden: "));
    }
    void openSyncDebug() override {
        m_host.menuShowNotice(QStringLiteral("Sync Debug öffnet am Server."));
    }
    // There is no log to copy on a remote, so the text is a single line with the host's address,
    // or "Remote: -" without one.
    QCoro::Task<> copyLogs() override {
        const QString uri = m_host.menuServerUrl();
        const QString text = QStringLiteral("Remote: ") + (uri.isEmpty() ? QStringLiteral("-") : uri);
        // A clipboard function set on the owner takes precedence. Otherwise the application's
        // clipboard is used, and without a GUI application the cast gives null and nothing is
        // copied.
        if (m_owner.m_clipboard) {
            m_owner.m_clipboard(text);
        } else if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            app->clipboard()->setText(text);
        }
        co_return;
    }
    void setStartupViewBrimlo(bool brimlo) override {
        startUnawaited(m_host.menuSwitchBrimlo(brimlo),
                       QStringLiteral("Brimlo konnte nicht umgeschaltet werden: "));
    }
    QCoro::Task<> setStartupFullscreenEnabled(bool) override { return remoteControlCenterNothing(); }
    void setStartupIntroEnabled(bool) override {}
    void setStartupIntroVolume(int) override {}
    void setAudioOutputDevice(const QString&) override {}
    QCoro::Task<> setDesktopAutostartEnabled(bool) override { return remoteControlCenterNothing(); }
    void setBrimloForceMaxVolume(bool) override {}
    QCoro::Task<> setAnalyzerDelayMs(int) override { return remoteControlCenterNothing(); }
    // A name that is not blank shows at once and goes to the host; the page's host name follows
    // with the next state document.
    QCoro::Task<> setHostName(QString name) override {
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty()) {
            co_return;
        }
        // Set before pageChanged, because controlCenterValues reads the name from here when the
        // sheet asks for its values again.
        m_owner.m_dialogHostName = trimmed;
        m_owner.m_sheet->pageChanged();
        KvoJson fields = KvoJson::object();
        fields["hostName"] = kvoToUtf8(trimmed);
        // Not awaited, so the dialog does not wait for the network. If the post fails, the failure
        // is logged and the entered name stays on display.
        startUnawaited(m_host.menuPostJson(QStringLiteral("/api/host_name"), std::move(fields)),
                       QStringLiteral("Gerätename konnte nicht gesendet werden: "));
    }
    QCoro::Task<> setPellarPeerAddress(QString) override { return remoteControlCenterNothing(); }
    QCoro::Task<> setPellarSelectedTeamIds(QStringList) override { return remoteControlCenterNothing(); }
    QCoro::Task<> runAllPellarSync() override { return remoteControlCenterNothing(); }
    void showNextPellarNotice() override {}
    QCoro::Task<> pickSpecialFolder(QString) override { return remoteControlCenterNothing(); }
    QCoro::Task<> resetSpecialFolder(QString) override { return remoteControlCenterNothing(); }
    QCoro::Task<> refreshQrHostInfo() override { return remoteControlCenterNothing(); }

    KvoClock& clock() const override { return m_clock; }
    // Both questions get the same answer, since a remote has no server of its own that could run
    // without being connected.
    bool serverRunning() const override { return m_host.menuConnection().connected; }
    bool serverRuns() const override { return m_host.menuConnection().connected; }
    QString ownServerUrl(const QString& pathAndQuery) const override {
        return m_host.menuServerUrl() + pathAndQuery;
    }
    void appendLog(const QString& text) override { qInfo("Korvanto: %s", qPrintable(text)); }
    void markHostInteraction() override { m_host.menuMarkInteraction(); }
    // The host's devices and access dialogs are not shown on a remote.
    void showRemoteDevicesDialog(KvoRemoteDevicesDialogState*) override {}
    void showRemotePairingDialog() override {}

private:
    // QCoro tasks start running when called, so the notice appears even if the caller does not
    // await the result. The text is kept only as a pointer, which suits the string literals passed
    // here; they are UTF-8 because of the umlauts.
    QCoro::Task<> notice(const char* text) {
        m_host.menuShowNotice(QString::fromUtf8(text));
        co_return;
    }

    KvoRemoteControlCenter& m_owner;
    KvoRemoteMenuHost& m_host;
    KvoClock& m_clock;
};

// The adapter is handed to the sheet, which owns it from then on. It receives a reference to this
// object before construction has finished, so its constructor may use only what is initialised
// ahead of the sheet.
KvoRemoteControlCenter::KvoRemoteControlCenter(KvoRemoteMenuHost& host, KvoClock& clock, QObject* parent)
    : QObject(parent), m_host(host),
      m_sheet(std::make_unique<KvoControlCenter>(
          std::unique_ptr<KvoControlCenterHost>(std::make_unique<Host>(*this, clock)))) {
    // With this object as the context, the connection ends with it and the lambda does not run on
    // a destroyed owner.
    connect(m_sheet.get(), &KvoControlCenter::modeSelected, this,
            [this](const QString& mode, bool remember) { m_host.menuSelectMode(mode, remember); });
}

KvoRemoteControlCenter::~KvoRemoteControlCenter() = default;
