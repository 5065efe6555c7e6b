import QtQuick
import Korvanto

// The host's control center sheet on the remote, as a modal dialog over the page: a tap beside the
// sheet or Escape closes it, as its close button does.
FocusScope {
    id: dialog
    objectName: "remoteControlCenterDialog"
    property KvoRemoteControlCenterDialogState dialogState: null
    readonly property KvoControlCenter sheetModel: dialogState ? dialogState.sheet : null
    anchors.fill: parent
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: function(event) {
        event.accepted = true
        if (dialog.sheetModel)
            dialog.sheetModel.close()
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    MouseArea {
        objectName: "remote-control-center-outside"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: if (dialog.sheetModel) dialog.sheetModel.close()
        onWheel: function(wheel) { wheel.accepted = true }
    }
    ControlCenterSheet {
        anchors.centerIn: parent
        width: implicitWidth
        height: implicitHeight
        model: dialog.sheetModel
        // The program's one account, as the host's sheet shows it.
        accountService: dialog.dialogState ? dialog.dialogState.accountService : null
        openAccountCallback: dialog.dialogState ? dialog.dialogState.openAccountCallback : null
        windowWidth: dialog.width > 0 ? dialog.width : 390
        windowHeight: dialog.height > 0 ? dialog.height : 844
        // Taps on the sheet stay on it.
        MouseArea { anchors.fill: parent; z: -1 }
    }
}
