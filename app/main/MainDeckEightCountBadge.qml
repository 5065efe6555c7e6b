import QtQuick
import Korvanto

// The eight-count badge of the main deck: block and count at the (audio-sync corrected) position,
// counted from where the track's audible music begins.
Item {
    id: badge
    objectName: "mainDeckEightCountBadge"
    property var eightCountAnchors: []
    property real positionMs: 0
    property real durationMs: 0
    property string waveformPath: ""
    property bool playing: false

    readonly property alias badgeModel: badgeState
    readonly property bool hasPosition: badgeState.hasPosition
    readonly property string blockText: hasPosition ? String(badgeState.blockNumber) + "." : "–"
    readonly property string countText: hasPosition ? String(badgeState.count) : "–"
    readonly property bool accented: playing && hasPosition && badgeState.count === 1
    readonly property color accent: accented ? KvoTheme.green : "#8B5CF6"

    implicitWidth: 64
    implicitHeight: 30
    opacity: playing ? 1.0 : 0.62
    Behavior on opacity { NumberAnimation { duration: 140 } }

    Accessible.role: Accessible.StaticText
    Accessible.name: hasPosition ? "8er " + badgeState.blockNumber + ", Count " + badgeState.count
                                 : "8er-Zähler wartet auf den Liedanfang"

    KvoEightCountBadgeState {
        id: badgeState
        waveformPath: badge.waveformPath
        durationMs: badge.durationMs
        anchorsMs: badge.eightCountAnchors
        positionMs: badge.positionMs
    }

    // Pop on every change of block, count or playing.
    property string _popKey: badgeState.blockNumber + "/" + badgeState.count + "/" + playing
    on_PopKeyChanged: { pop.from = accented ? 1.12 : 1.0; pop.restart() }

    Item {
        id: body
        anchors.fill: parent
        NumberAnimation on scale { id: pop; running: false; to: 1.0; duration: 220; easing.type: Easing.OutBack }

        KvoSoftShadow {
            anchors.fill: parent
            radius: 9
            color: badge.accent
            strength: badge.accented ? 0.5 : 0
            blur: 12
            offsetY: 0
            layers: 4
        }
        Rectangle {
            anchors.fill: parent
            radius: 9
            color: Qt.rgba(badge.accent.r, badge.accent.g, badge.accent.b, badge.accented ? 0.22 : 0.13)
            border.width: badge.accented ? 1.5 : 1.0
            border.color: Qt.rgba(badge.accent.r, badge.accent.g, badge.accent.b, badge.accented ? 0.95 : 0.68)
            Behavior on color { ColorAnimation { duration: 120 } }
            Behavior on border.color { ColorAnimation { duration: 120 } }
        }
        Text {
            objectName: "mainDeckEightCountBlock"
            anchors.right: divider.left
            anchors.rightMargin: 5
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: badge.blockText
            color: Qt.rgba(1, 1, 1, 0.8)
            font.family: KvoTheme.fontFamily
            font.pixelSize: 10
            font.bold: true
        }
        Rectangle {
            id: divider
            x: 30
            width: 1
            height: parent.height - 12
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(1, 1, 1, 0.25)
        }
        Text {
            objectName: "mainDeckEightCountCount"
            anchors.left: divider.right
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: badge.countText
            color: "white"
            font.family: KvoTheme.fontFamily
            font.pixelSize: 17
            font.weight: Font.Black
        }
    }
}
