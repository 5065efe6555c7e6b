import QtQuick
import Korvanto

// PLACEHOLDER for the account and clubs page until the account subsystem is built; the root view
// opens it in password-recovery mode.
KvoBackdrop {
    id: page
    objectName: "accountPagePlaceholder"
    property bool passwordRecovery: false
    property KvoAccountService accountService: null
    property var closeCallback: null
    readonly property bool english: KvoLocaleController.english

    KvoPlaceholderCard {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 520)
        title: page.english ? "Account" : "Konto"
        message: page.accountService && !page.accountService.available ? page.accountService.errorText
               : (page.passwordRecovery ? (page.english ? "Set a new password." : "Neues Passwort festlegen.") : "")
        primaryLabel: page.english ? "Close" : "Schließen"
        primaryCallback: function() { if (typeof page.closeCallback === "function") page.closeCallback() }
    }
}
