import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The season history of one team: one row per archive (newest first) with "Wieder hochladen" and
// a delete button, or the empty text. "Schließen" and a tap outside close it without a result.
FocusScope {
    id: dialog
    objectName: "seasonHistoryDialog"
    property KvoSeasonHistoryDialogState dialogState: null
    readonly property bool english: dialogState ? dialogState.english : false
    readonly property var rows: dialogState ? dialogState.rows : []
    anchors.fill: parent
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: dialog.dialogState.close()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    MouseArea {
        objectName: "season-history-outside"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: dialog.dialogState.close()
        onWheel: function(wheel) { wheel.accepted = true }
    }

    KvoCard {
        id: card
        opaque: true
        anchors.centerIn: parent
        width: Math.min(620, dialog.width - 80)
        height: Math.min(header.height + listArea.contentHeight + footer.height + 4, dialog.height - 32)
        clip: true

        MouseArea { anchors.fill: parent }

        BevelBar {
            id: header
            width: parent.width
            title: dialog.dialogState ? dialog.dialogState.title : ""
        }
        Flickable {
            id: listArea
            anchors.top: header.bottom
            anchors.bottom: footer.top
            width: parent.width
            contentHeight: listColumn.height + 16
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: listColumn
                x: 24
                y: 8
                width: listArea.width - 48
                Text {
                    objectName: "season-history-empty"
                    visible: dialog.rows.length === 0
                    width: parent.width
                    topPadding: 12
                    bottomPadding: 12
                    wrapMode: Text.WordWrap
                    text: dialog.english ? "There is no season archive for this team yet."
                                         : "Für dieses Team gibt es noch kein Saisonarchiv."
                    color: KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 14
                }
                Repeater {
                    model: dialog.rows
                    delegate: Item {
                        id: row
                        objectName: "season-history-row-" + modelData.id
                        readonly property bool beside: dialog.dialogState
                                                       ? dialog.dialogState.controlsBeside(width) : true
                        width: listColumn.width
                        height: (beside ? Math.max(textColumn.height, controls.height)
                                        : textColumn.height + 8 + controls.height) + 24
                        Rectangle {
                            visible: index > 0
                            width: parent.width
                            height: 1
                            color: KvoTheme.faintBorder
                        }
                        KvoIcon {
                            id: rowIcon
                            x: 0
                            y: 14
                            width: 22
                            height: 22
                            name: "archive"
                            color: KvoTheme.amber
                        }
                        Column {
                            id: textColumn
                            anchors.left: rowIcon.right
                            anchors.leftMargin: 12
                            y: 12
                            width: (row.beside ? row.width - controls.width - 12 : row.width) - 34
                            spacing: 4
                            Text {
                                width: parent.width
                                text: modelData.label
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                color: KvoTheme.textOnSurface
                                font.family: KvoTheme.fontFamily
                                font.pixelSize: 15
                                font.bold: true
                            }
                            Text {
                                width: parent.width
                                text: modelData.line
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: KvoTheme.grey
                                font.family: KvoTheme.fontFamily
                                font.pixelSize: 13
                            }
                        }
                        Row {
                            id: controls
                            anchors.right: parent.right
                            y: row.beside ? 12 : textColumn.y + textColumn.height + 8
                            spacing: 8
                            KvoButton {
                                objectName: "season-history-restore-" + modelData.id
                                tonal: true
                                icon: "unarchive"
                                label: dialog.english ? "Restore" : "Wieder hochladen"
                                callback: function() { dialog.dialogState.restore(modelData.id) }
                            }
                            HeaderIconButton {
                                objectName: "season-history-delete-" + modelData.id
                                anchors.verticalCenter: parent.verticalCenter
                                icon: "delete"
                                pressedCallback: function() { dialog.dialogState.remove(modelData.id) }
                                HoverHandler { id: deleteHover }
                                ToolTip.visible: deleteHover.hovered
                                ToolTip.text: dialog.english ? "Delete archive" : "Archiv löschen"
                                ToolTip.delay: 400
                            }
                        }
                    }
                }
            }
        }
        Item {
            id: footer
            anchors.bottom: parent.bottom
            width: parent.width
            height: 72
            KvoButton {
                objectName: "season-history-close"
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                tonal: true
                label: dialog.english ? "Close" : "Schließen"
                callback: function() { dialog.dialogState.close() }
            }
        }
    }
}
