import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The audio-sync delay: -100 and -10 ms, a digits field, +10 and +100 ms, wrapping with 8 between
// the parts. Every change, also to the same value, reports the clamped value (0..2000).
Flow {
    id: stepper
    objectName: "analyzerDelayStepper"
    property int value: 0
    property var changedCallback: null
    spacing: 8

    function _setValue(v) {
        const next = KvoAnalyzerDelayRules.clamp(v)
        field.text = String(next)
        field.cursorPosition = field.text.length
        if (typeof changedCallback === "function")
            changedCallback(next)
    }
    // A tap outside the field: leaving it commits the typed value.
    function leaveField() {
        if (field.activeFocus)
            field.focus = false
    }
    function _commitText() {
        _setValue(KvoAnalyzerDelayRules.fromText(field.text, value))
    }
    onValueChanged: {
        if (field.text.trim() !== String(value)) {
            field.text = String(value)
            field.cursorPosition = field.text.length
        }
    }

    component StepButton: Item {
        id: step
        property string icon: ""
        property string tip: ""
        property int delta: 0
        property bool allowed: true
        width: 44
        height: 44
        opacity: allowed ? 1 : 0.4
        ToolTip.visible: area.containsMouse && tip.length > 0
        ToolTip.text: tip
        ToolTip.delay: 500
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: area.pressed && step.allowed ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(1, 1, 1, 0.06)
            border.color: Qt.rgba(1, 1, 1, 0.10)
        }
        KvoIcon {
            anchors.centerIn: parent
            width: 22
            height: 22
            name: step.icon
            color: step.allowed ? KvoTheme.textOnSurface : KvoTheme.grey
        }
        MouseArea {
            id: area
            anchors.fill: parent
            enabled: step.allowed
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: stepper._setValue(stepper.value + step.delta)
        }
    }

    StepButton {
        objectName: "analyzer-delay-minus-100"
        icon: "doubleArrowLeft"
        tip: "-100 ms"
        delta: -100
        allowed: KvoAnalyzerDelayRules.canDecrease(stepper.value)
    }
    StepButton {
        objectName: "analyzer-delay-minus-10"
        icon: "minus"
        tip: "-10 ms"
        delta: -10
        allowed: KvoAnalyzerDelayRules.canDecrease(stepper.value)
    }
    TextField {
        id: field
        objectName: "analyzer-delay-field"
        width: 120
        height: 44
        text: String(stepper.value)
        horizontalAlignment: TextInput.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        inputMethodHints: Qt.ImhDigitsOnly
        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
        maximumLength: 6
        rightPadding: 34
        leftPadding: 10
        color: KvoTheme.textOnSurface
        selectionColor: KvoTheme.primary
        font.family: KvoTheme.fontFamily
        font.pixelSize: 16
        font.bold: true
        background: Rectangle {
            radius: 12
            color: Qt.rgba(1, 1, 1, 0.05)
            border.width: field.activeFocus ? 1.5 : 1
            border.color: field.activeFocus ? KvoTheme.green : Qt.rgba(1, 1, 1, 0.12)
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: "ms"
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
            }
        }
        // Enter, submit and leaving the field (a tap outside takes the focus) all end here.
        onEditingFinished: stepper._commitText()
    }
    StepButton {
        objectName: "analyzer-delay-plus-10"
        icon: "plus"
        tip: "+10 ms"
        delta: 10
        allowed: KvoAnalyzerDelayRules.canIncrease(stepper.value)
    }
    StepButton {
        objectName: "analyzer-delay-plus-100"
        icon: "doubleArrowRight"
        tip: "+100 ms"
        delta: 100
        allowed: KvoAnalyzerDelayRules.canIncrease(stepper.value)
    }
}
