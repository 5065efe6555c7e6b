import QtQuick
import Korvanto

// Gives a registered person access to a club: the confirmed e-mail and a role ("Admin" only for the
// club's owner). "Hinzufügen" is enabled only with a valid e-mail; "Abbrechen" closes without one.
Item {
    id: dialog
    objectName: "addClubMemberDialog"
    property KvoAddClubMemberDialogState dialogState: null
    readonly property var roles: dialogState ? dialogState.roleEntries(KvoLocaleController.english) : []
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
    Keys.onEscapePressed: if (dialog.dialogState) dialog.dialogState.cancel()

    KvoCard {
        opaque: true
        anchors.centerIn: parent
        width: Math.min(480, dialog.width - 32)
        height: header.height + content.height + 40

        MouseArea { anchors.fill: parent }

        BevelBar {
            id: header
            width: parent.width
            title: KvoTexts.tr("Zugang hinzufügen", "Add access")
        }
        Column {
            id: content
            anchors.top: header.bottom
            anchors.topMargin: 20
            x: 20
            width: parent.width - 40
            spacing: 14
            Text {
                objectName: "club-member-club-name"
                width: parent.width
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: dialog.dialogState ? dialog.dialogState.clubName : ""
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: 16
                font.bold: true
            }
            KvoTextField {
                id: emailField
                objectName: "club-member-email-field"
                width: parent.width
                label: KvoTexts.tr("Bestätigte E-Mail", "Confirmed email")
                input.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                editedCallback: function(text) { dialog.dialogState.email = text }
                acceptedCallback: function() { dialog.dialogState.submit() }
                Component.onCompleted: input.forceActiveFocus()
            }
            Column {
                objectName: "club-member-role-field"
                width: parent.width
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    text: KvoTexts.tr("Rolle", "Role")
                    color: KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 13
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: dialog.roles
                        KvoButton {
                            objectName: "club-member-role-" + modelData.value
                            height: 40
                            tonal: true
                            highlighted: dialog.dialogState && dialog.dialogState.role === modelData.value
                            label: modelData.label
                            callback: function() { dialog.dialogState.role = modelData.value }
                        }
                    }
                }
            }
            Row {
                width: parent.width
                spacing: 12
                KvoButton {
                    objectName: "club-member-cancel"
                    width: (parent.width - parent.spacing) / 2
                    tonal: true
                    label: KvoTexts.tr("Abbrechen", "Cancel")
                    callback: function() { dialog.dialogState.cancel() }
                }
                KvoButton {
                    objectName: "club-member-submit"
                    width: (parent.width - parent.spacing) / 2
                    label: KvoTexts.tr("Hinzufügen", "Add")
                    enabled: dialog.dialogState ? dialog.dialogState.emailValid : false
                    callback: function() { dialog.dialogState.submit() }
                }
            }
        }
    }
}
