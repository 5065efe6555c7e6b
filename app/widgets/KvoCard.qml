import QtQuick
import Korvanto

// The card of every panel and dialog: dark translucent glass with a faint border, a deep shadow
// and a faint pink glow.
Item {
    id: card
    property bool opaque: false
    property bool clip: false
    default property alias child: content.data
    readonly property real radius: 24

    implicitWidth: content.childrenRect.width
    implicitHeight: content.childrenRect.height

    KvoSoftShadow {
        anchors.fill: parent
        radius: card.radius
        color: "black"
        strength: 0.85
        blur: 40
        offsetY: 18
    }
    KvoSoftShadow {
        anchors.fill: parent
        radius: card.radius
        color: KvoTheme.primary
        strength: 0.10
        blur: 30
        offsetY: 0
        layers: 5
    }
    Rectangle {
        id: fill
        anchors.fill: parent
        radius: card.radius
        color: Qt.rgba(0.055, 0.066, 0.10, card.opaque ? 0.95 : 0.70)
        border.color: Qt.rgba(1, 1, 1, 0.08)
        border.width: 1
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(0.085, 0.095, 0.14, card.opaque ? 0.95 : 0.72) }
            GradientStop { position: 1.0; color: Qt.rgba(0.035, 0.043, 0.07, card.opaque ? 0.95 : 0.70) }
        }
    }
    Item {
        id: content
        anchors.fill: parent
        clip: card.clip
    }
    // The border stays on top of clipped content.
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.09)
        border.width: 1
    }
}
