#pragma once

#include "kvo_coaches_selection.h"
#include "kvo_control_center_host.h"
#include "server/kvo_remote_device_info.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// The control center of the host: whether its dialog is open, the dialog's copies of eight page
// settings, the sheet's tab, its team list and the Coaches tab's selection, and the sheet's inputs
// as properties and invokables under the names of the sheet's inputs. It reaches the page through
// KvoControlCenterHost. `ControlCenterSheet` shows one such model (the remote page passes its own).
class KvoControlCenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("held by the page")
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY changed)
    Q_PROPERTY(QString appMode READ appMode CONSTANT)

    Q_PROPERTY(bool serverStarting READ serverStarting NOTIFY changed)
    Q_PROPERTY(bool serverRunning READ serverRunning NOTIFY changed)
    Q_PROPERTY(QString statusLight READ statusLight NOTIFY changed)
    Q_PROPERTY(QVariant runtimeDir READ runtimeDir NOTIFY changed)
    Q_PROPERTY(QStringList logLines READ logLines NOTIFY changed)
    Q_PROPERTY(QVariantList teams READ teams NOTIFY changed)

    Q_PROPERTY(bool startupBrimlo READ startupBrimlo NOTIFY changed)
    Q_PROPERTY(bool startupFullscreenEnabled READ startupFullscreenEnabled NOTIFY changed)
    Q_PROPERTY(bool startupIntroEnabled READ startupIntroEnabled NOTIFY changed)
    Q_PROPERTY(int startupIntroVolume READ startupIntroVolume NOTIFY changed)
    Q_PROPERTY(QString audioOutputDevice READ audioOutputDevice NOTIFY changed)
    Q_PROPERTY(QStringList audioOutputDevices READ audioOutputDevices NOTIFY changed)
    Q_PROPERTY(bool desktopAutostartEnabled READ desktopAutostartEnabled NOTIFY changed)
    Q_PROPERTY(bool brimloForceMaxVolume READ brimloForceMaxVolume NOTIFY changed)
    Q_PROPERTY(int analyzerDelayMs READ analyzerDelayMs NOTIFY changed)

    Q_PROPERTY(QString hostName READ hostName NOTIFY changed)
    Q_PROPERTY(QString pellarPeerAddress READ pellarPeerAddress NOTIFY changed)
    Q_PROPERTY(QString pellarStatus READ pellarStatus NOTIFY changed)
    Q_PROPERTY(QVariant pellarLastSyncAt READ pellarLastSyncAt NOTIFY changed)
    Q_PROPERTY(QStringList pellarSelectedTeamIds READ pellarSelectedTeamIds NOTIFY changed)
    Q_PROPERTY(int pellarPeerCount READ pellarPeerCount NOTIFY changed)
    Q_PROPERTY(int pellarAutoConnectCount READ pellarAutoConnectCount NOTIFY changed)
    Q_PROPERTY(int pellarPendingCount READ pellarPendingCount NOTIFY changed)
    Q_PROPERTY(QVariant backupInfo READ backupInfo NOTIFY changed)
    Q_PROPERTY(QString tabataFolder READ tabataFolder NOTIFY changed)
    Q_PROPERTY(QString sallyFolder READ sallyFolder NOTIFY changed)

    // Coaches tab.
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY changed)
    Q_PROPERTY(QStringList selectedTeamIds READ selectedTeamIds NOTIFY changed)
    Q_PROPERTY(QString selectionBarText READ selectionBarText NOTIFY changed)
    Q_PROPERTY(QString toggleAllLabel READ toggleAllLabel NOTIFY changed)
    Q_PROPERTY(bool selectionActionsEnabled READ selectionActionsEnabled NOTIFY changed)
    Q_PROPERTY(bool packageButtonsEnabled READ packageButtonsEnabled NOTIFY changed)

