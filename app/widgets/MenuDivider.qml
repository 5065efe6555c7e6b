import QtQuick

// A thin line between menu groups.
Item {
    implicitWidth: 200
    implicitHeight: 9
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.10)
    }
}
