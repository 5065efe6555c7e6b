import QtQuick
import Korvanto

// A fully rounded status label: green when active, grey otherwise; the fill and the border are
// the same tone, faint. The one status pill of the host screens.
Rectangle {
    id: pill
    property string label: ""
    property bool active: false
    readonly property color tone: active ? KvoTheme.green : KvoTheme.grey
    implicitWidth: text.implicitWidth + 24
    implicitHeight: text.implicitHeight + 18
    radius: height / 2
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.12)
    border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.32)
    Accessible.role: Accessible.StaticText
    Accessible.name: label
    Text {
        id: text
        objectName: "status-pill-label"
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: pill.label
        color: pill.tone
        font.family: KvoTheme.fontFamily
        font.pixelSize: 12
        font.weight: Font.Black
    }
}
