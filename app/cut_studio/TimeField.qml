import QtQuick
import Korvanto

// The start or end field of a cut card: typed in place on large windows (shortest side at least
// 700) when submittedCallback is set, otherwise a box whose tap opens the picker (tapCallback).
Column {
    id: timeField
    // "Start" or "Ende".
    property string label: "Start"
    // The time as minutes:seconds, or "--:--".
    property string value: "--:--"
    property bool inputEnabled: true
    property var submittedCallback: null
    property var tapCallback: null

    readonly property bool typedInPlace:
        KvoCutCardRules.timeFieldTypedInPlace(Window.width, Window.height,
                                              typeof submittedCallback === "function")
    readonly property bool tappable: inputEnabled && typeof tapCallback === "function"

    spacing: 6

    Text {
        textFormat: Text.PlainText
        text: timeField.label.toUpperCase()
        color: KvoTheme.grey
        font.family: KvoTheme.fontFamily
        font.pixelSize: 11
        font.weight: Font.Bold
        font.letterSpacing: 0.5
    }
    Rectangle {
        width: timeField.width
        height: 40
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.32)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)

        InlineCutTextField {
            objectName: timeField.objectName.length > 0 ? timeField.objectName + "-inline" : ""
            visible: timeField.typedInPlace
            anchors.fill: parent
            value: KvoCutCardRules.timeFieldInlineValue(timeField.value)
            inputEnabled: timeField.inputEnabled
            submittedCallback: timeField.submittedCallback
            hintText: KvoCutCardRules.timeFieldHint(timeField.label)
            horizontalAlignment: TextInput.AlignHCenter
            inputMethodHints: Qt.ImhPreferNumbers | Qt.ImhTime
            font.family: "DejaVu Sans Mono"
            font.pixelSize: 14
        }
        Item {
            objectName: timeField.objectName.length > 0 ? timeField.objectName + "-box" : ""
            visible: !timeField.typedInPlace
            anchors.fill: parent
            Text {
                anchors.fill: parent
                anchors.margins: 10
                textFormat: Text.PlainText
                text: KvoCutCardRules.timeFieldBoxText(timeField.value)
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: timeField.tappable ? KvoTheme.textOnSurface : KvoTheme.grey
                font.family: "DejaVu Sans Mono"
                font.pixelSize: 14
            }
            MouseArea {
                anchors.fill: parent
                enabled: timeField.tappable
                cursorShape: timeField.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: {
                    // Whichever field is being typed in commits first.
                    if (timeField.Window.window)
                        timeField.Window.window.contentItem.forceActiveFocus()
                    timeField.tapCallback()
                }
            }
        }
    }
}
