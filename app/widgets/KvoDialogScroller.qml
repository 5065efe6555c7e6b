import QtQuick

// The inside of a dialog card that keeps the dialog's head and buttons on screen however long its
// text: `head` on top, `foot` at the bottom and the body (the default children, a column) between
// them, which scrolls when the three do not fit in maxHeight. The card takes implicitHeight.
Item {
    id: scroller
    property real maxHeight: Number.MAX_VALUE
    property real spacing: 14
    // Room above the foot beyond the spacing.
    property real footGap: 0
    property alias head: headColumn.data
    property alias foot: footColumn.data
    default property alias body: bodyColumn.data
    readonly property real headHeight: headColumn.height > 0 ? headColumn.height + spacing : 0
    readonly property real footHeight: footColumn.height > 0 ? footColumn.height + spacing + footGap : 0
    // True while the body does not fit and scrolls.
    readonly property bool scrolls: bodyFlick.contentHeight > bodyFlick.height + 0.5
    implicitHeight: Math.max(0, Math.min(headHeight + bodyColumn.height + footHeight, maxHeight))

    Column {
        id: headColumn
        width: parent.width
        spacing: scroller.spacing
    }
    Flickable {
        id: bodyFlick
        objectName: "dialog-scroller-body"
        y: scroller.headHeight
        width: parent.width
        height: Math.max(0, parent.height - y - scroller.footHeight)
        contentWidth: width
        contentHeight: bodyColumn.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: scroller.scrolls
        Column {
            id: bodyColumn
            width: bodyFlick.width
            spacing: scroller.spacing
        }
    }
    Column {
        id: footColumn
        anchors.bottom: parent.bottom
        width: parent.width
        spacing: scroller.spacing
    }
}
