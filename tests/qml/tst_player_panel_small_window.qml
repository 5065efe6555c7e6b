import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

// The host's player panel in a 1280 × 720 window, as the desktop layout sizes it: everything down
// to the QR card fits without scrolling, and the card's code stays whole.
TestCase {
    name: "PlayerPanelSmallWindow"
    when: windowShown
    visible: true
    width: 1280
    height: 720

    readonly property var trackTeam: ({ id: "t1", name: "Sparks", track: "sparks.mp3", czTrack: "count.mp3",
                                        hasTrack: true, trackName: "Sparks", anchorsMs: [], pauseResetMode: false })

    Component {
        id: panelComponent
        PlayerPanel { x: 931; y: 10; width: 298; height: 700 }
    }

    function test_qrCardFitsBelowTheCountTrackCard_data() {
        return [
            { tag: "without Pellar", pellar: "" },
            { tag: "with Pellar", pellar: "Synchron" },
        ]
    }
    function test_qrCardFitsBelowTheCountTrackCard(data) {
        const panel = createTemporaryObject(panelComponent, this, {
            team: trackTeam, role: "host", serverUrl: "http://192.168.1.20:8000/",
            serverAddressText: "192.168.1.20:8000", remoteCount: 1, pellarStatusText: data.pellar,
            durationMs: 151000, positionMs: 14000
        })
        verify(panel.compactDesktop)
        waitForRendering(panel)
        const card = Util.findByName(panel, "playerPanelQrCard")
        const square = Util.findByName(card, "qrCardSquare")
        const cardBottom = card.mapToItem(panel, 0, card.height).y
        verify(cardBottom <= panel.height, "the QR card ends at " + cardBottom + " of " + panel.height)
        const squareTop = square.mapToItem(panel, 0, 0).y
        verify(squareTop >= 0 && squareTop + square.height <= panel.height)
        verify(square.width >= 60, "the code stays large enough to scan")
        compare(Util.findByName(card, "qrCardAddress").text, "192.168.1.20:8000")
    }
}
