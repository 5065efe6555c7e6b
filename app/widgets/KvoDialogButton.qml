import QtQuick
import Korvanto

// A dialog button in the theme's button colours: filled when primary, a faint tonal button
// otherwise; grey and inert when disabled.
Item {
    id: button
    property string label: ""
    property bool primary: false
    property var callback: null

    implicitWidth: text.implicitWidth + 36
    implicitHeight: 48

    Rectangle {
        objectName: "kvoDialogButtonFill"
        anchors.fill: parent
        radius: 14
        color: !button.enabled ? KvoTheme.buttonDisabledFill
             : button.primary ? (area.containsMouse ? Qt.lighter(KvoTheme.buttonPrimary, 1.08) : KvoTheme.buttonPrimary)
             : (area.containsMouse ? KvoTheme.buttonSecondaryHoverFill : KvoTheme.buttonSecondaryFill)
        border.color: !button.enabled ? KvoTheme.buttonDisabledBorder
                    : button.primary ? Qt.lighter(KvoTheme.buttonPrimary, 1.15) : KvoTheme.buttonSecondaryBorder
        scale: area.pressed ? 0.98 : 1
        Behavior on scale { NumberAnimation { duration: 90 } }
        Text {
            id: text
            objectName: "kvoDialogButtonLabel"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: button.label
            color: !button.enabled ? KvoTheme.buttonDisabledText
                 : button.primary ? KvoTheme.buttonPrimaryText : KvoTheme.buttonSecondaryText
            font.family: KvoTheme.fontFamily
            font.pixelSize: 15
            font.bold: true
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.enabled
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (typeof button.callback === "function") button.callback()
    }
}
