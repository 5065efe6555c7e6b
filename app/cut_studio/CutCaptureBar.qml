import QtQuick
import Korvanto

// The capture action as the status bar of the cuts panel in cut-marking mode: the start/end button,
// a glowing dot and two lines, red while a capture runs and green otherwise.
Item {
    id: bar
    objectName: "cut-capture-bar"
    property bool captureActive: false
    // Milliseconds, or null.
    property var captureStart: null
    property bool captureEnabled: false
    property var captureActionCallback: null
    readonly property bool english: KvoLocaleController.english
    readonly property var texts: KvoToolRailRules.captureTexts(captureActive, captureStart, english)
    property color stateColor: captureActive ? "#E6604D" : KvoTheme.green
    Behavior on stateColor { ColorAnimation { duration: 180 } }
    readonly property bool usable: captureEnabled && typeof captureActionCallback === "function"

    implicitWidth: 640
    implicitHeight: 76

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(bar.stateColor.r, bar.stateColor.g, bar.stateColor.b, 0.07)
    }
    Rectangle {
        width: parent.width
        height: 1
        color: Qt.rgba(bar.stateColor.r, bar.stateColor.g, bar.stateColor.b, 0.35)
    }
    Item {
        id: action
        objectName: "cut-capture-action"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(190, actionRow.implicitWidth + 32)
        height: 48
        Accessible.role: Accessible.Button
        Accessible.name: bar.texts.barButton
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: bar.usable ? bar.stateColor : "#2A2D33"
            scale: actionArea.pressed && bar.usable ? 0.98 : 1
            Behavior on scale { NumberAnimation { duration: 90 } }
        }
        Row {
            id: actionRow
            anchors.centerIn: parent
            spacing: 8
            readonly property color ink: !bar.usable ? KvoTheme.grey : (bar.captureActive ? "white" : "black")
            KvoIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 20; height: 20
                name: bar.captureActive ? "flag" : "flagOutlined"
                color: actionRow.ink
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: bar.texts.barButton
                color: actionRow.ink
                font.family: KvoTheme.fontFamily
                font.pixelSize: 15
                font.bold: true
            }
        }
        MouseArea {
            id: actionArea
            anchors.fill: parent
            enabled: bar.usable
            cursorShape: Qt.PointingHandCursor
            onClicked: bar.captureActionCallback()
        }
    }
    Item {
        id: dot
        anchors.left: action.right
        anchors.leftMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        width: 10
        height: 10
        KvoSoftShadow {
            anchors.fill: parent
            radius: 5
            color: bar.stateColor
            strength: 0.9
            blur: bar.captureActive ? 14 : 8
            offsetY: 0
            layers: 5
        }
        Rectangle {
            anchors.fill: parent
            radius: 5
            color: bar.stateColor
        }
    }
    Column {
        anchors.left: dot.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "cut-capture-bar-title"
            width: parent.width
            textFormat: Text.PlainText
            text: bar.texts.barTitle
            elide: Text.ElideRight
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: 15
            font.bold: true
        }
        Text {
            objectName: "cut-capture-bar-subtitle"
            width: parent.width
            textFormat: Text.PlainText
            text: bar.texts.barSubtitle
            elide: Text.ElideRight
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 13
        }
    }
}
