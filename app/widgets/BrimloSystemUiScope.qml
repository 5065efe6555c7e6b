import QtQuick

// Wraps the stage view; on this desktop there are no system bars to hide, so it only hosts its
// child.
Item {
    default property alias child: holder.data
    Item {
        id: holder
        anchors.fill: parent
    }
}
