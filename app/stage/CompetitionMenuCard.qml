import QtQuick
import Korvanto

// A card of the stage menu: icon, title and subtitle, centred. The primary variant is large and
// green, the compact one small for the landscape menu.
Item {
    id: card
    property string icon: ""
    property string title: ""
    property string subtitle: ""
    property var tapCallback: null
    property bool primary: false
    property bool compact: false

    readonly property real minHeight: primary ? 220 : compact ? 76 : 92
    readonly property real padding: primary ? 24 : compact ? 9 : 13
    readonly property real radius: primary ? 24 : compact ? 14 : 18
    readonly property real iconSize: primary ? 34 : compact ? 20 : 22
    readonly property real titleSize: primary ? 43 : compact ? 18 : 21
    readonly property real subtitleSize: compact ? 12 : 13

    implicitHeight: Math.max(minHeight, column.implicitHeight + 2 * padding)

    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: card.primary ? Qt.rgba(0.18, 0.75, 0.42, 0.16) : Qt.rgba(1, 1, 1, 0.045)
        border.width: 1
        border.color: card.primary ? Qt.rgba(0.18, 0.75, 0.42, 0.65) : Qt.rgba(1, 1, 1, 0.10)
    }
    // The ink response of a tap.
    Rectangle {
        id: ink
        anchors.fill: parent
        radius: card.radius
        color: "white"
        opacity: 0
        NumberAnimation on opacity { id: inkFade; from: 0.12; to: 0; duration: 200; running: false }
    }
    Column {
        id: column
        anchors.verticalCenter: parent.verticalCenter
        x: card.padding
        width: card.width - 2 * card.padding
        spacing: card.compact ? 4 : 6
        KvoStageIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: card.iconSize
            height: card.iconSize
            name: card.icon
            color: card.primary ? KvoTheme.brightGreen : "#E6EAF2"
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: card.title
            horizontalAlignment: Text.AlignHCenter
            font.family: KvoTheme.fontFamily
            font.pixelSize: card.titleSize
            font.weight: Font.Black
            color: "#F2F5FA"
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: card.subtitle
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: KvoTheme.fontFamily
            font.pixelSize: card.subtitleSize
            font.weight: Font.Bold
            color: card.primary ? "#A8F0CC" : KvoTheme.grey
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onPressed: inkFade.restart()
        onClicked: if (typeof card.tapCallback === "function") card.tapCallback()
    }
}
