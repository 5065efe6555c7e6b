import QtQuick
import Korvanto

// The signed-in view: the account with its sign-in methods and buttons, then the clubs with their
// members and the button that creates a club. Personal workspaces are not shown.
Column {
    id: view
    objectName: "account-signed-in-view"
    property KvoAccountSettingsPageState pageState: null
    readonly property bool busy: pageState ? pageState.busy : false
    readonly property bool offline: pageState ? pageState.offline : false
    readonly property var clubs: pageState ? pageState.clubs : []
    spacing: 16

    AccountPanel {
        objectName: "account-signed-in-panel"
        width: parent.width
        panelTitle: KvoTexts.tr("Angemeldeter Zugang", "Signed-in account")
        panelIcon: "accountCircle"
        chipLabel: view.offline ? "Offline" : KvoTexts.tr("Verbunden", "Connected")
        chipPositive: !view.offline

        Column {
            width: parent.width
            spacing: 6
            AccountValueRow {
                objectName: "account-name-row"
                width: parent.width
                rowLabel: "Name"
                rowValue: view.pageState ? view.pageState.displayName : ""
            }
            AccountValueRow {
                objectName: "account-email-row"
                width: parent.width
                rowLabel: KvoTexts.tr("E-Mail", "Email")
                rowValue: view.pageState ? view.pageState.accountEmail : ""
            }
            AccountValueRow {
                objectName: "account-methods-row"
                width: parent.width
                rowLabel: KvoTexts.tr("Anmeldung", "Sign-in method")
                rowValue: view.pageState ? view.pageState.signInMethods : ""
            }
            Item { width: 1; height: 8 }
            Grid {
                id: buttons
                objectName: "account-buttons"
                readonly property int shownCount: (googleButton.visible ? 1 : 0) + (appleButton.visible ? 1 : 0) + 1
                // From an available width of 640 the buttons stand in one row.
                readonly property bool inRow: view.pageState ? view.pageState.buttonsInOneRow(width) : true
                readonly property real cellWidth: inRow
                                                  ? (width - (shownCount - 1) * spacing) / shownCount : width
                width: parent.width
                columns: inRow ? shownCount : 1
                spacing: 8
                KvoButton {
                    id: googleButton
                    objectName: "account-link-google"
                    visible: view.pageState ? !view.pageState.googleLinked : false
                    width: buttons.cellWidth
                    tonal: true
                    icon: "link"
                    label: KvoTexts.tr("Google verknüpfen", "Link Google")
                    enabled: !view.busy && !view.offline
                    callback: function() { view.pageState._linkGoogleIdentity() }
                }
                KvoButton {
                    id: appleButton
                    objectName: "account-link-apple"
                    visible: view.pageState ? !view.pageState.appleLinked : false
                    width: buttons.cellWidth
                    tonal: true
                    icon: "link"
                    label: KvoTexts.tr("Apple verknüpfen", "Link Apple")
                    enabled: !view.busy && !view.offline
                    callback: function() { view.pageState._linkAppleIdentity() }
                }
                KvoButton {
                    objectName: "account-sign-out"
                    width: buttons.cellWidth
                    tonal: true
                    icon: "power"
                    label: KvoTexts.tr("Abmelden", "Sign out")
                    // A reload that hangs does not hold it; another action does.
                    enabled: view.pageState ? view.pageState.signOutEnabled : false
                    callback: function() { view.pageState._signOut() }
                }
            }
        }
    }

    AccountSectionTitle {
        sectionTitle: KvoTexts.tr("Vereine", "Clubs")
        sectionIcon: "group"
    }
    AccountEmptyState {
        visible: view.clubs.length === 0
        width: parent.width
        emptyText: KvoTexts.tr("Noch kein Verein verbunden", "No club connected yet")
    }
    Repeater {
        model: view.clubs
        ClubAccountPanel {
            width: view.width
            clubWorkspace: modelData
            addMemberCallback: modelData.addEnabled ? function() { view.pageState._addClubMember(modelData.id) } : null
        }
    }
    KvoButton {
        objectName: "account-create-club"
        width: parent.width
        tonal: true
        icon: "plus"
        label: KvoTexts.tr("Verein anlegen", "Create club")
        enabled: !view.busy && !view.offline
        callback: function() { view.pageState._createClubWorkspace() }
    }
}
