import QtQuick
import QtQuick.Controls
import Korvanto

// The remote's connect view: a card at most 460 wide, centred and scrollable, with the title, the
// remote's name, "QR-Code scannen", the last address ("Zuletzt: ..."), the address field with its
// error, "Mit Adresse verbinden" and the way to the player mode. It reads nothing but its inputs.
Item {
    id: view
    objectName: "remoteConnectView"
    property string remoteName: ""
    property string addressText: ""
    property string connectionError: ""
    property var scanQrCallback: null
    property var connectCallback: null
    property var addressEditedCallback: null
    property var switchToPlayerCallback: null

    function _call(callback, value) {
        if (typeof callback === "function")
            callback(value)
    }
    readonly property string recentText: KvoRemoteLayout.recentServerText(addressField.input.text)

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.height + 40)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        KvoCard {
            id: card
            objectName: "remoteConnectCard"
            opaque: true
            width: Math.min(460, view.width - 32)
            height: column.implicitHeight + 48
            x: (flick.width - width) / 2
            y: Math.max(20, (flick.height - height) / 2)

            Column {
                id: column
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 14

                Text {
                    objectName: "remote-connect-title"
                    width: parent.width
                    textFormat: Text.PlainText
                    text: "Server verbinden"
                    wrapMode: Text.WordWrap
                    color: KvoTheme.textOnSurface
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 24
                    font.weight: Font.Black
                }
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: "QR-Code scannen oder einen bekannten Server auswählen."
                    wrapMode: Text.WordWrap
                    color: KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 14
                }
                Text {
                    objectName: "remote-connect-name"
                    width: parent.width
                    textFormat: Text.PlainText
                    text: KvoRemoteLayout.connectNameText(view.remoteName)
                    wrapMode: Text.WordWrap
                    color: KvoTheme.textOnSurface
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 14
                    font.bold: true
                }
                KvoButton {
                    objectName: "remote-connect-scan"
                    width: parent.width
                    icon: "qrScanner"
                    label: "QR-Code scannen"
                    callback: function() { view._call(view.scanQrCallback) }
                }
                KvoButton {
                    objectName: "remote-connect-recent"
                    visible: view.recentText !== ""
                    width: parent.width
                    tonal: true
                    icon: "clock"
                    label: view.recentText
                    callback: function() { view._call(view.connectCallback, addressField.input.text.trim()) }
                }
                Column {
                    width: parent.width
                    spacing: 6
                    KvoTextField {
                        id: addressField
                        objectName: "remote-connect-address"
                        width: parent.width
                        label: "Serveradresse"
                        hint: "192.168.178.101:8000"
                        text: view.addressText
                        input.inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                        editedCallback: function(text) { view._call(view.addressEditedCallback, text) }
                        acceptedCallback: function() { view._call(view.connectCallback, addressField.input.text) }
                    }
                    Text {
                        objectName: "remote-connect-error"
                        visible: view.connectionError !== ""
                        width: parent.width
                        textFormat: Text.PlainText
                        text: view.connectionError
                        wrapMode: Text.WordWrap
                        color: KvoTheme.red
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 12
                    }
                }
                KvoButton {
                    objectName: "remote-connect-address-button"
                    width: parent.width
                    tonal: true
                    icon: "link"
                    label: "Mit Adresse verbinden"
                    callback: function() { view._call(view.connectCallback, addressField.input.text) }
                }
                KvoButton {
                    objectName: "remote-connect-player-mode"
                    anchors.horizontalCenter: parent.horizontalCenter
                    tonal: true
                    icon: "play"
                    label: "Zum Musik abspielen / Server"
                    callback: function() { view._call(view.switchToPlayerCallback) }
                }
            }
        }
    }
}
