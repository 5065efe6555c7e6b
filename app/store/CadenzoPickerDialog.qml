import QtQuick
import Korvanto

// The count-track picker: search the built-in count tracks, listen, choose one or import a file.
Item {
    id: dialog
    objectName: "cadenzoPickerDialog"
    property KvoCadenzoPickerDialogState dialogState: null
    anchors.fill: parent

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function(wheel) { wheel.accepted = true }
    }

    KvoCard {
        id: card
        opaque: true
        clip: true
        anchors.centerIn: parent
        width: Math.min(420, dialog.width - 16)
        height: Math.min(560, dialog.height - 16)

        BevelBar {
            id: header
            width: parent.width
            title: "Cadenzo Datei"
            HeaderIconButton {
                objectName: "cadenzo-close"
                icon: "close"
                pressedCallback: function() { dialog.dialogState.cancel() }
            }
        }
        KvoTextField {
            id: search
            objectName: "cadenzo-search"
            anchors.top: header.bottom
            anchors.topMargin: 16
            x: 16
            width: parent.width - 32
            icon: "search"
            hint: "Cadenzo Ordner durchsuchen"
            text: dialog.dialogState ? dialog.dialogState.query : ""
            editedCallback: function(value) { dialog.dialogState.query = value }
        }
        ListView {
            id: list
            objectName: "cadenzo-list"
            anchors.top: search.bottom
            anchors.topMargin: 14
            anchors.bottom: buttons.top
            anchors.bottomMargin: 14
            x: 16
            width: parent.width - 32
            clip: true
            spacing: 8
            model: dialog.dialogState ? dialog.dialogState.visibleEntries : []
            delegate: CadenzoFileTile {
                required property var modelData
                width: list.width
                entry: modelData
                previewing: dialog.dialogState.previewing && dialog.dialogState.previewPath === modelData.path
                previewCallback: function(entry) { dialog.dialogState.togglePreview(entry.path) }
                selectCallback: function(entry) { dialog.dialogState.selectTrack(entry.path) }
            }
            Text {
                objectName: "cadenzo-empty"
                anchors.centerIn: parent
                visible: list.count === 0
                text: "Keine Dateien im Cadenzo-Ordner"
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
            }
        }
        Row {
            id: buttons
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            x: 16
            width: parent.width - 32
            spacing: 12
            KvoButton {
                objectName: "cadenzo-import"
                width: (parent.width - parent.spacing) / 2
                tonal: true
                icon: "upload"
                label: "Importieren"
                callback: function() { dialog.dialogState.requestImport() }
            }
            KvoButton {
                objectName: "cadenzo-cancel"
                width: (parent.width - parent.spacing) / 2
                tonal: true
                label: "Abbrechen"
                callback: function() { dialog.dialogState.cancel() }
            }
        }
    }
}
