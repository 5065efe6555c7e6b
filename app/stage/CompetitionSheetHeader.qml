import QtQuick
import Korvanto

// The title of a stage sheet: heaviest weight, 32 (24 when compact), line height 1.
Text {
    property bool compact: false
    font.family: KvoTheme.fontFamily
    font.pixelSize: KvoCompetitionRules.sheetHeaderSize(compact)
    font.weight: Font.Black
    lineHeight: 1
    color: "#F2F5FA"
    elide: Text.ElideRight
    maximumLineCount: 1
}
