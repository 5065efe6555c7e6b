import QtQuick
import QtQuick.Controls
import Korvanto

// The sort list of the library: a long press on a row lifts it; dragging moves it and the drop
// reports the old index and the index after the move.
Flickable {
    id: list
    objectName: "teamSortList"
    property var teams: []
    property var currentId: null
    property var reorderCallback: null

    readonly property real rowHeight: 48
    readonly property real gap: 8
    property int dragIndex: -1
    property real dragCentreY: 0
    readonly property int targetIndex: dragIndex < 0 ? -1
        : KvoLibraryRules.reorderTargetIndex(rowTops(), rowHeights(), dragIndex, dragCentreY)

    contentHeight: Math.max(0, teams.length * (rowHeight + gap) - gap)
    clip: true
    interactive: dragIndex < 0
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    function rowTops() {
        const tops = []
        for (let i = 0; i < teams.length; ++i)
            tops.push(i * (rowHeight + gap))
        return tops
    }
    function rowHeights() {
        const heights = []
        for (let i = 0; i < teams.length; ++i)
            heights.push(rowHeight)
        return heights
    }
    // Where a row that is not dragged sits while another one is.
    function slotOf(index) {
        if (dragIndex < 0 || index === dragIndex)
            return index
        if (dragIndex < index && index <= targetIndex)
            return index - 1
        if (targetIndex <= index && index < dragIndex)
            return index + 1
        return index
    }

    Item {
        width: list.width - 12
        height: list.contentHeight
        Repeater {
            model: list.teams
            delegate: Item {
                id: item
                objectName: "reorder-" + modelData.id
                readonly property bool dragged: index === list.dragIndex
                width: parent.width
                height: list.rowHeight
                z: dragged ? 2 : 1
                y: dragged ? list.dragCentreY - height / 2 : list.slotOf(index) * (list.rowHeight + list.gap)
                Behavior on y { enabled: !item.dragged; NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
                scale: dragged ? 1.03 : 1.0
                Behavior on scale { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
                TeamListRow {
                    width: parent.width
                    selected: modelData.id === list.currentId
                    name: modelData.name
                    category: modelData.category
                    reorderMode: true
                }
                MouseArea {
                    objectName: "reorderPressArea"
                    anchors.fill: parent
                    preventStealing: list.dragIndex >= 0
                    onPressAndHold: (mouse) => {
                        // The centre first: once lifted, the row's y follows it.
                        list.dragCentreY = item.y + mouse.y
                        list.dragIndex = index
                    }
                    onPositionChanged: (mouse) => {
                        if (list.dragIndex === index)
                            list.dragCentreY = Math.max(0, Math.min(list.contentHeight, item.y + mouse.y))
                    }
                    onReleased: list.drop()
                    onCanceled: list.dragIndex = -1
                }
            }
        }
    }

    function drop() {
        if (dragIndex < 0)
            return
        const from = dragIndex
        const to = targetIndex
        dragIndex = -1
        if (from !== to && typeof reorderCallback === "function")
            reorderCallback(from, to)
    }
}
