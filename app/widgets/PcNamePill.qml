import QtQuick
import Korvanto

// The green host-name pill.
Item {
    id: pill
    property string name: ""
    property var metrics: KvoLayout.metrics(Window.width, Window.height)

    implicitWidth: Math.min(metrics.pillMaxWidth, label.implicitWidth + 2 * metrics.pillHorizontalPadding)
    implicitHeight: label.implicitHeight + 2 * metrics.pillVerticalPadding

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "#1F2DBF6C"
        border.color: "#732DBF6C"
    }
    Text {
        id: label
        anchors.fill: parent
        anchors.leftMargin: pill.metrics.pillHorizontalPadding
        anchors.rightMargin: pill.metrics.pillHorizontalPadding
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        text: pill.name
        elide: Text.ElideRight
        maximumLineCount: 1
        color: "#B9F7D2"
        font.family: KvoTheme.fontFamily
        font.pixelSize: pill.metrics.pillFontSize
        font.weight: Font.ExtraBold
    }
}
