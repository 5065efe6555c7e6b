import QtQuick
import Korvanto

// The new-password form of a password recovery.
AccountPanel {
    id: view
    objectName: "account-new-password-view"
    property KvoAccountSettingsPageState pageState: null
    readonly property bool busy: pageState ? pageState.busy : false

    panelTitle: KvoTexts.tr("Neues Passwort", "New password")
    panelIcon: "shield"

    Column {
        width: parent.width
        spacing: 12
        AccountFormField {
            objectName: "account-new-password"
            width: parent.width
            label: KvoTexts.tr("Neues Passwort", "New password")
            password: true
            obscured: view.pageState ? view.pageState.obscureNewPassword : true
            text: view.pageState ? view.pageState.newPassword : ""
            errorText: view.pageState ? view.pageState.newPasswordError : ""
            editedCallback: function(text) { view.pageState.newPassword = text }
            toggleCallback: function() { view.pageState.toggleObscured("newPassword") }
        }
        AccountFormField {
            objectName: "account-repeat-password"
            width: parent.width
            label: KvoTexts.tr("Neues Passwort wiederholen", "Repeat new password")
            password: true
            obscured: view.pageState ? view.pageState.obscureRepeatPassword : true
            text: view.pageState ? view.pageState.repeatPassword : ""
            errorText: view.pageState ? view.pageState.repeatPasswordError : ""
            editedCallback: function(text) { view.pageState.repeatPassword = text }
            acceptedCallback: function() { view.pageState._updatePassword() }
            toggleCallback: function() { view.pageState.toggleObscured("repeatPassword") }
        }
        KvoButton {
            objectName: "account-save-password"
            width: parent.width
            height: 52
            icon: "check"
            label: KvoTexts.tr("Passwort speichern", "Save password")
            enabled: !view.busy
            callback: function() { view.pageState._updatePassword() }
        }
    }
}
