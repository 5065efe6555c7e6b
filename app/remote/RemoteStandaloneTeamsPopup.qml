import QtQuick
import Korvanto

// The standalone checklist as a dialog of the remote page: the checklist centred over a dim
// backdrop; a tap outside or Escape closes it without a choice ("Später").
FocusScope {
    id: popup
    objectName: "remoteStandaloneTeamsPopup"
    property KvoStandaloneTeamsDialogState dialogState: null
    anchors.fill: parent
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: function(event) {
        event.accepted = true
        if (popup.dialogState)
            popup.dialogState.dismiss()
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    MouseArea {
        objectName: "remote-standalone-outside"
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function(wheel) { wheel.accepted = true }
        onClicked: if (popup.dialogState) popup.dialogState.dismiss()
    }
    RemoteStandaloneTeamsDialog {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, popup.width - 24)
        height: Math.min(implicitHeight, popup.height - 24)
        dialogState: popup.dialogState
        screenWidth: popup.width
        screenHeight: popup.height
        MouseArea { anchors.fill: parent; z: -1 } // taps on the card stay on it
    }
}
