// The page's side of the control center: the host it sees, and the page's entry points.
#include "audio/kvo_host_playback.h"
#include "control_center/kvo_season_archiver.h"
#include "control_center/kvo_team_packages.h"
#include "main/desktop_page_state.h"
#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"

#include "control_center/kvo_control_center.h"
#include "sync/kvo_pellar_notice.h"

#include <algorithm>

namespace {

// Lets the control center read and drive the page through one narrow interface. Questions and
// commands go on to the team library, the playback, the host server, the Pellar sync, the season
// archiver and the team packages, or to the page itself. The object keeps nothing but a reference
// to the page, so an answer reflects the page at the moment of the call. _setUpControlCenter makes
// it and hands it to the control center; the page's entry points at the end use that control
// center and need the setup to have run before.
class KvoControlCenterPageHost final : public KvoControlCenterHost {
public:
    explicit KvoControlCenterPageHost(KorvantoDesktopPageState& page) : m_page(page) {}

    bool controlCenterMounted() const override { return m_page._mounted; }

    // Collects one set of values at the moment of the call, so a caller that wants later changes
    // has to ask again. The Pellar sync is dereferenced before anything else, which means it must
    // exist by the time the first values are asked for.
    KvoControlCenterPageValues controlCenterValues() const override {
        const KvoPellarSync& pellar = *m_page._pellar;
        // Designated initialisers have to follow the order in which the struct declares its
        // fields, so a new value goes in at its declared place and not simply at the end. The
        // container sizes are cast because braces refuse a narrowing to int; three known peers
        // give a pellarPeerCount of 3. The pending count joins cut conflicts, song offers and info
        // notices.
        return KvoControlCenterPageValues{
            .serverStarting = m_page.hostServer().serverStarting(),
            .serverRunning = m_page.hostServer().serverRunning(),
            .runtimeDir = m_page._runtimeDir,
            .logLines = m_page._logs,
            .teams = m_page.teamLibrary().teams(),
            .analyzerDelayMs = m_page.hostPlayback().state()._analyzerDelayMs,
            .startupBrimlo = m_page._startupViewBrimlo,
            .startupFullscreenEnabled = m_page._startupFullscreenEnabled,
            .startupIntroEnabled = m_page._startupIntroEnabled,
            .startupIntroVolume = m_page._startupIntroVolume,
            .brimloForceMaxVolume = m_page._brimloForceMaxVolume,
            .desktopAutostartEnabled = m_page._desktopAutostartEnabled,
            .audioOutputDevice = m_page.hostPlayback().state()._audioOutputDevice,
            .hostName = m_page.hostServer().hostName(),
            .pellarPeerAddress = pellar._pellarPeerAddress,
            .pellarStatus = pellar._pellarStatus,
            .pellarLastSyncAt = pellar._pellarLastSyncAt,
            .pellarSelectedTeamIds = pellar._pellarSelectedTeamIds.values(),
            .pellarPeerCount = static_cast<int>(pellar._pellarPeers.size()),
            .pellarAutoConnectCount = static_cast<int>(pellar._pellarAutoConnectServerIds.size()),
            .pellarPendingCount =
                kvoPellarPendingCount(pellar._pellarCutConflicts.size(), pellar._pellarSongOffers.size(),
                                      pellar._pellarInfoNotices),
            .backupInfo = m_page.teamLibrary().backupInfo(),
            .tabataFolder = m_page.teamLibrary().specialTabataFolder(),
            .sallyFolder = m_page.teamLibrary().specialSallyFolder(),
        };
    }

    // Counts by fetching the team's whole archive list from the archiver, so there is no separate
    // counter to keep in step: a list of three archives gives 3.
    int seasonArchiveCount(const QString& teamId) const override {
        return static_cast<int>(m_page._seasonArchiver->_seasonArchivesForTeam(teamId).size());
    }
    void startUnawaited(QCoro::Task<> task, const QString& failurePrefix) override {
        m_page._startUnawaited(std::move(task), failurePrefix);
    }
    void showSnackBar(const QString& text) override { m_page._showSnackBar(text); }

    QCoro::Task<> createTeam() override { return m_page.teamLibrary().createTeamFromCoaches(); }
    // This and the similar methods below are plain functions that hand back the task of the part
    // they call. Their own parameters end when they return, possibly before the task does, so a
    // value the task needs is taken by value and moved along instead of being referred to.
    QCoro::Task<> editTeam(KvoTeam team) override {
        return m_page.teamLibrary().editTeamCategory(std::move(team));
    }
    QCoro::Task<> deleteTeam(KvoTeam team) override {
        return m_page.teamLibrary().deleteTeamFromCoaches(std::move(team));
    }
    QCoro::Task<> startNewSeason(KvoTeam team) override {
        return m_page._seasonArchiver->_startNewSeason(std::move(team));
    }
    QCoro::Task<> showSeasonHistory(KvoTeam team) override {
        return m_page._seasonArchiver->_showSeasonHistory(std::move(team));
    }
    // An absent list and an empty one are different values and both go through unchanged; the team
    // packages decide what each means.
    QCoro::Task<> exportTeams(std::optional<QStringList> teamIds) override {
        return m_page._teamPackages->_exportTeamZip(std::move(teamIds));
    }
    QCoro::Task<> sendTeams(QStringList teamIds) override {
        return m_page._teamPackages->_openSendTeamsDialog(std::move(teamIds));
    }
    QCoro::Task<> importTeams() override { return m_page._teamPackages->_importTeamZip(); }
    QCoro::Task<> importLegacyFolder() override {
        return m_page._teamPackages->_importLegacyKorvantoFolder();
    }

