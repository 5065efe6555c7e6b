import QtQuick
import Korvanto

// The "Gespielt" pill of an extra-track row whose track counts as played.
Rectangle {
    id: badge
    objectName: "competition-played-badge"

    property bool compact: false
    property bool english: false

    implicitWidth: label.implicitWidth + 2 * (compact ? 5 : 7)
    implicitHeight: label.implicitHeight + 2 * (compact ? 2 : 3)
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: "#4D38BDF8"
    border.width: 1
    border.color: "#A638BDF8"

    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: KvoStageExtraTrackRules.playedBadgeText(badge.english)
        font.family: KvoTheme.fontFamily
        font.pixelSize: badge.compact ? 8.5 : 10
        font.weight: Font.Black
        maximumLineCount: 1
        color: "#D6F1FF"
    }
}
