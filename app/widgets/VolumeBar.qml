import QtQuick
import Korvanto

// The shared volume slider. It keeps no value of its own: taps and horizontal drags report
// through changedCallback, and the bar moves when its caller sets the new value.
Item {
    id: bar
    objectName: "volumeBar"
    property string label: ""
    property int value: 0
    property bool compact: false
    property var changedCallback: null

    readonly property bool interactive: typeof changedCallback === "function"
    readonly property int shownValue: KvoControlRules.volumeShownValue(value)
    readonly property bool labelVisible: KvoControlRules.volumeShowsLabel(compact, width, labelText.implicitWidth,
                                                                          readout.width)

    implicitWidth: 240
    implicitHeight: compact ? 36 : 50

    function report(x) {
        if (!interactive)
            return
        const reported = KvoControlRules.volumeValueAt(x, width)
        if (reported !== undefined && reported !== null)
            changedCallback(reported)
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: bar.compact ? 12 : 16
        border.color: Qt.rgba(1, 1, 1, 0.09)
        border.width: 1
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(1, 1, 1, 0.06) }
            GradientStop { position: 1.0; color: Qt.rgba(1, 1, 1, 0.02) }
        }
    }
    Rectangle {
        id: fill
        objectName: "volumeBarFill"
        x: 3
        y: 3
        height: parent.height - 6
        width: (parent.width - 6) * bar.shownValue / 100
        visible: width > 0.5
        radius: bar.compact ? 9 : 13
        Behavior on width { NumberAnimation { duration: 90; easing.type: Easing.OutCubic } }
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Qt.rgba(1, 1, 1, 0.10) }
            GradientStop { position: 1.0; color: Qt.rgba(1, 1, 1, 0.30) }
        }
    }
    Item {
        anchors.fill: parent
        anchors.leftMargin: bar.compact ? 8 : 14
        anchors.rightMargin: bar.compact ? 8 : 14
        anchors.topMargin: bar.compact ? 5 : 10
        anchors.bottomMargin: bar.compact ? 5 : 10

        KvoIcon {
            id: icon
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: bar.compact ? 15 : 18
            height: width
            name: "volume"
            color: KvoTheme.textOnSurface
        }
        Text {
            id: labelText
            objectName: "volumeBarLabel"
            anchors.left: icon.right
            anchors.right: readout.left
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: bar.labelVisible
            textFormat: Text.PlainText
            text: bar.label.toUpperCase()
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            // Readable on the faint fill and on the lit part of the bar alike.
            color: Qt.rgba(1, 1, 1, 0.55)
            font.family: KvoTheme.fontFamily
            font.pixelSize: bar.compact ? 9 : 12
            font.letterSpacing: bar.compact ? 0.8 : 1.4
            font.bold: true
        }
        Rectangle {
            id: readout
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(bar.compact ? 34 : 42, readoutText.implicitWidth + 12)
            height: readoutText.implicitHeight + (bar.compact ? 4 : 8)
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.12)
            border.color: Qt.rgba(1, 1, 1, 0.10)
            Text {
                id: readoutText
                objectName: "volumeBarReadout"
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: bar.shownValue + "%"
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: bar.compact ? 9 : 11
                font.bold: true
            }
        }
    }
    TapHandler {
        enabled: bar.interactive
        gesturePolicy: TapHandler.DragThreshold
        onTapped: (eventPoint) => bar.report(eventPoint.position.x)
    }
    DragHandler {
        id: drag
        enabled: bar.interactive
        target: null
        yAxis.enabled: false
        onActiveChanged: if (active) bar.report(centroid.position.x)
        onCentroidChanged: if (active) bar.report(centroid.position.x)
    }
    HoverHandler {
        enabled: bar.interactive
        cursorShape: Qt.PointingHandCursor
    }
}
