#pragma once

#include "model/kvo_team.h"
#include "store/kvo_backup_info.h"

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <cstdint>
#include <optional>

class KvoClock;
class KvoRemoteDevicesDialogState;

// The page's values the control center shows, read afresh on every rebuild.
struct KvoControlCenterPageValues {
    bool serverStarting = false;
    bool serverRunning = false;
    std::optional<QString> runtimeDir{};
    QStringList logLines{};
    KvoTeamList teams{};
    // The page's settings the dialog copies when it opens.
    int analyzerDelayMs = 0;
    bool startupBrimlo = false;
    bool startupFullscreenEnabled = true;
    bool startupIntroEnabled = true;
    int startupIntroVolume = 45;
    bool brimloForceMaxVolume = false;
    bool desktopAutostartEnabled = false;
    QString audioOutputDevice{};
    QString hostName{};
    QString pellarPeerAddress{};
    QString pellarStatus{};
    std::optional<std::int64_t> pellarLastSyncAt{}; // milliseconds since the epoch
    QStringList pellarSelectedTeamIds{};
    int pellarPeerCount = 0;
    int pellarAutoConnectCount = 0;
    int pellarPendingCount = 0;
    std::optional<KvoBackupInfo> backupInfo{};
    QString tabataFolder{};
    QString sallyFolder{};
};

// What the control center needs of the page that holds it: its values and the operations behind
// the sheet's actions. The page implements it; tests fake it. An operation's failure is its own
// (the page logs it); the control center runs the operations without waiting, except the team
// actions, after which it reads the team list again.
class KvoControlCenterHost {
public:
    virtual ~KvoControlCenterHost() = default;

    // The page is on screen.
    virtual bool controlCenterMounted() const = 0;
    // The role the sheet is shown in: "player" on the host, "remote" on a remote.
    virtual QString controlCenterAppMode() const { return QStringLiteral("player"); }
    virtual KvoControlCenterPageValues controlCenterValues() const = 0;
    virtual int seasonArchiveCount(const QString& teamId) const = 0;
    // Runs a task nobody awaits; its failure is logged with the prefix.
    virtual void startUnawaited(QCoro::Task<> task, const QString& failurePrefix) = 0;
    virtual void showSnackBar(const QString& text) = 0;

    // Coaches tab.
    virtual QCoro::Task<> createTeam() = 0;
    virtual QCoro::Task<> editTeam(KvoTeam team) = 0;
    virtual QCoro::Task<> deleteTeam(KvoTeam team) = 0;
    virtual QCoro::Task<> startNewSeason(KvoTeam team) = 0;
    virtual QCoro::Task<> showSeasonHistory(KvoTeam team) = 0;
    // teamIds none: every team.
    virtual QCoro::Task<> exportTeams(std::optional<QStringList> teamIds) = 0;
    virtual QCoro::Task<> sendTeams(QStringList teamIds) = 0;
    virtual QCoro::Task<> importTeams() = 0;
    virtual QCoro::Task<> importLegacyFolder() = 0;

    // Settings tab.
    virtual QCoro::Task<> startServer() = 0;
    virtual QCoro::Task<> stopServer() = 0;
    virtual void openLocalView() = 0;
    virtual void openSyncDebug() = 0;
    virtual QCoro::Task<> copyLogs() = 0;
    virtual void setStartupViewBrimlo(bool brimlo) = 0;
    virtual QCoro::Task<> setStartupFullscreenEnabled(bool enabled) = 0;
    virtual void setStartupIntroEnabled(bool enabled) = 0;
    virtual void setStartupIntroVolume(int volume) = 0;
    virtual void setAudioOutputDevice(const QString& name) = 0;
    virtual QCoro::Task<> setDesktopAutostartEnabled(bool enabled) = 0;
    virtual void setBrimloForceMaxVolume(bool value) = 0;
    virtual QCoro::Task<> setAnalyzerDelayMs(int delayMs) = 0;
    virtual QCoro::Task<> setHostName(QString name) = 0;
    virtual QCoro::Task<> setPellarPeerAddress(QString address) = 0;
    virtual QCoro::Task<> setPellarSelectedTeamIds(QStringList teamIds) = 0;
    virtual QCoro::Task<> runAllPellarSync() = 0;
    virtual void showNextPellarNotice() = 0;
    virtual QCoro::Task<> pickSpecialFolder(QString kind) = 0;
    virtual QCoro::Task<> resetSpecialFolder(QString kind) = 0;

    // Remote access: reads the host's address back from its own server and reports the result
    // (the QR card's double tap and the remote-access dialog).
    virtual QCoro::Task<> refreshQrHostInfo() = 0;

    // Devices dialog and remote-access dialog.
    virtual KvoClock& clock() const = 0;
    // The server is marked running (it may still be starting its listener).
    virtual bool serverRunning() const = 0;
    // The server is running and listening.
    virtual bool serverRuns() const = 0;
    // The address of a path on the host's own server, on loopback.
    virtual QString ownServerUrl(const QString& pathAndQuery) const = 0;
    virtual void appendLog(const QString& text) = 0;
    // A person used the host's own screen just now.
    virtual void markHostInteraction() = 0;
    // Shows the devices dialog with its state (which the dialog dismisses).
    virtual void showRemoteDevicesDialog(KvoRemoteDevicesDialogState* state) = 0;
    virtual void showRemotePairingDialog() = 0;
};
