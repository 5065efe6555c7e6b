import QtQuick
import Korvanto

// The rail's capture block under a thin line: caption, the glossy start/end button and a status
// line (pale red while a capture runs, green otherwise).
Item {
    id: control
    objectName: "cutCaptureSideControl"
    property bool captureActive: false
    // Milliseconds, or null.
    property var captureStart: null
    property bool captureEnabled: false
    property var captureActionCallback: null
    readonly property bool english: KvoLocaleController.english
    readonly property var texts: KvoToolRailRules.captureTexts(captureActive, captureStart, english)
    readonly property color statusColor: captureActive ? "#FF9B89" : KvoTheme.green

    implicitWidth: 200
    implicitHeight: column.implicitHeight + 16

    Rectangle {
        width: parent.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.08)
    }
    Column {
        id: column
        y: 16
        width: parent.width
        spacing: 10
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: control.texts.sideCaption
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Black
            font.letterSpacing: 1.2
        }
        Item {
            id: button
            objectName: "cut-capture-side-action"
            width: parent.width
            height: 68
            readonly property bool usable: control.captureEnabled && typeof control.captureActionCallback === "function"
            Accessible.role: Accessible.Button
            Accessible.name: control.texts.sideButton
            scale: area.pressed && usable ? 0.98 : 1
            Behavior on scale { NumberAnimation { duration: 90 } }
            KvoGlassPlaySurface {
                anchors.fill: parent
                active: control.captureEnabled
                borderRadius: 18
                Row {
                    spacing: 10
                    KvoIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24; height: 24
                        name: control.captureActive ? "flag" : "flagOutlined"
                        color: control.captureEnabled ? "white" : KvoTheme.grey
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        // Shrinks to fit a narrow rail next to the flag.
                        width: Math.min(implicitWidth, button.width - 24 - 24 - 10)
                        height: 24
                        verticalAlignment: Text.AlignVCenter
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 10
                        textFormat: Text.PlainText
                        text: control.texts.sideButton
                        color: control.captureEnabled ? "white" : KvoTheme.grey
                        style: control.captureEnabled ? Text.Raised : Text.Normal
                        styleColor: Qt.rgba(0, 0, 0, 0.35)
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 16
                        font.weight: Font.Black
                        font.letterSpacing: 1
                    }
                }
            }
            MouseArea {
                id: area
                anchors.fill: parent
                enabled: button.usable
                cursorShape: Qt.PointingHandCursor
                onClicked: control.captureActionCallback()
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 8; height: 8; radius: 4
                color: control.statusColor
            }
            Text {
                objectName: "cut-capture-side-status"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: control.texts.sideStatus
                color: control.statusColor
                font.family: KvoTheme.fontFamily
                font.pixelSize: 12
                font.bold: true
            }
        }
    }
}
