import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import Korvanto

// The Pellar section of the control center: status pills, the partner address field, the actions
// and a note. It keeps no Pellar state: every value comes in, every action goes out through a
// callback. Only the address field's text is its own (in its model).
ControlCenterSection {
    id: editor
    objectName: "pellarPeerEditor"
    property string peerAddress: ""
    property string status: ""
    // Milliseconds since the epoch, or null.
    property var lastSyncAt: null
    // Team maps with `id`, `name` and `category`.
    property var teams: []
    property var selectedTeamIds: []
    property int peerCount: 0
    property int autoConnectCount: 0
    property int pendingDecisionCount: 0
    // False where the section only shows another device's Pellar (the remote shows its host's):
    // every control is disabled.
    property bool actionsOffered: true
    // With the text to connect ("" disconnects all).
    property var submitCallback: null
    // With the chosen team ids.
    property var teamsSelectedCallback: null
    property var syncNowCallback: null
    property var showNoticeCallback: null
    readonly property KvoPellarPeerEditorModel model: editorModel
    readonly property alias teamsPopup: teamsPopup

    function call(callback, argument) {
        if (typeof callback === "function")
            callback(argument)
    }
    function submit(text) { editor.call(editor.submitCallback, text) }
    function disconnectAll() {
        editorModel.fieldText = ""
        editor.submit("")
    }
    // Opens the team checklist with the current selection; a choice goes to teamsSelectedCallback.
    function selectTeams() {
        const texts = editorModel.texts
        teamsPopup.dialogState = stateComponent.createObject(teamsPopup, {
            teams: editorModel.teams,
            initialSelection: editorModel.selectedTeamIds,
            hostName: "Pellar",
            title: texts.checklistTitle,
            message: texts.checklistMessage,
            confirmLabel: texts.checklistConfirm
        })
        teamsPopup.open()
    }

    KvoPellarPeerEditorModel {
        id: editorModel
        peerAddress: editor.peerAddress
        status: editor.status
        lastSyncAt: editor.lastSyncAt
        teams: editor.teams
        selectedTeamIds: editor.selectedTeamIds
        peerCount: editor.peerCount
        autoConnectCount: editor.autoConnectCount
        pendingDecisionCount: editor.pendingDecisionCount
        actionsOffered: editor.actionsOffered
        english: KvoLocaleController.english
    }

    icon: "link"
    title: editorModel.texts.title
    subtitle: editorModel.texts.subtitle

    Flow {
        width: parent.width
        spacing: 8
        StatusPill {
            objectName: "pellar-pill-status"
            label: editorModel.statusText
            active: editorModel.statusActive
        }
        StatusPill {
            objectName: "pellar-pill-sync"
            label: editorModel.syncTimeText
            active: editorModel.syncTimeActive
        }
        StatusPill {
            objectName: "pellar-pill-teams"
            label: editorModel.teamsText
            active: editorModel.teamsActive
        }
        StatusPill {
            objectName: "pellar-pill-devices"
            label: editorModel.deviceText
            active: editorModel.devicesActive
        }
        StatusPill {
            objectName: "pellar-pill-decisions"
            visible: editorModel.decisionsVisible
            label: editorModel.decisionText
            active: true
        }
    }

    KvoTextField {
        objectName: "pellar-peer-field"
        width: parent.width
        label: editorModel.texts.fieldLabel
        hint: editorModel.texts.fieldHint
        icon: "dns"
        enabled: editorModel.fieldEnabled
        opacity: enabled ? 1 : 0.5
        text: editorModel.fieldText
        input.inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
        editedCallback: function(value) { editorModel.fieldText = value }
        acceptedCallback: function() { editor.submit(editorModel.fieldText) }
    }

    Flow {
        width: parent.width
        spacing: 10
        KvoButton {
            objectName: "pellar-add-device"
            height: 40
            icon: "addLink"
            label: editorModel.texts.addDevice
            enabled: editorModel.addDeviceEnabled
            callback: function() { editor.submit(editorModel.fieldText) }
        }
        KvoButton {
            objectName: "pellar-sync-now"
            height: 40
            tonal: true
            icon: "sync"
            label: editorModel.texts.syncNow
            enabled: editorModel.syncNowEnabled
            callback: function() { editor.call(editor.syncNowCallback) }
        }
        KvoButton {
            objectName: "pellar-select-teams"
            height: 40
            tonal: true
            icon: "checklist"
            label: editorModel.texts.selectTeams
            enabled: editorModel.selectTeamsEnabled
            callback: function() { editor.selectTeams() }
        }
        KvoButton {
            objectName: "pellar-show-notice"
            height: 40
            tonal: true
            icon: "bell"
            label: editorModel.noticeLabel
            enabled: editorModel.showNoticeEnabled
            callback: function() { editor.call(editor.showNoticeCallback) }
        }
        KvoButton {
            objectName: "pellar-disconnect-all"
            height: 40
            fillColor: "transparent"
            textColor: KvoTheme.grey
            icon: "linkOff"
            label: editorModel.texts.disconnectAll
            enabled: editorModel.disconnectAllEnabled
            callback: function() { editor.disconnectAll() }
        }
    }

    Text {
        objectName: "pellar-note"
        width: parent.width
        textFormat: Text.PlainText
        text: editorModel.texts.note
        wrapMode: Text.WordWrap
        color: KvoTheme.grey
        font.family: KvoTheme.fontFamily
        font.pixelSize: 12
    }

    Component {
        id: stateComponent
        KvoStandaloneTeamsDialogState {}
    }

    // On the page's dialog layer, above the control center it is opened from.
    KvoLayerDialog {
        id: teamsPopup
        objectName: "pellarTeamsPopup"
        property KvoStandaloneTeamsDialogState dialogState: null
        onClosed: {
            const state = dialogState
            dialogState = null
            if (!state)
                return
            // A tap outside or Escape: no choice.
            state.dismiss()
            const chosen = state.outcomeIds()
            state.destroy()
            if (chosen !== null)
                editor.call(editor.teamsSelectedCallback, chosen)
        }
        Connections {
            target: teamsPopup.dialogState
            function onFinished() { teamsPopup.close() }
        }
        RemoteStandaloneTeamsDialog {
            anchors.fill: parent
            dialogState: teamsPopup.dialogState
            screenWidth: teamsPopup.width > 0 ? teamsPopup.width : 1280
            screenHeight: teamsPopup.height > 0 ? teamsPopup.height : 720
        }
    }
}
