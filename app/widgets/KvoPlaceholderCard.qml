import QtQuick
import Korvanto

// A card for screens that are not built yet: a title, a line of text and up to two actions.
KvoCard {
    id: card
    property string title: ""
    property string message: ""
    property string primaryLabel: ""
    property var primaryCallback: null
    property string secondaryLabel: ""
    property var secondaryCallback: null

    height: column.implicitHeight + 48

    Column {
        id: column
        x: 24
        y: 24
        width: card.width - 48
        spacing: 16
        BevelBar {
            width: parent.width
            title: card.title
            transparent: true
            leftPadding: 0
        }
        Text {
            width: parent.width
            visible: text !== ""
            textFormat: Text.PlainText
            text: card.message
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 15
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
        }
        Row {
            spacing: 12
            HeaderPrimaryButton {
                objectName: "placeholderPrimary"
                visible: card.primaryLabel !== ""
                label: card.primaryLabel
                pressedCallback: card.primaryCallback
            }
            HeaderPrimaryButton {
                objectName: "placeholderSecondary"
                visible: card.secondaryLabel !== ""
                label: card.secondaryLabel
                pressedCallback: card.secondaryCallback
            }
        }
    }
}
