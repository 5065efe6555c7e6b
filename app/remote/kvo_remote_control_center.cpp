#include "kvo_remote_control_center.h"

#include "kvo_remote_page_state.h"
#include "util/kvo_task_failure.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <exception>
#include <utility>

namespace {

QCoro::Task<> runRemoteControlCenterUnawaited(QCoro::Task<> task, QString failurePrefix) {
    const QString failure = co_await kvoTaskFailure(std::move(task));
    if (!failure.isNull()) {
        qWarning("Korvanto: %s%s", qPrintable(failurePrefix), qPrintable(failure));
    }
}

QCoro::Task<> remoteControlCenterNothing() {
    co_return;
}

} // namespace

// The control center's view of the remote page.
class KvoRemoteControlCenter::Host final : public KvoControlCenterHost {
public:
    Host(KvoRemoteControlCenter& owner, KvoClock& clock)
        : m_owner(owner), m_page(owner.m_page), m_clock(clock) {}

    bool controlCenterMounted() const override { return m_page.mounted(); }
    QString controlCenterAppMode() const override { return QStringLiteral("remote"); }

    KvoControlCenterPageValues controlCenterValues() const override {
        const KvoRemoteConnection& connection = m_page.connection();
        const QString uri = m_page.serverUrl();
        KvoControlCenterPageValues values;
        values.serverStarting = connection.busy;
        values.serverRunning = connection.connected;
        values.runtimeDir = connection.serverUri ? std::optional<QString>(uri) : std::nullopt;
        values.logLines = QStringList{connection.connected ? QStringLiteral("Remote verbunden mit ") + uri
                                                           : QStringLiteral("Remote nicht verbunden")};
        values.teams = m_page._visibleTeams();
        values.startupBrimlo = m_page.mirror().values.brimloActive;
        values.startupFullscreenEnabled = true;
        values.startupIntroEnabled = true;
        values.startupIntroVolume = 45;
        values.audioOutputDevice = QString();
        values.desktopAutostartEnabled = false;
        values.brimloForceMaxVolume = true;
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
    void showSnackBar(const QString& text) override { m_page._showRemoteNotice(text); }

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
        if (!teamIds) {
            return m_page._offerStandaloneTeamDownload();
        }
        return m_page._downloadStandaloneTeamPackage(QSet<QString>(teamIds->begin(), teamIds->end()));
    }
    // The whole standalone copy goes to the host; the chosen ids are not used.
    QCoro::Task<> sendTeams(QStringList) override {
        const std::optional<KvoJson> state = m_page._loadRemoteStandaloneState();
        if (!state) {
            co_return;
        }
        QPointer<KvoRemotePageState> page(&m_page);
        co_await m_page._uploadStandaloneTeamPackage(*state);
        if (page && page->mounted()) {
            page->_showRemoteNotice(QStringLiteral("Standalone-Stand gesendet"));
        }
    }
    QCoro::Task<> importTeams() override { return m_page._offerStandaloneTeamDownload(); }
    QCoro::Task<> importLegacyFolder() override { return notice("Legacy-Import ist am Server verfügbar."); }

    // Settings tab: shown, not changed from here.
    QCoro::Task<> startServer() override { return notice("Server ist verbunden"); }
    QCoro::Task<> stopServer() override { return notice("Server-Stop ist auf Remote deaktiviert."); }
    void openLocalView() override {
        if (m_page.mounted()) {
            m_owner.m_sheet->close();
        }
        startUnawaited(m_owner.switchBrimlo(true), QStringLiteral("Brimlo konnte nicht geöffnet werden: "));
    }
    void openSyncDebug() override {
        m_page._showRemoteNotice(QStringLiteral("Sync Debug öffnet am Server."));
    }
    QCoro::Task<> copyLogs() override {
        const QString uri = m_page.serverUrl();
        const QString text = QStringLiteral("Remote: ") + (uri.isEmpty() ? QStringLiteral("-") : uri);
        if (m_owner.m_clipboard) {
            m_owner.m_clipboard(text);
        } else if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            app->clipboard()->setText(text);
        }
        co_return;
    }
    void setStartupViewBrimlo(bool brimlo) override {
        startUnawaited(m_owner.switchBrimlo(brimlo),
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
        m_owner.m_dialogHostName = trimmed;
        m_owner.m_sheet->pageChanged();
        KvoJson fields = KvoJson::object();
        fields["hostName"] = kvoToUtf8(trimmed);
        startUnawaited(m_page.connector()._postJson(QStringLiteral("/api/host_name"), std::move(fields)),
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
    bool serverRunning() const override { return m_page.connected(); }
    bool serverRuns() const override { return m_page.connected(); }
    QString ownServerUrl(const QString& pathAndQuery) const override {
        return m_page.serverUrl() + pathAndQuery;
    }
    void appendLog(const QString& text) override { qInfo("Korvanto: %s", qPrintable(text)); }
    void markHostInteraction() override { m_page._markRemoteInteraction(); }
    // The host's devices and access dialogs are not shown on a remote.
    void showRemoteDevicesDialog(KvoRemoteDevicesDialogState*) override {}
    void showRemotePairingDialog() override {}

private:
    QCoro::Task<> notice(const char* text) {
        m_page._showRemoteNotice(QString::fromUtf8(text));
        co_return;
    }

    KvoRemoteControlCenter& m_owner;
    KvoRemotePageState& m_page;
    KvoClock& m_clock;
};

KvoRemoteControlCenter::KvoRemoteControlCenter(KvoRemotePageState& page, KvoClock& clock, QObject* parent)
    : QObject(parent), m_page(page),
      m_sheet(std::make_unique<KvoControlCenter>(
          std::unique_ptr<KvoControlCenterHost>(std::make_unique<Host>(*this, clock)))) {
    // The sheet follows the page while it is open.
    connect(&page, &KvoRemotePageState::connectionChanged, m_sheet.get(), &KvoControlCenter::pageChanged);
    connect(&page, &KvoRemotePageState::mirrorChanged, m_sheet.get(), &KvoControlCenter::pageChanged);
}

KvoRemoteControlCenter::~KvoRemoteControlCenter() = default;

QCoro::Task<> KvoRemoteControlCenter::switchBrimlo(bool enter) {
    if (m_brimloSwitch) {
        co_await m_brimloSwitch(enter);
    }
}
