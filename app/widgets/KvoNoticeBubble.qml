import QtQuick
import Korvanto

// The host's short message: a dark pill with a green text, in a success form that throws green
// sparks for 1050 ms, or a progress form with a percentage and a bar. No gestures, no time-out.
Item {
    id: bubble
    objectName: "noticeBubble"
    property string message: ""
    property bool success: false
    // 0..1 for the progress form; null for a plain or success notice.
    property var progress: null

    readonly property bool progressForm: progress !== null && progress !== undefined
    // How often the sparks were started from the beginning (for the views' tests).
    property int sparkRuns: 0
    readonly property alias sparkValue: sparks.animationValue
    readonly property bool sparking: sparkAnimation.running

    property bool _ready: false

    readonly property real contentWidth: progressForm ? progressMessage.implicitWidth + 12 + percent.implicitWidth
                                                      : plainText.implicitWidth
    implicitWidth: Math.min(360, Math.max(progressForm ? 280 : 0, contentWidth + 36))
    implicitHeight: progressForm ? progressColumn.implicitHeight + 24 : plainText.implicitHeight + 20
    width: implicitWidth
    height: implicitHeight

    function _startSparks() {
        sparkRuns += 1
        sparkAnimation.stop()
        sparks.animationValue = 0
        sparkAnimation.start()
    }

    onMessageChanged: if (_ready && success) _startSparks()
    Component.onCompleted: {
        _ready = true
        if (success)
            _startSparks()
    }

    NoticeSparkPainter {
        id: sparks
        objectName: "noticeSparks"
        visible: bubble.success
        margin: 70
        x: -margin
        y: -margin
        width: bubble.width + 2 * margin
        height: bubble.height + 2 * margin
        NumberAnimation on animationValue {
            id: sparkAnimation
            running: false
            from: 0
            to: 1
            duration: 1050
        }
    }
    KvoSoftShadow {
        anchors.fill: pill
        radius: pill.radius
        color: "black"
        strength: 0.6
        blur: 24
        offsetY: 10
        layers: 6
    }
    Rectangle {
        id: pill
        anchors.fill: parent
        radius: Math.min(height / 2, 20)
        color: Qt.rgba(0.02, 0.025, 0.04, 0.95)
        border.color: bubble.success ? "#AA26E08C" : "#662DBF6C"
        border.width: 1
    }
    // A message longer than the 360 wide pill wraps (up to three lines) rather than being cut.
    Text {
        id: plainText
        objectName: "noticeMessage"
        visible: !bubble.progressForm
        x: 18
        width: parent.width - 36
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        text: bubble.message
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        maximumLineCount: 3
        color: KvoTheme.green
        font.family: KvoTheme.fontFamily
        font.pixelSize: 13
        font.weight: Font.ExtraBold
    }
    Column {
        id: progressColumn
        visible: bubble.progressForm
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        spacing: 8
        Item {
            width: parent.width
            height: Math.max(progressMessage.implicitHeight, percent.implicitHeight)
            Text {
                id: progressMessage
                anchors.left: parent.left
                anchors.right: percent.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: bubble.message
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Qt.rgba(0.96, 0.97, 0.99, 1)
                font.family: KvoTheme.fontFamily
                font.pixelSize: 12
                font.weight: Font.ExtraBold
            }
            Text {
                id: percent
                objectName: "noticePercent"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: bubble.progressForm ? KvoControlRules.noticeProgressPercent(bubble.progress) + " %" : ""
                color: KvoTheme.green
                font.family: KvoTheme.fontFamily
                font.pixelSize: 12
                font.weight: Font.Black
            }
        }
        Rectangle {
            width: parent.width
            height: 6
            radius: 3
            color: Qt.rgba(1, 1, 1, 0.13)
            Rectangle {
                height: parent.height
                radius: 3
                width: parent.width * Math.max(0, Math.min(1, bubble.progressForm ? bubble.progress : 0))
                color: KvoTheme.green
            }
        }
    }
}
