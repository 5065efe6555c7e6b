import QtQuick
import Korvanto

// "Remote-Zugang": whether remote access is open, the QR card while the server runs, and the
// button that opens or ends the access. Compact when the window's shorter side is below 700.
Item {
    id: dialog
    objectName: "remotePairingDialog"
    property real windowWidth: 1280
    property real windowHeight: 720
    property bool serverRunning: false
    property bool serverStarting: false
    property string hostUrl: ""
    property string hostAddressText: ""
    property int remoteCount: 0
    property string pellarStatus: ""
    property var closeCallback: null
    property var openAccessCallback: null
    property var stopAccessCallback: null
    property var devicesCallback: null
    property var refreshCallback: null
    readonly property bool english: KvoLocaleController.english
    readonly property var frame: KvoRemoteAccessRules.pairingDialogFrame(windowWidth, windowHeight)
    readonly property bool compact: frame.compact
    function tr(german, english) { return dialog.english ? english : german }
    implicitWidth: frame.width
    implicitHeight: Math.min(content.implicitHeight + bar.height + 28, windowHeight - 2 * frame.margin)

    KvoCard {
        anchors.fill: parent
        // Sized by the dialog, not by its content.
        implicitWidth: 0
        implicitHeight: 0
        opaque: true
        BevelBar {
            id: bar
            width: parent.width
            compact: dialog.compact
            title: dialog.tr("Remote-Zugang", "Remote access")
            HeaderIconButton {
                objectName: "remote-pairing-close"
                icon: "close"
                pressedCallback: dialog.closeCallback
            }
        }
        Flickable {
            x: 14
            y: bar.height + 14
            width: parent.width - 28
            height: parent.height - y - 14
            contentHeight: content.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: content
                width: parent.width
                spacing: 14
                PairingStatusBanner {
                    objectName: "remote-pairing-banner"
                    width: parent.width
                    active: dialog.serverRunning
                    title: dialog.serverRunning ? dialog.tr("Remote-Zugang ist bereit", "Remote access is ready")
                                                : dialog.tr("Nur dieses Gerät steuert die Musik", "Only this device controls the music")
                    subtitle: dialog.serverRunning
                              ? dialog.tr("Andere Geräte können sich über den QR-Code verbinden.", "Other devices can connect using the QR code.")
                              : dialog.tr("Öffne den Zugang, wenn ein zweites Gerät steuern soll.",
                                          "Open remote access when a second device needs to control playback.")
                }
                QrCard {
                    visible: dialog.serverRunning
                    width: parent.width
                    pairingUrl: dialog.hostUrl
                    hostAddressLabel: dialog.hostAddressText
                    remoteCount: dialog.remoteCount
                    pellarStatus: dialog.pellarStatus
                    tapCallback: dialog.devicesCallback
                    doubleTapCallback: dialog.refreshCallback
                }
                RemotePairingUnavailable {
                    visible: !dialog.serverRunning
                    width: parent.width
                }
                KvoButton {
                    objectName: "remote-pairing-action"
                    width: parent.width
                    height: 48
                    tonal: dialog.serverRunning
                    fillColor: KvoTheme.buttonPrimary
                    icon: "link"
                    label: dialog.serverRunning ? dialog.tr("Remote-Zugang beenden", "Stop remote access")
                         : dialog.serverStarting ? dialog.tr("Zugang startet...", "Starting access...")
                         : dialog.tr("Remote-Zugang öffnen", "Open remote access")
                    enabled: dialog.serverRunning || !dialog.serverStarting
                    callback: dialog.serverRunning ? dialog.stopAccessCallback : dialog.openAccessCallback
                }
            }
        }
    }
}
