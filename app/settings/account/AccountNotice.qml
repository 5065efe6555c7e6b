import QtQuick
import Korvanto

// The page's notice line in a tinted box: red for an error, green for a success.
Rectangle {
    id: notice
    objectName: "account-notice"
    property string noticeText: ""
    property bool noticeIsError: false
    readonly property color tone: noticeIsError ? KvoTheme.red : KvoTheme.green
    implicitHeight: label.implicitHeight + 24
    radius: 8
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.14)
    border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.45)
    Text {
        id: label
        objectName: "account-notice-text"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 28
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: notice.noticeText
        color: KvoTheme.textOnSurface
        font.family: KvoTheme.fontFamily
        font.pixelSize: 14
    }
}
