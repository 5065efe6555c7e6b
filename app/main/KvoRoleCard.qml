import QtQuick
import Korvanto

// A large tappable card of the role selection: icon, title, description and a full-width strip
// with the action, tinted with the role's accent.
Item {
    id: card
    property string icon: ""
    property string title: ""
    property string description: ""
    property string actionLabel: ""
    property color accent: KvoTheme.green
    property real cardScale: 1
    property bool showDescription: true
    property var tapCallback: null

    readonly property bool isPlayer: Qt.colorEqual(accent, "#2DBF6C")
    readonly property real s: cardScale

    Accessible.role: Accessible.Button
    Accessible.name: title

    KvoSoftShadow {
        anchors.fill: parent
        radius: 22 * card.s
        color: card.accent
        strength: area.containsMouse ? 0.22 : 0.12
        blur: 26 * card.s
        offsetY: 6 * card.s
        layers: 6
    }
    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 22 * card.s
        border.width: 1.2
        border.color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, area.containsMouse ? 0.62 : 0.42)
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(card.accent.r * 0.22 + 0.05, card.accent.g * 0.22 + 0.05,
                                                         card.accent.b * 0.22 + 0.07, 0.92) }
            GradientStop { position: 1.0; color: Qt.rgba(0.035, 0.043, 0.07, 0.94) }
        }
        scale: area.pressed ? 0.985 : 1
        Behavior on scale { NumberAnimation { duration: 90 } }
    }
    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16 * card.s
        anchors.rightMargin: 16 * card.s
        anchors.topMargin: 14 * card.s
        spacing: 4 * card.s

        Rectangle {
            width: 36 * card.s
            height: width
            radius: 11 * card.s
            color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.18)
            border.color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.40)
            KvoIcon {
                anchors.centerIn: parent
                width: 22 * card.s
                height: width
                name: card.icon
                color: card.accent
            }
        }
        Text {
            width: parent.width
            height: 30 * card.s
            textFormat: Text.PlainText
            text: card.title
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: 22 * card.s
            font.weight: Font.Black
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            verticalAlignment: Text.AlignVCenter
            maximumLineCount: 1
        }
        Text {
            objectName: "roleDescription"
            visible: card.showDescription
            width: parent.width
            textFormat: Text.PlainText
            text: card.description
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 13 * card.s
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12 * card.s
        height: 54 * card.s
        radius: 16 * card.s
        color: card.isPlayer ? KvoTheme.primary : Qt.rgba(0x21 / 255, 0x96 / 255, 0xD3 / 255, 0.32)
        border.color: card.isPlayer ? Qt.lighter(KvoTheme.primary, 1.15) : Qt.rgba(0x21 / 255, 0x96 / 255, 0xD3 / 255, 0.55)
        Text {
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: card.actionLabel
            color: "white"
            font.family: KvoTheme.fontFamily
            font.pixelSize: 16 * card.s
            font.bold: true
            font.letterSpacing: 0.4
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (typeof card.tapCallback === "function") card.tapCallback()
    }
}
