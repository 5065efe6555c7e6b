import QtQuick
import Korvanto

// The review pages of the gallery tool.
Item {
    id: gallery
    required property string page
    width: 1280
    height: 820

    component Caption: Text {
        color: "#7F8BA0"
        font.family: "DejaVu Sans"
        font.pixelSize: 11
        font.bold: true
        font.letterSpacing: 1.2
    }
    component Cell: Column {
        property string caption: ""
        default property alias content: holder.data
        spacing: 8
        Caption { text: parent.caption.toUpperCase() }
        Item {
            id: holder
            width: childrenRect.width
            height: childrenRect.height
        }
    }

    function noop() {}

    Loader {
        anchors.fill: parent
        sourceComponent: gallery.page === "role" ? role
                       : gallery.page === "loading" ? loading
                       : gallery.page === "buttons" ? buttons
                       : gallery.page === "bars" ? bars
                       : gallery.page === "cards" ? cards
                       : gallery.page === "notices" ? notices
                       : gallery.page === "pickerSheet" || gallery.page === "pickerDialog" ? picker
                       : gallery.page === "brimloButtons" || gallery.page === "brimloSections" ? brimlo
                       : gallery.page === "extraTracks" ? extraTracks
                       : gallery.page === "audioSync" ? audioSync
                       : gallery.page === "qtFileDialog" ? qtFileDialog
                       : gallery.page === "cutCards" ? cutCards
                       : gallery.page === "cutDeleteDialog" ? cutDeleteDialog
                       : gallery.page.startsWith("cutStudioTimeline") ? cutStudioTimeline
                       : gallery.page.startsWith("brimloView") || gallery.page.startsWith("brimloSheets") ? brimloView
                       : null
    }

    Component {
        id: brimlo
        BrimloControlsPage { page: gallery.page }
    }
    Component {
        id: cutStudioTimeline
        CutStudioTimelineGallery {
            mode: gallery.page === "cutStudioTimelinePainter" ? "painter" : "view"
            trackPath: galleryTrackPath
        }
    }
    Component {
        id: brimloView
        BrimloViewPage { page: gallery.page }
    }
    Component {
        id: role
        KvoRoleSelectionPage { selectModeCallback: function(mode, remember) {} }
    }
    Component {
        id: loading
        KvoLoadingPage {}
    }

    Component {
        id: buttons
        KvoBackdrop {
            Flow {
                anchors.fill: parent
                anchors.margins: 32
                spacing: 36
                Cell {
                    caption: "HeaderIconButton"
                    Row {
                        spacing: 10
                        HeaderIconButton { icon: "edit"; pressedCallback: gallery.noop }
                        HeaderIconButton { icon: "cast"; pressedCallback: gallery.noop; active: true }
                        HeaderIconButton { icon: "close" }
                    }
                }
                Cell {
                    caption: "HeaderPrimaryButton"
                    Row {
                        spacing: 10
                        HeaderPrimaryButton { label: "Speichern"; pressedCallback: gallery.noop }
                        HeaderPrimaryButton { label: "Gesperrt" }
                    }
                }
                Cell {
                    caption: "RoundControlButton"
                    Row {
                        spacing: 14
                        RoundControlButton { icon: "play"; size: 56; pressedCallback: gallery.noop }
                        RoundControlButton { icon: "pause"; size: 56; pressedCallback: gallery.noop }
                        RoundControlButton { icon: "restart"; size: 56; pressedCallback: gallery.noop; highlighted: true }
                        RoundControlButton { icon: "restart"; size: 56; doubleTapCallback: gallery.noop }
                        RoundControlButton { icon: "pause"; size: 56 }
                        RoundControlButton { icon: "play"; size: 40; pressedCallback: gallery.noop }
                    }
                }
                Cell {
                    caption: "BigPlayButton 100 / disabled / 64"
                    Row {
                        spacing: 16
                        BigPlayButton { size: 100; width: 220; pressedCallback: gallery.noop }
                        BigPlayButton { size: 100; width: 220; playEnabled: false }
                        BigPlayButton { size: 64; width: 140; pressedCallback: gallery.noop }
                    }
                }
                Cell {
                    caption: "SegmentPlayButton / SegmentPauseButton"
                    Row {
                        spacing: 10
                        SegmentPlayButton { pressedCallback: gallery.noop }
                        SegmentPlayButton { playEnabled: false }
                        SegmentPauseButton { pressedCallback: gallery.noop }
                        SegmentPauseButton { pauseEnabled: false }
                    }
                }
                Cell {
                    caption: "Glass play surface (circle, lit / glass)"
                    Row {
                        spacing: 14
                        KvoGlassPlaySurface {
                            width: 84; height: 84; circle: true; active: true
                            KvoIcon { width: 36; height: 36; name: "play"; color: "white" }
                        }
                        KvoGlassPlaySurface {
                            width: 84; height: 84; circle: true; active: false
                            KvoIcon { width: 36; height: 36; name: "play"; color: "#9CA8BA" }
                        }
                    }
                }
                Cell {
                    caption: "KvoButton primary / tonal / danger, enabled and disabled"
                    Column {
                        spacing: 10
                        Row {
                            spacing: 10
                            KvoButton { height: 34; icon: "upload"; label: "Export"; callback: gallery.noop }
                            KvoButton { height: 34; icon: "share"; label: "Senden"; callback: gallery.noop }
                            KvoButton { height: 34; tonal: true; label: "Alle wählen"; callback: gallery.noop }
                            KvoButton { height: 34; fillColor: KvoTheme.buttonDanger; icon: "delete"; label: "Löschen"; callback: gallery.noop }
                        }
                        Row {
                            spacing: 10
                            KvoButton { height: 34; icon: "upload"; label: "Export"; enabled: false }
                            KvoButton { height: 34; icon: "share"; label: "Senden"; enabled: false }
                            KvoButton { height: 34; tonal: true; label: "Alle wählen"; enabled: false }
                            KvoButton { height: 34; fillColor: KvoTheme.buttonDanger; icon: "delete"; label: "Löschen"; enabled: false }
                        }
                    }
                }
                Cell {
                    caption: "KvoDialogButton secondary / primary / disabled"
                    Row {
                        spacing: 10
                        KvoDialogButton { width: 150; label: "Abbrechen"; callback: gallery.noop }
                        KvoDialogButton { width: 150; label: "Übernehmen"; primary: true; callback: gallery.noop }
                        KvoDialogButton { width: 150; label: "Übernehmen"; primary: true; enabled: false }
                    }
                }
                Cell {
                    caption: "KvoSlider 45 / disabled"
                    Column {
                        spacing: 10
                        KvoSlider { width: 300; from: 0; to: 100; value: 45 }
                        KvoSlider { width: 300; from: 0; to: 100; value: 45; enabled: false }
                    }
                }
                Cell {
                    caption: "LibraryDangerButton"
                    Column {
                        spacing: 10
                        LibraryDangerButton { width: 280; pressedCallback: gallery.noop }
                        LibraryDangerButton { width: 280; compact: true; pressedCallback: gallery.noop }
                    }
                }
                Cell {
                    caption: "Icons"
                    Row {
                        spacing: 12
                        Repeater {
                            model: ["play", "pause", "restart", "volume", "link", "language", "power", "edit",
                                    "close", "check", "cast", "chevronDown"]
                            KvoIcon { width: 26; height: 26; name: modelData; color: "#F2F5FA" }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: bars
        KvoBackdrop {
            Flow {
                anchors.fill: parent
                anchors.margins: 32
                spacing: 32
                Cell {
                    caption: "VolumeBar 72 / 0 / 130 / read-only"
                    Column {
                        spacing: 10
                        VolumeBar { width: 360; label: "Musik"; value: 72; changedCallback: gallery.noop }
                        VolumeBar { width: 360; label: "Cadenzo"; value: 0; changedCallback: gallery.noop }
                        VolumeBar { width: 360; label: "Musik"; value: 130; changedCallback: gallery.noop }
                        VolumeBar { width: 360; label: "Nur Anzeige"; value: 35 }
                    }
                }
                Cell {
                    caption: "VolumeBar compact 200 / 120 / Lautstärke 220 / 150"
                    Column {
                        spacing: 10
                        VolumeBar { width: 200; compact: true; label: "Musik"; value: 55; changedCallback: gallery.noop }
                        VolumeBar { width: 120; compact: true; label: "Musik"; value: 55; changedCallback: gallery.noop }
                        VolumeBar { width: 220; compact: true; label: "Lautstärke"; value: 80; changedCallback: gallery.noop }
                        VolumeBar { width: 150; compact: true; label: "Lautstärke"; value: 80; changedCallback: gallery.noop }
                    }
                }
                Cell {
                    caption: "RepeatBar ∞ / 3 / none"
                    Column {
                        spacing: 10
                        RepeatBar { width: 300; value: "∞"; changedCallback: gallery.noop }
                        RepeatBar { width: 300; value: "3"; changedCallback: gallery.noop }
                        RepeatBar { width: 300; value: "9" }
                    }
                }
                Cell {
                    caption: "BevelBar (desktop / compact / transparent with center)"
                    Column {
                        spacing: 14
                        BevelBar {
                            width: 560; title: "Bibliothek"
                            HeaderIconButton { icon: "edit"; pressedCallback: gallery.noop }
                            HeaderPrimaryButton { label: "Neues Team"; pressedCallback: gallery.noop }
                        }
                        BevelBar {
                            width: 560; title: "Cut Studio"; compact: true
                            HeaderIconButton { icon: "cast"; pressedCallback: gallery.noop; active: true }
                        }
                        BevelBar {
                            width: 560; title: "Player"; transparent: true
                            center: Component { PcNamePill { name: "Korvanto" } }
                            HeaderIconButton { icon: "close"; pressedCallback: gallery.noop }
                        }
                    }
                }
                Cell {
                    caption: "MenuDivider / ShortcutBadge"
                    Column {
                        spacing: 6
                        width: 260
                        Row { spacing: 8; ShortcutBadge { label: "F11" } ShortcutBadge { label: "Live" } ShortcutBadge { label: "AN" } }
                        MenuDivider { width: 260 }
                        Row { spacing: 8; ShortcutBadge { label: "ON" } }
                    }
                }
            }
        }
    }

    Component {
        id: cards
        KvoBackdrop {
            Row {
                anchors.fill: parent
                anchors.margins: 32
                spacing: 32
                KvoCard {
                    width: 420
                    height: 610
                    Column {
                        width: 420
                        BevelBar {
                            width: parent.width
                            title: "Bibliothek"
                            HeaderIconButton { icon: "edit"; pressedCallback: gallery.noop }
                        }
                        Column {
                            x: 20
                            width: parent.width - 40
                            topPadding: 18
                            spacing: 14
                            ClockCard { width: parent.width; clockText: "19:42" }
                            ClockCard { width: 150; clockText: "23:59:59 Uhr" }
                            PcNamePill { name: "Korvanto" }
                            PcNamePill { name: "Ein sehr langer Rechnername im Trainingsraum" }
                            VolumeBar { width: parent.width; label: "Musik"; value: 64; changedCallback: gallery.noop }
                            LibraryDangerButton { width: parent.width; pressedCallback: gallery.noop }
                        }
                    }
                }
                Column {
                    spacing: 26
                    Cell {
                        caption: "KvoCard opaque"
                        KvoCard {
                            width: 360; height: 120; opaque: true
                            Text { x: 24; y: 24; text: "Deckende Karte"; color: "#F2F5FA"; font.pixelSize: 18; font.bold: true }
                        }
                    }
                    Cell { caption: "EditModeNotice"; EditModeNotice { width: 360 } }
                    Cell { caption: "KvoLanguageSetting"; KvoLanguageSetting { width: 360 } }
                    Cell {
                        caption: "Status pills (collapsed / hovered look / with action)"
                        Row {
                            spacing: 12
                            KvoCollapsibleStatusPill {
                                label: "Server bereit"; collapsible: true
                                leading: Component { StaticStatusDot { dotColor: "#2DBF6C" } }
                            }
                            KvoCollapsibleStatusPill {
                                label: "Standalone"; labelColor: "#FBBF24"
                                leading: Component { StaticStatusDot { dotColor: "#FBBF24" } }
                            }
                            KvoCollapsibleStatusPill {
                                label: "Offline"; labelColor: "#DD5648"; tapCallback: gallery.noop
                                leading: Component { StaticStatusDot { dotColor: "#DD5648" } }
                            }
                        }
                    }
                    Cell {
                        caption: "KvoLanguageMenuButton (open)"
                        KvoLanguageMenuButton {
                            id: languageButton
                            Timer { interval: 100; running: true; onTriggered: languageButton.menu.open() }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: notices
        KvoBackdrop {
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 40
                spacing: 56
                Cell { caption: "Plain"; KvoNoticeBubble { message: "Team gespeichert" } }
                Cell {
                    caption: "Success (sparks frozen mid-flight)"
                    Item {
                        width: successBubble.width
                        height: successBubble.height
                        KvoNoticeBubble { id: successBubble; message: "Cut übernommen"; success: true }
                        NoticeSparkPainter {
                            margin: 70
                            x: -margin; y: -margin
                            width: successBubble.width + 2 * margin
                            height: successBubble.height + 2 * margin
                            animationValue: 0.28
                        }
                    }
                }
                Cell { caption: "Progress 0.42"; KvoNoticeBubble { message: "Teampaket wird exportiert"; progress: 0.42 } }
                Cell { caption: "Progress 0.996 short text"; KvoNoticeBubble { message: "Fertig"; progress: 0.996 } }
                Cell {
                    caption: "Long text (cut at 360)"
                    KvoNoticeBubble { message: "Diese Nachricht ist viel zu lang für eine Zeile und wird daher am Ende abgeschnitten" }
                }
                Cell {
                    caption: "Edit mode notice (English)"
                    EditModeNotice { width: 380 }
                }
            }
        }
    }

    Component {
        id: picker
        KvoBackdrop {
            KvoTimeRangeWheelPicker {
                id: timePicker
                parent: gallery
            }
            Timer {
                interval: 100
                running: true
                onTriggered: timePicker.show("Stunts Teil 2", "1:05", "2:10", 150000)
            }
        }
    }

    Component {
        id: extraTracks
        KvoBackdrop {
            readonly property var fourTracks: [
                { id: "x1", name: "Intro Jubel" }, { id: "x2", name: "   " },
                { id: "x3", name: "Siegerehrung Fanfare mit langem Namen" }, { id: "x4", name: "Outro" }
            ]
            Column {
                x: 32
                y: 24
                width: parent.width - 64
                spacing: 16
                Cell {
                    caption: "Collapsed"
                    ExtraTracksCutStudioSection { width: 1216; tracks: fourTracks; expanded: false }
                }
                Cell {
                    caption: "Extended music setup, no extra tracks yet"
                    ExtraTracksCutStudioSection { width: 1216; tracks: []; expanded: true }
                }
                Cell {
                    caption: "Four tracks, the third playing (40 %), the second unnamed, pause-reset mode on"
                    ExtraTracksCutStudioSection {
                        width: 1216
                        tracks: fourTracks
                        expanded: true
                        activeExtraTrackId: "x3"
                        playing: true
                        positionMs: 48000
                        durationMs: 120000
                        pauseResetMode: true
                        expandedChangedCallback: gallery.noop
                        playCallback: gallery.noop
                        pauseCallback: gallery.noop
                        resetCallback: gallery.noop
                        togglePauseResetModeCallback: gallery.noop
                    }
                }
                Cell {
                    caption: "Reorder mode, 560 wide (two per row)"
                    ExtraTracksCutStudioSection {
                        width: 572
                        tracks: fourTracks
                        expanded: true
                        reorderMode: true
                        disabled: true
                        expandedChangedCallback: gallery.noop
                        reorderCallback: gallery.noop
                    }
                }
            }
        }
    }

    Component {
        id: cutCards
        KvoBackdrop {
            Flow {
                anchors.fill: parent
                anchors.margins: 24
                spacing: 24
                readonly property real cardWidth: Math.min(380, (width - 2 * spacing) / 3)
                Cell {
                    caption: "Header"
                    Column {
                        spacing: 10
                        Row {
                            spacing: 10
                            CutStudioModeTitle { id: markOff; tapCallback: gallery.noop }
                            CutStudioModeTitle { id: markOn; cutMarkMode: true; tapCallback: gallery.noop }
                            CutStudioModeTitle {}
                        }
                        Caption { text: "Tooltips: " + markOff.tooltip + " / " + markOn.tooltip }
                        Row {
                            spacing: 10
                            NewSegmentButton { pressedCallback: gallery.noop }
                            NewSegmentButton {}
                            CutNumberBadge { number: 1; tapCallback: gallery.noop }
                            CutNumberBadge { number: 2; tapCallback: gallery.noop }
                            CutNumberBadge { number: 3 }
                            CutNumberBadge { number: 12; tapCallback: gallery.noop }
                        }
                    }
                }
                Cell {
                    caption: "Active, progress 0.5"
                    CutContainerCard {
                        width: parent.parent.cardWidth
                        active: true; progress: 0.5; number: 1; numberTapCallback: gallery.noop
                        title: "Intro"; startText: "0:05"; endText: "0:42"
                        pauseEnabled: true; pauseCallback: gallery.noop
                        renameCallback: gallery.noop; startSubmittedCallback: gallery.noop
                        endSubmittedCallback: gallery.noop; startTapCallback: gallery.noop
                        endTapCallback: gallery.noop; locateCallback: gallery.noop
                    }
                }
                Cell {
                    caption: "Dimmed while another plays"
                    CutContainerCard {
                        width: parent.parent.cardWidth
                        dimmed: true; number: 2; title: "Stunts"; startText: "0:42"; endText: "1:30"
                        pauseEnabled: true; pauseCallback: gallery.noop
                        renameCallback: gallery.noop; startSubmittedCallback: gallery.noop
                        endSubmittedCallback: gallery.noop; locateEnabled: false
                    }
                }
                Cell {
                    caption: "Reorder mode"
                    CutContainerCard {
                        width: parent.parent.cardWidth
                        showDragHandle: true; number: 3; title: "Pyramide"; startText: "1:30"; endText: "2:05"
                        playCallback: gallery.noop; pauseCallback: gallery.noop
                        renameCallback: gallery.noop; startSubmittedCallback: gallery.noop
                        endSubmittedCallback: gallery.noop; startTapCallback: gallery.noop
                        endTapCallback: gallery.noop; locateMode: false; deleteCallback: gallery.noop
                    }
                }
                Cell {
                    caption: "Delete disabled while busy"
                    CutContainerCard {
                        width: parent.parent.cardWidth
                        showDragHandle: true; number: 4; title: "Tanz"; startText: "2:05"; endText: "2:30"
                        pauseEnabled: true; pauseCallback: gallery.noop
                        renameCallback: gallery.noop; startSubmittedCallback: gallery.noop
                        endSubmittedCallback: gallery.noop; locateMode: false; deleteEnabled: false
                        deleteCallback: gallery.noop
                    }
                }
                Cell {
                    caption: "No cut yet / while playing"
                    Row {
                        spacing: 12
                        CutsPlaceholderCard { width: parent.parent.parent.cardWidth }
                        CutsPlaceholderCard { width: parent.parent.parent.cardWidth; busy: true; pauseCallback: gallery.noop }
                    }
                }
                Cell {
                    caption: "Placeholder (new cut)"
                    CutContainerCard {
                        width: parent.parent.cardWidth
                        number: 5; title: ""; startText: "--:--"; endText: "--:--"
                        playCallback: gallery.noop; pauseCallback: gallery.noop
                        renameCallback: gallery.noop; startSubmittedCallback: gallery.noop
                        endSubmittedCallback: gallery.noop; startTapCallback: gallery.noop
                        endTapCallback: gallery.noop; locateCallback: gallery.noop
                    }
                }
                Cell {
                    caption: "Read-only name, no badge"
                    CutContainerCard {
                        width: parent.parent.cardWidth
                        title: "Ein sehr langer Cut-Name, der abgeschnitten wird"
                        startText: "0:00"; endText: "--:--"
                        playCallback: gallery.noop; pauseCallback: gallery.noop
                        startTapCallback: gallery.noop; endTapCallback: gallery.noop
                        locateCallback: gallery.noop
                    }
                }
            }
        }
    }

    Component {
        id: cutDeleteDialog
        KvoBackdrop {
            CutDeleteConfirmDialog {}
        }
    }

    Component {
        id: audioSync
        KvoBackdrop {
            CutCaptureToolRail {
                id: syncRail
                x: 24
                y: 24
                width: 280
                height: parent.height - 48
                clockText: "18:42"
                analyzerDelayMs: 150
                analyzerDelayChangedCallback: function(value) { analyzerDelayMs = value }
            }
            Timer {
                interval: 100
                running: true
                onTriggered: syncRail._openAudioSync()
            }
        }
    }

    Component {
        id: qtFileDialog
        KvoBackdrop {
            id: dialogBackdrop
            KvoSystemFileDialog {
                id: fileDialog
                title: "Lied wählen"
                parentWindow: dialogBackdrop.Window.window
            }
            // Opened once the window shows, over which Qt's own dialog lays itself.
            Timer {
                interval: 100
                running: true
                onTriggered: fileDialog.open()
            }
        }
    }
}
