import QtQuick
import QtQuick.Controls
import Korvanto

// The library without teams: a title, the data status and the set-up actions.
Flickable {
    id: empty
    objectName: "emptyTeamLibraryState"
    property string statusText: ""
    property bool busy: false
    property var createTeamCallback: null
    property var importTeamPackageCallback: null
    property var receiveTeamsCallback: null
    property var laterCallback: null
    readonly property bool english: KvoLocaleController.english

    contentHeight: Math.max(height, column.implicitHeight + 20)
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        width: empty.width
        y: Math.max(10, (empty.height - implicitHeight) / 2)
        KvoIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 42
            height: 42
            name: "group"
            color: KvoTheme.grey
        }
        Item { width: 1; height: 12 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: empty.english ? "No teams created yet" : "Noch keine Teams angelegt"
            color: "white"
            font.family: KvoTheme.fontFamily
            font.pixelSize: 18
            font.weight: Font.Black
        }
        Item { width: 1; height: 8 }
        Text {
            objectName: "emptyLibraryStatus"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: empty.statusText
            maximumLineCount: 4
            elide: Text.ElideRight
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 12
            font.bold: true
        }
        Item { width: 1; height: 18 }
        Column {
            width: parent.width
            spacing: 10
            KvoWideButton {
                objectName: "emptyCreateTeam"
                width: parent.width
                icon: "plus"
                primary: true
                label: empty.english ? "Create team" : "Team erstellen"
                pressedCallback: empty.busy ? null : empty.createTeamCallback
            }
            KvoWideButton {
                objectName: "emptyImportTeamPackage"
                width: parent.width
                icon: "unarchive"
                label: empty.english ? "Import team package" : "Team-Paket importieren"
                pressedCallback: empty.busy ? null : empty.importTeamPackageCallback
            }
            KvoWideButton {
                objectName: "emptyReceiveTeams"
                width: parent.width
                icon: "qrCode"
                label: empty.english ? "Receive teams" : "Teams empfangen"
                pressedCallback: empty.busy ? null : empty.receiveTeamsCallback
            }
            KvoWideButton {
                objectName: "emptySetUpLater"
                width: parent.width
                icon: "clock"
                label: empty.english ? "Set up later" : "Später einrichten"
                pressedCallback: empty.laterCallback
            }
        }
    }
}
