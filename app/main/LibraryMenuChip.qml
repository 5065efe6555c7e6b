import QtQuick
import Korvanto

// A chip of the library menu, 96 x 86: an icon over a caption of at most two lines. Dimmed and
// inert without tapCallback; a destructive chip is red.
Item {
    id: chip
    property string icon: ""
    property string caption: ""
    property bool destructive: false
    property var tapCallback: null
    readonly property bool interactive: typeof tapCallback === "function"
    readonly property color foreground: !interactive ? Qt.rgba(0.61, 0.66, 0.73, 0.42)
                                       : destructive ? "#FCA5A5" : "#F1F5F9"

    width: 96
    height: 86

    KvoSoftShadow { anchors.fill: parent; radius: 18; strength: 0.35; blur: 10; offsetY: 4 }
    Rectangle {
        anchors.fill: parent
        radius: 18
        color: !chip.interactive ? Qt.rgba(1, 1, 1, 0.03)
             : chip.destructive ? Qt.rgba(0.5, 0.11, 0.11, 0.55) : "#26262A"
        border.color: !chip.interactive ? Qt.rgba(1, 1, 1, 0.05)
                    : chip.destructive ? Qt.rgba(0.94, 0.27, 0.27, 0.55) : Qt.rgba(1, 1, 1, 0.09)
    }
    Column {
        anchors.centerIn: parent
        width: parent.width - 16
        spacing: 6
        KvoIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 23
            height: 23
            name: chip.icon
            color: chip.foreground
        }
        Text {
            objectName: "libraryMenuChipCaption"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: chip.caption
            // Words stay whole: a word wider than the chip makes the caption a little smaller.
            wrapMode: Text.WordWrap
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            maximumLineCount: 2
            elide: Text.ElideRight
            lineHeight: 1.05
            color: chip.foreground
            font.family: KvoTheme.fontFamily
            font.pixelSize: 10
            font.weight: Font.Black
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: chip.interactive
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.tapCallback()
    }
}
