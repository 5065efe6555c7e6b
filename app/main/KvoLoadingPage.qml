import QtQuick
import QtQuick.Shapes
import Korvanto

// Shown until the stored app mode is read.
KvoBackdrop {
    objectName: "loadingPage"

    Shape {
        id: spinner
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        width: 44
        height: 44
        ShapePath {
            strokeColor: Qt.rgba(1, 1, 1, 0.08)
            strokeWidth: 4
            fillColor: "transparent"
            PathAngleArc { centerX: 22; centerY: 22; radiusX: 18; radiusY: 18; startAngle: 0; sweepAngle: 360 }
        }
        ShapePath {
            strokeColor: KvoTheme.primary
            strokeWidth: 4
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc { centerX: 22; centerY: 22; radiusX: 18; radiusY: 18; startAngle: -90; sweepAngle: 100 }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
        }
    }
}