    QCoro::Task<> startServer() override { return m_page.hostServer()._startServer(); }
    QCoro::Task<> stopServer() override { return m_page.hostServer()._stopServer(); }
    // This and openSyncDebug pass just a path, with no scheme or host. A caller that needs a whole
    // address asks ownServerUrl.
    void openLocalView() override { m_page._openUrl(QStringLiteral("/")); }
    void openSyncDebug() override { m_page._openUrl(QStringLiteral("/api/sync_debug")); }
    QCoro::Task<> copyLogs() override { return m_page._copyLogs(); }
    void setStartupViewBrimlo(bool brimlo) override { m_page._setStartupViewBrimlo(brimlo); }
    QCoro::Task<> setStartupFullscreenEnabled(bool enabled) override {
        return m_page._setStartupFullscreenEnabled(enabled);
    }
    void setStartupIntroEnabled(bool enabled) override { m_page._setStartupIntroEnabled(enabled); }
    void setStartupIntroVolume(int volume) override { m_page._setStartupIntroVolume(volume); }
    void setAudioOutputDevice(const QString& name) override {
        m_page.hostPlayback()._setAudioOutputDevice(name);
    }
    QCoro::Task<> setDesktopAutostartEnabled(bool enabled) override {
        return m_page._setDesktopAutostartEnabled(enabled);
    }
    void setBrimloForceMaxVolume(bool value) override { m_page._setBrimloForceMaxVolume(value); }
    QCoro::Task<> setAnalyzerDelayMs(int delayMs) override {
        return m_page.hostPlayback()._setAnalyzerDelayMs(delayMs);
    }
    QCoro::Task<> setHostName(QString name) override {
        return m_page.hostServer()._setHostName(std::move(name));
    }
    QCoro::Task<> setPellarPeerAddress(QString address) override {
        return m_page._pellar->_setPellarPeerAddress(std::move(address));
    }
    QCoro::Task<> setPellarSelectedTeamIds(QStringList teamIds) override {
        return m_page._pellar->_setPellarSelectedTeamIds(std::move(teamIds));
    }
    QCoro::Task<> runAllPellarSync() override { return m_page._pellar->_runAllPellarSync(); }
    // Unlike the calls that return a task, this one gives the caller nothing to await. The task is
    // therefore started here, together with its own text for a failure.
    void showNextPellarNotice() override {
        m_page._startUnawaited(m_page._pellar->_showNextPellarNotice(),
                               QStringLiteral("Pellar-Meldung konnte nicht angezeigt werden: "));
    }
    // The kind is passed on as it comes; which folder it names is settled in the team library, as
    // it is for resetSpecialFolder.
    QCoro::Task<> pickSpecialFolder(QString kind) override {
        return m_page.teamLibrary().pickSpecialFolder(std::move(kind));
    }
    QCoro::Task<> resetSpecialFolder(QString kind) override {
        return m_page.teamLibrary().resetSpecialFolder(std::move(kind));
    }
    QCoro::Task<> refreshQrHostInfo() override { return m_page.hostServer()._refreshQrHostInfo(); }

    KvoClock& clock() const override { return m_page.clock(); }
    // Not interchangeable with serverRuns below: this one ends at the server's serverRunning(),
    // the other goes through the page to the server's _serverRuns().
    bool serverRunning() const override { return m_page.hostServer().serverRunning(); }
    bool serverRuns() const override { return m_page._serverRuns(); }
    QString ownServerUrl(const QString& pathAndQuery) const override {
        return m_page.hostServer()._ownServerUrl(pathAndQuery);
    }
    void appendLog(const QString& text) override { m_page._appendLog(text); }
    void markHostInteraction() override { m_page._markHostInteraction(); }
    // Builds no dialog itself: the page emits a signal and a connected receiver shows it, so
    // without a receiver nothing appears. The state travels as a raw pointer and has to live as
    // long as a receiver uses it.
    void showRemoteDevicesDialog(KvoRemoteDevicesDialogState* state) override {
        Q_EMIT m_page.remoteDevicesDialogRequested(state);
    }
    void showRemotePairingDialog() override { Q_EMIT m_page.remotePairingDialogRequested(); }

private:
    // Not owned. The page holds the control center, which was given this host, so the host is not
    // meant to outlast the page.
    KorvantoDesktopPageState& m_page;
};

} // namespace

// Has to run before controlCenter() is of use and before _openControlCenter() is called.
void KorvantoDesktopPageState::_setUpControlCenter() {
    _controlCenter = std::make_unique<KvoControlCenter>(
        std::unique_ptr<KvoControlCenterHost>(std::make_unique<KvoControlCenterPageHost>(*this)));
    // Comes after the construction because the receiver must exist. Qt drops the connection by
    // itself when the control center is destroyed.
    connect(this, &KorvantoDesktopPageState::stateChanged, _controlCenter.get(),
            &KvoControlCenter::pageChanged);
}

// The page keeps ownership; the pointer is null until the setup has run.
KvoControlCenter* KorvantoDesktopPageState::controlCenter() const {
    return _controlCenter.get();
}

void KorvantoDesktopPageState::_openControlCenter() {
    _controlCenter->_openControlCenter();
}
