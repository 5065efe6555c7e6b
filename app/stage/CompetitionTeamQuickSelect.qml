import QtQuick
import Korvanto

// The team name as a large tappable card; a tap opens the team choice. Centred, at most 520 wide,
// at least 92 high; the font follows the number of characters.
Item {
    id: select
    objectName: "stage-team-select"
    property var team: null
    property var tapCallback: null
    property int maxLines: 1

    readonly property string label: KvoCompetitionRules.teamSelectText(team, KvoLocaleController.english)
    readonly property real fontSize: KvoCompetitionRules.teamSelectFontSize(label, maxLines)
    readonly property alias nameItem: name

    implicitWidth: 520
    implicitHeight: Math.max(92, name.implicitHeight + 44)

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Qt.rgba(1, 1, 1, area.pressed ? 0.10 : 0.055)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.10)
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 18
            anchors.rightMargin: 18
            anchors.bottomMargin: 1
            height: 2
            radius: 1
            color: Qt.rgba(0.66, 0.94, 0.80, 0.38)
        }
    }
    Text {
        id: name
        objectName: "stage-team-select-name"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -7
        text: select.label
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: select.maxLines > 1 ? Text.Wrap : Text.NoWrap
        maximumLineCount: select.maxLines
        elide: Text.ElideRight
        lineHeightMode: Text.ProportionalHeight
        lineHeight: select.maxLines > 1 ? 1.05 : 1.0
        font.family: KvoTheme.fontFamily
        font.pixelSize: select.fontSize
        font.weight: Font.Black
        color: select.team ? "#F2F5FA" : KvoTheme.grey
    }
    KvoIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: name.bottom
        anchors.topMargin: 2
        width: 20
        height: 20
        name: "chevronDown"
        color: KvoTheme.grey
    }
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (typeof select.tapCallback === "function") select.tapCallback()
    }
}
