import QtQuick
import QtQuick.Controls
import Korvanto

// A team's category as a short coloured code. A tap opens the category editor when tapCallback is
// given; without it the pill does not react.
Item {
    id: pill
    objectName: "categoryPill"
    property string category: ""
    property var tapCallback: null
    readonly property bool interactive: typeof tapCallback === "function"
    readonly property var colors: KvoLibraryRules.categoryPillColors(category)
    readonly property string code: KvoLibraryRules.categoryCode(category)

    // Given a narrower width, the code is cut with an ellipsis.
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 8

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: pill.colors.fill
        border.color: pill.colors.border
    }
    Text {
        id: label
        objectName: "categoryPillCode"
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        text: pill.code
        color: pill.colors.textColor
        font.family: KvoTheme.fontFamily
        font.pixelSize: 11
        font.bold: true
        font.letterSpacing: 0.44
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        // Without a callback the clicks go to what lies below; the tooltip still shows.
        acceptedButtons: pill.interactive ? Qt.LeftButton : Qt.NoButton
        cursorShape: pill.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (pill.interactive) pill.tapCallback()
        // The team's category, as it was typed or brought in: plain text.
        KvoToolTip {
            visible: area.containsMouse
            delay: 400
            text: KvoLibraryRules.categoryTooltip(pill.category, pill.interactive)
        }
    }
}
