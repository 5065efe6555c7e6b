import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The language button of the role selection page: a pop-up menu of System, Deutsch and English
// with the current choice marked. Choosing an entry applies it at once and stores it, also when
// it is the current one.
Item {
    id: root
    objectName: "languageMenuButton"
    property real size: 36
    readonly property bool english: KvoLocaleController.english
    readonly property string tooltipText: english ? "Language" : "Sprache"
    readonly property var entries: [
        { value: "system", label: "System" },
        { value: "german", label: "Deutsch" },
        { value: "english", label: "English" }
    ]
    readonly property alias menu: menu

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: area.containsMouse || menu.visible ? Qt.rgba(0.55, 0.65, 1, 0.16) : Qt.rgba(0.55, 0.65, 1, 0.09)
        KvoIcon {
            anchors.centerIn: parent
            width: root.size * 0.52
            height: width
            name: "language"
            color: KvoTheme.textOnSurface
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: menu.visible ? menu.close() : menu.open()
    }
    ToolTip.visible: area.containsMouse && !menu.visible
    ToolTip.text: tooltipText
    ToolTip.delay: 400

    Menu {
        id: menu
        objectName: "languageMenu"
        y: root.height + 6
        x: root.width - width
        width: 190
        padding: 6
        background: Rectangle {
            radius: 14
            color: "#151A26"
            border.color: Qt.rgba(1, 1, 1, 0.10)
        }
        Repeater {
            model: root.entries
            delegate: MenuItem {
                id: item
                objectName: "language-" + modelData.value
                readonly property bool current: KvoLocaleController.language === modelData.value
                height: 40
                onTriggered: KvoLocaleController.setLanguage(modelData.value)
                background: Rectangle {
                    radius: 10
                    color: item.highlighted ? Qt.rgba(1, 1, 1, 0.07) : "transparent"
                }
                contentItem: Item {
                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: modelData.label
                        color: item.current ? KvoTheme.textOnSurface : KvoTheme.grey
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 14
                        font.bold: item.current
                    }
                    KvoIcon {
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        visible: item.current
                        name: "check"
                        color: KvoTheme.primary
                    }
                }
                indicator: Item {}
            }
        }
    }
}
