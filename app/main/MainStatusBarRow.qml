import QtQuick
import Korvanto

// The status row under the centre of the working layout: the connection pill and, 8 to its
// right, the account pill (a placeholder of its final size).
Item {
    id: row
    objectName: "mainStatusBarRow"
    property int remoteCount: 0
    property string statusText: ""
    property bool serverRunning: false
    property bool standalone: true
    property bool compact: false
    property KvoUiClock uiClock: null

    readonly property string connectionLabel: KvoStatusRowRules.remoteHostStatusLabel(
        statusText, serverRunning, standalone, compact, remoteCount)
    readonly property color connectionColor: serverRunning ? "#B9F7D2" : standalone ? KvoTheme.amber : KvoTheme.red

    implicitWidth: connection.width + 8 + account.width
    implicitHeight: 34

    KvoCollapsibleStatusPill {
        id: connection
        objectName: "remoteHostStatusBar"
        anchors.verticalCenter: parent.verticalCenter
        label: row.connectionLabel
        tooltip: row.connectionLabel
        labelColor: row.connectionColor
        backgroundColor: row.serverRunning ? Qt.rgba(0.04, 0.09, 0.07, 0.92)
                                           : Qt.rgba(row.connectionColor.r, row.connectionColor.g, row.connectionColor.b, 0.12)
        borderColor: Qt.rgba(row.connectionColor.r, row.connectionColor.g, row.connectionColor.b, 0.38)
        collapsible: row.serverRunning
        clock: row.uiClock
        maximumWidth: row.compact ? 190 : 460
        leading: row.serverRunning ? heartbeat : stillDot
    }
    Component {
        id: heartbeat
        HeartbeatDot { pulseKey: row.remoteCount }
    }
    Component {
        id: stillDot
        StaticStatusDot { dotColor: row.connectionColor }
    }
    KvoPendingView {
        id: account
        objectName: "accountStatusPill"
        x: connection.width + 8
        width: row.compact ? 120 : 180
        height: 34
        cornerRadius: 17
        label: "Account"
    }
}
