import QtQuick
import Korvanto

// A framed section of the control center: icon, title over subtitle, an optional item beside the
// title (`trailing`) and, 12 below, the content (the section's children).
Rectangle {
    id: section
    property string icon: ""
    property string title: ""
    property string subtitle: ""
    property Component trailing: null
    default property alias content: body.data
    implicitHeight: column.implicitHeight + 24
    radius: 8
    color: KvoTheme.faintFill
    border.color: KvoTheme.faintBorder

    Column {
        id: column
        x: 12
        y: 12
        width: section.width - 24
        spacing: 12
        Item {
            width: parent.width
            height: Math.max(titles.implicitHeight, trailingLoader.height)
            KvoIcon {
                id: sectionIcon
                width: 20
                height: 20
                name: section.icon
                color: KvoTheme.blue
            }
            Column {
                id: titles
                x: 30
                width: parent.width - x - (trailingLoader.item ? trailingLoader.width + 8 : 0)
                spacing: 2
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: section.title
                    elide: Text.ElideRight
                    color: KvoTheme.textOnSurface
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.Black
                }
                Text {
                    width: parent.width
                    visible: text.length > 0
                    textFormat: Text.PlainText
                    text: section.subtitle
                    wrapMode: Text.WordWrap
                    color: KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 12
                }
            }
            Loader {
                id: trailingLoader
                anchors.right: parent.right
                sourceComponent: section.trailing
            }
        }
        Column {
            id: body
            width: parent.width
            spacing: 10
        }
    }
}
