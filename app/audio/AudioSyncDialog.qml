import QtQuick
import QtQuick.Controls
import Korvanto

// The audio-sync dialog of the tool rail: presets and a stepper for the delay by which the shown
// position lags the player. Its own value starts from the rail's; every chip tap or step reports
// at once, and closing it in any way keeps the changes.
Popup {
    id: dialog
    objectName: "audioSyncDialog"
    property int startValue: 0
    property var changedCallback: null
    property int value: KvoAnalyzerDelayRules.clamp(startValue)

    function _change(v) {
        value = KvoAnalyzerDelayRules.clamp(v)
        if (typeof changedCallback === "function")
            changedCallback(value)
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(460, (parent ? parent.width : 460) - 32)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(16, (parent.height - height) / 2) : 0
    padding: 24

    Overlay.modal: Rectangle { color: "#99000000" }
    background: Item {
        KvoSoftShadow { anchors.fill: parent; radius: 24; strength: 0.9; blur: 36; offsetY: 16 }
        Rectangle {
            anchors.fill: parent
            radius: 24
            color: "#FF17191F"
            border.color: Qt.rgba(1, 1, 1, 0.09)
        }
    }

    contentItem: Column {
        spacing: 16
        TapHandler { onTapped: stepper.leaveField() }
        Row {
            spacing: 10
            KvoIcon { width: 26; height: 26; name: "sync"; color: KvoTheme.green; anchors.verticalCenter: parent.verticalCenter }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Audio-Synchronisierung"
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: 20
                font.bold: true
            }
        }
        Text {
            width: parent.width
            wrapMode: Text.WordWrap
            text: "Kommt der Ton später als die Zeitleiste, den Wert erhöhen. Für Lautsprecher oder Kabel normalerweise 0 ms verwenden."
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 14
            lineHeight: 1.2
        }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: KvoAnalyzerDelayRules.presets()
                delegate: Item {
                    id: chip
                    required property var modelData
                    readonly property bool selected: dialog.value === modelData.value
                    objectName: "audio-sync-preset-" + modelData.value
                    width: chipText.implicitWidth + (selected ? 46 : 28)
                    height: 36
                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: chip.selected ? Qt.rgba(0.176, 0.749, 0.424, 0.22) : Qt.rgba(1, 1, 1, 0.05)
                        border.color: chip.selected ? KvoTheme.green : Qt.rgba(1, 1, 1, 0.14)
                        Behavior on color { ColorAnimation { duration: 120 } }
                    }
                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        KvoIcon {
                            visible: chip.selected
                            width: 16; height: 16
                            anchors.verticalCenter: parent.verticalCenter
                            name: "check"
                            color: KvoTheme.green
                        }
                        Text {
                            id: chipText
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: chip.modelData.label
                            color: chip.selected ? KvoTheme.textOnSurface : KvoTheme.grey
                            font.family: KvoTheme.fontFamily
                            font.pixelSize: 14
                            font.bold: chip.selected
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: dialog._change(chip.modelData.value)
                    }
                }
            }
        }
        AnalyzerDelayStepper {
            id: stepper
            width: parent.width
            value: dialog.value
            changedCallback: function(v) { dialog._change(v) }
        }
        Item {
            width: parent.width
            height: 48
            Item {
                id: done
                objectName: "audio-sync-done"
                anchors.right: parent.right
                width: doneRow.implicitWidth + 40
                height: 48
                Rectangle {
                    anchors.fill: parent
                    radius: 14
                    color: doneArea.pressed ? Qt.darker(KvoTheme.green, 1.1) : KvoTheme.green
                }
                Row {
                    id: doneRow
                    anchors.centerIn: parent
                    spacing: 8
                    KvoIcon { width: 20; height: 20; name: "check"; color: "black"; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Fertig"
                        color: "black"
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 15
                        font.bold: true
                    }
                }
                MouseArea {
                    id: doneArea
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.close()
                }
            }
        }
    }
}
