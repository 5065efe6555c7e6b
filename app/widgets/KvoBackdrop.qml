import QtQuick
import QtQuick.Shapes
import Korvanto

// The page background: a dark blue glow from the top centre into black, the product logo very
// faintly over the whole page, a darkening from top to bottom, then the page.
Item {
    id: backdrop
    default property alias child: content.data
    // The logo image of the runtime folder; nothing is drawn while it is not known.
    property url logoSource: ""

    Rectangle {
        anchors.fill: parent
        color: KvoTheme.background
    }
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: backdrop.width / 2
                centerY: 0
                centerRadius: Math.max(backdrop.width, backdrop.height) * 0.9
                focalX: centerX
                focalY: centerY
                GradientStop { position: 0.0; color: "#3A5FA8" }
                GradientStop { position: 0.45; color: "#13234A" }
                GradientStop { position: 1.0; color: "#03060D" }
            }
            startX: 0; startY: 0
            PathLine { x: backdrop.width; y: 0 }
            PathLine { x: backdrop.width; y: backdrop.height }
            PathLine { x: 0; y: backdrop.height }
            PathLine { x: 0; y: 0 }
        }
    }
    Image {
        anchors.fill: parent
        source: backdrop.logoSource
        visible: source != ""
        fillMode: Image.PreserveAspectCrop
        opacity: 0.055
        asynchronous: true
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(0.01, 0.02, 0.04, 0.85) }
            GradientStop { position: 0.45; color: Qt.rgba(0.01, 0.02, 0.04, 0.70) }
            GradientStop { position: 1.0; color: Qt.rgba(0.01, 0.02, 0.04, 0.95) }
        }
    }
    Item {
        id: content
        anchors.fill: parent
    }
}
