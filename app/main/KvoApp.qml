import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The root view: the application frame (page stack, theme, language) and the home page chosen by
// the app mode - loading, role selection, host page or remote page. The account page in
// password-recovery mode is pushed above the home page when the account service asks for it.
Item {
    id: app
    objectName: "kvoApp"
    property KvoAppState appState: null
    property KvoUiClock uiClock: null
    property KvoDesktopPageServices desktopServices: null
    property KvoRemotePageServices remoteServices: null
    // What the account page needs (service, browser, website address).
    property KvoAccountPageServices accountPages: null

    readonly property string homePage: !appState || !appState.modeLoaded ? "loading"
                                     : appState.mode === "player" ? "player"
                                     : appState.mode === "remote" ? "remote" : "roleSelection"
    readonly property alias navigator: stack

    function selectMode(mode, remember) {
        if (app.appState)
            app.appState.selectMode(mode, remember)
    }
    function forgetMode() {
        if (app.appState)
            app.appState.forgetMode()
    }

    function applyUiLanguage() {
        Qt.uiLanguage = KvoLocaleController.localeName
    }

    Connections {
        target: KvoLocaleController
        function onLocalizationsChanged() { app.applyUiLanguage() }
    }
    Connections {
        target: app.appState
        function onPasswordRecoveryRouteRequested() {
            stack.push(accountPage, { passwordRecovery: true })
        }
    }

    Rectangle {
        anchors.fill: parent
        color: KvoTheme.background
    }

    // Pages change without a stack transition: while one runs, the stack swallows every press, and
    // a coach's tap on a page that already shows must not be lost. A pushed page fades in by itself.
    StackView {
        id: stack
        objectName: "kvoNavigator"
        anchors.fill: parent
        initialItem: home
        popEnter: null
        popExit: null
        pushEnter: null
        pushExit: null
    }

    Component {
        id: home
        Loader {
            objectName: "kvoHome"
            sourceComponent: app.homePage === "loading" ? loadingPage
                           : app.homePage === "player" ? desktopPage
                           : app.homePage === "remote" ? remotePage : roleSelectionPage
        }
    }
    Component {
        id: loadingPage
        KvoLoadingPage {}
    }
    Component {
        id: roleSelectionPage
        KvoRoleSelectionPage {
            selectModeCallback: app.selectMode
        }
    }
    Component {
        id: desktopPage
        KorvantoDesktopPage {
            mode: "player"
            services: app.desktopServices
            uiClock: app.uiClock
            routeCurrent: stack.depth <= 1
            selectModeCallback: app.selectMode
            forgetModeCallback: app.forgetMode
            openBrimloGuideCallback: function() { stack.push(brimloGuidePage) }
            accountService: app.appState ? app.appState.accountService : null
            // The account pill opens the page and hears when it has closed.
            openAccountCallback: function(closedCallback) {
                stack.push(accountPage, { passwordRecovery: false, closedCallback: closedCallback || null })
            }
        }
    }
    // The Brimlo quick guide, a page of its own above the host page.
    Component {
        id: brimloGuidePage
        BrimloGuidePage {
            uiClock: app.uiClock
            closeCallback: function() { stack.pop() }
            NumberAnimation on opacity { from: 0; to: 1; duration: 200 }
        }
    }
    Component {
        id: remotePage
        KorvantoAndroidNativeRemotePage {
            services: app.remoteServices
            uiClock: app.uiClock
            selectModeCallback: app.selectMode
            forgetModeCallback: app.forgetMode
            openBrimloGuideCallback: function() { stack.push(brimloGuidePage) }
            // The same account as the host's, opened the same way.
            accountService: app.appState ? app.appState.accountService : null
            openAccountCallback: function(closedCallback) {
                stack.push(accountPage, { passwordRecovery: false, closedCallback: closedCallback || null })
            }
        }
    }
    Component {
        id: accountPage
        KvoAccountSettingsPage {
            property var closedCallback: null
            NumberAnimation on opacity { from: 0; to: 1; duration: 200 }
            accountService: app.appState ? app.appState.accountService : null
            services: app.accountPages
            closeCallback: function() {
                const recovery = passwordRecovery
                stack.pop()
                if (recovery && app.appState)
                    app.appState.recoveryRouteClosed()
            }
            // However the page goes, whoever opened it hears of it once; an opener that has gone
            // meanwhile (the control center's card) no longer listens.
            Component.onDestruction: {
                if (typeof closedCallback !== "function")
                    return
                try {
                    closedCallback()
                } catch (error) {
                }
            }
        }
    }

    Component.onCompleted: {
        applyUiLanguage()
        if (appState) {
            appState.navigatorReady = true
            appState.attach()
        }
    }
    Component.onDestruction: {
        if (appState) {
            appState.detach()
            appState.navigatorReady = false
        }
    }
}
