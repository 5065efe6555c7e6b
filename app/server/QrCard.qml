import QtQuick
import Korvanto

// The host's address as a QR code (without quiet zone) on a white square, "Remote", the address,
// "Scannen zum Verbinden", the remotes line and, while Pellar has news, its status. A tap runs tapCallback, a
// double tap doubleTapCallback. German only.
Rectangle {
    id: card
    objectName: "qrCard"
    property string pairingUrl: ""
    property string hostAddressLabel: ""
    property int remoteCount: 0
    property string pellarStatus: ""
    property var tapCallback: null
    property var doubleTapCallback: null
    readonly property bool pellarShown: KvoRemoteAccessRules.pellarMainStatusShown(pellarStatus)
    implicitWidth: 260
    implicitHeight: column.implicitHeight + 28
    radius: 18
    color: Qt.rgba(0, 0, 0, 0.38)
    border.color: KvoTheme.faintBorder

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        y: 14
        width: parent.width - 24
        spacing: 6
        Rectangle {
            objectName: "qrCardSquare"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 132
            height: 132
            radius: 10
            color: "white"
            KvoQrCode {
                objectName: "qrCardCode"
                anchors.fill: parent
                anchors.margins: 8
                text: card.pairingUrl
                // The white square's padding stands in for the quiet zone.
                quietZone: 0
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Remote"
            color: KvoTheme.green
            font.family: KvoTheme.fontFamily
            font.pixelSize: 11
            font.bold: true
        }
        Text {
            objectName: "qrCardAddress"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
            text: card.hostAddressLabel
            color: KvoTheme.textOnSurface
            font.family: "DejaVu Sans Mono"
            font.pixelSize: 18
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Scannen zum Verbinden"
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 11
        }
        ConnectionStatusRow {
            objectName: "qrCardRemotes"
            width: parent.width
            active: card.remoteCount > 0
            text: KvoRemoteAccessRules.qrCardRemoteText(card.remoteCount)
        }
        ConnectionStatusRow {
            objectName: "qrCardPellar"
            visible: card.pellarShown
            width: parent.width
            active: KvoRemoteAccessRules.pellarStatusConnected(card.pellarStatus)
            text: KvoRemoteAccessRules.pellarStatusLabel(card.pellarStatus)
        }
    }
    // One tap waits for a second one before it counts as a single tap.
    Timer {
        id: singleTap
        interval: 280
        onTriggered: if (typeof card.tapCallback === "function") card.tapCallback()
    }
    MouseArea {
        anchors.fill: parent
        onClicked: singleTap.restart()
        onDoubleClicked: {
            singleTap.stop()
            if (typeof card.doubleTapCallback === "function")
                card.doubleTapCallback()
        }
    }
}
