import QtQuick
import Korvanto

// Shown instead of the layouts while the cut studio is on and a touch device is held upright.
Item {
    id: prompt
    objectName: "cutStudioLandscapePrompt"
    property var leaveCallback: null

    KvoCard {
        anchors.centerIn: parent
        width: Math.min(420, prompt.width - 32)
        height: column.implicitHeight + 48
        Column {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 14
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 64
                height: 64
                radius: 32
                color: KvoTheme.green
                KvoIcon {
                    anchors.centerIn: parent
                    width: 30
                    height: 30
                    name: "screenRotation"
                    color: "white"
                }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                text: "Cut Studio im Querformat"
                color: "white"
                font.pixelSize: 22
                font.weight: Font.Black
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                text: "Bitte drehe dein Gerät. So bleiben Zeitleiste, Waveform und alle Werkzeuge gut erreichbar."
                color: Qt.rgba(1, 1, 1, 0.62)
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            // A green text button.
            Item {
                objectName: "cutStudioLandscapePromptLeave"
                anchors.horizontalCenter: parent.horizontalCenter
                width: leaveRow.implicitWidth + 24
                height: 44
                Row {
                    id: leaveRow
                    anchors.centerIn: parent
                    spacing: 8
                    KvoIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        name: "arrowBack"
                        color: KvoTheme.green
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: "Cut Studio verlassen"
                        color: KvoTheme.green
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 15
                        font.bold: true
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (typeof prompt.leaveCallback === "function") prompt.leaveCallback()
                }
            }
        }
    }
}
