import QtQuick
import Korvanto

// The gallery's pages of the Brimlo stage view and its sheets. The page name picks the picture:
// brimloView:<team|playing|locked|noTeam|programs> or brimloSheets:<menu|remote|teams>. Animations stand
// still so every run draws the same picture.
KvoBackdrop {
    id: brimloViewPage
    property string page: "brimloView:team"
    readonly property string kind: page.split(":")[0]
    readonly property string variant: page.split(":")[1] || ""
    function noop() {}
    function noopWith(value) {}

    readonly property var team: ({
        id: "sparkles", name: "Sparkles Senior Elite", track: "teams/sparkles/show.mp3",
        activeProgramId: "finals",
        programs: [{ id: "sparkles:main", name: "Regionals 2026" }, { id: "finals", name: "Finals Mix" }],
        extraTracks: [
            { id: "entry", name: "Einmarsch Regionals", track: "a.mp3" },
            { id: "cheer", name: "Cheer Mix 2026", track: "b.mp3" },
            { id: "award", name: "Siegerehrung", track: "c.mp3" },
            { id: "exit", name: "Auszug", track: "d.mp3" }
        ]
    })
    readonly property var teams: [
        { id: "sparkles", name: "Sparkles Senior Elite" },
        { id: "comets", name: "Comets" },
        { id: "blank", name: "  " },
        { id: "long", name: "Northern Lights All Star Cheer Junior Coed" },
        { id: "tigers", name: "Tigers" }
    ]

    CompetitionPlayerView {
        id: view
        anchors.fill: parent
        dialogLayer: brimloViewPage
        animated: false
        team: brimloViewPage.variant === "noTeam" ? null : brimloViewPage.team
        mainPrograms: team ? brimloViewPage.team.programs : []
        trackReady: team !== null
        positionMs: brimloViewPage.variant === "playing" ? 151000 : 0
        durationMs: team ? 158000 : 0
        playing: brimloViewPage.variant === "playing"
        locked: brimloViewPage.variant === "locked"
        otherPlaying: brimloViewPage.variant === "locked"
        playedExtraTracks: ["entry"]
        fadeOutSeconds: 3
        playedThresholdPercent: 50
        playedVisibleMinutes: 20
        startupBrimlo: true
        showHostSettings: brimloViewPage.variant !== "remote"
        playCallback: brimloViewPage.noop
        cueStartCallback: brimloViewPage.noop
        cueEndCallback: brimloViewPage.noop
        pauseCallback: brimloViewPage.noop
        resetCallback: brimloViewPage.noop
        openTeamsCallback: brimloViewPage.noop
        selectProgramCallback: brimloViewPage.noopWith
        openGuideCallback: brimloViewPage.noop
        playExtraTrackCallback: brimloViewPage.noopWith
        fadeOutExtraTrackCallback: brimloViewPage.noopWith
        startupBrimloChangedCallback: brimloViewPage.noopWith
        forceMaxVolumeChangedCallback: brimloViewPage.noopWith
        fadeOutSecondsChangedCallback: brimloViewPage.noopWith
        playedThresholdPercentChangedCallback: brimloViewPage.noopWith
        playedVisibleMinutesChangedCallback: brimloViewPage.noopWith
        exitCallback: brimloViewPage.noop
    }

    Component {
        id: teamSheet
        CompetitionSheetOverlay {
            id: overlay
            CompetitionTeamSheet {
                width: overlay.contentWidth
                teams: brimloViewPage.teams
                currentId: "sparkles"
                landscape: overlay.landscape
                chooseCallback: brimloViewPage.noopWith
            }
        }
    }

    function findNamed(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    Timer {
        interval: 50
        running: brimloViewPage.kind === "brimloSheets" || brimloViewPage.variant === "programs"
        onTriggered: {
            if (brimloViewPage.variant === "programs") {
                brimloViewPage.findNamed(view, "stage-program-select").popup.open()
                return
            }
            if (brimloViewPage.variant === "teams")
                teamSheet.createObject(brimloViewPage)
            else
                view._openMenu()
        }
    }
}
