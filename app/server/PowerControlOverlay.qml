import QtQuick
import Korvanto

// The power countdown over the whole page: 30 seconds, then the PC powers off unless somebody
// cancels or restarts. A tap on the dark area cancels; only the first action counts. German only.
Item {
    id: overlay
    objectName: "powerControlOverlay"
    property string source: ""
    property var cancelCallback: null
    property var powerOffCallback: null
    property var rebootCallback: null
    property KvoUiClock uiClock: null

    function act(callback) {
        if (countdown.takeAction() && typeof callback === "function")
            callback()
    }

    KvoPowerCountdown {
        id: countdown
        clock: overlay.uiClock
        onExpired: if (typeof overlay.powerOffCallback === "function") overlay.powerOffCallback()
    }
    Component.onCompleted: countdown.start()
    Component.onDestruction: countdown.stop()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.8)
        MouseArea {
            anchors.fill: parent
            onClicked: overlay.act(overlay.cancelCallback)
        }
    }
    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(480, overlay.width - 36)
        height: column.implicitHeight + 48
        radius: 22
        color: "#F0121318"
        border.color: "#DD5648"
        border.width: 1.5
        MouseArea { anchors.fill: parent } // a tap on the card does nothing
        Column {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 14
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "PC herunterfahren?"
                color: "white"
                font.family: KvoTheme.fontFamily
                font.pixelSize: 26
                font.weight: Font.Black
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "powerCountdownText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.StyledText
                text: "Korvanto fährt diesen Host in <font color=\"#EF4444\" size=\"5\"><b>"
                      + countdown.secondsLeft + "</b></font> Sekunden automatisch herunter."
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: 15
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "powerSourceText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: overlay.source.trim() !== ""
                      ? "Ausgelöst von " + overlay.source + ". Bitte bestätigen, neu starten oder abbrechen."
                      : "Bitte bestätige, dass dieser PC heruntergefahren werden soll."
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 13
                // The name is the remote's own: a word longer than the card is broken, and however
                // long the name, it never pushes the buttons away.
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Row {
                width: parent.width
                spacing: 10
                Repeater {
                    model: [
                        { key: "power-cancel", label: "Abbrechen", filled: false },
                        { key: "power-reboot", label: "Neustart", filled: false },
                        { key: "power-off", label: "Runterfahren", filled: true },
                    ]
                    delegate: Rectangle {
                        objectName: modelData.key
                        width: (column.width - 20) / 3
                        height: 46
                        radius: 12
                        color: modelData.filled ? "#DD5648" : "transparent"
                        border.color: modelData.filled ? "#DD5648" : Qt.rgba(1, 1, 1, 0.35)
                        opacity: countdown.done ? 0.5 : 1
                        Text {
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: modelData.label
                            color: "white"
                            font.family: KvoTheme.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.Black
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: overlay.act(index === 0 ? overlay.cancelCallback
                                                 : index === 1 ? overlay.rebootCallback : overlay.powerOffCallback)
                        }
                    }
                }
            }
        }
    }
}
