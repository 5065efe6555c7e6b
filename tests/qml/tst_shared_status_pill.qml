import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    name: "SharedStatusPill"
    when: windowShown
    visible: true
    width: 300
    height: 120

    Component {
        id: sharedPillComponent
        StatusPill { label: "Demo" }
    }

    function test_toneFollowsActive_data() {
        return [
            { tag: "active", active: true, tone: "#2dbf6c" },
            { tag: "inactive", active: false, tone: "#9ca8ba" },
        ]
    }
    function test_toneFollowsActive(data) {
        const pill = createTemporaryObject(sharedPillComponent, this, { active: data.active })
        const label = Util.findByName(pill, "status-pill-label")
        compare(label.color.toString(), data.tone)
        compare(label.font.pixelSize, 12)
        compare(label.font.weight, Font.Black)
        const tone = Qt.color(data.tone)
        fuzzyCompare(pill.color.r, tone.r, 0.01)
        fuzzyCompare(pill.color.g, tone.g, 0.01)
        fuzzyCompare(pill.color.a, 0.12, 0.01)
        fuzzyCompare(pill.border.color.b, tone.b, 0.01)
        fuzzyCompare(pill.border.color.a, 0.32, 0.01)
        // Padding 12 × 9 around the label, ends fully rounded.
        compare(pill.width, label.implicitWidth + 24)
        compare(pill.height, label.implicitHeight + 18)
        compare(pill.radius, pill.height / 2)
    }

    function test_switchingActiveRecolours() {
        const pill = createTemporaryObject(sharedPillComponent, this, { active: false })
        pill.active = true
        compare(Util.findByName(pill, "status-pill-label").color.toString(), "#2dbf6c")
        fuzzyCompare(pill.color.g, Qt.color("#2dbf6c").g, 0.01)
    }
}
