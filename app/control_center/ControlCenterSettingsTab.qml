import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The settings tab of the control center: one scrolling list of the host's settings. It shows the
// model's values and hands every change to the model, which keeps its copies and calls the page.
Flickable {
    id: tab
    objectName: "controlCenterSettingsTab"
    // The control center model (KvoControlCenter, or the remote's object of the same shape).
    property var model: null
    property KvoAccountService accountService: null
    property var openAccountCallback: null
    readonly property bool english: KvoLocaleController.english
    readonly property bool serverStarting: model ? model.serverStarting : false
    readonly property bool serverRunning: model ? model.serverRunning : false
    readonly property var serverButtons: KvoControlCenterRules.serverButtons(serverStarting, serverRunning)
    readonly property bool player: !model || model.appMode === "player"
    function tr(german, english) { return tab.english ? english : german }

    contentWidth: width
    contentHeight: list.height + 12
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: list
        width: tab.width - 12
        spacing: 12

        KvoAccountStatusPill {
            width: parent.width
            card: true
            compact: false
            collapsible: false
            accountService: tab.accountService
            openAccountCallback: tab.openAccountCallback
        }

        Item { width: 1; height: 8 }
        ControlCenterGroupHeader { width: parent.width; icon: "power"; title: tab.tr("Betrieb", "Operation") }

        ControlCenterSection {
            width: parent.width
            icon: "cast"
            title: "Server"
            subtitle: tab.tr("Start, Stop und lokale Korvanto-Ansicht", "Start, stop, and open the local Korvanto view")
            Flow {
                width: parent.width
                spacing: 10
                Row {
                    spacing: 10
                    height: 40
                    ControlCenterStatusLight {
                        objectName: "control-center-status-light"
                        anchors.verticalCenter: parent.verticalCenter
                        active: tab.serverRunning
                        pending: tab.serverStarting
                    }
                    Text {
                        objectName: "control-center-status-text"
                        anchors.verticalCenter: parent.verticalCenter
                        // Read again whenever the server's state changes.
                        textFormat: Text.PlainText
                        text: tab.model && (tab.serverStarting || tab.serverRunning || true)
                              ? tab.model.statusText(tab.english) : ""
                        color: KvoTheme.textOnSurface
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.Black
                    }
                }
                HeaderPrimaryButton {
                    objectName: "control-center-start-server"
                    label: tab.tr("Starten", "Start")
                    pressedCallback: tab.serverButtons.start ? function() { tab.model.onStartServer() } : null
                }
                KvoButton {
                    objectName: "control-center-stop-server"
                    height: 40
                    tonal: true
                    label: tab.tr("Stoppen", "Stop")
                    enabled: tab.serverButtons.stop
                    callback: function() { tab.model.onStopServer() }
                }
            }
            Flow {
                width: parent.width
                spacing: 10
                KvoButton {
                    objectName: "control-center-open-local"
                    height: 40
                    tonal: true
                    label: tab.tr("Korvanto öffnen", "Open Korvanto")
                    enabled: tab.serverButtons.openLocalView
                    callback: function() { tab.model.onOpenLocalView() }
                }
                KvoButton {
                    objectName: "control-center-sync-debug"
                    height: 40
                    tonal: true
                    label: "Sync Debug"
                    enabled: tab.serverButtons.syncDebug
                    callback: function() { tab.model.onOpenSyncDebug() }
                }
            }
        }

        Item { width: 1; height: 8 }
        ControlCenterGroupHeader { width: parent.width; icon: "tune"; title: tab.tr("Gerät und Start", "Device and startup") }

        ControlCenterSection {
            width: parent.width
            icon: "power"
            title: tab.tr("Startmodus", "Startup mode")
            subtitle: tab.tr("Festlegen, wie dieses Gerät beim Start genutzt wird", "Choose how this device is used at startup")
            Flow {
                width: parent.width
                spacing: 8
                StatusPill {
                    active: true
                    label: tab.player ? tab.tr("Aktuell: Musik abspielen", "Current: Play music")
                                      : tab.tr("Aktuell: Fernbedienung", "Current: Remote control")
                }
                KvoButton {
                    objectName: "control-center-mode-player"
                    height: 38
                    tonal: true
                    label: tab.tr("Musik abspielen", "Play music")
                    enabled: !tab.player
                    callback: function() { tab.model.onSelectMode("player", true) }
                }
                KvoButton {
                    objectName: "control-center-mode-remote"
                    height: 38
                    tonal: true
                    label: tab.tr("Fernbedienung", "Remote control")
                    enabled: tab.player
                    callback: function() { tab.model.onSelectMode("remote", true) }
                }
                KvoButton {
                    objectName: "control-center-forget-mode"
                    height: 38
                    tonal: true
                    label: tab.tr("Beim nächsten Start wieder fragen", "Ask again on next startup")
                    callback: function() { tab.model.onForgetMode() }
                }
            }
        }

        ControlCenterSection {
            width: parent.width
            icon: "fullscreen"
            title: tab.tr("Startansicht", "Startup view")
            subtitle: tab.tr("Welche Ansicht nach dem Öffnen direkt angezeigt wird", "Choose which view opens after startup")
            Flow {
                width: parent.width
                spacing: 8
                StatusPill {
                    active: true
                    label: tab.model && tab.model.startupBrimlo ? tab.tr("Aktuell: Brimlo", "Current: Brimlo")
                                                               : tab.tr("Aktuell: Trainingsansicht", "Current: Training view")
                }
                KvoButton {
                    objectName: "control-center-view-training"
                    height: 38
                    tonal: true
                    label: tab.tr("Trainingsansicht", "Training view")
                    enabled: tab.model !== null && tab.model.startupBrimlo
                    callback: function() { tab.model.onStartupBrimloChanged(false) }
                }
                KvoButton {
                    objectName: "control-center-view-brimlo"
                    height: 38
                    label: "Brimlo"
                    enabled: tab.model !== null && !tab.model.startupBrimlo
                    callback: function() { tab.model.onStartupBrimloChanged(true) }
                }
            }
            ControlCenterSwitchRow {
                objectName: "control-center-fullscreen"
                width: parent.width
                title: tab.tr("Beim Start im Vollbild öffnen", "Open in fullscreen on startup")
                subtitle: tab.tr("Wenn deaktiviert, startet Korvanto maximiert mit sichtbarer Taskleiste.",
                                 "When disabled, Korvanto starts maximized with the taskbar visible.")
                checked: tab.model ? tab.model.startupFullscreenEnabled : true
                toggledCallback: function(value) { tab.model.onStartupFullscreenChanged(value) }
            }
            ControlCenterSwitchRow {
                objectName: "control-center-intro"
                width: parent.width
                title: tab.tr("Intro beim Start abspielen", "Play intro on startup")
                subtitle: tab.tr("Spielt beim Öffnen im Trainingsmodus kurz das Intro als Lautsprecher-Test ab. Im Brimlo wird es automatisch übersprungen.",
                                 "Plays the intro briefly in training mode as a speaker test. It is skipped automatically in Brimlo.")
                checked: tab.model ? tab.model.startupIntroEnabled : true
                toggledCallback: function(value) { tab.model.onStartupIntroEnabledChanged(value) }
            }
            Column {
                id: introVolume
                objectName: "control-center-intro-volume"
                readonly property bool introOn: tab.model ? tab.model.startupIntroEnabled : true
                width: parent.width
                spacing: 4
                opacity: introOn ? 1.0 : 0.45
                enabled: introOn
                Behavior on opacity { NumberAnimation { duration: 160 } }
                Item {
                    width: parent.width
                    height: 22
                    Text {
                        text: tab.tr("Intro-Lautstärke", "Intro volume")
                        color: KvoTheme.textOnSurface
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 14
                        font.bold: true
                    }
                    Text {
                        anchors.right: parent.right
                        textFormat: Text.PlainText
                        text: volumeSlider.shownValue + "%"
                        color: KvoTheme.green
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 14
                        font.bold: true
                    }
                }
                KvoSlider {
                    id: volumeSlider
                    objectName: "control-center-intro-volume-slider"
                    readonly property int shownValue: Math.round(value)
                    width: parent.width
                    from: 0
                    to: 100
                    stepSize: 5
                    snapMode: Slider.SnapAlways
                    value: Math.max(0, Math.min(100, tab.model ? tab.model.startupIntroVolume : 45))
                    onMoved: tab.model.onStartupIntroVolumeChanged(KvoControlCenterRules.introVolumeFromSlider(value))
                }
            }
        }

        ControlCenterSection {
            width: parent.width
            icon: "power"
            title: "Autostart"
            subtitle: tab.tr("Korvanto beim Anmelden direkt im Vollbild öffnen", "Open Korvanto directly in fullscreen after login")
            ControlCenterSwitchRow {
                objectName: "control-center-autostart"
                width: parent.width
                title: tab.tr("Autostart im Vollbild", "Autostart in fullscreen")
                subtitle: tab.tr("Startet Korvanto nach der Anmeldung automatisch und setzt das Fenster auf Vollbild.",
                                 "Starts Korvanto automatically after login and switches the window to fullscreen.")
                checked: tab.model ? tab.model.desktopAutostartEnabled : false
                toggledCallback: function(value) { tab.model.onDesktopAutostartChanged(value) }
            }
        }

        ControlCenterSection {
            width: parent.width
            icon: "language"
            title: tab.tr("Sprache", "Language")
            subtitle: tab.tr("Sprache für dieses Gerät festlegen", "Choose the language for this device")
            KvoLanguageSetting { width: parent.width }
        }

        HostNameEditor {
            width: parent.width
            name: tab.model ? tab.model.hostName : ""
            submitCallback: function(name) { tab.model.onHostNameChanged(name) }
        }

        Item { width: 1; height: 8 }
        ControlCenterGroupHeader { width: parent.width; icon: "link"; title: tab.tr("Verbindung und Daten", "Connection and data") }

        PellarPeerEditor {
            width: parent.width
            peerAddress: tab.model && tab.model.pellarPeerAddress ? tab.model.pellarPeerAddress : ""
            status: tab.model && tab.model.pellarStatus ? tab.model.pellarStatus : ""
            lastSyncAt: tab.model && tab.model.pellarLastSyncAt !== undefined ? tab.model.pellarLastSyncAt : null
            teams: tab.model && tab.model.teams ? tab.model.teams : []
            selectedTeamIds: tab.model && tab.model.pellarSelectedTeamIds ? tab.model.pellarSelectedTeamIds : []
            peerCount: tab.model && tab.model.pellarPeerCount ? tab.model.pellarPeerCount : 0
            autoConnectCount: tab.model && tab.model.pellarAutoConnectCount ? tab.model.pellarAutoConnectCount : 0
            pendingDecisionCount: tab.model && tab.model.pellarPendingCount ? tab.model.pellarPendingCount : 0
            // The remote shows its host's Pellar, which only the host sets up.
            actionsOffered: !tab.model || tab.model.appMode !== "remote"
            submitCallback: function(text) { tab.model.onPellarPeerAddressChanged(text) }
            teamsSelectedCallback: function(ids) { tab.model.onPellarSelectedTeamIdsChanged(ids) }
            syncNowCallback: function() { tab.model.onRunAllPellarSync() }
            showNoticeCallback: function() { tab.model.onShowNextPellarNotice() }
        }

        ControlCenterSection {
            width: parent.width
            icon: "archive"
            title: tab.tr("Lokale Sicherung", "Local backup")
            subtitle: tab.tr("Automatische Backups der Teamdaten", "Automatic backups of team data")
            BackupStatusCard { width: parent.width; info: tab.model ? tab.model.backupInfo : null }
        }

        Item { width: 1; height: 8 }
        ControlCenterGroupHeader { width: parent.width; icon: "musicNote"; title: tab.tr("Audio und Player", "Audio and player") }

        ControlCenterSection {
            width: parent.width
            icon: "volume"
            title: tab.tr("Wiedergabe", "Playback")
            subtitle: tab.tr("Lautstärke und Audio-Ausgang für den Brimlo", "Volume and audio output for Brimlo")
            ControlCenterSwitchRow {
                objectName: "control-center-brimlo-volume"
                width: parent.width
                title: "Brimlo Lautstärke auf 100%"
                subtitle: "Für Android vorbereitet. Auf diesem System wird nichts verändert."
                checked: tab.model ? tab.model.brimloForceMaxVolume : false
                toggledCallback: function(value) { tab.model.onBrimloForceMaxVolumeChanged(value) }
            }
        }

        ControlCenterSection {
            width: parent.width
            icon: "equalizer"
            title: "Audio-Synchronisierung"
            subtitle: "Anzeige und Cut-Studio-Eingabe an verzögerte Audioausgabe anpassen – für Bluetooth erhöhen"
            trailing: Component {
                Text {
                    textFormat: Text.PlainText
                    text: (tab.model ? tab.model.analyzerDelayMs : 0) + " ms"
                    color: "#C76586"
                    font.family: "DejaVu Sans Mono"
                    font.pixelSize: 14
                    font.weight: Font.Black
                }
            }
            AnalyzerDelayStepper {
                width: parent.width
                value: tab.model ? tab.model.analyzerDelayMs : 0
                changedCallback: function(value) { tab.model.onAnalyzerDelayChanged(value) }
            }
        }

        ControlCenterSection {
            width: parent.width
            icon: "folder"
            title: "Special Player Ordner"
            subtitle: "Eigene Musikordner für Power Intervall und Kraft Ausdauer"
            TrainingFolderRow {
                width: parent.width
                label: "Power Intervall"
                path: tab.model ? tab.model.tabataFolder : ""
                pickCallback: function() { tab.model.onPickSpecialFolder("tabata") }
                resetCallback: tab.model && tab.model.tabataFolder.length > 0 ? function() { tab.model.onResetSpecialFolder("tabata") } : null
            }
            TrainingFolderRow {
                width: parent.width
                label: "Kraft Ausdauer"
                path: tab.model ? tab.model.sallyFolder : ""
                pickCallback: function() { tab.model.onPickSpecialFolder("sally") }
                resetCallback: tab.model && tab.model.sallyFolder.length > 0 ? function() { tab.model.onResetSpecialFolder("sally") } : null
            }
        }

        Item { width: 1; height: 8 }
        ControlCenterGroupHeader { width: parent.width; icon: "edit"; title: tab.tr("Wartung", "Maintenance") }

        ControlCenterDiagnostics {
            width: parent.width
            runtimeDir: tab.model ? tab.model.runtimeDir : null
            logLines: tab.model ? tab.model.logLines : []
            copyCallback: function() { tab.model.onCopyLogs() }
        }
    }
}