public:
    explicit KvoControlCenter(KvoControlCenterHost& host, QObject* parent = nullptr);
    // Owns its host (the page's adapter), so the page keeps one member.
    explicit KvoControlCenter(std::unique_ptr<KvoControlCenterHost> host, QObject* parent = nullptr);

    // The dialog is open (the page's _controlCenterContext).
    bool isOpen() const { return m_open; }
    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    QString appMode() const { return m_host.controlCenterAppMode(); }

    bool serverStarting() const { return m_values.serverStarting; }
    bool serverRunning() const { return m_values.serverRunning; }
    // The settings tab's server line in the current language.
    Q_INVOKABLE QString statusText(bool english) const;
    QString statusLight() const;
    QVariant runtimeDir() const;
    QStringList logLines() const { return m_values.logLines; }
    // The sheet's team list as view maps, each with `subtitle` and `archiveCount`.
    QVariantList teams() const;
    const KvoTeamList& sheetTeams() const { return m_teams; }

    bool startupBrimlo() const { return m_copy.startupBrimlo; }
    bool startupFullscreenEnabled() const { return m_copy.startupFullscreenEnabled; }
    bool startupIntroEnabled() const { return m_copy.startupIntroEnabled; }
    int startupIntroVolume() const { return m_copy.startupIntroVolume; }
    QString audioOutputDevice() const { return m_copy.audioOutputDevice; }
    QStringList audioOutputDevices() const { return m_audioOutputDevices; }
    bool desktopAutostartEnabled() const { return m_copy.desktopAutostartEnabled; }
    bool brimloForceMaxVolume() const { return m_copy.brimloForceMaxVolume; }
    int analyzerDelayMs() const { return m_copy.analyzerDelayMs; }

    QString hostName() const { return m_values.hostName; }
    QString pellarPeerAddress() const { return m_values.pellarPeerAddress; }
    QString pellarStatus() const { return m_values.pellarStatus; }
    QVariant pellarLastSyncAt() const;
    QStringList pellarSelectedTeamIds() const { return m_values.pellarSelectedTeamIds; }
    int pellarPeerCount() const { return m_values.pellarPeerCount; }
    int pellarAutoConnectCount() const { return m_values.pellarAutoConnectCount; }
    int pellarPendingCount() const { return m_values.pellarPendingCount; }
    QVariant backupInfo() const;
    QString tabataFolder() const { return m_values.tabataFolder; }
    QString sallyFolder() const { return m_values.sallyFolder; }

    bool selectionMode() const { return m_selection.selectionMode(); }
    QStringList selectedTeamIds() const;
    QString selectionBarText() const { return m_selection.barText(); }
    QString toggleAllLabel() const;
    bool selectionActionsEnabled() const { return m_selection.barActionsEnabled(); }
    bool packageButtonsEnabled() const;

    // Opening and closing.
    // Opens the dialog unless it is open: fresh copies of the settings, the Coaches tab, the page's
    // team list and an empty selection.
    Q_INVOKABLE void _openControlCenter();
    // Closes the dialog (close button, barrier, mode buttons).
    Q_INVOKABLE void close();
    // The remote command: closes the dialog when it is open.
    void _closeControlCenterFromRemote();
    // The page changed: the values are read again while the dialog is open.
    void pageChanged();

    // Coaches selection.
    Q_INVOKABLE void _toggleSelectionMode();
    Q_INVOKABLE void _toggleAllTeams();
    Q_INVOKABLE void _toggleTeamSelection(const QString& teamId, bool selected);

    // The sheet's inputs 27-62.
    KvoTeamList teamsProvider() const;
    QCoro::Task<> _runTeamAction(std::function<QCoro::Task<>()> action);
    void _refreshTeams();
    Q_INVOKABLE void onCreateTeam();
    Q_INVOKABLE void onEditTeam(const QString& teamId);
    Q_INVOKABLE void onDeleteTeam(const QString& teamId);
    Q_INVOKABLE void onStartNewSeason(const QString& teamId);
    Q_INVOKABLE void onShowSeasonHistory(const QString& teamId);
    Q_INVOKABLE int seasonArchiveCount(const QString& teamId) const;
    // Closes the dialog first, then asks the page's owner to switch (modeSelected).
    Q_INVOKABLE void onSelectMode(const QString& mode, bool remember);
    Q_INVOKABLE void onForgetMode();
    Q_INVOKABLE void onStartupBrimloChanged(bool brimlo);
    Q_INVOKABLE void onStartupFullscreenChanged(bool enabled);
    Q_INVOKABLE void onStartupIntroEnabledChanged(bool enabled);
    Q_INVOKABLE void onStartupIntroVolumeChanged(int volume);
    Q_INVOKABLE void onAudioOutputDeviceChanged(const QString& name);
    Q_INVOKABLE void onRefreshAudioOutputDevices();
    Q_INVOKABLE void onDesktopAutostartChanged(bool enabled);
    Q_INVOKABLE void onBrimloForceMaxVolumeChanged(bool value);
    Q_INVOKABLE void onStartServer();
    Q_INVOKABLE void onStopServer();
    Q_INVOKABLE void onOpenLocalView();
    Q_INVOKABLE void onOpenSyncDebug();
    Q_INVOKABLE void onExportAllTeams();
    Q_INVOKABLE void onExportTeam(const QString& teamId);
    Q_INVOKABLE void onExportTeams(const QStringList& teamIds);
    Q_INVOKABLE void onSendTeams(const QStringList& teamIds);
    Q_INVOKABLE void onImportTeams();
    Q_INVOKABLE void onImportLegacyFolder();
    Q_INVOKABLE void onCopyLogs();
    Q_INVOKABLE void onHostNameChanged(const QString& name);
    Q_INVOKABLE void onPellarPeerAddressChanged(const QString& address);
    Q_INVOKABLE void onPellarSelectedTeamIdsChanged(const QStringList& teamIds);
    Q_INVOKABLE void onRunAllPellarSync();
    Q_INVOKABLE void onShowNextPellarNotice();
    Q_INVOKABLE void onAnalyzerDelayChanged(int delayMs);
    Q_INVOKABLE void onPickSpecialFolder(const QString& kind);
    Q_INVOKABLE void onResetSpecialFolder(const QString& kind);

    // Devices dialog and remote access (kvo_control_center_remote_devices.cpp).
    // The remotes of the own /api/state; empty while the server does not run; throws the
    // request's failure.
    QCoro::Task<KvoRemoteDeviceList> _fetchRemoteDevices();
    // Sets or clears the master through the own /api/remote_profile; throws the request's failure.
    QCoro::Task<> _setRemoteMaster(KvoRemoteDeviceInfo device, bool master);
    // Loads the list and shows the devices dialog; its state is a child of the control center.
    QCoro::Task<> _openRemoteDevicesDialog();
    // Starts the server when it does not run, then shows the remote-access dialog.
    QCoro::Task<> _openRemotePairingDialog();

