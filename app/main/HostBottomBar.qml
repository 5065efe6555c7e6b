import QtQuick
import Korvanto

// The bottom bar of the upright touch layout: library, player, cuts.
Item {
    id: bar
    objectName: "hostBottomBar"
    property string current: "player"
    property var selectCallback: null
    readonly property bool english: KvoLocaleController.english
    readonly property var entries: [
        { panel: "library", icon: "library", label: english ? "Library" : "Bibliothek" },
        { panel: "player", icon: "play", label: "Player" },
        { panel: "cuts", icon: "cut", label: "Cuts" },
    ]

    implicitHeight: 64

    Rectangle {
        anchors.fill: parent
        radius: 22
        color: Qt.rgba(0.04, 0.05, 0.08, 0.94)
        border.color: Qt.rgba(1, 1, 1, 0.09)
    }
    Row {
        anchors.fill: parent
        anchors.margins: 6
        Repeater {
            model: bar.entries
            delegate: Item {
                objectName: "hostBottomBar-" + modelData.panel
                readonly property bool selected: bar.current === modelData.panel
                width: (bar.width - 12) / 3
                height: bar.height - 12
                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    color: parent.selected ? Qt.rgba(0.18, 0.75, 0.42, 0.18) : "transparent"
                }
                Column {
                    anchors.centerIn: parent
                    spacing: 3
                    KvoIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 22
                        height: 22
                        name: modelData.icon
                        color: parent.parent.selected ? KvoTheme.brightGreen : KvoTheme.grey
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        textFormat: Text.PlainText
                        text: modelData.label
                        color: parent.parent.selected ? "white" : KvoTheme.grey
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 11
                        font.bold: true
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (typeof bar.selectCallback === "function") bar.selectCallback(index)
                }
            }
        }
    }
}
