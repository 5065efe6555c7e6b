import QtQuick
import Korvanto

// One row of the time picker: its label over a minute wheel ("min") and a second wheel ("sek").
Column {
    id: row
    property string label: ""
    property Item minuteWheel: null
    property Item secondWheel: null
    default property alias wheels: holder.data
    spacing: 6

    Text {
        textFormat: Text.PlainText
        text: row.label
        color: KvoTheme.textOnSurface
        font.family: KvoTheme.fontFamily
        font.pixelSize: 14
        font.weight: Font.Black
        font.letterSpacing: 0.6
    }
    Item {
        id: holder
        width: row.width
        height: row.minuteWheel ? row.minuteWheel.height : 0
        Binding { target: row.minuteWheel; property: "width"; value: (row.width - 10) / 2; when: row.minuteWheel !== null }
        Binding { target: row.secondWheel; property: "width"; value: (row.width - 10) / 2; when: row.secondWheel !== null }
        Binding { target: row.secondWheel; property: "x"; value: (row.width - 10) / 2 + 10; when: row.secondWheel !== null }
    }
    Item {
        width: row.width
        height: 16
        Repeater {
            model: ["min", "sek"]
            Text {
                x: index * ((row.width - 10) / 2 + 10)
                width: (row.width - 10) / 2
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: modelData
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 12
                font.bold: true
            }
        }
    }
}
