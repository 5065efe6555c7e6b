import QtQuick
import Korvanto

// The stage's list of the team's extra tracks: a frame with a header and one row per track, at
// most three rows high, fewer when its holder has no room for them (further rows scroll). Takes
// data and callbacks only; an empty list takes no space. Times are milliseconds; tracks are maps
// with id and name.
Item {
    id: section
    objectName: "competition-extra-tracks"

    property var extraTracks: []
    property var activeExtraTrackId: null
    property bool playing: false
    property real extraPositionMs: 0
    property real extraDurationMs: 0
    property bool blocked: false
    property bool landscape: false
    // The viewport's height is below 520 (used by the landscape layouts).
    property bool shortHeight: Window.window ? Window.window.height < 520 : false
    property int fadeOutSeconds: 3
    property var playedExtraTracks: []
    property var playExtraTrackCallback: null
    property var fadeOutExtraTrackCallback: null
    // The height the holder leaves the section: fewer rows show when three do not fit (at least one).
    property real room: Infinity

    readonly property bool english: KvoLocaleController.english
    readonly property int trackCount: extraTracks ? extraTracks.length : 0
    readonly property var metrics: KvoStageExtraTrackRules.metrics(landscape, shortHeight)
    readonly property bool hasPlay: typeof playExtraTrackCallback === "function"
    readonly property bool hasFade: typeof fadeOutExtraTrackCallback === "function"
    readonly property var rows: KvoStageExtraTrackRules.rows(extraTracks || [], activeExtraTrackId, playing,
                                                             extraPositionMs, extraDurationMs, blocked,
                                                             playedExtraTracks || [], hasPlay, hasFade, english)

    implicitWidth: trackCount > 0 ? 360 : 0
    readonly property int shownRows: KvoStageExtraTrackRules.shownRows(trackCount, landscape, shortHeight, room)
    implicitHeight: KvoStageExtraTrackRules.sectionHeight(trackCount, landscape, shortHeight, room)
    height: implicitHeight
    visible: trackCount > 0

    function trackAt(index) { return section.extraTracks[index] }

    Rectangle {
        anchors.fill: parent
        radius: section.metrics.frameRadius
        color: Qt.rgba(1, 1, 1, 0.035)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.09)

        Item {
            id: header
            x: section.metrics.padding
            y: section.metrics.padding
            width: parent.width - 2 * section.metrics.padding
            height: section.metrics.headerHeight

            KvoIcon {
                id: headerIcon
                anchors.verticalCenter: parent.verticalCenter
                width: section.metrics.titleFont + 5
                height: width
                name: "queueMusic"
                color: "#A8F0CC"
            }
            Text {
                objectName: "competition-extra-tracks-title"
                anchors.left: headerIcon.right
                anchors.leftMargin: 7
                anchors.right: fadeLabel.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: KvoStageExtraTrackRules.title(section.english)
                font.family: KvoTheme.fontFamily
                font.pixelSize: section.metrics.titleFont
                font.weight: Font.Black
                color: "#F2F5FA"
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                id: fadeLabel
                objectName: "competition-extra-tracks-fade"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: KvoStageExtraTrackRules.fadeLabel(section.fadeOutSeconds, section.english)
                font.family: KvoTheme.fontFamily
                font.pixelSize: section.metrics.titleFont - 2
                font.weight: Font.Bold
                color: KvoTheme.grey
            }
        }

        ListView {
            id: list
            objectName: "competition-extra-tracks-list"
            x: section.metrics.padding
            y: header.y + header.height + section.metrics.headerGap
            width: parent.width - 2 * section.metrics.padding
            height: parent.height - y - section.metrics.padding
            clip: true
            spacing: section.metrics.rowGap
            boundsBehavior: Flickable.StopAtBounds
            interactive: section.trackCount > section.shownRows
            model: section.rows
            delegate: CompetitionExtraTrackTile {
                required property var modelData
                required property int index
                width: list.width
                height: section.metrics.rowHeight
                row: modelData
                metrics: section.metrics
                portrait: !section.landscape
                english: section.english
                playCallback: section.hasPlay
                              ? function() { section.playExtraTrackCallback(section.trackAt(index)) } : null
                fadeOutCallback: section.hasFade
                                 ? function() { section.fadeOutExtraTrackCallback(section.trackAt(index)) } : null
            }
        }
    }
}
