import QtQuick
import Korvanto

// A small turning ring while the account page works.
Item {
    id: spinner
    implicitWidth: 20
    implicitHeight: 20
    KvoIcon {
        anchors.fill: parent
        name: "restart"
        color: KvoTheme.grey
        RotationAnimator on rotation {
            running: spinner.visible
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
        }
    }
}
