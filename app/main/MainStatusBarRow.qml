import QtQuick
import Korvanto

// The status row under the centre of the working layout: the connection pill and the account
// pill. Both pills belong to later parts of the product and stand here at their final size.
Item {
    id: row
    objectName: "mainStatusBarRow"
    property int remoteCount: 0
    property string statusText: ""
    property bool serverRunning: false
    property bool standalone: true
    property bool compact: false

    implicitWidth: connection.width + 8 + account.width
    implicitHeight: 34

    KvoPendingView {
        id: connection
        objectName: "remoteHostStatusBar"
        width: row.compact ? 190 : 300
        height: 34
        cornerRadius: 17
        label: "Remote · " + row.remoteCount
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
