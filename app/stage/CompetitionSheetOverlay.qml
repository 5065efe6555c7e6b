import QtQuick
import Korvanto

// A stage bottom sheet over the dialog layer: a scrim, and a card at the bottom centre
// (heightFactor of the height, 0.92 in landscape and 0.78 in portrait when null) whose content
// scrolls inside with 18 padding. Escape and a tap outside the card dismiss it.
Item {
    id: overlay
    objectName: "competition-sheet"
    // The page's shortcuts rest while a sheet is open.
    property bool kvoDialogView: true
    property var heightFactor: null
    property real bottomPadding: 0
    property var dismissCallback: null
    default property alias content: column.data
    readonly property var frame: KvoCompetitionRules.sheetFrame(width, height, bottomPadding, heightFactor)
    readonly property real contentWidth: card.width - 2 * KvoCompetitionRules.sheetPadding()
    readonly property bool landscape: width > height

    anchors.fill: parent
    z: 1000
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: function(event) {
        event.accepted = true
        overlay.dismiss()
    }

    function dismiss() {
        if (typeof overlay.dismissCallback === "function")
            overlay.dismissCallback()
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    MouseArea {
        objectName: "competition-sheet-outside"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: overlay.dismiss()
        onWheel: function(wheel) { wheel.accepted = true }
    }

    // The sheet's own backing, so the view behind does not shine through the glass card.
    Rectangle {
        x: card.x
        y: card.y
        width: card.width
        height: card.height
        radius: card.radius
        color: "#0B0F18"
    }
    KvoCard {
        id: card
        objectName: "competition-sheet-card"
        x: overlay.frame.x
        y: overlay.frame.y
        width: overlay.frame.width
        height: overlay.frame.height

        MouseArea { anchors.fill: parent } // taps on the card stay on it

        Flickable {
            id: flick
            anchors.fill: parent
            anchors.margins: KvoCompetitionRules.sheetPadding()
            clip: true
            contentWidth: width
            contentHeight: column.height
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: column
                width: flick.width
            }
        }
    }
}
