import QtQuick
import Korvanto

// A stepper row of the stage menu's quick settings: minus, the value with its unit, plus. Its value
// lives in `valueState` (a KvoCompetitionStepper of the open menu); this row hands it the value the menu
// was built with each time the row is built.
Item {
    id: row
    property string icon: ""
    property string title: ""
    property string subtitle: ""
    property string unit: ""
    property int input: 0
    property KvoCompetitionStepper valueState: null

    implicitHeight: 60
    Component.onCompleted: if (valueState) valueState.input = input
    onInputChanged: if (valueState) valueState.input = input

    component StepButton: Rectangle {
        id: stepButton
        property string symbol: ""
        property bool active: false
        property var pressedCallback: null
        width: 36
        height: 36
        radius: 12
        color: Qt.rgba(1, 1, 1, !active ? 0.02 : stepArea.pressed ? 0.16 : 0.08)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, active ? 0.14 : 0.05)
        Text {
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: stepButton.symbol
            font.family: KvoTheme.fontFamily
            font.pixelSize: 20
            font.weight: Font.Black
            color: stepButton.active ? "#F2F5FA" : Qt.rgba(0.95, 0.96, 0.98, 0.25)
        }
        MouseArea {
            id: stepArea
            anchors.fill: parent
            enabled: stepButton.active
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: stepButton.pressedCallback()
        }
    }

    KvoIcon {
        id: leading
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        name: row.icon
        color: KvoTheme.green
    }
    Column {
        anchors.left: leading.right
        anchors.leftMargin: 14
        anchors.right: minus.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: row.title
            font.family: KvoTheme.fontFamily
            font.pixelSize: 15
            font.weight: Font.Black
            color: "#F2F5FA"
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: row.subtitle
            font.family: KvoTheme.fontFamily
            font.pixelSize: 12
            color: KvoTheme.grey
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    StepButton {
        id: minus
        objectName: row.objectName + "-minus"
        anchors.right: valueBox.left
        anchors.verticalCenter: parent.verticalCenter
        symbol: "−"
        active: row.valueState !== null && row.valueState.canDecrease
        pressedCallback: function() { row.valueState.decrease() }
    }
    Item {
        id: valueBox
        anchors.right: plus.left
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 36
        Text {
            objectName: row.objectName + "-value"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: (row.valueState ? row.valueState.value : row.input) + row.unit
            font.family: KvoTheme.fontFamily
            font.pixelSize: 16
            font.weight: Font.Black
            color: "#F2F5FA"
        }
    }
    StepButton {
        id: plus
        objectName: row.objectName + "-plus"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        symbol: "+"
        active: row.valueState !== null && row.valueState.canIncrease
        pressedCallback: function() { row.valueState.increase() }
    }
}