Q_SIGNALS:
    void changed();
    // The mode buttons and "Beim nächsten Start wieder fragen": the page's owner switches.
    void modeSelected(const QString& mode, bool remember);
    void modeForgotten();

private:
    // The copied settings of the dialog.
    struct Copies {
        int analyzerDelayMs = 0;
        bool startupBrimlo = false;
        bool startupFullscreenEnabled = true;
        bool startupIntroEnabled = true;
        int startupIntroVolume = 45;
        bool brimloForceMaxVolume = false;
        bool desktopAutostartEnabled = false;
        QString audioOutputDevice{};
    };

    std::optional<KvoTeam> sheetTeam(const QString& teamId) const;
    QStringList sheetTeamIds() const;
    void setSheetTeams(KvoTeamList teams);
    void runTeamAction(std::function<QCoro::Task<>()> action);
    void run(QCoro::Task<> task, const QString& failurePrefix);
    void rebuild();

    std::unique_ptr<KvoControlCenterHost> m_ownedHost;
    KvoControlCenterHost& m_host;
    bool m_open = false;
    int m_selectedTab = 0;
    KvoControlCenterPageValues m_values{};
    Copies m_copy{};
    QStringList m_audioOutputDevices{};
    KvoTeamList m_teams{};
    KvoCoachesSelection m_selection{};
};
