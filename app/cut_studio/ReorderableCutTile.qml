import QtQuick
import Korvanto

// Drag source and drop target around a card of the cuts panel in reorder mode. The drag starts at
// the first pointer move; the dragged image is the card at 0.88 and 300 wide with its top left at
// the pointer, the card left in place shows at 0.35. A tile takes drops only from its own list
// (dragKey) with another index, and then shows a green border and grows to 1.025.
// Callbacks, skipped when null: every move dragUpdateCallback(global point); an accepted drop the
// target's reorderCallback(from, to), then dragFinishedCallback, stopAutoScrollCallback; a missed
// drop dragMissedCallback(index), stopAutoScrollCallback; every end stopAutoScrollCallback again.
Item {
    id: tile
    property int index: 0
    // The list the tile belongs to: "cut" or "extra-track".
    property string dragKey: "cut"
    property bool dragEnabled: true
    property Component card: null
    property var reorderCallback: null
    property var dragUpdateCallback: null
    property var dragMissedCallback: null
    property var dragFinishedCallback: null
    property var stopAutoScrollCallback: null

    property bool dragging: false
    readonly property bool dropHovered: dropArea.hovered
    readonly property Item cardItem: inPlace.item

    implicitWidth: inPlace.item ? inPlace.item.implicitWidth : 0
    implicitHeight: inPlace.item ? inPlace.item.implicitHeight : 0

    function _call(callback, a, b) {
        if (typeof callback === "function")
            callback(a, b)
    }
    function _startDrag() {
        const root = tile.Window.contentItem
        if (!root)
            return
        proxy.parent = root
        dragging = true
    }
    function _moveDrag(sceneX, sceneY) {
        proxy.x = sceneX
        proxy.y = sceneY
    }
    function _endDrag() {
        if (!dragging)
            return
        const action = proxy.Drag.drop()
        dragging = false
        proxy.parent = tile
        if (action !== Qt.IgnoreAction) {
            _call(dragFinishedCallback)
            _call(stopAutoScrollCallback)
        } else {
            _call(dragMissedCallback, index)
            _call(stopAutoScrollCallback)
        }
        _call(stopAutoScrollCallback)
    }

    // Presses that the card's own controls do not take start the drag.
    MouseArea {
        id: area
        objectName: "reorderTileDragArea"
        anchors.fill: parent
        enabled: tile.dragEnabled
        preventStealing: true
        cursorShape: tile.dragging ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        onPositionChanged: function(mouse) {
            if (!pressed)
                return
            if (!tile.dragging)
                tile._startDrag()
            const scene = mapToItem(null, mouse.x, mouse.y)
            tile._moveDrag(scene.x, scene.y)
            tile._call(tile.dragUpdateCallback, mapToGlobal(mouse.x, mouse.y))
        }
        onReleased: tile._endDrag()
        onCanceled: tile._endDrag()
    }

    Item {
        id: visual
        anchors.fill: parent
        opacity: tile.dragging ? 0.35 : 1
        scale: dropArea.hovered ? 1.025 : 1
        Behavior on scale { NumberAnimation { duration: 120 } }
        Loader {
            id: inPlace
            width: parent.width
            height: parent.height
            sourceComponent: tile.card
        }
        Rectangle {
            objectName: "reorderTileDropBorder"
            anchors.fill: parent
            radius: 18
            color: "transparent"
            border.width: 1.2
            border.color: KvoTheme.green
            opacity: dropArea.hovered ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 120 } }
        }
    }

    DropArea {
        id: dropArea
        property bool hovered: false
        anchors.fill: parent
        enabled: tile.dragEnabled
        keys: [tile.dragKey]
        onEntered: function(drag) {
            const source = drag.source
            const accepted = source !== null && source !== undefined && source.dragKey !== undefined
                             && KvoCutStudioTileRules.dropAccepted(source.dragKey, source.index, tile.dragKey, tile.index)
            drag.accepted = accepted
            hovered = accepted
        }
        onExited: hovered = false
        onDropped: function(drop) {
            hovered = false
            const source = drop.source
            if (!source || !KvoCutStudioTileRules.dropAccepted(source.dragKey, source.index, tile.dragKey, tile.index))
                return
            drop.accept(Qt.MoveAction)
            tile._call(tile.reorderCallback, source.index, tile.index)
        }
    }

    // The dragged image, lifted into the window's content while a drag runs.
    Item {
        id: proxy
        objectName: "reorderTileDragImage"
        visible: tile.dragging
        width: 300
        height: feedback.item ? Math.max(feedback.item.implicitHeight, 1) : tile.height
        opacity: 0.88
        z: 1000
        Drag.active: tile.dragging
        Drag.source: tile
        Drag.keys: [tile.dragKey]
        Drag.hotSpot.x: 0
        Drag.hotSpot.y: 0
        Loader {
            id: feedback
            width: 300
            height: parent.height
            active: tile.dragging
            sourceComponent: tile.card
        }
    }
}
