import QtQuick

// The root view. The role choice and the pages replace this first screen.
Item {
    id: root
    objectName: "kvoRoot"

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#16213b" }
            GradientStop { position: 0.55; color: "#0a0f1c" }
            GradientStop { position: 1.0; color: "#03040a" }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 14

        Text {
            objectName: "kvoProductName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Korvanto"
            color: "#f4f6fb"
            font.pixelSize: Math.max(40, root.height * 0.09)
            font.weight: Font.Black
            font.letterSpacing: 6
        }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 4
            radius: 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: "#ff3d7f" }
                GradientStop { position: 1.0; color: "#ffb347" }
            }
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Musik & Cues für Cheer und Dance"
            color: "#9aa6bf"
            font.pixelSize: Math.max(16, root.height * 0.025)
        }
    }
}
