import QtQuick
import QtQuick.Controls
import Korvanto

// The shown program (the active one, else the first) over a down arrow; a tap opens a pop-up below
// with one entry per program. Disabled without a selection callback.
Item {
    id: select
    objectName: "stage-program-select"
    property var programs: []
    property var activeProgramId: null
    property var selectedCallback: null

    readonly property bool active: typeof selectedCallback === "function"
    readonly property int shownIndex: KvoCompetitionRules.shownProgramIndex(programs || [], activeProgramId)
    readonly property var shownProgram: shownIndex >= 0 ? programs[shownIndex] : null
    readonly property alias popup: popup

    implicitWidth: 260
    implicitHeight: Math.max(92, name.implicitHeight + 44)
    opacity: active ? 1 : 0.5

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Qt.rgba(1, 1, 1, area.pressed ? 0.10 : 0.055)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.10)
    }
    Text {
        id: name
        objectName: "stage-program-select-name"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -7
        text: select.shownProgram ? select.shownProgram.name : ""
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.family: KvoTheme.fontFamily
        font.pixelSize: 20
        font.weight: Font.Black
        color: "#F2F5FA"
    }
    KvoIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: name.bottom
        anchors.topMargin: 2
        width: 20
        height: 20
        name: "chevronDown"
        color: KvoTheme.grey
    }
    MouseArea {
        id: area
        objectName: "stage-program-select-area"
        anchors.fill: parent
        enabled: select.active
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: popup.open()
    }

    Popup {
        id: popup
        objectName: "stage-program-popup"
        y: select.height + 6
        width: Math.max(select.width, 240)
        padding: 6
        // Kept inside the window; on a short landscape screen it moves up instead of leaving it.
        margins: 8
        modal: false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle {
            radius: 16
            color: "#151A26"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.12)
        }
        contentItem: Column {
            Repeater {
                model: select.programs || []
                delegate: Item {
                    id: entry
                    required property var modelData
                    required property int index
                    objectName: "stage-program-entry-" + modelData.id
                    width: popup.availableWidth
                    height: 48
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: Qt.rgba(1, 1, 1, entryArea.pressed ? 0.10 : entryArea.containsMouse ? 0.06 : 0)
                    }
                    KvoIcon {
                        id: entryIcon
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        height: 22
                        name: entry.index === select.shownIndex ? "check" : "musicNote"
                        color: entry.index === select.shownIndex ? KvoTheme.green : KvoTheme.grey
                    }
                    Text {
                        anchors.left: entryIcon.right
                        anchors.leftMargin: 12
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 16
                        font.weight: Font.Bold
                        color: "#F2F5FA"
                    }
                    MouseArea {
                        id: entryArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            popup.close()
                            if (select.active)
                                select.selectedCallback(entry.modelData.id)
                        }
                    }
                }
            }
        }
    }
}
