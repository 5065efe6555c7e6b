import QtQuick
import Korvanto

// The header bar of a card: title (or modeTitle) at the left, center in the middle and the
// actions (the bar's children) at the right, laid over each other.
Item {
    id: bar
    property string title: ""
    property Component modeTitle: null
    property Component center: null
    default property alias actions: actionRow.data
    property var leftPadding: null
    property var rightPadding: null
    property bool compact: false
    property bool transparent: false
    property var titleDoubleTapCallback: null
    property var metrics: KvoLayout.metrics(Window.width, Window.height)

    readonly property bool tight: KvoControlRules.bevelBarTight(compact, metrics.layoutClass)
    readonly property real horizontalPadding: tight ? metrics.bevelBarHorizontalPadding : 20
    readonly property real verticalPadding: tight ? metrics.bevelBarVerticalPadding : 16
    readonly property real padLeft: leftPadding !== null && leftPadding !== undefined ? leftPadding : horizontalPadding
    readonly property real padRight: rightPadding !== null && rightPadding !== undefined ? rightPadding : horizontalPadding
    readonly property real contentHeight: Math.max(leftGroup.height, centerLoader.height, actionRow.height)

    implicitHeight: metrics.bevelBarHeight > 0 ? metrics.bevelBarHeight : contentHeight + 2 * verticalPadding

    // Fill with rounded top corners only: the lower corners are clipped away.
    Item {
        anchors.fill: parent
        clip: true
        visible: !bar.transparent
        Rectangle {
            width: parent.width
            height: parent.height + radius
            radius: 24
            color: Qt.rgba(1, 1, 1, 0.03)
        }
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Qt.rgba(1, 1, 1, 0.07)
    }

    Item {
        id: leftGroup
        objectName: "bevelBarTitleArea"
        anchors.left: parent.left
        anchors.leftMargin: bar.padLeft
        anchors.verticalCenter: parent.verticalCenter
        width: bar.modeTitle ? modeLoader.width : titleText.implicitWidth
        height: bar.modeTitle ? modeLoader.height
                              : titleText.implicitHeight + (bar.metrics.layoutClass === "phoneLandscape" ? 0 : 4)

        Loader {
            id: modeLoader
            sourceComponent: bar.modeTitle
            active: bar.modeTitle !== null
        }
        Text {
            id: titleText
            visible: !bar.modeTitle
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: bar.title
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: bar.metrics.bevelBarTitleSize
            font.bold: true
            font.letterSpacing: -0.01 * bar.metrics.bevelBarTitleSize
        }
        TapHandler {
            enabled: !bar.modeTitle && typeof bar.titleDoubleTapCallback === "function"
            onDoubleTapped: bar.titleDoubleTapCallback()
        }
    }
    Loader {
        id: centerLoader
        anchors.centerIn: parent
        sourceComponent: bar.center
        active: bar.center !== null
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: bar.padRight
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
}
