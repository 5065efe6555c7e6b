import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// One member of a club: avatar (shield for management, person otherwise), the name with " (du)"
// for the signed-in user, the e-mail below when there is one, and the role at the end.
Item {
    id: row
    objectName: "workspace-member-row"
    // { userId, displayName, email, roleLabel, administration, currentUser }
    property var rowMember: ({})
    readonly property bool administration: !!rowMember.administration
    readonly property string shownName: (rowMember.displayName || "") + (rowMember.currentUser ? " (du)" : "")
    readonly property bool hasEmail: (rowMember.email || "").length > 0
    implicitHeight: Math.max(40, texts.height) + 12

    Rectangle {
        id: avatar
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        radius: 18
        color: Qt.rgba(1, 1, 1, 0.07)
        KvoIcon {
            anchors.centerIn: parent
            width: 20
            height: 20
            name: row.administration ? "shield" : "person"
            color: row.administration ? KvoTheme.primary : KvoTheme.grey
        }
    }
    Column {
        id: texts
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: role.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "workspace-member-name"
            width: parent.width
            textFormat: Text.PlainText
            text: row.shownName
            elide: Text.ElideRight
            maximumLineCount: 1
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: 15
            font.bold: true
        }
        TextEdit {
            objectName: "workspace-member-email"
            visible: row.hasEmail
            width: parent.width
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            text: row.rowMember.email || ""
            color: KvoTheme.grey
            selectionColor: KvoTheme.primary
            font.family: KvoTheme.fontFamily
            font.pixelSize: 13
            wrapMode: TextEdit.NoWrap
            clip: true
        }
    }
    Text {
        id: role
        objectName: "workspace-member-role"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: row.rowMember.roleLabel || ""
        color: row.administration ? KvoTheme.primary : KvoTheme.grey
        font.family: KvoTheme.fontFamily
        font.pixelSize: 13
        font.bold: row.administration
    }
}
