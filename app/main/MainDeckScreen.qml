import QtQuick
import Korvanto

// The display block of the main deck: title, ready line, spectrum, progress (or seek bar), the
// times and in the middle the eight-count badge or the jump-to-time field. Made taller than its
// content, it shows the content larger and centred.
Item {
    id: screen
    objectName: "mainDeckScreen"
    property var team: null
    property real positionMs: 0
    property real durationMs: 0
    // Shown instead of the ready line: why the track cannot be played.
    property string trackError: ""
    property bool active: false
    property var bands: []
    property bool showAnalyzer: true
    property bool seekable: false
    property bool playing: false
    property string waveformPath: ""
    property int analyzerDelayMs: 0
    property bool eightCountBadgeEnabled: false
    property bool captureActive: false
    property var captureStartMs: null
    property var seekCallback: null
    readonly property bool english: KvoLocaleController.english

    readonly property real progress: KvoMainDeckRules.progress(positionMs, durationMs)
    readonly property real remainingMs: KvoMainDeckRules.remainingMs(positionMs, durationMs)
    readonly property bool hasTrack: KvoMainDeckRules.hasTrack(team)
    readonly property bool badgeShown: KvoMainDeckRules.badgeShown(eightCountBadgeEnabled, seekable, team, durationMs)
    readonly property string title: KvoMainDeckRules.title(team, english)

    // Given more height than its content needs, the content grows and sits in the middle. The
    // growth narrows the content, which may wrap the ready line onto more lines; so the growth is
    // measured with the ready line as the narrowest grown content wraps it (readyLineProbe), never
    // with the height its own width gives it, or the two would chase each other without end.
    // The title block's share is taken from the laid-out columns (their heights follow at the next
    // polish), not from the ready line's own height, which follows the growth.
    readonly property real contentScale: KvoMainDeckRules.displayScale(
        width, height, column.implicitHeight - titleColumn.implicitHeight + titleText.implicitHeight
                       + (readyLine.visible ? titleColumn.spacing + readyLineProbe.implicitHeight : 0))

    implicitHeight: column.implicitHeight + 28

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 18
        color: screen.captureActive ? Qt.rgba(0.94, 0.27, 0.27, 0.10) : Qt.rgba(0, 0, 0, 0.30)
        border.width: screen.captureActive ? 1.5 : 1
        border.color: screen.captureActive ? KvoTheme.red : Qt.rgba(1, 1, 1, 0.07)
        Behavior on color { ColorAnimation { duration: 180 } }
        Behavior on border.color { ColorAnimation { duration: 180 } }
    }
    KvoSoftShadow {
        anchors.fill: parent
        radius: 18
        color: KvoTheme.red
        strength: screen.captureActive ? 0.45 : 0
        blur: 16
        offsetY: 0
        layers: 4
        Behavior on strength { NumberAnimation { duration: 180 } }
    }

    Column {
        id: column
        objectName: "mainDeckScreenContent"
        x: 14
        y: Math.max(14, (screen.height - implicitHeight * screen.contentScale) / 2)
        width: (parent.width - 28) / screen.contentScale
        scale: screen.contentScale
        transformOrigin: Item.TopLeft
        spacing: 8

        Item {
            width: parent.width
            height: titleColumn.implicitHeight
            Column {
                id: titleColumn
                anchors.left: parent.left
                anchors.right: captureChip.visible ? captureChip.left : parent.right
                anchors.rightMargin: captureChip.visible ? 10 : 0
                spacing: 2
                Text {
                    id: titleText
                    objectName: "mainDeckTitle"
                    width: parent.width
                    textFormat: Text.PlainText
                    text: screen.title
                    horizontalAlignment: screen.captureActive ? Text.AlignLeft : Text.AlignHCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: screen.captureActive ? "white" : (screen.hasTrack ? KvoTheme.brightGreen : KvoTheme.red)
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 20
                    font.weight: Font.Black
                }
                Text {
                    id: readyLine
                    objectName: "mainDeckReadyLine"
                    width: parent.width
                    // Grown, it keeps the lines the probe needs, and its text sits in their middle.
                    height: screen.contentScale > 1 ? readyLineProbe.implicitHeight : implicitHeight
                    verticalAlignment: Text.AlignVCenter
                    visible: screen.hasTrack
                    textFormat: Text.PlainText
                    text: KvoMainDeckRules.readyLine(screen.durationMs, screen.english, screen.trackError)
                    horizontalAlignment: screen.captureActive ? Text.AlignLeft : Text.AlignHCenter
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 3
                    color: screen.trackError.length > 0 ? KvoTheme.red : KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 12
                    font.bold: true
                }
            }
            // The ready line as wide as the grown content is at the narrowest; never shown.
            Text {
                id: readyLineProbe
                visible: false
                width: KvoMainDeckRules.displayReferenceWidth() - (captureChip.visible ? captureChip.width + 10 : 0)
                textFormat: Text.PlainText
                text: readyLine.text
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 3
                font: readyLine.font
            }
            Rectangle {
                id: captureChip
                objectName: "mainDeckCaptureChip"
                visible: screen.captureActive
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: chipRow.implicitWidth + 16
                height: 26
                radius: 13
                color: Qt.rgba(0.94, 0.27, 0.27, 0.18)
                border.color: Qt.rgba(0.94, 0.27, 0.27, 0.7)
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 6
                    Rectangle {
                        width: 8; height: 8; radius: 4
                        anchors.verticalCenter: parent.verticalCenter
                        color: KvoTheme.red
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: "CUT " + KvoTimeFunctions.formatTime(screen.captureStartMs !== null
                                                                   && screen.captureStartMs !== undefined
                                                                   ? screen.captureStartMs : 0)
                        color: "white"
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 11
                        font.bold: true
                    }
                }
            }
        }

        KvoAnalyzer {
            objectName: "mainDeckAnalyzer"
            visible: screen.showAnalyzer
            width: parent.width
            height: visible ? 56 : 0
            active: screen.active
            bands: screen.bands
        }

        Item {
            width: parent.width
            height: screen.seekable ? scrubber.implicitHeight : 4
            MainDeckScrubber {
                id: scrubber
                visible: screen.seekable
                width: parent.width
                height: implicitHeight
                value: screen.progress
                durationMs: screen.durationMs
                seekCallback: screen.seekCallback
            }
            Rectangle {
                objectName: "mainDeckProgressBar"
                visible: !screen.seekable
                width: parent.width
                height: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.12)
                Rectangle {
                    width: parent.width * screen.progress
                    height: parent.height
                    radius: 2
                    color: screen.captureActive ? "#FCA5A5" : "white"
                }
            }
        }

        Item {
            width: parent.width
            height: 34
            Text {
                objectName: "mainDeckElapsed"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: KvoTimeFunctions.formatTime(screen.positionMs)
                color: "white"
                font.family: KvoTheme.fontFamily
                font.pixelSize: 15
                font.bold: true
            }
            Loader {
                anchors.centerIn: parent
                active: screen.badgeShown || screen.seekable
                sourceComponent: screen.badgeShown ? badgeComponent : fieldComponent
            }
            Text {
                objectName: "mainDeckRemaining"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: "-" + KvoTimeFunctions.formatTime(screen.remainingMs)
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 15
                font.bold: true
            }
        }
    }

    Component {
        id: badgeComponent
        MainDeckEightCountBadge {
            eightCountAnchors: screen.team ? screen.team.anchorsMs : []
            positionMs: KvoMainDeckRules.compensatedPositionMs(screen.analyzerDelayMs, screen.durationMs,
                                                               screen.playing, screen.positionMs)
            durationMs: screen.durationMs
            waveformPath: screen.waveformPath
            playing: screen.playing
        }
    }
    Component {
        id: fieldComponent
        MainDeckSeekTimeField {
            positionMs: screen.positionMs
            durationMs: screen.durationMs
            seekCallback: screen.seekCallback
        }
    }
}
