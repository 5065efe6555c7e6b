pragma Singleton
import QtQuick

// The colours and type of the product: a dark stage look; the theme's primary is pink, actions are green.
QtObject {
    readonly property color background: "#03060D"
    readonly property color primary: "#C76586"
    readonly property color secondary: "#03DAC6"
    readonly property color error: "#CF6679"
    readonly property color surface: "#10131C"
    readonly property color textOnSurface: "#F2F5FA"

    readonly property color green: "#2DBF6C"
    readonly property color brightGreen: "#26E08C"
    readonly property color blue: "#2196D3"
    readonly property color orange: "#F97316"
    readonly property color red: "#EF4444"
    readonly property color amber: "#FBBF24"
    readonly property color grey: "#9CA8BA"
    readonly property color muted: "#7F8BA0"

    readonly property color faintFill: Qt.rgba(1, 1, 1, 0.04)
    readonly property color faintBorder: Qt.rgba(1, 1, 1, 0.09)

    // The one set of button colours every button takes: a filled primary action in green, a
    // tonal secondary one, a red danger action, and a disabled button that is plainly grey.
    readonly property color buttonPrimary: green
    readonly property color buttonPrimaryText: "white"
    readonly property color buttonDanger: "#DD5648"
    readonly property color buttonDangerText: "white"
    readonly property color buttonSecondaryFill: Qt.rgba(1, 1, 1, 0.06)
    readonly property color buttonSecondaryHoverFill: Qt.rgba(1, 1, 1, 0.10)
    readonly property color buttonSecondaryBorder: Qt.rgba(1, 1, 1, 0.10)
    readonly property color buttonSecondaryText: textOnSurface
    readonly property color buttonDisabledFill: Qt.rgba(1, 1, 1, 0.04)
    readonly property color buttonDisabledBorder: Qt.rgba(1, 1, 1, 0.08)
    readonly property color buttonDisabledText: "#6B7587"

    readonly property string fontFamily: "DejaVu Sans"
    readonly property int themeAnimationMs: 200
}
