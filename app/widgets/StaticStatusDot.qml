import QtQuick

// A plain coloured status dot.
Rectangle {
    property color dotColor: "#DD5648"
    width: 9
    height: 9
    radius: 4.5
    color: dotColor
}
