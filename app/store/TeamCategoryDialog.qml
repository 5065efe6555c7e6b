import QtQuick
import Korvanto

// The large modal dialog that edits a team: team data, music, actions, season and sharing, laid out
// in one, two or three columns by the width of its body.
Item {
    id: dialog
    objectName: "teamEditDialog"
    property KvoTeamEditDialogState dialogState: null
    readonly property bool english: KvoLocaleController.english
    readonly property size frame: KvoTeamDialogRules.editDialogSize(width, height)
    readonly property var arrangement: KvoTeamDialogRules.editArrangement(body.width)
    readonly property int columnCount: arrangement.columns.length
    anchors.fill: parent

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.22)
    }
    // The window behind: a veil in place of the blur, and no input.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0.02, 0.03, 0.06, 0.45)
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function(wheel) { wheel.accepted = true }
    }

    Connections {
        target: dialog.dialogState
        function onSnackBar(text, durationMs) { snackBar.show(text, durationMs) }
    }

    KvoCard {
        id: card
        opaque: true
        clip: true
        anchors.centerIn: parent
        width: dialog.frame.width
        height: dialog.frame.height

        BevelBar {
            id: header
            width: parent.width
            title: dialog.english ? "Edit team" : "Team bearbeiten"
            HeaderIconButton {
                objectName: "team-edit-close"
                icon: "close"
                pressedCallback: function() { dialog.dialogState.cancel() }
            }
        }
        Flickable {
            id: body
            objectName: "teamEditBody"
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: footer.top
            contentHeight: columnsRow.height + 40
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            onMovementStarted: Qt.inputMethod.hide()

            Row {
                id: columnsRow
                objectName: "teamEditColumns"
                x: 20
                y: 20
                width: body.width - 40
                spacing: 16
                Repeater {
                    model: dialog.arrangement.columns
                    delegate: Column {
                        id: sectionColumn
                        required property var modelData
                        required property int index
                        readonly property real weightSum: dialog.arrangement.weights.reduce(function(a, b) { return a + b }, 0)
                        objectName: "teamEditColumn" + index
                        width: (columnsRow.width - columnsRow.spacing * (dialog.columnCount - 1))
                               * dialog.arrangement.weights[index] / weightSum
                        spacing: 16
                        Repeater {
                            model: sectionColumn.modelData
                            delegate: Loader {
                                required property string modelData
                                objectName: "section-" + modelData
                                width: sectionColumn.width
                                sourceComponent: modelData === "teamData" ? teamDataSection
                                               : modelData === "music" ? musicSection
                                               : modelData === "actions" ? actionsSection
                                               : modelData === "season" ? seasonSection
                                               : shareSection
                            }
                        }
                    }
                }
            }
        }
        Row {
            id: footer
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
            spacing: 12
            KvoButton {
                objectName: "team-edit-save"
                width: (parent.width - parent.spacing) / 2
                label: dialog.english ? "Save" : "Speichern"
                fillColor: KvoTheme.buttonPrimary
                callback: function() { dialog.dialogState.save() }
            }
            KvoButton {
                objectName: "team-edit-cancel"
                width: (parent.width - parent.spacing) / 2
                tonal: true
                label: dialog.english ? "Cancel" : "Abbrechen"
                callback: function() { dialog.dialogState.cancel() }
            }
        }
        KvoSnackBar {
            id: snackBar
            objectName: "teamEditSnackBar"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: footer.top
            anchors.bottomMargin: 12
        }
    }

    Component {
        id: teamDataSection
        TeamEditPanelSection {
            icon: "team"
            title: dialog.english ? "Team data" : "Teamdaten"
            KvoTextField {
                id: nameField
                objectName: "team-edit-name"
                width: parent.width
                label: dialog.english ? "Team name" : "Teamname"
                text: dialog.dialogState.name
                editedCallback: function(value) { dialog.dialogState.name = value }
                acceptedCallback: function() { clubField.input.forceActiveFocus() }
            }
            KvoTextField {
                id: clubField
                objectName: "team-edit-club"
                width: parent.width
                label: dialog.english ? "Club" : "Verein"
                text: dialog.dialogState.club
                editedCallback: function(value) { dialog.dialogState.club = value }
                acceptedCallback: function() { categoryField.input.forceActiveFocus() }
            }
            KvoTextField {
                id: categoryField
                objectName: "team-edit-category"
                width: parent.width
                label: dialog.english ? "Category" : "Kategorie"
                text: dialog.dialogState.category
                editedCallback: function(value) { dialog.dialogState.category = value }
                acceptedCallback: function() { dialog.dialogState.save() }
            }
        }
    }
    Component {
        id: musicSection
        TeamEditPanelSection {
            icon: "musicNote"
            title: dialog.english ? "Music" : "Musik"
            MusicSetupSelector {
                width: parent.width
                value: dialog.dialogState.musicSetup
                description: dialog.dialogState.musicSetupDescription
                changedCallback: function(value) { dialog.dialogState.musicSetup = value }
            }
            MainProgramEditor {
                width: parent.width
                drafts: dialog.dialogState.mainPrograms
                pickTrackCallback: function(program) { dialog.dialogState.pickMainProgramTrack(program) }
            }
            ExtraTrackEditor {
                objectName: "team-edit-extra-tracks"
                width: parent.width
                visible: dialog.dialogState.musicSetup === "extended"
                drafts: dialog.dialogState.extraTracks
                addCallback: function() { dialog.dialogState.addExtraTrack() }
                pickCallback: function(draft) { dialog.dialogState.pickExtraTrack(draft) }
                removeCallback: function(draft) { dialog.dialogState.removeExtraTrack(draft) }
            }
        }
    }
    Component {
        id: actionsSection
        TeamEditPanelSection {
            icon: "edit"
            title: dialog.english ? "Actions" : "Aktionen"
            TeamEditActionRow {
                width: parent.width
                icon: "image"
                title: dialog.english ? "Choose icon" : "Icon wählen"
                subtitle: dialog.english ? "Not connected yet" : "Noch nicht verbunden"
            }
        }
    }
    Component {
        id: seasonSection
        TeamEditPanelSection {
            icon: "archive"
            title: dialog.english ? "Season & archive" : "Saison & Archiv"
            Text {
                objectName: "team-edit-season-label"
                width: parent.width
                textFormat: Text.PlainText
                text: dialog.dialogState.seasonLabelText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
            }
            TeamEditActionRow {
                objectName: "team-edit-new-season"
                width: parent.width
                icon: "add"
                title: dialog.english ? "New season" : "Neue Saison"
                subtitle: dialog.english ? "Archive music and cuts safely" : "Musik und Cuts sicher archivieren"
                tapCallback: dialog.dialogState.canStartNewSeason
                             ? function() { dialog.dialogState.openNewSeason() } : null
            }
            TeamEditActionRow {
                objectName: "team-edit-season-archive"
                width: parent.width
                icon: "archive"
                title: dialog.english ? "Season archive" : "Saisonarchiv"
                subtitle: dialog.dialogState.archiveCountText
                tapCallback: dialog.dialogState.canShowArchives
                             ? function() { dialog.dialogState.openSeasonArchive() } : null
            }
        }
    }
    Component {
        id: shareSection
        TeamEditPanelSection {
            id: share
            icon: "share"
            title: dialog.english ? "Share team" : "Team teilen"
            readonly property bool stacked: KvoTeamDialogRules.qrStacked(width)
            readonly property int qrSide: KvoTeamDialogRules.qrSize(dialog.columnCount, width)
            Item {
                width: parent.width
                height: share.stacked ? qr.height + 12 + texts.height : Math.max(qr.height, texts.height)
                KvoQrCode {
                    id: qr
                    objectName: "team-edit-qr"
                    x: share.stacked ? (parent.width - width) / 2 : 0
                    width: share.qrSide
                    height: share.qrSide
                    text: dialog.dialogState.teamLink
                }
                Column {
                    id: texts
                    x: share.stacked ? 0 : qr.width + 16
                    y: share.stacked ? qr.height + 12 : 0
                    width: share.stacked ? parent.width : parent.width - qr.width - 16
                    spacing: 6
                    Text {
                        width: parent.width
                        horizontalAlignment: share.stacked ? Text.AlignHCenter : Text.AlignLeft
                        wrapMode: Text.WordWrap
                        text: dialog.english ? "Send team data by QR code" : "Teamdaten per QR senden"
                        color: KvoTheme.textOnSurface
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 15
                        font.bold: true
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: share.stacked ? Text.AlignHCenter : Text.AlignLeft
                        wrapMode: Text.WordWrap
                        text: dialog.english ? "Open the QR code with another device to import this team."
                                             : "QR-Code mit einem anderen Gerät öffnen, um dieses Team zu übernehmen."
                        color: KvoTheme.grey
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 13
                    }
                    Text {
                        objectName: "team-edit-link"
                        width: parent.width
                        horizontalAlignment: share.stacked ? Text.AlignHCenter : Text.AlignLeft
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: dialog.dialogState.teamLink
                        color: KvoTheme.muted
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 11
                    }
                }
            }
        }
    }
}
