import QtQuick
import Korvanto

// The framed main area of the stage view around its content.
Item {
    id: panel
    property real padding: 20
    property real radius: 28
    default property alias content: holder.data
    readonly property alias contentItem: holder

    Rectangle {
        anchors.fill: parent
        radius: panel.radius
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(0.085, 0.10, 0.145, 0.78) }
            GradientStop { position: 1.0; color: Qt.rgba(0.035, 0.045, 0.075, 0.78) }
        }
    }
    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: panel.padding
    }
}
