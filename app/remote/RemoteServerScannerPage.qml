import QtQuick
import Korvanto

// The address page: a camera panel that scans a QR code, and an address field with its button.
// Over it, while the camera runs, the camera page "Korvanto QR-Code scannen".
Rectangle {
    id: page
    objectName: "remoteServerScannerPage"
    property KvoServerScannerPageState dialogState: null
    anchors.fill: parent
    color: KvoTheme.background
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: page.dialogState.cameraOpen ? page.dialogState.closeCamera() : page.dialogState.back()

    MouseArea {
        anchors.fill: parent
        onWheel: function(wheel) { wheel.accepted = true }
    }

    Connections {
        target: page.dialogState
        function onSnackBarRequested(text, durationMs) { snack.show(text, durationMs) }
    }

    Column {
        id: body
        anchors.horizontalCenter: parent.horizontalCenter
        y: 16
        width: Math.min(620, page.width - 32)
        height: page.height - 32
        spacing: 12

        KvoCard {
            width: parent.width
            height: 64
            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 12
                spacing: 12
                HeaderIconButton {
                    objectName: "scanner-back"
                    icon: "arrowBack"
                    pressedCallback: function() { page.dialogState.back() }
                }
                Text {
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
        KvoCard {
            id: cameraCard
            width: parent.width
            height: Math.max(180, body.height - 64 - addressCard.height - 2 * body.spacing)
            Column {
                anchors.centerIn: parent
                width: parent.width - 24
                spacing: 14
                KvoIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 64
                    height: 64
                    name: "qrScanner"
                    color: KvoTheme.grey
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "Mit dem Korvanto-Server verbinden"
                    color: KvoTheme.textOnSurface
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 16
                    font.bold: true
                }
                KvoButton {
                    objectName: "scanner-camera"
                    anchors.horizontalCenter: parent.horizontalCenter
                    // As wide as its label, at most as wide as the card, where the label breaks.
                    width: Math.min(implicitWidth, parent.width)
                    labelLines: 2
                    icon: "qrCode"
                    label: "QR-Code mit Kamera scannen"
                    callback: function() { page.dialogState.scanWithCamera() }
                }
            }
        }
        KvoCard {
            id: addressCard
            width: parent.width
            height: addressColumn.implicitHeight + 40
            Column {
                id: addressColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 14
                Text {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: page.dialogState ? page.dialogState.subtitle : ""
                    color: KvoTheme.textOnSurface
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 16
                    font.bold: true
                }
                KvoTextField {
                    id: address
                    objectName: "scanner-address"
                    width: parent.width
                    label: page.dialogState ? page.dialogState.fieldLabel : ""
                    hint: page.dialogState ? page.dialogState.hint : ""
                    acceptedCallback: function() { page.dialogState.finish(address.input.text) }
                }
                KvoButton {
                    objectName: "scanner-submit"
                    width: parent.width
                    icon: page.dialogState ? page.dialogState.icon : ""
                    label: page.dialogState ? page.dialogState.buttonLabel : ""
                    callback: function() { page.dialogState.finish(address.input.text) }
                }
            }
        }
    }

    // The camera page.
    Rectangle {
        objectName: "scanner-camera-page"
        anchors.fill: parent
        visible: page.dialogState !== null && page.dialogState.cameraOpen
        color: "black"
        MouseArea { anchors.fill: parent }
        KvoCameraFrameView {
            anchors.fill: parent
            pageState: page.dialogState
        }
        Rectangle {
            width: parent.width
            height: 64
            color: Qt.rgba(0, 0, 0, 0.6)
            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 12
                spacing: 12
                HeaderIconButton {
                    objectName: "scanner-camera-back"
                    icon: "arrowBack"
                    pressedCallback: function() { page.dialogState.closeCamera() }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Korvanto QR-Code scannen"
                    color: "white"
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 18
                    font.bold: true
                }
            }
        }
    }

    KvoSnackBar {
        id: snack
        objectName: "scanner-snackbar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
}
