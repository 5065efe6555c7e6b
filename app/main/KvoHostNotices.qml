import QtQuick
import Korvanto

// The page's short messages: the notice bubble, the progress of a package export or import (and of
// the season archive) and the snackbar. They show on the page's dialog layer (their parent) under
// its one stacking rule: a message that appears goes above everything the layer shows, open dialogs
// such as the control center included (KvoDialogStack.raiseNotice); a dialog opened later goes
// above it. They take neither the keys nor any tap.
Item {
    id: notices
    objectName: "hostNotices"
    property KorvantoDesktopPageState pageState: null
    readonly property bool progressShown: pageState !== null && pageState.exportProgressShown
    readonly property string noticeText: pageState ? pageState.shortcutNoticeText : ""
    readonly property int noticeSerial: pageState ? pageState.shortcutNoticeSerial : 0
    anchors.fill: parent

    function raise() { KvoDialogStack.raiseNotice(notices) }
    onProgressShownChanged: if (progressShown) raise()
    onNoticeSerialChanged: if (noticeText !== "") raise()
    onNoticeTextChanged: if (noticeText !== "") raise()

    KvoNoticeLayer {
        text: notices.noticeText
        success: notices.pageState ? notices.pageState.shortcutNoticeSuccess : false
        serial: notices.noticeSerial
    }

    KvoNoticeBubble {
        objectName: "exportProgressBubble"
        visible: notices.progressShown
        x: (parent.width - width) / 2
        y: 18
        message: notices.pageState ? notices.pageState.exportProgressText : ""
        progress: notices.progressShown ? notices.pageState.exportProgressValue : null
    }

    KvoSnackBar {
        id: snackBar
        objectName: "pageSnackBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
    Connections {
        target: notices.pageState
        function onSnackBarRequested(text, durationMs) {
            snackBar.show(text, durationMs)
            notices.raise()
        }
    }
}
