import QtQuick
import Korvanto

// One row of the stage's extra-track section: progress fill, name, played badge, the fade-out
// button and the wide play button. `row` is one map of KvoStageExtraTrackRules.rows.
Rectangle {
    id: tile
    objectName: "competition-extra-track-" + (row ? row.id : "")

    property var row: ({})
    property var metrics: ({})
    property bool portrait: true
    property bool english: false
    property var playCallback: null
    property var fadeOutCallback: null

    readonly property bool tinted: !!row.showsPlayedBadge

    radius: 13
    color: tinted ? "#2438BDF8" : row.active ? "#18FFFFFF" : "#0CFFFFFF"
    border.width: tinted ? 1.4 : 0
    border.color: "#7338BDF8"
    clip: true
    Behavior on color { ColorAnimation { duration: 180 } }

    Rectangle {
        objectName: "competition-extra-track-progress"
        width: tile.width * Math.max(0, Math.min(1, row.progress || 0))
        height: tile.height
        radius: tile.radius
        color: Qt.rgba(38 / 255, 224 / 255, 140 / 255, 1)
        opacity: row.progressOpacity || 0
        visible: width > 0
        Behavior on width { NumberAnimation { duration: 180 } }
    }

    Row {
        id: nameRow
        anchors.left: parent.left
        anchors.leftMargin: tile.portrait ? 14 : 12
        anchors.right: buttons.left
        anchors.rightMargin: tile.metrics.buttonGap
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Text {
            id: nameText
            objectName: "competition-extra-track-name"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, nameRow.width - (badge.visible ? badge.width + nameRow.spacing : 0))
            textFormat: Text.PlainText
            text: tile.row.name || ""
            font.family: KvoTheme.fontFamily
            font.pixelSize: tile.metrics.nameFont
            font.weight: Font.Bold
            color: tile.row.active || tile.row.played ? "#F2F5FA" : Qt.rgba(0.95, 0.96, 0.98, 0.62)
            elide: Text.ElideRight
            maximumLineCount: 1
            Behavior on color { ColorAnimation { duration: 180 } }
        }
        CompetitionPlayedBadge {
            id: badge
            anchors.verticalCenter: parent.verticalCenter
            visible: tile.tinted
            compact: !tile.portrait
            english: tile.english
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: tile.metrics.buttonGap
        anchors.verticalCenter: parent.verticalCenter
        spacing: tile.metrics.buttonGap

        CompetitionFadeTextButton {
            width: tile.metrics.fadeWidth
            height: tile.metrics.buttonHeight
            enabled: !!tile.row.fadeEnabled
            highlighted: !!tile.row.activePlaying
            compact: !tile.portrait
            english: tile.english
            pressedCallback: tile.fadeOutCallback
        }
        CompetitionWidePlayButton {
            width: tile.metrics.playWidth
            height: tile.metrics.buttonHeight
            enabled: !!tile.row.playEnabled
            pressedCallback: tile.playCallback
        }
    }
}
