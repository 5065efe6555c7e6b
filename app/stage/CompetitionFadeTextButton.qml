import QtQuick
import Korvanto

// The "Ausblenden" button of an extra-track row: green while its track plays and it may fade.
Rectangle {
    id: button
    objectName: "competition-fade-button"

    property bool highlighted: false
    property bool compact: false
    property bool english: false
    property var pressedCallback: null
    readonly property bool active: enabled && typeof pressedCallback === "function"

    radius: compact ? 9 : 13
    color: !active ? "transparent" : highlighted ? Qt.rgba(38 / 255, 224 / 255, 140 / 255, 0.20)
                                                 : Qt.rgba(1, 1, 1, 0.06)
    border.width: active ? 1 : 0
    border.color: highlighted ? Qt.rgba(38 / 255, 224 / 255, 140 / 255, 0.45) : Qt.rgba(1, 1, 1, 0.10)
    Behavior on color { ColorAnimation { duration: 180 } }

    Text {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        textFormat: Text.PlainText
        text: KvoStageExtraTrackRules.fadeButtonText(button.english)
        font.family: KvoTheme.fontFamily
        font.pixelSize: button.compact ? 9.5 : 11.5
        font.weight: Font.Black
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 6
        maximumLineCount: 1
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: !button.active ? Qt.rgba(1, 1, 1, 0.28) : button.highlighted ? "#A8F0CC" : "#F2F5FA"
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.active
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: button.pressedCallback()
    }
}
