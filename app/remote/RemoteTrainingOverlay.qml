import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The training card over the whole screen: the mode's title, its state, the three transport buttons,
// the track chooser (only with songs and not for "tabata"), the mode's emoji and its volume. It
// keeps nothing of its own: every control reports through its callback. The host shows it with its
// songs and a chooser; the remote without both, so there it always counts as having files.
Item {
    id: overlay
    objectName: "remoteSpecialOverlay"
    property string mode: "tabata"
    property bool playing: false
    property int volume: 50
    property var closeCallback: null
    property var togglePlayCallback: null
    property var resetCallback: null
    property var nextCallback: null
    property var volumeChangedCallback: null
    property var songs: []
    property int selectedSong: 0
    property var songSelectedCallback: null

    readonly property int songCount: songs ? songs.length : 0
    readonly property bool hasChooser: typeof songSelectedCallback === "function"
    readonly property var view: KvoRemoteMenuRules.trainingCard(mode, playing, songCount, selectedSong, hasChooser)
    readonly property bool hasFiles: view.hasFiles

    function call(callback, argument) {
        if (typeof callback === "function")
            callback(argument)
    }
    // Without files the transport buttons are inert.
    function whenFiles(callback) {
        return overlay.hasFiles && typeof callback === "function" ? function() { callback() } : null
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0.02, 0.025, 0.04, 0.95)
    }
    // Takes every tap and wheel meant for what lies under it.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function(wheel) { wheel.accepted = true }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.margins: 18
        contentWidth: width
        contentHeight: Math.max(height, card.height)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        KvoCard {
            id: card
            opaque: true
            width: Math.min(420, flick.width)
            height: column.implicitHeight + 48
            x: (flick.width - width) / 2
            y: Math.max(0, (flick.height - height) / 2)

            Column {
                id: column
                x: 24
                y: 24
                width: card.width - 48
                spacing: 18

                Item {
                    width: parent.width
                    height: 44
                    Text {
                        objectName: "training-title"
                        anchors.left: parent.left
                        anchors.right: closeButton.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: overlay.view.title
                        elide: Text.ElideRight
                        color: "white"
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 20
                        font.weight: Font.Black
                        font.letterSpacing: 1.2
                    }
                    HeaderIconButton {
                        id: closeButton
                        objectName: "training-close"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "close"
                        pressedCallback: function() { overlay.call(overlay.closeCallback) }
                    }
                }

                Text {
                    objectName: "training-status"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: overlay.view.status
                    color: !overlay.hasFiles ? KvoTheme.red : overlay.playing ? KvoTheme.green : KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Black
                    font.letterSpacing: 1.5
                }

                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 22
                    RoundControlButton {
                        objectName: "training-reset"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "restart"
                        size: 48
                        pressedCallback: overlay.whenFiles(overlay.resetCallback)
                    }
                    RoundControlButton {
                        objectName: "training-play"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: overlay.playing ? "stop" : "play"
                        size: 64
                        highlighted: overlay.playing
                        pressedCallback: overlay.whenFiles(overlay.togglePlayCallback)
                    }
                    RoundControlButton {
                        objectName: "training-next"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "skipNext"
                        size: 48
                        pressedCallback: overlay.whenFiles(overlay.nextCallback)
                    }
                }

                Text {
                    objectName: "training-no-files"
                    visible: !overlay.hasFiles
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: "Wähle im Kontrollzentrum einen Ordner mit Musikdateien aus."
                    color: KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 13
                }

                Column {
                    visible: overlay.view.chooserShown
                    width: parent.width
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        text: "Lied auswählen"
                        color: KvoTheme.grey
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.Bold
                    }
                    ComboBox {
                        id: chooser
                        objectName: "training-chooser"
                        width: parent.width
                        height: 44
                        enabled: overlay.hasChooser
                        model: overlay.view.chooserShown ? overlay.songs : []
                        currentIndex: overlay.view.chooserIndex
                        onActivated: function(index) { overlay.call(overlay.songSelectedCallback, index) }
                        background: Rectangle {
                            radius: 12
                            color: Qt.rgba(1, 1, 1, 0.03)
                            border.color: chooser.hovered ? Qt.rgba(1, 1, 1, 0.28) : Qt.rgba(1, 1, 1, 0.16)
                        }
                        contentItem: Text {
                            leftPadding: 14
                            rightPadding: 36
                            verticalAlignment: Text.AlignVCenter
                            textFormat: Text.PlainText
                            text: chooser.displayText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: KvoTheme.textOnSurface
                            font.family: KvoTheme.fontFamily
                            font.pixelSize: 14
                        }
                        indicator: KvoIcon {
                            x: chooser.width - width - 12
                            y: (chooser.height - height) / 2
                            width: 18
                            height: 18
                            name: "chevronDown"
                            color: KvoTheme.grey
                        }
                        popup.background: Rectangle {
                            radius: 12
                            color: "#151A26"
                            border.color: Qt.rgba(1, 1, 1, 0.10)
                        }
                        delegate: ItemDelegate {
                            width: chooser.width
                            highlighted: chooser.highlightedIndex === index
                            contentItem: Text {
                                textFormat: Text.PlainText
                                text: modelData
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: KvoTheme.textOnSurface
                                font.family: KvoTheme.fontFamily
                                font.pixelSize: 14
                                verticalAlignment: Text.AlignVCenter
                            }
                            background: Rectangle { color: parent.highlighted ? Qt.rgba(1, 1, 1, 0.07) : "transparent" }
                        }
                    }
                }

                Text {
                    objectName: "training-emoji"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: overlay.view.emoji
                    font.family: "Noto Color Emoji"
                    font.pixelSize: 64
                }

                VolumeBar {
                    objectName: "training-volume"
                    width: parent.width
                    label: "Lautstärke"
                    value: overlay.volume
                    changedCallback: function(value) { overlay.call(overlay.volumeChangedCallback, value) }
                }
            }
        }
    }
}
