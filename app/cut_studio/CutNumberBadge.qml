import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The numbered badge of a cut card in cut-marking mode: odd numbers blue, even ones green (the
// timeline's band colours). A tap shows the cut on the timeline.
Item {
    id: badge
    property int number: 1
    property var tapCallback: null

    readonly property color tint: KvoCutCardRules.numberColor(number)
    readonly property bool interactive: typeof tapCallback === "function"

    objectName: "cut-number-" + number
    implicitWidth: Math.max(28, label.implicitWidth + 14)
    implicitHeight: 28

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: Qt.rgba(badge.tint.r, badge.tint.g, badge.tint.b, 0.16)
        border.width: 1
        border.color: Qt.rgba(badge.tint.r, badge.tint.g, badge.tint.b, 0.72)
    }
    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: badge.number
        color: badge.tint
        font.family: KvoTheme.fontFamily
        font.pixelSize: 12
        font.weight: Font.Black
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: badge.interactive
        hoverEnabled: true
        cursorShape: badge.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: badge.tapCallback()
        ToolTip.visible: containsMouse
        ToolTip.delay: 400
        ToolTip.text: "In der Zeitleiste anzeigen"
    }
}
