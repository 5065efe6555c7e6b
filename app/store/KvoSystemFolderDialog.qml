import QtQuick
import QtQuick.Dialogs

// The system's folder picker; finished() carries the chosen folder, or an empty URL.
FolderDialog {
    signal finished(url chosen)
    onAccepted: finished(selectedFolder)
    onRejected: finished("")
}
