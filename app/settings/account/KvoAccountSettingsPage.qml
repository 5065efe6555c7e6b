import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The account and clubs page, a full page above the home page: a top bar with close and refresh,
// and a scrolling column (at most 760 wide) with the main view, the website button, the notice
// and the legal panel. The root view opens it from the account pill and in password-recovery mode.
KvoBackdrop {
    id: page
    objectName: "accountSettingsPage"
    property bool passwordRecovery: false
    property KvoAccountService accountService: null
    property KvoAccountPageServices services: null
    // Pops the page (the close button).
    property var closeCallback: null
    property KvoAccountSettingsPageState pageState: null
    readonly property string view: pageState ? pageState.view : "progress"
    readonly property bool busy: pageState ? pageState.busy : true
    // A notice that appears, or changes, is scrolled into view: it stands below the main view and
    // the website button, often below the window's edge.
    function revealNotice() {
        if (!notice.visible)
            return
        body.forceLayout()
        const top = body.y + notice.y
        const target = KvoLibraryRules.revealScrollTarget(top, top + notice.height + 16, scroller.contentY,
                                                          scroller.height,
                                                          Math.max(0, scroller.contentHeight - scroller.height))
        if (target !== null && target !== undefined)
            scroller.contentY = target
    }

    Component.onCompleted: {
        if (page.services)
            page.pageState = page.services.createPageState(page.passwordRecovery, page, dialogLayer)
    }
    Component.onDestruction: {
        if (page.pageState)
            page.pageState.close()
    }

    Rectangle {
        id: topBar
        objectName: "account-top-bar"
        width: parent.width
        height: 64
        color: Qt.rgba(0.06, 0.07, 0.11, 0.92)
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: KvoTheme.faintBorder }
        HeaderIconButton {
            id: closeButton
            objectName: "account-close"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: "close"
            pressedCallback: function() { if (typeof page.closeCallback === "function") page.closeCallback() }
            HoverHandler { id: closeHover }
            KvoToolTip { visible: closeHover.hovered; delay: 400; text: KvoTexts.tr("Schließen", "Close") }
        }
        Text {
            textFormat: Text.PlainText
            anchors.left: closeButton.right
            anchors.leftMargin: 14
            anchors.right: refreshButton.left
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            text: KvoTexts.tr("Konto & Vereine", "Account & clubs")
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: 20
            font.bold: true
        }
        HeaderIconButton {
            id: refreshButton
            objectName: "account-refresh"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: "restart"
            pressedCallback: !page.busy && page.pageState ? function() { page.pageState._reload() } : null
            HoverHandler { id: refreshHover }
            KvoToolTip { visible: refreshHover.hovered; delay: 400; text: KvoTexts.tr("Aktualisieren", "Refresh") }
        }
    }

    Flickable {
        id: scroller
        objectName: "account-scroller"
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: width
        contentHeight: body.height + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            objectName: "account-body"
            y: 24
            width: Math.min(760, scroller.width - 32)
            x: (scroller.width - width) / 2
            spacing: 16

            Item {
                visible: page.view === "progress"
                width: parent.width
                height: 160
                AccountBusySpinner {
                    objectName: "account-progress"
                    anchors.centerIn: parent
                    width: 36
                    height: 36
                }
            }
            Loader {
                width: parent.width
                active: page.view === "signIn"
                visible: active
                sourceComponent: Component { AccountSignInView { width: body.width; pageState: page.pageState } }
            }
            Loader {
                width: parent.width
                active: page.view === "passwordReset"
                visible: active
                sourceComponent: Component { AccountNewPasswordView { width: body.width; pageState: page.pageState } }
            }
            Loader {
                width: parent.width
                active: page.view === "signedIn"
                visible: active
                sourceComponent: Component { AccountSignedInView { width: body.width; pageState: page.pageState } }
            }
            AccountPanel {
                objectName: "account-unavailable-view"
                visible: page.view === "unavailable"
                width: parent.width
                panelTitle: KvoTexts.tr("Account-Dienst", "Account service")
                panelIcon: "cloudOff"
                Column {
                    width: parent.width
                    spacing: 14
                    Text {
                        objectName: "account-unavailable-message"
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: page.pageState ? page.pageState.unavailableMessage : ""
                        color: KvoTheme.grey
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 14
                    }
                    KvoButton {
                        objectName: "account-retry"
                        tonal: true
                        icon: "restart"
                        label: KvoTexts.tr("Erneut prüfen", "Try again")
                        enabled: !page.busy
                        callback: function() { page.pageState._reload() }
                    }
                }
            }
            KvoButton {
                objectName: "account-website"
                width: parent.width
                height: 48
                tonal: true
                icon: "globe"
                label: page.pageState && page.pageState.signedIn
                       ? KvoTexts.tr("Korvanto-Webseite öffnen", "Open Korvanto website")
                       : KvoTexts.tr("Account auf der Webseite erstellen", "Create an account on the website")
                callback: function() { if (page.pageState) page.pageState.openWebsite() }
            }
            AccountNotice {
                id: notice
                visible: page.pageState ? page.pageState.hasMessage : false
                onVisibleChanged: Qt.callLater(page.revealNotice)
                onNoticeTextChanged: Qt.callLater(page.revealNotice)
                width: parent.width
                noticeText: page.pageState ? page.pageState.message : ""
                noticeIsError: page.pageState ? page.pageState.messageIsError : false
            }
            AccountPanel {
                objectName: "account-legal-panel"
                width: parent.width
                panelTitle: KvoTexts.tr("Datenschutz & Konto", "Privacy & account")
                panelIcon: "shield"
                Column {
                    width: parent.width
                    spacing: 8
                    KvoButton {
                        objectName: "account-privacy"
                        width: parent.width
                        height: 48
                        tonal: true
                        label: KvoTexts.tr("Datenschutzerklärung", "Privacy policy")
                        callback: function() { if (page.pageState) page.pageState.openPrivacy() }
                    }
                    KvoButton {
                        objectName: "account-imprint"
                        width: parent.width
                        height: 48
                        tonal: true
                        label: KvoTexts.tr("Impressum", "Legal notice")
                        callback: function() { if (page.pageState) page.pageState.openImprint() }
                    }
                    KvoButton {
                        objectName: "account-deletion"
                        width: parent.width
                        height: 48
                        tonal: true
                        tonalTextColor: KvoTheme.error
                        label: KvoTexts.tr("Kontolöschung anfragen", "Request account deletion")
                        callback: function() { if (page.pageState) page.pageState.openAccountDeletion() }
                    }
                }
            }
        }
    }

    KvoSnackBar {
        objectName: "account-snack-bar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        z: 10
        text: page.pageState ? page.pageState.snackText : ""
        shown: page.pageState ? page.pageState.snackShown : false
    }

    // The page's dialogs (create club, add access) open above everything here.
    Item {
        id: dialogLayer
        objectName: "account-dialog-layer"
        anchors.fill: parent
        z: 20
    }
}
