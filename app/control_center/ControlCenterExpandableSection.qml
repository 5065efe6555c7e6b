import QtQuick
import Korvanto

// A section that opens on a tap of its header: icon, title over subtitle, the `action` while open
// (in the header from 430 wide, else right-aligned under it) and an arrow that turns half a turn.
Rectangle {
    id: section
    property string icon: ""
    property string title: ""
    property string subtitle: ""
    property Component action: null
    property bool expanded: false
    default property alias content: body.data
    readonly property bool actionInHeader: KvoControlCenterRules.diagnosticsActionInHeader(width)
    radius: 8
    color: KvoTheme.faintFill
    border.color: KvoTheme.faintBorder
    clip: true
    implicitHeight: header.height + (expanded ? body.implicitHeight + 12 : 0)
    Behavior on implicitHeight { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

    Item {
        id: header
        objectName: "expandable-header"
        width: section.width
        height: headerRow.height + 24 + (section.expanded && !section.actionInHeader && section.action ? belowAction.height + 10 : 0)
        MouseArea {
            anchors.fill: parent
            onClicked: section.expanded = !section.expanded
        }
        Item {
            id: headerRow
            x: 12
            y: 12
            width: parent.width - 24
            height: Math.max(titles.implicitHeight, 24, inHeaderAction.height)
            KvoIcon {
                width: 20
                height: 20
                name: section.icon
                color: KvoTheme.blue
            }
            Column {
                id: titles
                x: 30
                width: parent.width - x - arrow.width - 8 - (inHeaderAction.item ? inHeaderAction.width + 8 : 0)
                spacing: 2
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: section.title
                    elide: Text.ElideRight
                    color: KvoTheme.textOnSurface
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.Black
                }
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: section.subtitle
                    wrapMode: Text.WordWrap
                    color: KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 12
                }
            }
            Loader {
                id: inHeaderAction
                objectName: "expandable-action-in-header"
                anchors.right: arrow.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                active: section.expanded && section.actionInHeader
                sourceComponent: section.action
            }
            KvoIcon {
                id: arrow
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                name: "chevronDown"
                color: KvoTheme.grey
                rotation: section.expanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 160 } }
            }
        }
        Loader {
            id: belowAction
            objectName: "expandable-action-below"
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: headerRow.y + headerRow.height + 10
            active: section.expanded && !section.actionInHeader
            sourceComponent: section.action
        }
    }
    Column {
        id: body
        visible: section.expanded
        x: 12
        y: header.height
        width: section.width - 24
        spacing: 10
    }
}
