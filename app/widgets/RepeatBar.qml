import QtQuick
import Korvanto

// The count-track repeat selector: 1 to 5 and endless. A tap reports the segment's value, also
// for the selected one; without changedCallback nothing reacts.
Item {
    id: bar
    objectName: "repeatBar"
    property string value: "1"
    property var changedCallback: null

    readonly property bool interactive: typeof changedCallback === "function"
    readonly property var labels: KvoControlRules.repeatLabels()
    readonly property var values: KvoControlRules.repeatValues()
    readonly property int selectedIndex: KvoControlRules.repeatSelectedIndex(value)

    implicitWidth: 260
    implicitHeight: 40

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.20)
        border.color: Qt.rgba(1, 1, 1, 0.06)
    }
    Row {
        anchors.fill: parent
        anchors.margins: 4
        Repeater {
            model: bar.labels.length
            delegate: Item {
                id: segment
                objectName: "repeatSegment-" + bar.values[index]
                readonly property bool selected: index === bar.selectedIndex
                width: (bar.width - 8) / bar.labels.length
                height: bar.height - 8
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: segment.selected ? Qt.rgba(1, 1, 1, 0.15) : "transparent"
                    Behavior on color { ColorAnimation { duration: 120 } }
                }
                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: bar.labels[index]
                    color: segment.selected ? "white" : KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: index === bar.labels.length - 1 ? 14 : 11
                    font.weight: segment.selected ? Font.ExtraBold : Font.Bold
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: bar.interactive
                    cursorShape: Qt.PointingHandCursor
                    onClicked: bar.changedCallback(bar.values[index])
                }
            }
        }
    }
}
