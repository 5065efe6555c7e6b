import QtQuick
import Korvanto

// The pending song offers: one entry per offer and the three choices. Modal: a tap beside it
// does nothing; Escape postpones like "Später".
FocusScope {
    id: dialog
    objectName: "pellarSongOfferDialog"
    property KvoPellarSongOfferDialogState dialogState: null
    anchors.fill: parent
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: dialog.dialogState.later()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    MouseArea {
        objectName: "pellar-song-offer-outside"
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function(wheel) { wheel.accepted = true }
    }

    KvoCard {
        opaque: true
        anchors.centerIn: parent
        // Wide enough for the three buttons in one row where the window allows it.
        width: Math.min(Math.max(608, buttons.implicitRowWidth + 48), dialog.width - 32)
        height: column.implicitHeight + 48

        MouseArea { anchors.fill: parent }

        Column {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 14
            Text {
                id: offerTitle
                objectName: "pellar-song-offer-title"
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: dialog.dialogState ? dialog.dialogState.title : ""
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: 20
                font.bold: true
            }
            Flickable {
                objectName: "pellar-song-offer-content"
                width: Math.min(560, parent.width)
                // Never taller than the window leaves beside the title and the buttons.
                height: Math.max(0, Math.min(420, entries.implicitHeight,
                                             dialog.height - 32 - 48 - offerTitle.height - buttons.height
                                             - 3 * column.spacing - 4))
                contentHeight: entries.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: entries
                    width: parent.width
                    spacing: 10
                    Text {
                        objectName: "pellar-song-offer-intro"
                        width: parent.width
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        text: dialog.dialogState ? dialog.dialogState.intro : ""
                        color: KvoTheme.grey
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 14
                    }
                    Repeater {
                        model: dialog.dialogState ? dialog.dialogState.rows : []
                        delegate: Column {
                            required property var modelData
                            required property int index
                            objectName: "pellar-song-offer-row-" + index
                            width: entries.width
                            spacing: 2
                            Text {
                                width: parent.width
                                wrapMode: Text.WordWrap
                                textFormat: Text.PlainText
                                text: modelData.first
                                color: KvoTheme.textOnSurface
                                font.family: KvoTheme.fontFamily
                                font.pixelSize: 15
                                font.bold: true
                            }
                            Text {
                                width: parent.width
                                wrapMode: Text.WordWrap
                                textFormat: Text.PlainText
                                text: modelData.second
                                color: KvoTheme.grey
                                font.family: KvoTheme.fontFamily
                                font.pixelSize: 14
                            }
                        }
                    }
                }
            }
            Item { width: 1; height: 4 }
            Flow {
                id: buttons
                anchors.right: parent.right
                width: Math.min(parent.width, implicitRowWidth)
                readonly property real implicitRowWidth: later.implicitWidth + keep.implicitWidth + accept.implicitWidth + 24
                layoutDirection: Qt.RightToLeft
                spacing: 12
                KvoButton {
                    id: accept
                    objectName: "pellar-song-offer-accept"
                    label: dialog.dialogState ? dialog.dialogState.acceptLabel : ""
                    callback: function() { dialog.dialogState.accept() }
                }
                KvoButton {
                    id: keep
                    objectName: "pellar-song-offer-keep"
                    tonal: true
                    label: dialog.dialogState ? dialog.dialogState.keepLabel : ""
                    callback: function() { dialog.dialogState.keep() }
                }
                KvoButton {
                    id: later
                    objectName: "pellar-song-offer-later"
                    tonal: true
                    label: dialog.dialogState ? dialog.dialogState.laterLabel : ""
                    callback: function() { dialog.dialogState.later() }
                }
            }
        }
    }
}
