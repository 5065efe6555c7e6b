import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The cuts panel's title "Cut Studio" with a flag: tapping it switches cut-marking mode. Green
// while the mode is on; without tapCallback it does not react and, while off, its flag is faint.
Item {
    id: title
    objectName: "cut-mark-mode"
    property bool cutMarkMode: false
    property var tapCallback: null
    property var metrics: KvoLayout.metrics(Window.width, Window.height)
    readonly property bool english: KvoLocaleController.english

    readonly property bool interactive: typeof tapCallback === "function"
    readonly property bool phoneLandscape: metrics.layoutClass === "phoneLandscape"
    readonly property string tooltip: KvoCutCardRules.modeTooltip(cutMarkMode, english)

    implicitWidth: Math.max(phoneLandscape ? 124 : 150, row.implicitWidth + 16)
    implicitHeight: Math.max(metrics.headerButtonSize, row.implicitHeight)

    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.selectable: true
    Accessible.selected: cutMarkMode

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: area.containsMouse && title.interactive ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
    }
    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 8
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Cut Studio"
            color: title.cutMarkMode ? KvoTheme.green : KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: title.metrics.bevelBarTitleSize
            font.weight: Font.Bold
            Behavior on color { ColorAnimation { duration: 180 } }
        }
        KvoIcon {
            objectName: "cut-mark-mode-flag"
            anchors.verticalCenter: parent.verticalCenter
            width: title.metrics.headerIconSize - 1
            height: width
            name: "flag"
            color: title.cutMarkMode ? KvoTheme.green : KvoTheme.grey
            opacity: !title.cutMarkMode && !title.interactive ? 0.5 : 1
            Behavior on color { ColorAnimation { duration: 180 } }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: title.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (title.interactive) title.tapCallback()
        ToolTip.visible: containsMouse
        ToolTip.delay: 400
        ToolTip.text: title.tooltip
    }
}
