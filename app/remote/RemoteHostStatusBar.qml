import QtQuick
import Korvanto

// The connection pill: online a light green label on a dark fill with the heartbeat dot, which
// pulses once for every new remoteCount; offline amber ("Standalone") or red ("Offline") with a
// still dot. Condensed, the label is short. It may collapse to its dot only while online.
KvoCollapsibleStatusPill {
    id: bar
    objectName: "remoteHostStatusBar"
    property int remoteCount: 0
    property string statusText: ""
    property bool online: false
    property bool standaloneMode: false
    property bool condensed: false
    property bool allowCollapse: false
    readonly property string shownText: KvoStatusRowRules.remoteHostStatusLabel(statusText, online, standaloneMode,
                                                                                condensed, remoteCount)
    readonly property color tone: online ? "#B9F7D2" : standaloneMode ? KvoTheme.amber : KvoTheme.red
    label: shownText
    tooltip: shownText
    labelColor: tone
    backgroundColor: online ? Qt.rgba(0.04, 0.09, 0.07, 0.92) : Qt.rgba(tone.r, tone.g, tone.b, 0.12)
    borderColor: Qt.rgba(tone.r, tone.g, tone.b, 0.38)
    collapsible: allowCollapse && online
    leading: online ? heartbeat : stillDot

    Component {
        id: heartbeat
        HeartbeatDot { pulseKey: bar.remoteCount }
    }
    Component {
        id: stillDot
        StaticStatusDot { dotColor: bar.tone }
    }
}
