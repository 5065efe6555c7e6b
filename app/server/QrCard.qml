import QtQuick
import Korvanto

// The host's address as a QR code (without quiet zone) on a white square, "Remote", the address,
// "Scannen zum Verbinden", the remotes line and, while Pellar has news, its status. A tap runs tapCallback, a
// double tap doubleTapCallback. German only. Compact (the player panel of a small desktop window,
// where the column has no room for the tall card) puts a smaller square beside the texts and
// leaves out the "Remote" caption.
Rectangle {
    id: card
    objectName: "qrCard"
    property string pairingUrl: ""
    property string hostAddressLabel: ""
    property int remoteCount: 0
    property string pellarStatus: ""
    property var tapCallback: null
    property var doubleTapCallback: null
    property bool compact: false
    readonly property bool pellarShown: KvoRemoteAccessRules.pellarMainStatusShown(pellarStatus)
    readonly property int squareSize: compact ? 64 : 132
    implicitWidth: 260
    implicitHeight: compact ? Math.max(squareSize, column.implicitHeight) + 16 : column.implicitHeight + 28
    radius: compact ? 14 : 18
    color: Qt.rgba(0, 0, 0, 0.38)
    border.color: KvoTheme.faintBorder

    Rectangle {
        id: square
        objectName: "qrCardSquare"
        parent: card.compact ? card : squareSlot
        x: card.compact ? 8 : (squareSlot.width - width) / 2
        y: card.compact ? (card.height - height) / 2 : 0
        width: card.squareSize
        height: card.squareSize
        radius: card.compact ? 6 : 10
        color: "white"
        KvoQrCode {
            objectName: "qrCardCode"
            anchors.fill: parent
            anchors.margins: card.compact ? 4 : 8
            text: card.pairingUrl
            // The white square's padding stands in for the quiet zone.
            quietZone: 0
        }
    }

    Column {
        id: column
        x: card.compact ? square.width + 20 : 12
        y: card.compact ? (card.height - height) / 2 : 14
        width: card.compact ? parent.width - x - 10 : parent.width - 24
        spacing: card.compact ? 3 : 6
        Item {
            id: squareSlot
            visible: !card.compact
            width: parent.width
            height: card.squareSize
        }
        Text {
            visible: !card.compact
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
            horizontalAlignment: card.compact ? Text.AlignLeft : Text.AlignHCenter
            elide: Text.ElideMiddle
            textFormat: Text.PlainText
            text: card.hostAddressLabel
            color: KvoTheme.textOnSurface
            font.family: "DejaVu Sans Mono"
            font.pixelSize: card.compact ? 14 : 18
        }
        Text {
            x: card.compact ? 0 : (parent.width - width) / 2
            text: "Scannen zum Verbinden"
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 11
        }
        ConnectionStatusRow {
            objectName: "qrCardRemotes"
            width: card.compact ? implicitWidth : parent.width
            active: card.remoteCount > 0
            text: KvoRemoteAccessRules.qrCardRemoteText(card.remoteCount)
        }
        ConnectionStatusRow {
            objectName: "qrCardPellar"
            visible: card.pellarShown
            width: card.compact ? implicitWidth : parent.width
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
