import QtQuick
import Korvanto

// A box of the account page: a heading row (icon, title, optional chip at its end) over its content.
Rectangle {
    id: panel
    property string panelTitle: ""
    property string panelIcon: ""
    property string chipLabel: ""
    property bool chipPositive: false
    default property alias panelChild: body.data

    implicitHeight: heading.height + body.childrenRect.height + 52
    radius: 8
    color: KvoTheme.surface
    border.color: KvoTheme.faintBorder

    Row {
        id: heading
        x: 18
        y: 18
        width: parent.width - 36
        spacing: 10
        KvoIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            visible: panel.panelIcon.length > 0
            name: panel.panelIcon
            color: KvoTheme.primary
        }
        Text {
            objectName: "account-panel-title"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 32 - (chip.visible ? chip.width + 10 : 0)
            textFormat: Text.PlainText
            text: panel.panelTitle
            elide: Text.ElideRight
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: 18
            font.bold: true
        }
        AccountStatusChip {
            id: chip
            anchors.verticalCenter: parent.verticalCenter
            visible: panel.chipLabel.length > 0
            chipLabel: panel.chipLabel
            chipPositive: panel.chipPositive
        }
    }
    Item {
        id: body
        x: 18
        anchors.top: heading.bottom
        anchors.topMargin: 16
        width: parent.width - 36
        height: childrenRect.height
    }
}
