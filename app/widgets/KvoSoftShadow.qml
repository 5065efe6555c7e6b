import QtQuick

// A soft shadow or glow behind a rounded box, made of stacked translucent layers (no shader
// effects, so it draws under the software renderer too). Place it below the box, same geometry.
Item {
    id: shadow
    property real radius: 24
    property color color: "black"
    // Overall strength of the shadow (0..1), spread outwards over blur pixels.
    property real strength: 0.6
    property real blur: 24
    property real offsetX: 0
    property real offsetY: 10
    property int layers: 7
    // A wide shadow gets a layer per 3 px at least: fewer show as bands over bright content.
    readonly property int layerCount: Math.max(shadow.layers, Math.ceil(shadow.blur / 3))

    Repeater {
        model: shadow.layerCount
        Rectangle {
            readonly property real spread: shadow.blur * (index + 1) / shadow.layerCount - shadow.blur / 2
            x: shadow.offsetX - spread
            y: shadow.offsetY - spread
            width: shadow.width + 2 * spread
            height: shadow.height + 2 * spread
            radius: Math.max(0, shadow.radius + spread)
            color: Qt.rgba(shadow.color.r, shadow.color.g, shadow.color.b,
                           shadow.color.a * shadow.strength / shadow.layerCount * 1.6)
        }
    }
}
