import QtQuick
import Korvanto

// One club: the user's role, the management and the other members, and for an owner or admin the
// button that adds access (disabled while addMemberCallback is none).
AccountPanel {
    id: panel
    objectName: "club-account-panel"
    // A club of the page state's clubs list.
    property var clubWorkspace: ({})
    property var addMemberCallback: null

    panelTitle: clubWorkspace.name || ""
    panelIcon: "group"

    Column {
        width: parent.width
        spacing: 12
        AccountValueRow {
            width: parent.width
            rowLabel: KvoTexts.tr("Deine Rolle", "Your role")
            rowValue: panel.clubWorkspace.roleLabel || ""
        }
        Rectangle { width: parent.width; height: 1; color: KvoTheme.faintBorder }
        WorkspaceMemberGroup {
            objectName: "club-management-group"
            width: parent.width
            groupTitle: KvoTexts.tr("Verwaltung", "Management")
            groupIcon: "shield"
            groupMembers: panel.clubWorkspace.administration || []
            groupEmptyText: KvoTexts.tr("Keine Verwaltung geladen", "No management accounts loaded")
        }
        Rectangle { width: parent.width; height: 1; color: KvoTheme.faintBorder }
        WorkspaceMemberGroup {
            objectName: "club-others-group"
            width: parent.width
            groupTitle: KvoTexts.tr("Coaches & weitere Zugänge", "Coaches & additional access")
            groupIcon: "group"
            groupMembers: panel.clubWorkspace.others || []
            groupEmptyText: KvoTexts.tr("Noch keine Coaches zugeordnet", "No coaches assigned yet")
        }
        KvoButton {
            objectName: "club-add-member"
            visible: !!panel.clubWorkspace.canManage
            width: parent.width
            height: 48
            tonal: true
            icon: "plus"
            label: KvoTexts.tr("Zugang hinzufügen", "Add access")
            enabled: typeof panel.addMemberCallback === "function"
            callback: function() { panel.addMemberCallback() }
        }
    }
}
