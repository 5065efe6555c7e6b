import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The host-name pill, replaced by an "Update" button when the website offers a newer version.
Item {
    id: pill
    property KvoUiClock uiClock: null
    property string fallbackName: "Korvanto"
    readonly property bool english: KvoLocaleController.english
    readonly property alias pillState: updateState

    implicitWidth: updateState.available ? button.implicitWidth : fallback.implicitWidth
    implicitHeight: updateState.available ? 30 : fallback.implicitHeight

    KvoDesktopUpdatePillState {
        id: updateState
        uiClock: pill.uiClock
    }

    PcNamePill {
        id: fallback
        visible: !updateState.available
        name: pill.fallbackName
    }

    Button {
        id: button
        objectName: "desktop-update-available"
        visible: updateState.available
        height: 30
        text: "Update " + updateState.version
        font.family: KvoTheme.fontFamily
        font.bold: true
        ToolTip.visible: hovered
        ToolTip.text: pill.english ? "Download the new version" : "Neue Version herunterladen"
        contentItem: Row {
            spacing: 6
            KvoIcon {
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                name: "restart"
                color: KvoTheme.brightGreen
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 160)
                textFormat: Text.PlainText
                text: button.text
                elide: Text.ElideRight
                maximumLineCount: 1
                font: button.font
                color: KvoTheme.brightGreen
            }
        }
        background: Rectangle {
            radius: 15
            color: Qt.rgba(0.15, 0.88, 0.55, 0.12)
        }
        onClicked: updateState.openUpdate()
    }

    Component.onCompleted: updateState.check()
}
