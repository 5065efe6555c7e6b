import QtQuick
import QtQuick.Controls
import Korvanto

// The timeline's cue control: "CUE setzen" without a cue (only while controlEnabled); with a cue a
// pill that jumps to it and a button that clears it, both usable whether or not controlEnabled.
Item {
    id: control
    property var cueMs: null
    property bool compact: false
    property bool controlEnabled: false
    property var setOrJumpCallback: null
    property var clearCallback: null

    readonly property bool hasCue: cueMs !== null && cueMs !== undefined
    readonly property color amber: "#FFB547"

    implicitHeight: compact ? 28 : 34
    implicitWidth: hasCue ? activePill.implicitWidth : setButton.implicitWidth

    function call(callback) {
        if (typeof callback === "function")
            callback()
    }

    Rectangle {
        id: setButton
        objectName: "cut-studio-cue-set"
        visible: !control.hasCue
        readonly property bool interactive: control.controlEnabled
        implicitWidth: setRow.implicitWidth + (control.compact ? 16 : 22)
        width: implicitWidth
        height: control.height
        radius: control.compact ? 9 : 11
        color: setArea.containsMouse && interactive ? Qt.rgba(control.amber.r, control.amber.g, control.amber.b, 0.08)
                                                     : "transparent"
        border.width: 1
        border.color: Qt.rgba(control.amber.r, control.amber.g, control.amber.b, 0.6)
        opacity: interactive ? 1 : 0.38
        Row {
            id: setRow
            anchors.centerIn: parent
            spacing: 5
            KvoIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: control.compact ? 13 : 15
                height: width
                name: "pin"
                color: control.amber
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.compact ? "CUE" : "CUE setzen"
                color: control.amber
                font.family: KvoTheme.fontFamily
                font.pixelSize: control.compact ? 9 : 11
                font.weight: Font.Black
            }
        }
        MouseArea {
            id: setArea
            anchors.fill: parent
            enabled: setButton.interactive
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: control.call(control.setOrJumpCallback)
        }
    }

    Rectangle {
        id: activePill
        objectName: "cut-studio-cue-active"
        visible: control.hasCue
        implicitWidth: activeRow.implicitWidth
        width: implicitWidth
        height: control.height
        radius: height / 2
        color: Qt.rgba(control.amber.r, control.amber.g, control.amber.b, 0.14)
        border.width: 1
        border.color: Qt.rgba(control.amber.r, control.amber.g, control.amber.b, 0.68)
        Row {
            id: activeRow
            anchors.verticalCenter: parent.verticalCenter
            Item {
                objectName: "cut-studio-cue-jump"
                width: cueText.implicitWidth + (control.compact ? 16 : 22)
                height: control.height
                Text {
                    id: cueText
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: "CUE " + (control.hasCue ? KvoTimeFunctions.formatTime(control.cueMs) : "")
                    color: control.amber
                    // The theme's font has digits of one width.
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: control.compact ? 9 : 11
                    font.weight: Font.Black
                }
                MouseArea {
                    id: jumpArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: control.call(control.setOrJumpCallback)
                }
                ToolTip.visible: jumpArea.containsMouse
                ToolTip.text: "Zum Cue springen"
                ToolTip.delay: 400
            }
            Rectangle {
                width: 1
                height: control.height * 0.52
                anchors.verticalCenter: parent.verticalCenter
                color: Qt.rgba(control.amber.r, control.amber.g, control.amber.b, 0.38)
            }
            Item {
                objectName: "cut-studio-cue-clear"
                width: control.compact ? 25 : 30
                height: control.height
                KvoIcon {
                    anchors.centerIn: parent
                    width: 15
                    height: 15
                    name: "close"
                    color: control.amber
                }
                MouseArea {
                    id: clearArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: control.call(control.clearCallback)
                }
                ToolTip.visible: clearArea.containsMouse
                ToolTip.text: "Cue entfernen"
                ToolTip.delay: 400
            }
        }
    }
}
