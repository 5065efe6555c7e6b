import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// One cut of the cuts panel: number badge, name, start and end, PLAY, pause and a locate or delete
// button. A plain view: its texts, flags and callbacks come from the panel (host or remote); a
// callback that is null disables its control.
Item {
    id: card
    // The card's cut is the playing cut.
    property bool active: false
    // Share 0..1 of the card filled from the left.
    property real progress: 0
    // 1-based cut number; null hides the badge.
    property var number: null
    property var numberTapCallback: null
    property string title: ""
    // minutes:seconds, or "--:--".
    property string startText: "--:--"
    property string endText: "--:--"
    // Name and time rows faded and not editable; the play row stays as it is.
    property bool dimmed: false
    property bool pauseEnabled: false
    property var playCallback: null
    property var pauseCallback: null
    property var startTapCallback: null
    property var endTapCallback: null
    // Set: the name is an editable field (called with the typed name).
    property var renameCallback: null
    property var startSubmittedCallback: null
    property var endSubmittedCallback: null
    // The action button locates (true) or deletes (false).
    property bool locateMode: true
    property bool locateEnabled: true
    property var locateCallback: null
    property bool deleteEnabled: true
    property var deleteCallback: null
    property bool showDragHandle: false

    readonly property real shownProgress: KvoCutCardRules.progress(progress)
    readonly property real radius: 16
    readonly property real fadedOpacity: 0.34
    readonly property color green: KvoTheme.green

    implicitWidth: 360
    implicitHeight: rows.implicitHeight + 28

    KvoSoftShadow {
        anchors.fill: parent
        visible: card.active
        radius: card.radius
        color: Qt.rgba(card.green.r, card.green.g, card.green.b, 0.12)
        strength: 1.0
        blur: 12
        offsetY: 0
        layers: 4
    }
    // The background split hard at the progress: green up to it, dark grey after it.
    Item {
        objectName: "cut-card-progress"
        width: card.width * card.shownProgress
        height: card.height
        clip: true
        Rectangle {
            width: card.width
            height: card.height
            radius: card.radius
            color: Qt.rgba(card.green.r, card.green.g, card.green.b, 0.18)
        }
    }
    Item {
        x: card.width * card.shownProgress
        width: card.width - x
        height: card.height
        clip: true
        Rectangle {
            x: -parent.x
            width: card.width
            height: card.height
            radius: card.radius
            color: "#66303035"
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        border.width: 1
        border.color: card.active ? Qt.rgba(card.green.r, card.green.g, card.green.b, 0.35)
                                  : Qt.rgba(1, 1, 1, 0.10)
    }

    Column {
        id: rows
        x: 14
        y: 14
        width: card.width - 28
        spacing: 10

        // Name row.
        Item {
            objectName: "cut-name-row"
            width: parent.width
            height: 34
            opacity: card.dimmed ? card.fadedOpacity : 1
            Row {
                id: lead
                height: parent.height
                spacing: 8
                KvoIcon {
                    visible: card.showDragHandle
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    name: "drag"
                    color: KvoTheme.grey
                }
                CutNumberBadge {
                    visible: card.number !== null && card.number !== undefined
                    anchors.verticalCenter: parent.verticalCenter
                    number: visible ? card.number : 0
                    tapCallback: card.numberTapCallback
                }
            }
            Item {
                id: nameBox
                anchors.left: lead.right
                anchors.leftMargin: lead.width > 0 ? 8 : 0
                anchors.right: action.left
                anchors.rightMargin: 8
                height: parent.height
                InlineCutTextField {
                    objectName: "cut-name-field"
                    visible: typeof card.renameCallback === "function"
                    anchors.fill: parent
                    value: card.title
                    inputEnabled: !card.dimmed
                    submittedCallback: card.renameCallback
                    hintText: "Cut"
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "cut-name-text"
                    visible: typeof card.renameCallback !== "function"
                    anchors.fill: parent
                    textFormat: Text.PlainText
                    text: card.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    verticalAlignment: Text.AlignVCenter
                    color: KvoTheme.textOnSurface
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.Bold
                }
            }
            // Locate or delete.
            Item {
                id: action
                readonly property var handler: card.locateMode
                                               ? (card.locateEnabled ? card.locateCallback : null)
                                               : (card.deleteEnabled ? card.deleteCallback : null)
                readonly property bool interactive: typeof handler === "function"
                readonly property color tint: !interactive ? KvoTheme.grey
                                              : card.locateMode ? KvoTheme.blue : "#DD5648"
                objectName: card.locateMode ? "cut-locate-action" : "cut-delete-action"
                anchors.right: parent.right
                width: 34
                height: 34
                opacity: interactive ? 1 : 0.45
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: Qt.rgba(action.tint.r, action.tint.g, action.tint.b,
                                   actionArea.containsMouse && action.interactive ? 0.24 : 0.14)
                    border.width: 1
                    border.color: Qt.rgba(action.tint.r, action.tint.g, action.tint.b, 0.45)
                }
                KvoIcon {
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    name: "locate"
                    color: action.tint
                    opacity: card.locateMode ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 180 } }
                }
                KvoIcon {
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    name: "delete"
                    color: action.tint
                    opacity: card.locateMode ? 0 : 1
                    Behavior on opacity { NumberAnimation { duration: 180 } }
                }
                MouseArea {
                    id: actionArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: action.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: if (action.interactive) action.handler()
                    ToolTip.visible: containsMouse
                    ToolTip.delay: 400
                    ToolTip.text: card.locateMode ? "Main Player an diesem Cut starten"
                                                  : KvoCutCardRules.deleteTooltip(card.deleteEnabled)
                }
            }
        }

        // Time row.
        Row {
            objectName: "cut-time-row"
            width: parent.width
            spacing: 10
            opacity: card.dimmed ? card.fadedOpacity : 1
            TimeField {
                objectName: "cut-start-field"
                width: (parent.width - parent.spacing) / 2
                label: "Start"
                value: card.startText
                inputEnabled: !card.dimmed && typeof card.startSubmittedCallback === "function"
                submittedCallback: card.startSubmittedCallback
                tapCallback: card.dimmed ? null : card.startTapCallback
            }
            TimeField {
                objectName: "cut-end-field"
                width: (parent.width - parent.spacing) / 2
                label: "Ende"
                value: card.endText
                inputEnabled: !card.dimmed && typeof card.endSubmittedCallback === "function"
                submittedCallback: card.endSubmittedCallback
                tapCallback: card.dimmed ? null : card.endTapCallback
            }
        }

        // Play row, never faded.
        Item {
            objectName: "cut-play-row"
            width: parent.width
            height: 44
            SegmentPlayButton {
                objectName: "cut-play"
                anchors.left: parent.left
                anchors.right: pause.left
                anchors.rightMargin: 10
                height: parent.height
                playEnabled: typeof card.playCallback === "function"
                pressedCallback: card.playCallback
            }
            SegmentPauseButton {
                id: pause
                objectName: "cut-pause"
                anchors.right: parent.right
                height: parent.height
                pauseEnabled: card.pauseEnabled
                pressedCallback: card.pauseCallback
            }
        }
    }
}
