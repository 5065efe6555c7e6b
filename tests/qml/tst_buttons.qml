import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

// The buttons share one set of colours: green primary, tonal secondary, red danger, and a grey
// disabled form that no colour shows through.
TestCase {
    name: "Buttons"
    when: windowShown
    visible: true
    width: 600
    height: 300

    property int taps: 0
    function tap() { taps++ }
    function init() { taps = 0 }

    Component {
        id: kvoButton
        KvoButton { x: 20; y: 20; width: 160; label: "Export" }
    }
    Component {
        id: dialogButton
        KvoDialogButton { x: 20; y: 20; width: 160; label: "Übernehmen" }
    }
    Component {
        id: headerButton
        HeaderPrimaryButton { x: 20; y: 20; label: "Speichern" }
    }

    // kind, the properties, the fill and label names, and the fill and label colours expected.
    function test_colours_data() {
        const primary = KvoTheme.buttonPrimary
        const danger = KvoTheme.buttonDanger
        const off = KvoTheme.buttonDisabledFill
        const offText = KvoTheme.buttonDisabledText
        return [
            { tag: "button", component: kvoButton, props: { callback: tap },
              fill: "kvoButtonFill", label: "kvoButtonLabel", fillColor: primary, labelColor: KvoTheme.buttonPrimaryText },
            { tag: "button danger", component: kvoButton, props: { callback: tap, fillColor: danger },
              fill: "kvoButtonFill", label: "kvoButtonLabel", fillColor: danger, labelColor: KvoTheme.buttonDangerText },
            { tag: "button tonal", component: kvoButton, props: { callback: tap, tonal: true },
              fill: "kvoButtonFill", label: "kvoButtonLabel", fillColor: KvoTheme.buttonSecondaryFill, labelColor: KvoTheme.buttonSecondaryText },
            { tag: "button disabled", component: kvoButton, props: { callback: tap, enabled: false },
              fill: "kvoButtonFill", label: "kvoButtonLabel", fillColor: off, labelColor: offText },
            { tag: "button danger disabled", component: kvoButton, props: { callback: tap, enabled: false, fillColor: danger },
              fill: "kvoButtonFill", label: "kvoButtonLabel", fillColor: off, labelColor: offText },
            { tag: "dialog primary", component: dialogButton, props: { callback: tap, primary: true },
              fill: "kvoDialogButtonFill", label: "kvoDialogButtonLabel", fillColor: primary, labelColor: KvoTheme.buttonPrimaryText },
            { tag: "dialog secondary", component: dialogButton, props: { callback: tap },
              fill: "kvoDialogButtonFill", label: "kvoDialogButtonLabel", fillColor: KvoTheme.buttonSecondaryFill, labelColor: KvoTheme.buttonSecondaryText },
            { tag: "dialog disabled", component: dialogButton, props: { callback: tap, primary: true, enabled: false },
              fill: "kvoDialogButtonFill", label: "kvoDialogButtonLabel", fillColor: off, labelColor: offText },
            { tag: "header", component: headerButton, props: { pressedCallback: tap },
              fill: "headerPrimaryButtonPill", label: "headerPrimaryButtonLabel", fillColor: primary, labelColor: KvoTheme.buttonPrimaryText },
            { tag: "header disabled", component: headerButton, props: {},
              fill: "headerPrimaryButtonPill", label: "headerPrimaryButtonLabel", fillColor: off, labelColor: offText },
        ]
    }
    function test_colours(data) {
        const button = createTemporaryObject(data.component, this, data.props)
        verify(button)
        const fill = Util.findByName(button, data.fill)
        const label = Util.findByName(button, data.label)
        verify(Qt.colorEqual(fill.color, data.fillColor), "fill " + fill.color + " != " + data.fillColor)
        verify(Qt.colorEqual(label.color, data.labelColor), "label " + label.color + " != " + data.labelColor)
        verify(button.opacity === 1, "the colours themselves say disabled, not a faded green")
        mouseClick(button)
        const usable = data.tag.indexOf("disabled") < 0
        compare(taps, usable ? 1 : 0)
    }

    Component {
        id: slider
        KvoSlider { x: 20; y: 20; width: 400; from: 0; to: 100; value: 25 }
    }

    // On the dark surfaces the chosen part is the lit one: a green fill up to the handle over a
    // faint groove; disabled, the fill turns grey.
    function test_sliderLightsTheChosenPart() {
        const control = createTemporaryObject(slider, this)
        const groove = Util.findByName(control, "kvoSliderGroove")
        const fill = Util.findByName(control, "kvoSliderFill")
        verify(Qt.colorEqual(fill.color, KvoTheme.green))
        verify(groove.color.a < 0.2, "the groove stays faint")
        tryCompare(fill, "width", groove.width / 4)
        control.enabled = false
        verify(Qt.colorEqual(fill.color, KvoTheme.buttonDisabledText))
    }
}
