import QtQuick
import Korvanto

// One team of the library list: name box and category pill, in the sort list with a drag sign;
// the selected row shows up to two program rows below it.
Item {
    id: row
    property bool selected: false
    property string name: ""
    property string category: ""
    property var tapCallback: null
    property var editCategoryCallback: null
    property bool reorderMode: false
    property var programs: []
    property string activeProgramId: ""
    property var selectProgramCallback: null

    readonly property var shownPrograms: KvoLibraryRules.teamRowPrograms(selected, reorderMode, programs)
    readonly property color green: "#2DBF6C"

    implicitHeight: head.height + (programColumn.visible ? 5 + programColumn.implicitHeight : 0)

    Item {
        id: head
        width: parent.width
        height: 48
        MouseArea {
            objectName: "teamRowTapArea"
            anchors.fill: parent
            enabled: typeof row.tapCallback === "function"
            cursorShape: Qt.PointingHandCursor
            onClicked: row.tapCallback()
        }
        Rectangle {
            id: handle
            visible: row.reorderMode
            width: visible ? 28 : 0
            height: 44
            radius: 12
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(1, 1, 1, 0.04)
            border.color: Qt.rgba(1, 1, 1, 0.09)
            KvoIcon {
                anchors.centerIn: parent
                width: 18
                height: 18
                name: "drag"
                color: KvoTheme.grey
            }
        }
        KvoSoftShadow {
            anchors.fill: nameBox
            radius: 16
            color: row.green
            strength: row.selected ? 0.35 : 0
            blur: 14
            offsetY: 0
            layers: 4
        }
        Rectangle {
            id: nameBox
            anchors.left: handle.right
            anchors.leftMargin: row.reorderMode ? 8 : 0
            anchors.right: pill.left
            anchors.rightMargin: 8
            height: parent.height
            radius: 16
            color: row.selected ? Qt.rgba(0.176, 0.749, 0.424, 0.25)
                 : row.reorderMode ? Qt.rgba(1, 1, 1, 0.04) : "transparent"
            border.width: row.selected || row.reorderMode ? 1 : 0
            border.color: row.selected ? row.green : Qt.rgba(1, 1, 1, 0.09)
            Text {
                id: nameText
                objectName: "teamRowName"
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                text: row.name
                elide: Text.ElideRight
                maximumLineCount: 1
                color: row.selected ? "white" : "#9CA8BA"
                font.family: KvoTheme.fontFamily
                font.pixelSize: 15
                font.weight: row.selected ? Font.Bold : Font.Medium
            }
        }
        CategoryPill {
            id: pill
            // The name keeps its width; the pill gives way first.
            width: KvoLibraryRules.teamRowPillWidth(head.width, row.reorderMode ? handle.width + 8 : 0,
                                                    nameText.implicitWidth, implicitWidth, 32)
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            category: row.category
            tapCallback: row.editCategoryCallback
        }
    }
    Column {
        id: programColumn
        objectName: "teamRowPrograms"
        visible: row.shownPrograms.length > 0
        anchors.top: head.bottom
        anchors.topMargin: 5
        x: 18
        width: parent.width - 18 - 48
        spacing: 4
        Repeater {
            model: row.shownPrograms
            delegate: Rectangle {
                readonly property bool active: modelData.id === row.activeProgramId
                objectName: "team-program-" + modelData.id
                width: programColumn.width
                height: Math.max(38, programName.implicitHeight + 16)
                radius: 10
                color: active ? Qt.rgba(0.176, 0.749, 0.424, 0.13) : "transparent"
                KvoIcon {
                    id: programIcon
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 17
                    height: 17
                    name: parent.active ? "play" : "musicNote"
                    color: parent.active ? row.green : KvoTheme.grey
                }
                Text {
                    id: programName
                    anchors.left: programIcon.right
                    anchors.leftMargin: 8
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: modelData.name
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: parent.active ? "white" : KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 13
                    font.weight: parent.active ? Font.ExtraBold : Font.DemiBold
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: typeof row.selectProgramCallback === "function"
                    cursorShape: Qt.PointingHandCursor
                    onClicked: row.selectProgramCallback(modelData.id)
                }
            }
        }
    }
}
