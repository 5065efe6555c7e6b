import QtQuick
import Korvanto

// The glossy surface behind play buttons: glass when inactive, lit green when active, with a
// 140 ms change between the two. The child is centred; the parent takes the taps.
Item {
    id: surface
    property bool active: false
    default property alias child: content.data
    // Corner radius of a rectangle; null gives corners of 16.
    property var borderRadius: null
    property bool circle: false

    readonly property real cornerRadius: circle ? height / 2
                                                : (borderRadius !== null && borderRadius !== undefined ? borderRadius : 16)
    property real litAmount: active ? 1 : 0
    Behavior on litAmount { NumberAnimation { duration: 140 } }

    KvoSoftShadow {
        anchors.fill: parent
        radius: surface.cornerRadius
        color: "#26E08C"
        strength: 0.30 * surface.litAmount
        blur: 18
        offsetY: 7
        layers: 6
    }
    KvoSoftShadow {
        anchors.fill: parent
        radius: surface.cornerRadius
        color: "white"
        strength: 0.14 * surface.litAmount
        blur: 10
        offsetY: -2
        layers: 4
    }
    GlassSurfacePainter {
        anchors.fill: parent
        litAmount: surface.litAmount
        circle: surface.circle
        radius: surface.cornerRadius
    }
    Item {
        id: content
        anchors.centerIn: parent
        width: childrenRect.width
        height: childrenRect.height
    }
}
