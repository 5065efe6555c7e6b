import QtQuick
import Korvanto

// The music setup of a team dialog: "Kompakt" or "Erweitert" as one segmented choice, with the
// description below, which cross-fades when the value changes.
Column {
    id: selector
    property string value: "compact"
    property string description: ""
    property var changedCallback: null
    readonly property bool english: KvoLocaleController.english
    spacing: 10

    Text {
        text: selector.english ? "Music setup" : "Musik-Setup"
        color: KvoTheme.textOnSurface
        font.family: KvoTheme.fontFamily
        font.pixelSize: 15
        font.bold: true
    }
    Rectangle {
        width: selector.width
        height: 44
        radius: 22
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.18)
        Row {
            id: segments
            anchors.fill: parent
            Repeater {
                model: [
                    { value: "compact", icon: "musicNote", de: "Kompakt", en: "Compact" },
                    { value: "extended", icon: "queueMusic", de: "Erweitert", en: "Extended" }
                ]
                delegate: Item {
                    required property var modelData
                    required property int index
                    readonly property bool selected: selector.value === modelData.value
                    objectName: "music-setup-" + modelData.value
                    width: segments.width / 2
                    height: segments.height
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 1
                        radius: 21
                        visible: parent.selected
                        color: Qt.rgba(0.78, 0.40, 0.53, 0.30)
                    }
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        KvoIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            name: parent.parent.selected ? "check" : modelData.icon
                            color: KvoTheme.textOnSurface
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: selector.english ? modelData.en : modelData.de
                            color: KvoTheme.textOnSurface
                            font.family: KvoTheme.fontFamily
                            font.pixelSize: 14
                            font.bold: parent.parent.selected
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: if (typeof selector.changedCallback === "function")
                                       selector.changedCallback(modelData.value)
                    }
                }
            }
        }
    }
    Text {
        id: descriptionText
        objectName: "musicSetupDescription"
        width: selector.width
        wrapMode: Text.WordWrap
        color: KvoTheme.grey
        font.family: KvoTheme.fontFamily
        font.pixelSize: 13
        textFormat: Text.PlainText
        text: selector.description
        Behavior on text {
            SequentialAnimation {
                NumberAnimation { target: descriptionText; property: "opacity"; to: 0; duration: 80 }
                PropertyAction {}
                NumberAnimation { target: descriptionText; property: "opacity"; to: 1; duration: 80 }
            }
        }
    }
}
