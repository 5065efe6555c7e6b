import QtQuick
import Korvanto

// The sign-in view: Google and Apple in the browser, or e-mail and password; the reset mail.
AccountPanel {
    id: view
    objectName: "account-sign-in-view"
    property KvoAccountSettingsPageState pageState: null
    readonly property bool busy: pageState ? pageState.busy : false

    panelTitle: KvoTexts.tr("Anmelden", "Sign in")
    panelIcon: "accountCircle"

    Column {
        width: parent.width
        spacing: 12
        KvoButton {
            objectName: "account-google-sign-in"
            width: parent.width
            height: 52
            tonal: true
            icon: "link"
            label: KvoTexts.tr("Mit Google anmelden", "Sign in with Google")
            enabled: !view.busy
            callback: function() { view.pageState._signInWithGoogle() }
        }
        KvoButton {
            objectName: "account-apple-sign-in"
            width: parent.width
            height: 52
            fillColor: "#000000"
            textColor: "white"
            icon: "link"
            label: KvoTexts.tr("Mit Apple anmelden", "Sign in with Apple")
            enabled: !view.busy
            callback: function() { view.pageState._signInWithApple() }
        }
        Item {
            width: parent.width
            height: 24
            Rectangle {
                anchors.left: parent.left
                anchors.right: orText.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                height: 1
                color: KvoTheme.faintBorder
            }
            Text {
                textFormat: Text.PlainText
                id: orText
                anchors.centerIn: parent
                text: KvoTexts.tr("oder mit E-Mail", "or with email")
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 13
            }
            Rectangle {
                anchors.left: orText.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                height: 1
                color: KvoTheme.faintBorder
            }
        }
        AccountFormField {
            objectName: "account-email"
            width: parent.width
            label: KvoTexts.tr("E-Mail", "Email")
            text: view.pageState ? view.pageState.email : ""
            errorText: view.pageState ? view.pageState.emailError : ""
            editedCallback: function(text) { view.pageState.email = text }
        }
        AccountFormField {
            objectName: "account-password"
            width: parent.width
            label: KvoTexts.tr("Passwort", "Password")
            password: true
            obscured: view.pageState ? view.pageState.obscurePassword : true
            text: view.pageState ? view.pageState.password : ""
            errorText: view.pageState ? view.pageState.passwordError : ""
            editedCallback: function(text) { view.pageState.password = text }
            acceptedCallback: function() { view.pageState._submit() }
            toggleCallback: function() { view.pageState.toggleObscured("password") }
        }
        Item {
            width: parent.width
            height: forgot.height
            KvoButton {
                id: forgot
                objectName: "account-forgot-password"
                anchors.right: parent.right
                height: 40
                tonal: true
                label: KvoTexts.tr("Passwort vergessen?", "Forgot password?")
                enabled: !view.busy
                callback: function() { view.pageState._requestPasswordReset() }
            }
        }
        KvoButton {
            objectName: "account-submit"
            width: parent.width
            height: 52
            icon: view.busy ? "" : "arrowForward"
            label: KvoTexts.tr("Anmelden", "Sign in")
            enabled: !view.busy
            callback: function() { view.pageState._submit() }
            AccountBusySpinner {
                anchors.left: parent.left
                anchors.leftMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                visible: view.busy
            }
        }
    }
}
