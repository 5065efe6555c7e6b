import QtQuick
import Korvanto

// A team of the stage's team sheet: the name centred in the heaviest weight, at most two lines; the
// current team green, the others alternating between a lighter and a fainter fill.
Item {
    id: card
    property var team: null
    property bool selected: false
    property bool alternate: false
    property bool grid: false
    property var tapCallback: null

    readonly property string label: KvoCompetitionRules.teamCardName(team ? team.name : "", KvoLocaleController.english)
    readonly property real fontSize: KvoCompetitionRules.teamCardFontSize(label, grid)
    readonly property alias nameItem: name

    implicitHeight: Math.max(KvoCompetitionRules.teamCardMinHeight(grid), name.implicitHeight + 28)

    Rectangle {
        anchors.fill: parent
        radius: card.grid ? 16 : 18
        color: card.selected ? Qt.rgba(0.18, 0.75, 0.42, area.pressed ? 0.26 : 0.18)
             : Qt.rgba(1, 1, 1, (card.alternate ? 0.075 : 0.04) + (area.pressed ? 0.05 : 0))
        border.width: card.selected ? 2 : 1
        border.color: card.selected ? KvoTheme.green : Qt.rgba(1, 1, 1, 0.09)
    }
    Text {
        id: name
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 14
        anchors.verticalCenter: parent.verticalCenter
        text: card.label
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.family: KvoTheme.fontFamily
        font.pixelSize: card.fontSize
        font.weight: Font.Black
        color: card.selected ? "#C9F7DD" : "#F2F5FA"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (typeof card.tapCallback === "function") card.tapCallback()
    }
}
