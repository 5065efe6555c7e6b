import QtQuick
import Korvanto

// The green "Fertig" text button with a check that closes an eight-count control's expanded form.
Item {
    id: button
    objectName: "eight-count-side-done"
    property bool finishEnabled: false
    property var finishCallback: null
    property bool showIcon: true

    implicitWidth: row.implicitWidth + 20
    implicitHeight: 36
    opacity: finishEnabled ? 1 : 0.4

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: area.pressed ? Qt.rgba(0.176, 0.749, 0.424, 0.18) : (area.containsMouse ? Qt.rgba(0.176, 0.749, 0.424, 0.10) : "transparent")
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        KvoIcon {
            visible: button.showIcon
            anchors.verticalCenter: parent.verticalCenter
            width: 18; height: 18
            name: "check"
            color: button.finishEnabled ? KvoTheme.green : KvoTheme.grey
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Fertig"
            color: button.finishEnabled ? KvoTheme.green : KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 14
            font.bold: true
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.finishEnabled && typeof button.finishCallback === "function"
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.finishCallback()
    }
}
