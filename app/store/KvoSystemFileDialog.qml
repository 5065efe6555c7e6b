import QtQuick
import QtQuick.Dialogs

// The system's picker for one file; finished() carries the chosen file, or an empty URL.
FileDialog {
    signal finished(url chosen)
    fileMode: FileDialog.OpenFile
    onAccepted: finished(selectedFile)
    onRejected: finished("")
}
