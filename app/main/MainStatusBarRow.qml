import QtQuick
import Korvanto

// The status row under the centre of the working layout: the connection pill and, 8 to its
// right, the account pill.
Item {
    id: row
    objectName: "mainStatusBarRow"
    property int remoteCount: 0
    property string statusText: ""
    property bool serverRunning: false
    property bool standalone: true
    property bool compact: false
    property KvoUiClock uiClock: null
    property KvoAccountService accountService: null
    property var openAccountCallback: null
    // The widest the row may be: the connection pill elides its label to stay within it.
    property real maximumWidth: 100000

    implicitWidth: connection.width + 8 + account.width
    implicitHeight: 34

    RemoteHostStatusBar {
        id: connection
        anchors.verticalCenter: parent.verticalCenter
        remoteCount: row.remoteCount
        statusText: row.statusText
        online: row.serverRunning
        standaloneMode: row.standalone
        condensed: row.compact
        allowCollapse: true
        clock: row.uiClock
        maximumWidth: Math.min(row.compact ? 190 : 460, row.maximumWidth - 8 - account.width)
    }
    KvoAccountStatusPill {
        id: account
        x: connection.width + 8
        anchors.verticalCenter: parent.verticalCenter
        width: implicitWidth
        card: false
        compact: row.compact
        collapsible: true
        accountService: row.accountService
        openAccountCallback: row.openAccountCallback
        uiClock: row.uiClock
    }
}
