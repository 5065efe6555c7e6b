import QtQuick
import Korvanto

// The state of the local backups: the last backup and the number of backup files as pills, and
// the backup folder below. `info` is null or {backupsPath, backupCount, lastBackupAt}. German in
// both languages.
Column {
    id: card
    property var info: null
    readonly property var texts: KvoTeamDialogRules.backupCardTexts(info)
    spacing: 10

    Flow {
        width: card.width
        spacing: 8
        StatusPill {
            objectName: "backup-last"
            label: card.texts.lastBackup
            active: card.texts.lastBackupActive
        }
        StatusPill {
            objectName: "backup-count"
            label: card.texts.count
            active: card.texts.countActive
        }
    }
    TextEdit {
        objectName: "backup-path"
        width: card.width
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        textFormat: TextEdit.PlainText
        text: card.texts.path
        color: KvoTheme.grey
        selectionColor: KvoTheme.primary
        font.family: KvoTheme.fontFamily
        font.pixelSize: 12
    }
}
