import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// Asks how this device is to be used: as the player or as a remote. The switch decides whether
// the choice is remembered on this device.
KvoBackdrop {
    id: page
    objectName: "roleSelectionPage"
    property var selectModeCallback: null
    property bool rememberSelection: false

    readonly property bool english: KvoLocaleController.english
    readonly property var layout: KvoRoleSelectionRules.layout(width, height)
    readonly property real s: layout.scale

    function tr(de, en) { return english ? en : de }

    function select(mode) {
        if (typeof selectModeCallback === "function")
            return selectModeCallback(mode, rememberSelection)
        return undefined
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.height + 2 * page.layout.margin)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        KvoCard {
            id: card
            objectName: "roleSelectionCard"
            width: page.layout.cardWidth
            height: content.implicitHeight + 2 * content.padding
            x: (scroller.width - width) / 2
            y: Math.max(page.layout.margin, (scroller.height - height) / 2)

            Column {
                id: content
                readonly property real padding: 22 * page.s
                x: padding
                y: padding
                width: card.width - 2 * padding
                spacing: 14 * page.s

                // Header: badge, product name, language menu.
                Item {
                    width: parent.width
                    height: 58 * page.s
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12 * page.s
                        Rectangle {
                            width: 34 * page.s
                            height: width
                            radius: 10 * page.s
                            gradient: Gradient {
                                GradientStop { position: 0.0; color: Qt.lighter(KvoTheme.primary, 1.2) }
                                GradientStop { position: 1.0; color: Qt.darker(KvoTheme.primary, 1.3) }
                            }
                            Text {
                                anchors.centerIn: parent
                                textFormat: Text.PlainText
                                text: "Korvanto".charAt(0)
                                color: "white"
                                font.family: KvoTheme.fontFamily
                                font.pixelSize: 18 * page.s
                                font.weight: Font.Black
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Korvanto"
                            color: KvoTheme.textOnSurface
                            font.family: KvoTheme.fontFamily
                            font.pixelSize: 20 * page.s
                            font.weight: Font.Black
                            font.letterSpacing: 0.6
                        }
                    }
                    KvoLanguageMenuButton {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        size: 38 * page.s
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Qt.rgba(1, 1, 1, 0.07)
                    }
                }

                Text {
                    objectName: "roleHeading"
                    width: parent.width
                    topPadding: 4 * page.s
                    text: page.tr("Wie möchtest du dieses Gerät nutzen?", "How would you like to use this device?")
                    color: KvoTheme.textOnSurface
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 26 * page.s
                    font.weight: Font.Black
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "roleSubtitle"
                    visible: page.layout.showSubtitle
                    width: parent.width
                    text: page.tr("Wähle den Startmodus. Du kannst das später ändern.",
                                  "Choose the startup mode. You can change it later.")
                    color: KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 15 * page.s
                    wrapMode: Text.WordWrap
                }

                Grid {
                    id: roles
                    width: parent.width
                    columns: page.layout.landscape ? 2 : 1
                    spacing: page.layout.roleCardGap
                    readonly property real cardWidth: page.layout.landscape ? (width - spacing) / 2 : width

                    KvoRoleCard {
                        objectName: "role-player"
                        width: roles.cardWidth
                        height: page.layout.roleCardHeight
                        icon: "play"
                        title: page.tr("Musik abspielen", "Play music")
                        description: page.tr("Dieses Gerät ist der Player.", "This device is the player.")
                        actionLabel: page.tr("Auswählen", "Select")
                        accent: "#2DBF6C"
                        cardScale: page.s
                        showDescription: page.layout.showDescription
                        tapCallback: function() { page.select("player") }
                    }
                    KvoRoleCard {
                        objectName: "role-remote"
                        width: roles.cardWidth
                        height: page.layout.roleCardHeight
                        icon: "link"
                        title: page.tr("Fernbedienung", "Remote control")
                        description: page.tr("Dieses Gerät steuert einen Player.", "This device controls a player.")
                        actionLabel: page.tr("Auswählen", "Select")
                        accent: "#2196D3"
                        cardScale: page.s
                        showDescription: page.layout.showDescription
                        tapCallback: function() { page.select("remote") }
                    }
                }

                Rectangle {
                    objectName: "roleNote"
                    visible: page.layout.showNote
                    width: parent.width
                    height: note.implicitHeight + 24 * page.s
                    radius: 14 * page.s
                    color: Qt.rgba(1, 1, 1, 0.03)
                    border.color: Qt.rgba(1, 1, 1, 0.10)
                    Text {
                        id: note
                        anchors.centerIn: parent
                        width: parent.width - 28 * page.s
                        text: page.tr("Teams und Cuts können später in beiden Modi vorbereitet und synchronisiert werden.",
                                      "Teams and cuts can be prepared and synchronized later in either mode.")
                        color: KvoTheme.grey
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 13 * page.s
                        wrapMode: Text.WordWrap
                    }
                }

                Item {
                    width: parent.width
                    height: rememberRow.height
                    Row {
                        id: rememberRow
                        spacing: 12 * page.s
                        Switch {
                            id: rememberSwitch
                            objectName: "rememberSwitch"
                            anchors.verticalCenter: parent.verticalCenter
                            checked: page.rememberSelection
                            onToggled: page.rememberSelection = checked
                            padding: 0
                            implicitWidth: 46 * page.s
                            implicitHeight: 26 * page.s
                            indicator: Rectangle {
                                x: 0
                                y: 0
                                implicitWidth: 46 * page.s
                                implicitHeight: 26 * page.s
                                radius: height / 2
                                color: rememberSwitch.checked ? KvoTheme.primary : Qt.rgba(1, 1, 1, 0.10)
                                border.color: rememberSwitch.checked ? Qt.lighter(KvoTheme.primary, 1.2) : Qt.rgba(1, 1, 1, 0.18)
                                Behavior on color { ColorAnimation { duration: 150 } }
                                Rectangle {
                                    width: parent.height - 6
                                    height: width
                                    radius: width / 2
                                    y: 3
                                    x: rememberSwitch.checked ? parent.width - width - 3 : 3
                                    color: "white"
                                    Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
                                }
                            }
                            contentItem: Item {}
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.tr("Auswahl auf diesem Gerät merken", "Remember selection on this device")
                            color: KvoTheme.textOnSurface
                            font.family: KvoTheme.fontFamily
                            font.pixelSize: 15 * page.s
                            font.bold: true
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: page.rememberSelection = !page.rememberSelection
                            }
                        }
                    }
                }
                Text {
                    objectName: "rememberHint"
                    visible: page.layout.showRememberHint
                    width: parent.width
                    text: page.tr("Aus lassen: Beim nächsten Neustart wieder fragen.",
                                  "Leave off to ask again on the next startup.")
                    color: KvoTheme.muted
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 13 * page.s
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
}
