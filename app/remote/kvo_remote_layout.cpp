/*
 * Turns the mirrored host state and the window size into what the remote page displays. The free
 * functions hold the rules and depend only on their arguments; the body is chosen first, and
 * margin, bottom bar and panel height follow from it. The three input builders combine values,
 * positions and the team for the shared panels, with an active extra track taking the main track's
 * place where it matters. KvoRemoteLayout passes several of these results to QML as strings and
 * maps.
 */
#include "kvo_remote_layout.h"

#include "widgets/kvo_viewport.h"

#include <algorithm>
#include <array>

namespace {

// Both panel lookups below go through this order, so an entry's position is its bottom-bar index.
const std::array<const char*, 3> kRemotePanelOrder = {"library", "player", "cuts"};

} // namespace

KvoRemoteBody kvoRemoteBody(bool hasServer, bool connected, bool hasTeams, bool brimloActive, double width,
                            double height) {
    // Tested before Brimlo, so the stage view can't hide the connect view. Once teams are known, a
    // dropped connection no longer leads back to connecting.
    if (!hasServer || (!connected && !hasTeams)) {
        return KvoRemoteBody::connect;
    }
    if (brimloActive) {
        return KvoRemoteBody::brimlo;
    }
    // A square window counts as portrait.
    return width > height ? KvoRemoteBody::landscape : KvoRemoteBody::portrait;
}

QString kvoRemoteBodyName(KvoRemoteBody body) {
    switch (body) {
    case KvoRemoteBody::connect:
        return QStringLiteral("connect");
    case KvoRemoteBody::brimlo:
        return QStringLiteral("brimlo");
    case KvoRemoteBody::landscape:
        return QStringLiteral("landscape");
    case KvoRemoteBody::portrait:
        break;
    }
    return QStringLiteral("portrait");
}

double kvoRemoteBodyMargin(KvoRemoteBody body) {
    // KvoRemoteLayout::bodyMargin repeats these numbers for the views; change both together.
    return body == KvoRemoteBody::landscape ? 12 : 10;
}

bool kvoRemoteShowsNoOutputOverlay(bool connected, int volMain, int volCz) {
    return connected && (volMain <= 0 || volCz <= 0);
}

bool kvoRemoteShowsBottomBar(KvoRemoteBody body) {
    return body == KvoRemoteBody::portrait;
}

bool kvoRemotePlayerFillsHeight(KvoRemoteBody body) {
    return body == KvoRemoteBody::portrait;
}

int kvoRemotePanelIndex(const QString& panel) {
    for (int i = 0; i < static_cast<int>(kRemotePanelOrder.size()); ++i) {
        if (panel == QLatin1String(kRemotePanelOrder[static_cast<std::size_t>(i)])) {
            return i;
        }
    }
    // An unknown name falls back to the player, as kvoRemotePanelAt does for a bad index. This
    // number has to follow the player's place in kRemotePanelOrder.
    return 1;
}

QString kvoRemotePanelAt(int index) {
    if (index < 0 || index >= static_cast<int>(kRemotePanelOrder.size())) {
        return QStringLiteral("player");
    }
    return QString::fromLatin1(kRemotePanelOrder[static_cast<std::size_t>(index)]);
}

// Shares out the width left after the gaps. At width 416 without deck split, 400 remain for shares
// totalling 400: library 90 at 0, cuts 170 at 98, player 140 at 276, ending at 416. At width 338
// in deck split, 330 remain: cuts 170 at 0, player 160 at 178.
KvoRemoteLandscapeRow kvoRemoteLandscapeRow(double width, bool deckSplit) {
    KvoRemoteLandscapeRow row;
    row.showsLibrary = !deckSplit;
    const double libraryShare = deckSplit ? 0 : 90;
    const double cutsShare = 170;
    const double playerShare = deckSplit ? 160 : 140;
    const int gaps = deckSplit ? 1 : 2;
    // Clamped so that a width smaller than the gaps gives zero panel widths, not negative ones.
    const double room = std::max(0.0, width - gaps * kvoRemoteLandscapeGap);
    const double total = libraryShare + cutsShare + playerShare;
    row.libraryWidth = room * libraryShare / total;
    row.cutsWidth = room * cutsShare / total;
    row.playerWidth = room * playerShare / total;
    row.libraryX = 0;
    row.cutsX = deckSplit ? 0 : row.libraryWidth + kvoRemoteLandscapeGap;
    row.playerX = row.cutsX + row.cutsWidth + kvoRemoteLandscapeGap;
    return row;
}

bool kvoRemoteLibraryCondensed(double width, double height) {
    return KvoViewport::fromSize(width, height).isPhone() || height < 720;
}

KvoRemoteClockSizes kvoRemoteClockSizes(double viewportHeight, bool condensed) {
    // The height test goes first: a condensed card at height 600 gets 9/28, not 10/34.
    if (viewportHeight < 620) {
        return {9, 28};
    }
    if (condensed) {
        return {10, 34};
    }
    return {12, 60};
}

QString kvoRemoteHostStatusText(bool connected, const QString& hostName) {
    return connected ? QStringLiteral("Verbunden mit ") + hostName
                     : QStringLiteral("Momentan keine Verbindung zum Server");
}

QString kvoRemoteRecentServerText(const QString& addressText) {
    const QString trimmed = addressText.trimmed();
    return trimmed.isEmpty() ? QString() : QStringLiteral("Zuletzt: ") + trimmed;
}

