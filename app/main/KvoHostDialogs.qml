import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import Korvanto

// The host's modal dialogs over the page: the control center (open while its model says so), the
// remote-access dialog and the devices dialog (each opened by the page). A tap beside a dialog
// closes it.
Item {
    id: dialogs
    property KorvantoDesktopPageState pageState: null
    property KvoHostScreenModel model: null
    property KvoAccountService accountService: null
    property var openAccountCallback: null
    property var selectModeCallback: null
    property var forgetModeCallback: null
    readonly property KvoControlCenter controlCenter: pageState ? pageState.controlCenter : null
    readonly property bool controlCenterOpen: controlCenter !== null && controlCenter.open
    onControlCenterOpenChanged: controlCenterOpen ? controlCenterPopup.open() : controlCenterPopup.close()

    Connections {
        target: dialogs.controlCenter
        function onModeSelected(mode, remember) {
            if (typeof dialogs.selectModeCallback === "function")
                dialogs.selectModeCallback(mode, remember)
        }
        function onModeForgotten() {
            if (typeof dialogs.forgetModeCallback === "function")
                dialogs.forgetModeCallback()
        }
    }
    Connections {
        target: dialogs.pageState
        function onRemotePairingDialogRequested() { pairingPopup.open() }
        function onRemoteDevicesDialogRequested(state) {
            devicesPopup.dialogState = state
            devicesPopup.open()
        }
    }

    Popup {
        id: controlCenterPopup
        objectName: "controlCenterDialog"
        parent: Overlay.overlay
        modal: true
        dim: true
        padding: 0
        background: null
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        onClosed: if (dialogs.controlCenter) dialogs.controlCenter.close()
        contentItem: ControlCenterSheet {
            model: dialogs.controlCenter
            accountService: dialogs.accountService
            openAccountCallback: dialogs.openAccountCallback
            windowWidth: controlCenterPopup.parent ? controlCenterPopup.parent.width : 1280
            windowHeight: controlCenterPopup.parent ? controlCenterPopup.parent.height : 720
        }
    }

    Popup {
        id: pairingPopup
        objectName: "remotePairingPopup"
        parent: Overlay.overlay
        modal: true
        dim: true
        padding: 0
        background: null
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        contentItem: RemotePairingDialog {
            readonly property KvoHostScreenModel m: dialogs.model
            windowWidth: pairingPopup.parent ? pairingPopup.parent.width : 1280
            windowHeight: pairingPopup.parent ? pairingPopup.parent.height : 720
            serverRunning: m ? m.serverRunning : false
            serverStarting: m ? m.serverStarting : false
            hostUrl: m ? m.serverUrl : ""
            hostAddressText: m ? m.serverAddressText : ""
            remoteCount: m ? m.remoteCount : 0
            pellarStatus: m ? m.pellarStatusText : ""
            closeCallback: function() { pairingPopup.close() }
            openAccessCallback: function() { m.openRemoteAccess() }
            stopAccessCallback: function() { m.stopServer() }
            devicesCallback: function() { m.openRemoteDevicesDialog() }
            refreshCallback: function() { m.refreshQrHostInfo() }
        }
    }

    Popup {
        id: devicesPopup
        objectName: "remoteDevicesPopup"
        property KvoRemoteDevicesDialogState dialogState: null
        parent: Overlay.overlay
        modal: true
        dim: true
        padding: 0
        background: null
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        onClosed: {
            const state = dialogState
            dialogState = null
            if (state)
                state.dismiss()
        }
        contentItem: RemoteDevicesDialog {
            dialogState: devicesPopup.dialogState
            closeCallback: function() { devicesPopup.close() }
        }
    }
}
