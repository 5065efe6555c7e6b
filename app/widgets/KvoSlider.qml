import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// A slider in the theme's colours for the dark surfaces: a faint groove filled green up to a light
// round handle, so the chosen part reads as the lit one. Disabled it turns grey.
Slider {
    id: slider
    objectName: "kvoSlider"

    background: Rectangle {
        objectName: "kvoSliderGroove"
        x: slider.leftPadding
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        implicitWidth: 200
        implicitHeight: 6
        width: slider.availableWidth
        height: implicitHeight
        radius: 3
        color: Qt.rgba(1, 1, 1, 0.12)
        Rectangle {
            objectName: "kvoSliderFill"
            width: slider.visualPosition * parent.width
            height: parent.height
            radius: 3
            color: slider.enabled ? KvoTheme.green : KvoTheme.buttonDisabledText
        }
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        implicitWidth: 22
        implicitHeight: 22
        radius: 11
        color: slider.pressed ? Qt.darker(KvoTheme.textOnSurface, 1.1) : KvoTheme.textOnSurface
        border.width: 2
        border.color: slider.enabled ? KvoTheme.green : KvoTheme.buttonDisabledText
    }
}
