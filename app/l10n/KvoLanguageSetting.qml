import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The language field of the settings: a drop-down over the available width with System, Deutsch
// and English. It always shows the current value, also when it changes elsewhere.
Item {
    id: root
    objectName: "languageSetting"
    readonly property var entries: [
        { value: "system", label: "System" },
        { value: "german", label: "Deutsch" },
        { value: "english", label: "English" }
    ]
    implicitWidth: 320
    implicitHeight: 48

    function indexOfValue(value) {
        for (let i = 0; i < entries.length; ++i) {
            if (entries[i].value === value)
                return i
        }
        return -1
    }

    ComboBox {
        id: combo
        anchors.fill: parent
        model: root.entries
        textRole: "label"
        valueRole: "value"
        currentIndex: root.indexOfValue(KvoLocaleController.language)
        leftPadding: 44
        onActivated: (index) => {
            if (index >= 0 && index < root.entries.length)
                KvoLocaleController.setLanguage(root.entries[index].value)
        }
        background: Rectangle {
            radius: 12
            color: Qt.rgba(1, 1, 1, 0.03)
            border.color: combo.hovered ? Qt.rgba(1, 1, 1, 0.28) : Qt.rgba(1, 1, 1, 0.16)
            KvoIcon {
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                name: "language"
                color: KvoTheme.grey
            }
        }
        contentItem: Text {
            leftPadding: 0
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            text: combo.displayText
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: 14
        }
        indicator: KvoIcon {
            x: combo.width - width - 12
            y: (combo.height - height) / 2
            width: 18
            height: 18
            name: "chevronDown"
            color: KvoTheme.grey
        }
        popup.background: Rectangle {
            radius: 12
            color: "#151A26"
            border.color: Qt.rgba(1, 1, 1, 0.10)
        }
        delegate: ItemDelegate {
            width: combo.width
            highlighted: combo.highlightedIndex === index
            contentItem: Text {
                textFormat: Text.PlainText
                text: modelData.label
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle { color: parent.highlighted ? Qt.rgba(1, 1, 1, 0.07) : "transparent" }
        }
    }
}
