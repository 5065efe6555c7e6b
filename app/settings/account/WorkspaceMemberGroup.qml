import QtQuick
import Korvanto

// A group of a club's members under a heading, with dividers between the rows; an empty group
// shows its empty text in grey.
Column {
    id: group
    property string groupTitle: ""
    property string groupIcon: ""
    property var groupMembers: []
    property string groupEmptyText: ""
    spacing: 6

    Row {
        spacing: 8
        KvoIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            name: group.groupIcon
            color: KvoTheme.grey
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: group.groupTitle
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 14
            font.bold: true
        }
    }
    Text {
        objectName: "workspace-member-group-empty"
        visible: group.groupMembers.length === 0
        width: group.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: group.groupEmptyText
        color: KvoTheme.grey
        font.family: KvoTheme.fontFamily
        font.pixelSize: 14
    }
    Repeater {
        model: group.groupMembers
        Column {
            width: group.width
            Rectangle {
                visible: index > 0
                width: parent.width
                height: 1
                color: KvoTheme.faintBorder
            }
            WorkspaceMemberRow {
                width: parent.width
                rowMember: modelData
            }
        }
    }
}
