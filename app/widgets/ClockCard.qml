import QtQuick
import Korvanto

// The studio clock: a caption and the time, shrunk to fit the card's width, never wrapped.
Item {
    id: card
    property string clockText: ""
    property var metrics: KvoLayout.metrics(Window.width, Window.height)
    // Sizes of caption and time that replace the layout's (the remote's library card); 0 keeps them.
    property real captionSize: 0
    property real timeSize: 0
    readonly property real shownCaptionSize: captionSize > 0 ? captionSize : metrics.clockLabelSize
    readonly property real shownTimeSize: timeSize > 0 ? timeSize : metrics.clockTimeSize

    implicitWidth: 220
    implicitHeight: caption.implicitHeight + 4 + time.height + 2 * metrics.clockVerticalPadding

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.30)
        border.color: Qt.rgba(1, 1, 1, 0.08)
    }
    Column {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: card.metrics.clockVerticalPadding
        spacing: 4
        Text {
            id: caption
            text: "Studio Time"
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: card.shownCaptionSize
            font.bold: true
            font.letterSpacing: 2
        }
        Text {
            id: time
            objectName: "studio-clock-time"
            width: parent.width
            height: card.shownTimeSize
            textFormat: Text.PlainText
            text: card.clockText
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: card.shownTimeSize
            font.weight: Font.Black
            font.letterSpacing: card.metrics.clockTimeLetterSpacing
            lineHeight: 1.0
            wrapMode: Text.NoWrap
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            verticalAlignment: Text.AlignVCenter
        }
    }
}
