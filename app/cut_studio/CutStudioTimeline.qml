import QtQuick
import QtQuick.Layouts
import Korvanto

// The cut studio's waveform timeline: the playhead stays in the centre and the song moves under
// it. A tap or a horizontal drag on the canvas seeks; the header zooms, the footer marks eight
// counts, sets and jumps to a cue and (when given) holds volume, back-to-start and PLAY/PAUSE.
// Its state keeps zoom, cue, preview and a local copy of the anchors between input changes.
Item {
    id: timeline
    // Inputs, in this order. Times in milliseconds; cuts as maps of name, start and end (seconds).
    property real positionMs: 0
    property real durationMs: 0
    property bool playing: false
    property bool captureActive: false
    property var cuts: []
    property var seekCallback: null
    property var waveformPath: null
    property real audioSyncDelayMs: 0
    property var eightCountAnchorsMs: []
    property bool compact: false
    property var togglePlayCallback: null
    property var volume: null
    property var volumeChangedCallback: null
    property var resetCallback: null
    property var doneCallback: null
    property var eightCountAnchorsChangedCallback: null
    property bool showEightCountMarkButton: false
    // The clock of the running position and the preview hold; the real one when null.
    property KvoUiClock uiClock: null

    readonly property alias timelineState: timelineState
    readonly property bool durationKnown: timelineState.durationKnown
    readonly property color green: KvoTheme.green
    readonly property color red: "#E6604D"

    implicitWidth: 900
    implicitHeight: compact ? 168 : 250

    function call(callback) {
        if (typeof callback === "function")
            callback()
    }

    KvoCutStudioTimelineState {
        id: timelineState
        positionMs: timeline.positionMs
        durationMs: timeline.durationMs
        playing: timeline.playing
        cuts: timeline.cuts ? timeline.cuts : []
        waveformPath: timeline.waveformPath ? String(timeline.waveformPath) : ""
        audioSyncDelayMs: timeline.audioSyncDelayMs
        eightCountAnchorsMs: timeline.eightCountAnchorsMs ? timeline.eightCountAnchorsMs : []
        compact: timeline.compact
        uiClock: timeline.uiClock
        onSeekRequested: (target) => {
            if (typeof timeline.seekCallback === "function")
                timeline.seekCallback(target)
        }
        onEightCountAnchorsEdited: (anchors) => {
            if (typeof timeline.eightCountAnchorsChangedCallback === "function")
                timeline.eightCountAnchorsChangedCallback(anchors)
        }
    }
    // While playing the shown position runs on with every frame.
    FrameAnimation {
        running: timelineState.clockRunning && timeline.visible
        onTriggered: timelineState.tick()
    }

    KvoSoftShadow {
        anchors.fill: box
        radius: box.radius
        color: timeline.red
        strength: timeline.captureActive ? 0.35 : 0
        blur: 16
        offsetY: 0
        layers: 5
        Behavior on strength { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
    }
    Rectangle {
        id: box
        objectName: "cut-studio-timeline"
        anchors.fill: parent
        radius: timeline.compact ? 12 : 16
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: "#141922" }
            GradientStop { position: 1.0; color: "#0A0D12" }
        }
        border.width: timeline.captureActive ? 2 : 1
        border.color: timeline.captureActive ? timeline.red
                                             : Qt.rgba(timeline.green.r, timeline.green.g, timeline.green.b, 0.34)
        Behavior on border.color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
        Accessible.role: Accessible.Slider
        Accessible.name: "Cut-Studio-Zeitleiste"
        Accessible.description: KvoTimeFunctions.formatTime(timelineState.visiblePositionMs)

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: timeline.compact ? 8 : 12
            spacing: timeline.compact ? 6 : 8

            // Header.
            RowLayout {
                Layout.fillWidth: true
                spacing: timeline.compact ? 6 : 9
                KvoIcon {
                    Layout.preferredWidth: timeline.compact ? 15 : 18
                    Layout.preferredHeight: Layout.preferredWidth
                    name: "equalizer"
                    color: timeline.green
                }
                Text {
                    text: "ZEITLEISTE"
                    color: KvoTheme.textOnSurface
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: timeline.compact ? 10 : 12
                    font.weight: Font.Black
                    font.letterSpacing: 1.2
                }
                CutStudioZoomControls {
                    compact: timeline.compact
                    windowMs: timelineState.windowMs
                    canZoomOut: timelineState.canZoomOut
                    canZoomIn: timelineState.canZoomIn
                    zoomOutCallback: function() { timelineState._zoomOut() }
                    zoomInCallback: function() { timelineState._zoomIn() }
                }
                Row {
                    objectName: "cut-studio-waveform-loading"
                    visible: timelineState.waveformLoading
                    spacing: 6
                    Item {
                        width: 12
                        height: 12
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle {
                            anchors.fill: parent
                            radius: 6
                            color: "transparent"
                            border.width: 2
                            border.color: Qt.rgba(timeline.green.r, timeline.green.g, timeline.green.b, 0.3)
                        }
                        Rectangle {
                            width: 4
                            height: 4
                            radius: 2
                            x: 4
                            y: 0
                            color: timeline.green
                        }
                        RotationAnimation on rotation {
                            running: timelineState.waveformLoading
                            loops: Animation.Infinite
                            from: 0
                            to: 360
                            duration: 900
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: timeline.compact ? "ANALYSE" : "WAVEFORM WIRD ANALYSIERT"
                        color: timeline.green
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: timeline.compact ? 8 : 9
                        font.weight: Font.Black
                        font.letterSpacing: 0.6
                    }
                }
                Item { Layout.fillWidth: true }
                Rectangle {
                    objectName: "cut-studio-current-position"
                    readonly property string shown: positionText.text
                    Layout.preferredWidth: positionText.implicitWidth + (timeline.compact ? 12 : 16)
                    Layout.preferredHeight: timeline.compact ? 20 : 24
                    radius: height / 2
                    color: timelineState.dragging ? Qt.rgba(timeline.green.r, timeline.green.g, timeline.green.b, 0.18)
                                                  : Qt.rgba(1, 1, 1, 0.06)
                    Text {
                        id: positionText
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: KvoTimeFunctions.formatTime(timelineState.visiblePositionMs)
                        color: timelineState.dragging ? timeline.green : KvoTheme.textOnSurface
                        // The theme's font has digits of one width, so the time does not jitter.
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: timeline.compact ? 11 : 13
                        font.weight: Font.Black
                    }
                }
                Item {
                    objectName: "cut-studio-return-main-player"
                    Layout.preferredWidth: doneRow.implicitWidth + 12
                    Layout.preferredHeight: timeline.compact ? 22 : 26
                    Row {
                        id: doneRow
                        anchors.centerIn: parent
                        spacing: 4
                        KvoIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: timeline.compact ? 14 : 16
                            height: width
                            name: "arrowBack"
                            color: timeline.green
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: timeline.compact ? "Fertig" : "Main Player"
                            color: timeline.green
                            font.family: KvoTheme.fontFamily
                            font.pixelSize: timeline.compact ? 11 : 13
                            font.weight: Font.Bold
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: timeline.call(timeline.doneCallback)
                    }
                }
            }

            // Canvas.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                KvoCutStudioTimelineCanvas {
                    id: canvas
                    objectName: "cut-studio-timeline-canvas"
                    anchors.fill: parent
                    timeline: timelineState
                }
                MouseArea {
                    id: scrubber
                    objectName: "cut-studio-timeline-scrubber"
                    anchors.fill: parent
                    // Opaque: it takes every touch; only a known duration makes it seek.
                    preventStealing: true
                    cursorShape: timeline.durationKnown ? Qt.PointingHandCursor : Qt.ArrowCursor
                    property real pressX: 0
                    property bool dragged: false
                    onPressed: (mouse) => {
                        pressX = mouse.x
                        dragged = false
                        if (timeline.durationKnown)
                            timelineState.previewTap(mouse.x, width)
                    }
                    onPositionChanged: (mouse) => {
                        if (!timeline.durationKnown)
                            return
                        if (!dragged && Math.abs(mouse.x - pressX) >= Qt.styleHints.startDragDistance) {
                            // A horizontal move turns the tap into a drag from where it began.
                            dragged = true
                            timelineState.cancelTap()
                            timelineState.beginDrag(pressX)
                        }
                        if (dragged)
                            timelineState.updateDrag(mouse.x, width)
                    }
                    onReleased: {
                        if (!timeline.durationKnown)
                            return
                        if (dragged)
                            timelineState.endDrag()
                        else
                            timelineState.commitPreview()
                        dragged = false
                    }
                    onCanceled: {
                        if (dragged)
                            timelineState.cancelDrag()
                        else
                            timelineState.cancelTap()
                        dragged = false
                    }
                }
            }

            // Footer.
            RowLayout {
                id: footer
                Layout.fillWidth: true
                spacing: timeline.compact ? 6 : 10
                readonly property bool compactRow: KvoCutStudioTimelineRules.controlRowCompact(timeline.compact,
                                                                                                controls.width)
                Text {
                    visible: !timeline.compact
                    text: "0:00"
                    color: KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.Bold
                }
                Item {
                    id: controls
                    Layout.fillWidth: true
                    Layout.preferredHeight: footer.compactRow ? 36 : 46
                    Text {
                        objectName: "cut-studio-drag-hint"
                        anchors.centerIn: parent
                        visible: timelineState.dragging
                        text: "Loslassen zum Springen"
                        color: timeline.green
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: timeline.compact ? 11 : 13
                        font.weight: Font.Black
                    }
                    RowLayout {
                        objectName: "cut-studio-control-row"
                        anchors.fill: parent
                        visible: !timelineState.dragging
                        spacing: footer.compactRow ? 6 : 10
                        CutStudioEightCountControl {
                            anchorsMs: timelineState.localEightCountAnchorsMs
                            compact: footer.compactRow
                            controlEnabled: timeline.durationKnown
                            showMarkButton: timeline.showEightCountMarkButton
                            markCallback: function() { timelineState._markEightCountOne() }
                            undoCallback: function() { timelineState._undoEightCountOne() }
                            clearCallback: function() { timelineState._clearEightCounts() }
                        }
                        CutStudioCueControl {
                            cueMs: timelineState.cueMs
                            compact: footer.compactRow
                            controlEnabled: timeline.durationKnown
                            setOrJumpCallback: function() { timelineState._setOrJumpCue() }
                            clearCallback: function() { timelineState._clearCue() }
                        }
                        Item { Layout.fillWidth: true }
                        VolumeBar {
                            objectName: "cut-studio-volume"
                            visible: timeline.volume !== null && timeline.volume !== undefined
                            Layout.preferredWidth: KvoCutStudioTimelineRules.volumeBarWidth(footer.compactRow,
                                                                                            controls.width)
                            Layout.preferredHeight: implicitHeight
                            compact: footer.compactRow
                            label: "Lautstärke"
                            value: visible ? timeline.volume : 0
                            changedCallback: timeline.volumeChangedCallback
                        }
                        CutStudioTimelineControl {
                            objectName: "cut-studio-reset"
                            visible: typeof timeline.resetCallback === "function"
                            icon: "restart"
                            label: "Zum Anfang"
                            compact: footer.compactRow
                            pressedCallback: timeline.durationKnown ? timeline.resetCallback : null
                        }
                        CutStudioPlayButton {
                            visible: typeof timeline.togglePlayCallback === "function"
                            playing: timeline.playing
                            compact: footer.compactRow
                            controlEnabled: timeline.durationKnown
                            pressedCallback: timeline.togglePlayCallback
                        }
                    }
                }
                Text {
                    objectName: "cut-studio-remaining"
                    textFormat: Text.PlainText
                    text: "-" + KvoTimeFunctions.formatTime(timelineState.remainingMs)
                    color: KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: timeline.compact ? 10 : 11
                    font.weight: Font.Bold
                }
            }
        }
    }
}
