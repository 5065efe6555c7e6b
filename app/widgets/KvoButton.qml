import QtQuick
import Korvanto

// A dialog button with an optional icon: filled in `fillColor` (the theme's primary button colour
// unless a caller sets the danger colour), or tonal (a faint fill) when `tonal` is set. A disabled
// button is grey, whatever its colour, and takes no taps.
Item {
    id: button
    property string label: ""
    property string icon: ""
    property bool tonal: false
    property color fillColor: KvoTheme.buttonPrimary
    // The label and icon on a filled button.
    property color textColor: KvoTheme.buttonPrimaryText
    // The label and icon on a tonal button.
    property color tonalTextColor: KvoTheme.buttonSecondaryText
    property var callback: null
    property bool highlighted: false
    // Lines the label may break into when the button is narrower than it (then taller); past
    // them it is cut with an ellipsis.
    property int labelLines: 1

    readonly property real iconSpace: icon.length > 0 ? 28 : 0
    readonly property color contentColor: !enabled ? KvoTheme.buttonDisabledText
                                          : (tonal ? tonalTextColor : textColor)
    implicitWidth: labelText.implicitWidth + iconSpace + 36
    implicitHeight: labelLines > 1 ? Math.max(48, labelText.height + 24) : 48

    Rectangle {
        objectName: "kvoButtonFill"
        anchors.fill: parent
        radius: 14
        color: !button.enabled ? KvoTheme.buttonDisabledFill
             : button.tonal ? (button.highlighted ? Qt.rgba(0.18, 0.75, 0.42, 0.24)
                                                  : (area.containsMouse ? KvoTheme.buttonSecondaryHoverFill
                                                                        : KvoTheme.buttonSecondaryFill))
             : (area.containsMouse ? Qt.lighter(button.fillColor, 1.08) : button.fillColor)
        border.color: !button.enabled ? KvoTheme.buttonDisabledBorder
                    : button.tonal ? (button.highlighted ? KvoTheme.green : KvoTheme.buttonSecondaryBorder)
                    : Qt.lighter(button.fillColor, 1.15)
        scale: area.pressed ? 0.98 : 1
        Behavior on scale { NumberAnimation { duration: 90 } }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            KvoIcon {
                visible: button.icon.length > 0
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                name: button.icon
                color: button.enabled && button.tonal && button.highlighted ? KvoTheme.green : button.contentColor
            }
            Text {
                id: labelText
                objectName: "kvoButtonLabel"
                anchors.verticalCenter: parent.verticalCenter
                // Never wider than the button leaves room for; broken into its lines, then cut
                // with an ellipsis.
                width: Math.max(0, Math.min(implicitWidth, button.width - 24 - button.iconSpace))
                textFormat: Text.PlainText
                text: button.label
                elide: Text.ElideRight
                wrapMode: button.labelLines > 1 ? Text.WordWrap : Text.NoWrap
                maximumLineCount: Math.max(1, button.labelLines)
                horizontalAlignment: Text.AlignHCenter
                color: button.contentColor
                font.family: KvoTheme.fontFamily
                font.pixelSize: 15
                font.bold: true
            }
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
