import QtQuick
import Korvanto

// The server switch page: the hosts found on the network with the current one first, a search
// again, the address page's QR scan and a typed address. German and English.
Rectangle {
    id: page
    objectName: "serverSelectionPage"
    property KvoServerSelectionPageState dialogState: null
    readonly property bool connecting: dialogState !== null && dialogState.connecting
    readonly property bool searching: dialogState !== null && dialogState.searching
    anchors.fill: parent
    color: KvoTheme.background
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: page.dialogState.back()

    MouseArea {
        anchors.fill: parent
        onWheel: function(wheel) { wheel.accepted = true }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.height + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            anchors.horizontalCenter: parent.horizontalCenter
            y: 16
            width: Math.min(620, page.width - 32)
            spacing: 12

            KvoCard {
                width: parent.width
                height: 64
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 12
                    spacing: 12
                    HeaderIconButton {
                        objectName: "server-selection-back"
                        icon: "arrowBack"
                        pressedCallback: function() { page.dialogState.back() }
                    }
                    Text {
                        objectName: "server-selection-title"
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: page.dialogState ? page.dialogState.title : ""
                        color: KvoTheme.textOnSurface
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 20
                        font.bold: true
                    }
                }
            }
            Text {
                objectName: "server-selection-intro"
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: page.dialogState ? page.dialogState.intro : ""
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
            }
            Repeater {
                model: page.dialogState ? page.dialogState.tiles : []
                delegate: KvoCard {
                    id: tile
                    objectName: "server-tile-" + index
                    required property var modelData
                    required property int index
                    width: body.width
                    height: 68
                    opacity: page.connecting ? 0.5 : 1
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 16
                        width: parent.width - 32
                        spacing: 14
                        KvoIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 26
                            height: 26
                            name: tile.modelData.current ? "check" : "cast"
                            color: tile.modelData.current ? KvoTheme.green : KvoTheme.grey
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 40
                            spacing: 3
                            Text {
                                objectName: "server-tile-name"
                                width: parent.width
                                textFormat: Text.PlainText
                                text: tile.modelData.name
                                elide: Text.ElideRight
                                color: KvoTheme.textOnSurface
                                font.family: KvoTheme.fontFamily
                                font.pixelSize: 16
                                font.bold: true
                            }
                            Text {
                                objectName: "server-tile-line"
                                width: parent.width
                                textFormat: Text.PlainText
                                text: tile.modelData.line
                                elide: Text.ElideRight
                                color: KvoTheme.grey
                                font.family: KvoTheme.fontFamily
                                font.pixelSize: 13
                            }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: !page.connecting
                        cursorShape: Qt.PointingHandCursor
                        onClicked: page.dialogState.choose(tile.modelData.uri)
                    }
                }
            }
            Column {
                objectName: "server-selection-progress"
                visible: page.searching || page.connecting
                width: parent.width
                spacing: 8
                Rectangle {
                    width: parent.width
                    height: 4
                    radius: 2
                    color: KvoTheme.faintFill
                    clip: true
                    Rectangle {
                        id: runner
                        width: parent.width / 3
                        height: parent.height
                        radius: 2
                        color: KvoTheme.primary
                        NumberAnimation on x {
                            running: page.searching || page.connecting
                            from: -runner.width
                            to: body.width
                            duration: 1200
                            loops: Animation.Infinite
                        }
                    }
                }
                Text {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: page.dialogState ? page.dialogState.progressText : ""
                    color: KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 13
                }
            }
            Text {
                objectName: "server-selection-none"
                visible: page.dialogState !== null && page.dialogState.noneFound
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: page.dialogState ? page.dialogState.noneFoundText : ""
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 13
            }
            Text {
                objectName: "server-selection-error"
                visible: text.length > 0
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: page.dialogState ? page.dialogState.errorText : ""
                color: KvoTheme.error
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
            }
            KvoButton {
                objectName: "server-selection-search"
                width: parent.width
                tonal: true
                icon: "restart"
                label: page.dialogState ? page.dialogState.searchAgainLabel : ""
                enabled: !page.searching && !page.connecting
                callback: function() { page.dialogState.search() }
            }
            KvoButton {
                objectName: "server-selection-qr"
                width: parent.width
                tonal: true
                icon: "qrCode"
                label: page.dialogState ? page.dialogState.scanQrLabel : ""
                enabled: !page.connecting
                callback: function() { page.dialogState.scanQr() }
            }
            KvoTextField {
                id: address
                objectName: "server-selection-address"
                width: parent.width
                enabled: !page.connecting
                label: page.dialogState ? page.dialogState.fieldLabel : ""
                hint: page.dialogState ? page.dialogState.hint : ""
                acceptedCallback: function() { page.dialogState.submit(address.input.text) }
                Component.onCompleted: input.inputMethodHints = Qt.ImhUrlCharactersOnly
            }
            KvoButton {
                objectName: "server-selection-switch"
                width: parent.width
                label: page.dialogState ? page.dialogState.switchLabel : ""
                enabled: !page.connecting
                callback: function() { page.dialogState.submit(address.input.text) }
            }
        }
    }
}
