import QtQuick
import Korvanto

// A switch row of the stage menu's quick settings. Its value lives in `valueState` (a
// KvoCompetitionSwitch of the open menu); a tap toggles it and reports the new value.
Item {
    id: row
    property string icon: ""
    property string title: ""
    property string subtitle: ""
    property KvoCompetitionSwitch valueState: null

    readonly property bool checked: valueState ? valueState.value : false
    implicitHeight: 60

    KvoIcon {
        id: leading
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        name: row.icon
        color: KvoTheme.green
    }
    Column {
        anchors.left: leading.right
        anchors.leftMargin: 14
        anchors.right: track.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: row.title
            font.family: KvoTheme.fontFamily
            font.pixelSize: 15
            font.weight: Font.Black
            color: "#F2F5FA"
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: row.subtitle
            font.family: KvoTheme.fontFamily
            font.pixelSize: 12
            color: KvoTheme.grey
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Rectangle {
        id: track
        objectName: row.objectName + "-switch"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 46
        height: 26
        radius: height / 2
        color: row.checked ? KvoTheme.green : Qt.rgba(1, 1, 1, 0.10)
        border.color: row.checked ? Qt.lighter(KvoTheme.green, 1.2) : Qt.rgba(1, 1, 1, 0.18)
        Behavior on color { ColorAnimation { duration: 150 } }
        Rectangle {
            width: parent.height - 6
            height: width
            radius: width / 2
            y: 3
            x: row.checked ? parent.width - width - 3 : 3
            color: "white"
            Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (row.valueState) row.valueState.toggle()
    }
}
