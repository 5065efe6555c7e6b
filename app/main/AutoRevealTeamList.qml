import QtQuick
import QtQuick.Controls
import Korvanto

// The library's list of teams. When the current team changes (also from a remote), its row is
// scrolled into view after the next frame: only forward, just until its bottom edge shows.
Flickable {
    id: list
    objectName: "teamList"
    property var teams: []
    property var currentId: null
    property bool disabled: false
    property var selectCallback: null
    property var selectProgramCallback: null
    property var editCategoryCallback: null
    property real rightPadding: 12

    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    NumberAnimation {
        id: revealAnimation
        target: list
        property: "contentY"
        duration: 260
        easing.type: Easing.OutCubic
    }

    function rowFor(id) {
        for (let i = 0; i < rows.count; ++i) {
            const item = rows.itemAt(i)
            if (item && item.teamId === id)
                return item
        }
        return null
    }
    function revealCurrent() {
        const id = currentId
        if (id === null || id === undefined || id === "")
            return
        Qt.callLater(function() {
            if (!list.visible || list.currentId !== id)
                return
            // Not laid out yet: the reveal runs once the list has its height.
            if (list.height <= 0) {
                list._revealWhenSized = true
                return
            }
            const row = list.rowFor(id)
            if (!row)
                return
            const target = KvoLibraryRules.revealScrollTarget(row.y, row.y + row.height, list.contentY, list.height,
                                                              Math.max(0, list.contentHeight - list.height))
            if (target === null || target === undefined)
                return
            revealAnimation.from = list.contentY
            revealAnimation.to = target
            revealAnimation.restart()
        })
    }
    property bool _revealWhenSized: false
    onHeightChanged: {
        if (height > 0 && _revealWhenSized) {
            _revealWhenSized = false
            revealCurrent()
        }
    }
    onCurrentIdChanged: revealCurrent()
    Component.onCompleted: revealCurrent()

    // A row is built only while it is near the visible part (a screen above and below) or
    // selected; elsewhere an empty slot of a collapsed row's height stands in, so a long library
    // costs what is on screen. Rows that are not selected show only their head, whose height the
    // first built row tells.
    property real collapsedRowHeight: 48
    readonly property real buildMargin: Math.max(height, 200)

    Column {
        id: column
        width: list.width - list.rightPadding
        spacing: 8
        Repeater {
            id: rows
            model: list.teams
            delegate: Item {
                id: slot
                readonly property string teamId: modelData.id
                readonly property bool selected: modelData.id === list.currentId
                readonly property bool near: y + height >= list.contentY - list.buildMargin
                                             && y <= list.contentY + list.height + list.buildMargin
                width: column.width
                height: rowLoader.item ? rowLoader.item.implicitHeight : list.collapsedRowHeight

                Loader {
                    id: rowLoader
                    width: parent.width
                    active: slot.selected || slot.near
                    sourceComponent: TeamListRow {
                        objectName: "team-row-" + modelData.id
                        width: slot.width
                        selected: slot.selected
                        name: modelData.name
                        category: modelData.category
                        programs: selected ? modelData.programs : []
                        activeProgramId: modelData.activeProgramId
                        tapCallback: list.disabled || typeof list.selectCallback !== "function" ? null
                                     : function() { list.selectCallback(modelData.id) }
                        selectProgramCallback: list.disabled || typeof list.selectProgramCallback !== "function" ? null
                                               : function(programId) { list.selectProgramCallback(modelData.id, programId) }
                        editCategoryCallback: list.disabled || typeof list.editCategoryCallback !== "function" ? null
                                              : function() { list.editCategoryCallback(modelData.id) }
                        Component.onCompleted: {
                            if (!selected && implicitHeight > 0)
                                list.collapsedRowHeight = implicitHeight
                        }
                    }
                }
            }
        }
    }
}