QString kvoRemoteConnectNameText(const QString& remoteName) {
    // Trimming only decides whether there is a name; the name itself is shown untrimmed.
    const QString trimmed = remoteName.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Remote-Name wird beim Verbinden abgefragt")
                             : QStringLiteral("Remote: ") + remoteName;
}

KvoRemotePlayerInputs kvoRemotePlayerInputs(const KvoRemoteValues& values, const KvoRemotePositions& positions,
                                            bool deckSplit) {
    // An active extra track, even a paused one, switches position and duration to its own and
    // hides the main track's error.
    const bool extraActive = positions.activeExtraTrackId.has_value();
    KvoRemotePlayerInputs inputs;
    inputs.mainBusy = values.mainPlaying || (extraActive && values.extraTrackPlaying);
    inputs.positionMs = extraActive ? positions.extraTrackCurrentTimeMs : positions.currentTimeMs;
    inputs.durationMs = extraActive ? positions.extraTrackDurationMs : positions.durationMs;
    inputs.eightCountBadgeEnabled = !extraActive && !values.czPlaying;
    // Seeking is offered only in deck split, and only with the plain main track on the deck: no
    // active cut, no extra track and no training track playing.
    inputs.seekable = deckSplit && !positions.activeSegment.has_value() && !extraActive && !values.specialPlaying;
    inputs.pauseResetToggleEnabled = !deckSplit;
    inputs.headerTooltip = values.brimloActive ? QStringLiteral("Brimlo läuft am Server")
                                               : QStringLiteral("Brimlo am Server öffnen");
    inputs.trackError = extraActive ? QString() : positions.mainTrackError;
    return inputs;
}

KvoRemoteCutsInputs kvoRemoteCutsInputs(const std::optional<KvoTeam>& team, const KvoRemoteValues& values,
                                        const KvoRemotePositions& positions, bool deckSplit) {
    const bool extraActive = positions.activeExtraTrackId.has_value();
    KvoRemoteCutsInputs inputs;
    inputs.busy = values.mainPlaying || values.czPlaying || values.specialPlaying;
    // Capturing a cut needs a team with a main track and nothing else on the deck. A playing main
    // track doesn't prevent it, though it sets busy.
    inputs.canStartCapture = team && !team->track().isEmpty() && !values.czPlaying && !values.specialPlaying &&
                             !positions.activeSegment.has_value() && !extraActive;
    if (team && positions.activeSegment) {
        const int index = *positions.activeSegment;
        const KvoSegmentList& cuts = team->segments();
        // The index and the team arrive separately, so the index may not fit this list; then both
        // bounds stay unset.
        if (index >= 0 && index < cuts.size()) {
            inputs.activeCutStart = cuts.at(index).start();
            inputs.activeCutEnd = cuts.at(index).end();
        }
    }
    // Narrower than busy: the count and training tracks don't count here, while a playing extra
    // track counts only when it is the active one.
    inputs.playing = values.mainPlaying || (extraActive && values.extraTrackPlaying);
    inputs.pauseResetMode = !deckSplit && team && team->pauseResetMode();
    inputs.pauseResetToggleOffered = !deckSplit;
    return inputs;
}

KvoRemoteStageInputs kvoRemoteStageInputs(const std::optional<KvoTeam>& team, const KvoRemoteValues& values,
                                          const KvoRemotePositions& positions) {
    KvoRemoteStageInputs inputs;
    inputs.playing =
        values.mainPlaying || (positions.activeExtraTrackId.has_value() && values.extraTrackPlaying);
    // Locked needs a named master remote as well as withheld permission; with an empty master id
    // the stage stays unlocked.
    inputs.locked = !values.masterRemoteId.isEmpty() && !values.remoteControlAllowed;
    // A lock is folded in here, so this can be true while nothing plays.
    inputs.otherPlaying = values.czPlaying || values.specialPlaying || inputs.locked;
    // A track the host cannot play is not ready to start.
    inputs.trackReady = team && !team->track().isEmpty() && positions.mainTrackError.isEmpty();
    return inputs;
}

QString KvoRemoteLayout::body(bool hasServer, bool connected, bool hasTeams, bool brimloActive, double width,
                              double height) const {
    return kvoRemoteBodyName(kvoRemoteBody(hasServer, connected, hasTeams, brimloActive, width, height));
}

QVariantMap KvoRemoteLayout::landscapeRow(double width, bool deckSplit) const {
    const KvoRemoteLandscapeRow row = kvoRemoteLandscapeRow(width, deckSplit);
    // The string keys are the contract with the views and aren't checked by the compiler, so
    // renaming one means changing its readers too.
    return {{QStringLiteral("showsLibrary"), row.showsLibrary}, {QStringLiteral("libraryX"), row.libraryX},
            {QStringLiteral("libraryWidth"), row.libraryWidth}, {QStringLiteral("cutsX"), row.cutsX},
            {QStringLiteral("cutsWidth"), row.cutsWidth},       {QStringLiteral("playerX"), row.playerX},
            {QStringLiteral("playerWidth"), row.playerWidth}};
}

QVariantMap KvoRemoteLayout::clockSizes(double viewportHeight, bool condensed) const {
    const KvoRemoteClockSizes sizes = kvoRemoteClockSizes(viewportHeight, condensed);
    return {{QStringLiteral("caption"), sizes.caption}, {QStringLiteral("clock"), sizes.clock}};
}
