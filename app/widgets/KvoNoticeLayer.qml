import QtQuick
import Korvanto

// Shows the page's notice: a new bubble for every serial, so every notice starts its appearance
// and its sparks anew, even with the same text. Centred 18 below the top of its parent.
Item {
    id: noticeLayer
    property string text: ""
    property bool success: false
    property int serial: 0
    readonly property Item bubble: repeater.count > 0 ? repeater.itemAt(0) : null

    anchors.fill: parent

    Repeater {
        id: repeater
        model: noticeLayer.text !== "" ? [noticeLayer.serial] : []
        delegate: KvoNoticeBubble {
            x: (noticeLayer.width - width) / 2
            y: 18
            message: noticeLayer.text
            success: noticeLayer.success
        }
    }
}
