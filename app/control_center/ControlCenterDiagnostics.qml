import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// "Diagnose": the runtime folder and the log, behind a header that opens it; "Logs kopieren" is its
// action, enabled while there are log lines.
ControlCenterExpandableSection {
    id: diagnostics
    objectName: "control-center-diagnostics"
    property var runtimeDir: null
    property var logLines: []
    property var copyCallback: null
    readonly property bool english: KvoLocaleController.english
    icon: "list"
    title: english ? "Diagnostics" : "Diagnose"
    subtitle: english ? "Runtime directory and server log" : "Laufzeitordner und Server-Log"
    action: Component {
        KvoButton {
            objectName: "control-center-copy-logs"
            height: 36
            tonal: true
            label: diagnostics.english ? "Copy logs" : "Logs kopieren"
            enabled: diagnostics.logLines.length > 0
            callback: diagnostics.copyCallback
        }
    }

    TextEdit {
        objectName: "control-center-runtime"
        width: parent.width
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        textFormat: TextEdit.PlainText
        text: "Runtime: " + (diagnostics.runtimeDir ? diagnostics.runtimeDir
                                                     : (diagnostics.english ? "not found" : "nicht gefunden"))
        color: KvoTheme.grey
        font.family: KvoTheme.fontFamily
        font.pixelSize: 12
    }
    Rectangle {
        width: parent.width
        height: 260
        radius: 14
        color: KvoTheme.faintFill
        border.color: KvoTheme.faintBorder
        ListView {
            id: logView
            anchors.fill: parent
            anchors.margins: 10
            clip: true
            model: diagnostics.logLines
            ScrollBar.vertical: ScrollBar {}
            delegate: TextEdit {
                required property string modelData
                width: logView.width
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                textFormat: TextEdit.PlainText
                text: modelData
                color: KvoTheme.textOnSurface
                font.family: "DejaVu Sans Mono"
                font.pixelSize: 12
            }
        }
        Text {
            objectName: "control-center-no-logs"
            visible: diagnostics.logLines.length === 0
            anchors.centerIn: parent
            text: diagnostics.english ? "No log entries yet." : "Noch keine Log-Einträge."
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 13
        }
    }
}
