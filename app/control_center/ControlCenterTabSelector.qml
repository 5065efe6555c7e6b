import QtQuick
import Korvanto

// The two tabs of the control center: "Coaches" and "Kontrollzentrum". Compact: a pill 38 high split
// in two halves, the selected one filled green; otherwise a two-segment button.
Item {
    id: selector
    property int selectedIndex: 0
    property bool compact: false
    property var selectedCallback: null
    readonly property bool english: KvoLocaleController.english
    readonly property var tabs: [
        { icon: "group", label: "Coaches" },
        { icon: "tune", label: english ? "Control center" : "Kontrollzentrum" }
    ]
    implicitHeight: compact ? 38 : 44
    Behavior on implicitHeight { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }

    Rectangle {
        anchors.fill: parent
        radius: selector.compact ? height / 2 : 12
        color: Qt.rgba(1, 1, 1, 0.04)
        border.color: KvoTheme.faintBorder
        clip: true
        Row {
            anchors.fill: parent
            Repeater {
                model: selector.tabs
                delegate: Item {
                    id: tab
                    required property var modelData
                    required property int index
                    readonly property bool selected: selector.selectedIndex === index
                    objectName: "control-center-tab-" + index
                    width: parent.width / 2
                    height: parent.height
                    Rectangle {
                        objectName: "control-center-tab-fill-" + tab.index
                        anchors.fill: parent
                        anchors.margins: selector.compact ? 3 : 4
                        radius: selector.compact ? height / 2 : 9
                        color: tab.selected ? (selector.compact ? KvoTheme.green : Qt.rgba(0.18, 0.75, 0.42, 0.22))
                                            : "transparent"
                        border.color: tab.selected && !selector.compact ? KvoTheme.green : "transparent"
                        Behavior on color { enabled: selector.compact; ColorAnimation { duration: 200 } }
                    }
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        KvoIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            name: tab.modelData.icon
                            color: tab.selected && selector.compact ? "#06140C" : KvoTheme.textOnSurface
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: tab.modelData.label
                            maximumLineCount: 1
                            color: tab.selected && selector.compact ? "#06140C" : KvoTheme.textOnSurface
                            font.family: KvoTheme.fontFamily
                            font.pixelSize: 14
                            font.bold: true
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: if (typeof selector.selectedCallback === "function") selector.selectedCallback(tab.index)
                    }
                    Rectangle {
                        visible: selector.compact && tab.index === 0
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 1
                        height: parent.height - 14
                        color: KvoTheme.faintBorder
                    }
                }
            }
        }
    }
}
