import QtQuick
import Korvanto

// The host's modal dialogs over the page: the control center (open while its model says so), the
// remote-access dialog and the devices dialog (each opened by the page). They show on the page's
// dialog layer beside the dialogs the page's services show there, under one stacking rule: the
// newest on top. A tap beside a dialog or Escape closes it. The page's short messages show on the
// same layer under the same rule (KvoHostNotices).
Item {
    id: dialogs
    // The page's dialog layer (the full-window item the dialog services show on); this item without.
    property Item dialogLayer: null
    readonly property Item shownOn: dialogLayer ? dialogLayer : dialogs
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

    KvoHostNotices {
        parent: dialogs.shownOn
        pageState: dialogs.pageState
    }

    KvoLayerDialog {
        id: controlCenterPopup
        objectName: "controlCenterDialog"
        dialogLayer: dialogs.shownOn
        onClosed: if (dialogs.controlCenter) dialogs.controlCenter.close()
        ControlCenterSheet {
            anchors.fill: parent
            model: dialogs.controlCenter
            accountService: dialogs.accountService
            openAccountCallback: dialogs.openAccountCallback
            windowWidth: controlCenterPopup.width > 0 ? controlCenterPopup.width : 1280
            windowHeight: controlCenterPopup.height > 0 ? controlCenterPopup.height : 720
        }
    }

    KvoLayerDialog {
        id: pairingPopup
        objectName: "remotePairingPopup"
        dialogLayer: dialogs.shownOn
        RemotePairingDialog {
            anchors.fill: parent
            readonly property KvoHostScreenModel m: dialogs.model
            windowWidth: pairingPopup.width > 0 ? pairingPopup.width : 1280
            windowHeight: pairingPopup.height > 0 ? pairingPopup.height : 720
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

    KvoLayerDialog {
        id: devicesPopup
        objectName: "remoteDevicesPopup"
        property KvoRemoteDevicesDialogState dialogState: null
        dialogLayer: dialogs.shownOn
        onClosed: {
            const state = dialogState
            dialogState = null
            if (state)
                state.dismiss()
        }
        RemoteDevicesDialog {
            anchors.fill: parent
            dialogState: devicesPopup.dialogState
            closeCallback: function() { devicesPopup.close() }
        }
    }
}
