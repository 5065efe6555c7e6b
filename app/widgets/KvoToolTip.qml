import QtQuick
import QtQuick.Controls.Basic

// A tool tip whose text is always plain text: for texts that may carry outside data (a team's
// category, a host's status), which the shared tool tip would read as markup.
ToolTip {
    id: tip
    contentItem: Text {
        textFormat: Text.PlainText
        text: tip.text
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
