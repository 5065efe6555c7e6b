// The remote page's screen decisions as tables: the body, the overlays and the bottom bar, the
// landscape row, the library and clock sizes, the texts of the connect view and the status pill,
// and the inputs of the player panel, the cuts panel and the stage view.
#include "remote/kvo_remote_layout.h"

#include <gtest/gtest.h>

namespace {

// The team has two cuts: index 0 runs from 10 to 80, index 1 starts at 120 and has no end. An
// empty track text stands for a team without a main track. pauseReset sets the team's own mode,
// which the cuts panel reads.
KvoTeam layoutTeam(const char* track, bool pauseReset = false) {
    return KvoTeam::fromJson(KvoJson{{"id", "A"},
                                     {"name", "Blau"},
                                     {"track", track},
                                     {"pauseResetMode", pauseReset},
                                     {"segments",
                                      {{{"name", "c1"}, {"start", 10}, {"end", 80}, {"syncId", "s1"}},
                                       {{"name", "c2"}, {"start", 120}, {"syncId", "s2"}}}}});
}

} // namespace

TEST(RemoteLayout, BodyFollowsServerConnectionTeamsBrimloAndShape) {
    // The rows pin an order of precedence. Without a server the connect view wins over everything,
    // and it also stays while there is neither a connection nor a team. After that Brimlo decides,
    // and only then the shape: landscape needs a width greater than the height, so 800 by 800 is
    // portrait. Either a connection or loaded teams is enough to leave the connect view.
    const struct {
        const char* name;
        bool server, connected, teams, brimlo;
        double w, h;
        KvoRemoteBody body;
    } cases[] = {
        {"no host", false, false, false, false, 390, 844, KvoRemoteBody::connect},
        {"no host, teams known, Brimlo flag", false, true, true, true, 844, 390, KvoRemoteBody::connect},
        // A saved address right after start: no answer yet, no teams.
        {"saved address, no answer yet", true, false, false, false, 390, 844, KvoRemoteBody::connect},
        {"connected, the host has no teams", true, true, false, false, 390, 844, KvoRemoteBody::portrait},
        {"connection lost with teams loaded", true, false, true, false, 390, 844, KvoRemoteBody::portrait},
        {"Brimlo wins over the shape", true, true, true, true, 844, 390, KvoRemoteBody::brimlo},
        {"Brimlo upright", true, true, true, true, 390, 844, KvoRemoteBody::brimlo},
        {"wider than high", true, true, true, false, 844, 390, KvoRemoteBody::landscape},
        {"a square is portrait", true, true, true, false, 800, 800, KvoRemoteBody::portrait},
        {"tablet landscape", true, true, true, false, 1180, 820, KvoRemoteBody::landscape},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KvoRemoteBody body = kvoRemoteBody(c.server, c.connected, c.teams, c.brimlo, c.w, c.h);
        EXPECT_EQ(body, c.body);
        // The bar belongs to the portrait body alone, so the expected value follows from the body
        // column and needs none of its own.
        EXPECT_EQ(kvoRemoteShowsBottomBar(body), c.body == KvoRemoteBody::portrait);
        // Only the one upright panel fills the body's height; landscape panels keep their own.
        EXPECT_EQ(kvoRemotePlayerFillsHeight(body), c.body == KvoRemoteBody::portrait);
        // Landscape has a margin of 12; connect, Brimlo and portrait share 10.
        EXPECT_EQ(kvoRemoteBodyMargin(body), c.body == KvoRemoteBody::landscape ? 12 : 10);
    }
    EXPECT_EQ(kvoRemoteBodyName(KvoRemoteBody::connect), QStringLiteral("connect"));
    EXPECT_EQ(kvoRemoteBodyName(KvoRemoteBody::brimlo), QStringLiteral("brimlo"));
    EXPECT_EQ(kvoRemoteBodyName(KvoRemoteBody::landscape), QStringLiteral("landscape"));
    EXPECT_EQ(kvoRemoteBodyName(KvoRemoteBody::portrait), QStringLiteral("portrait"));
}

TEST(RemoteLayout, NoOutputOverlayOnlyWhileConnected) {
    // The overlay needs a connection and at least one of the two values at zero or below. So -3
    // counts like 0, 1 and 1 are already enough to hide it, and 0 and 0 without a connection show
    // nothing.
    const struct {
        bool connected;
        int main, cz;
        bool shown;
    } cases[] = {
        {true, 0, 100, true},  {true, 100, 0, true},  {true, -3, 50, true},  {true, 1, 1, false},
        {false, 0, 100, false}, {false, 0, 0, false}, {true, 100, 100, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvoRemoteShowsNoOutputOverlay(c.connected, c.main, c.cz), c.shown)
            << c.connected << " " << c.main << " " << c.cz;
    }
}

TEST(RemoteLayout, BottomBarOrderIsLibraryPlayerCuts) {
    EXPECT_EQ(kvoRemotePanelIndex(QStringLiteral("library")), 0);
    EXPECT_EQ(kvoRemotePanelIndex(QStringLiteral("player")), 1);
    EXPECT_EQ(kvoRemotePanelIndex(QStringLiteral("cuts")), 2);
    // An unknown name falls back to the player in the middle, so the result is a usable index for
    // any text.
    EXPECT_EQ(kvoRemotePanelIndex(QStringLiteral("other")), 1);
    EXPECT_EQ(kvoRemotePanelAt(0), QStringLiteral("library"));
    EXPECT_EQ(kvoRemotePanelAt(1), QStringLiteral("player"));
    EXPECT_EQ(kvoRemotePanelAt(2), QStringLiteral("cuts"));
    // Indexes on either side of 0 to 2 fall back to the player as well, so a caller gets a known
    // panel name even for -1.
    EXPECT_EQ(kvoRemotePanelAt(3), QStringLiteral("player"));
    EXPECT_EQ(kvoRemotePanelAt(-1), QStringLiteral("player"));
}

TEST(RemoteLayout, LandscapeRowSharesTheWidth) {
    // 844 - 16 = 828 shared 90 : 170 : 140.
    const KvoRemoteLandscapeRow row = kvoRemoteLandscapeRow(844, false);
    EXPECT_TRUE(row.showsLibrary);
    // The shares add up to 400. Of 828 the library gets 186.3, the cuts 351.9 and the player
    // 289.8.
    EXPECT_DOUBLE_EQ(row.libraryX, 0);
    EXPECT_DOUBLE_EQ(row.libraryWidth, 828.0 * 90 / 400);
    // The cuts start after the library and one gap of 8: 186.3 + 8 = 194.3.
    EXPECT_DOUBLE_EQ(row.cutsX, 828.0 * 90 / 400 + 8);
    EXPECT_DOUBLE_EQ(row.cutsWidth, 828.0 * 170 / 400);
    EXPECT_DOUBLE_EQ(row.playerWidth, 828.0 * 140 / 400);
    // The row has to end exactly at the full width. Here the player starts at 194.3 + 351.9 + 8 =
    // 554.2, and 554.2 + 289.8 = 844.
    EXPECT_DOUBLE_EQ(row.playerX + row.playerWidth, 844);

    // Deck split: no library and no gap for it; the player's share is 160 of 330.
    const KvoRemoteLandscapeRow split = kvoRemoteLandscapeRow(1180, true);
    EXPECT_FALSE(split.showsLibrary);
    EXPECT_DOUBLE_EQ(split.libraryWidth, 0);
    EXPECT_DOUBLE_EQ(split.cutsX, 0);
    // Two panels have a single gap, so 1180 - 8 = 1172 is shared. The cuts get about 603.8 and the
    // player about 568.2.
    EXPECT_DOUBLE_EQ(split.cutsWidth, 1172.0 * 170 / 330);
    EXPECT_DOUBLE_EQ(split.playerX, 1172.0 * 170 / 330 + 8);
    EXPECT_DOUBLE_EQ(split.playerWidth, 1172.0 * 160 / 330);
    EXPECT_GT(split.playerWidth, row.playerWidth);

    // Two gaps of 8 are already wider than 10, which would leave -6 to share. The widths have to
    // come out as zero in total instead of negative.
    const KvoRemoteLandscapeRow tiny = kvoRemoteLandscapeRow(10, false);
    EXPECT_DOUBLE_EQ(tiny.libraryWidth + tiny.cutsWidth + tiny.playerWidth, 0);
}

TEST(RemoteLayout, LibraryCondensedAndClockSizes) {
    // Either of two limits makes the library condensed: a shorter side below 600 or a height below
    // 720. Both limits themselves are still roomy, as 600 by 900 and 1180 by 720 show. At 1180 by
    // 719 the shorter side is well above 600, so the height alone decides.
    const struct {
        double w, h;
        bool condensed;
    } library[] = {
        {390, 844, true},   // a phone
        {844, 390, true},   // a phone held sideways
        {820, 1180, false}, // a tablet
        {1180, 719, true},  // lower than 720
        {1180, 720, false},
        {600, 900, false}, // a shorter side of exactly 600 is no phone
    };
    for (const auto& c : library) {
        EXPECT_EQ(kvoRemoteLibraryCondensed(c.w, c.h), c.condensed) << c.w << "x" << c.h;
    }
    // The height is looked at first: below 620 the smallest sizes apply whether condensed or not.
    // From 620 on the condensed flag chooses between 10 and 34 and the much larger 12 and 60.
    const struct {
        double h;
        bool condensed;
        KvoRemoteClockSizes sizes;
    } clocks[] = {
        {619, false, {9, 28}}, {619, true, {9, 28}},  {620, true, {10, 34}},
        {844, true, {10, 34}}, {620, false, {12, 60}}, {1180, false, {12, 60}},
    };
    for (const auto& c : clocks) {
        EXPECT_EQ(kvoRemoteClockSizes(c.h, c.condensed), c.sizes) << c.h << " " << c.condensed;
    }
}

TEST(RemoteLayout, Texts) {
    EXPECT_EQ(kvoRemoteHostStatusText(true, QStringLiteral("Halle")), QStringLiteral("Verbunden mit Halle"));
    // The host's name is left out while there is no connection, even though it is still known.
    EXPECT_EQ(kvoRemoteHostStatusText(false, QStringLiteral("Halle")),
              QStringLiteral("Momentan keine Verbindung zum Server"));
    // The spaces around a stored address are cut off before it is shown.
    EXPECT_EQ(kvoRemoteRecentServerText(QStringLiteral("  http://127.0.0.2:8000 ")),
              QStringLiteral("Zuletzt: http://127.0.0.2:8000"));
    // An address of nothing but spaces counts as none, so the result is empty and not a bare
    // "Zuletzt:".
    EXPECT_EQ(kvoRemoteRecentServerText(QStringLiteral("   ")), QString());
    EXPECT_EQ(kvoRemoteConnectNameText(QStringLiteral("Bank 1")), QStringLiteral("Remote: Bank 1"));
    // A blank name is treated the same way, and the text then announces the question instead of
    // showing an empty name.
    EXPECT_EQ(kvoRemoteConnectNameText(QStringLiteral("  ")),
              QStringLiteral("Remote-Name wird beim Verbinden abgefragt"));
}

TEST(RemoteLayout, PlayerPanelInputs) {
    // The main track and the extra track get clearly different times, so a row fails if the panel
    // takes its position or duration from the wrong one.
    KvoRemotePositions positions;
    positions.currentTimeMs = 40000;
    positions.durationMs = 180000;
    positions.extraTrackCurrentTimeMs = 3000;
    positions.extraTrackDurationMs = 20000;
    // Starts from default values and changes just what the caller names, so each set below differs
    // from idle in one flag.
    const auto with = [](auto change) {
        KvoRemoteValues values;
        change(values);
        return values;
    };
    const KvoRemoteValues idle;
    const KvoRemoteValues czPlaying = with([](KvoRemoteValues& v) { v.czPlaying = true; });
    const KvoRemoteValues special = with([](KvoRemoteValues& v) { v.specialPlaying = true; });
    const KvoRemoteValues extraPlaying = with([](KvoRemoteValues& v) { v.extraTrackPlaying = true; });
    const KvoRemoteValues brimlo = with([](KvoRemoteValues& v) { v.brimloActive = true; });

    // This alone marks the extra track as being on the deck. Whether it plays is a separate flag
    // in the values, and the rows combine the two in all the ways that matter.
    KvoRemotePositions extra = positions;
    extra.activeExtraTrackId = QStringLiteral("x1");
    KvoRemotePositions cut = positions;
    cut.activeSegment = 1;

    // An active extra track supplies both times, playing or paused, and takes the badge away; the
    // count track does so too, but a training track does not. Seeking needs the deck split with
    // nothing playing and no cut active. The pause-reset toggle is the opposite of the split in
    // every row. The last row shows that the extra playing flag has no effect unless a track id
    // comes with it.
    const struct {
        const char* name;
        KvoRemoteValues values;
        KvoRemotePositions positions;
        bool split;
        bool busy, badge, seekable, pauseReset;
        std::int64_t position, duration;
    } cases[] = {
        {"idle", idle, positions, false, false, true, false, true, 40000, 180000},
        {"idle in deck split: seekable", idle, positions, true, false, true, true, false, 40000, 180000},
        {"a cut plays in deck split", idle, cut, true, false, true, false, false, 40000, 180000},
        {"a training track plays", special, positions, true, false, true, false, false, 40000, 180000},
        {"count track: no badge", czPlaying, positions, false, false, false, false, true, 40000, 180000},
        {"extra track active and playing", extraPlaying, extra, true, true, false, false, false, 3000, 20000},
        {"extra track active, paused", idle, extra, false, false, false, false, true, 3000, 20000},
        {"extra playing flag without an active track", extraPlaying, positions, false, false, true, false, true,
         40000, 180000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KvoRemotePlayerInputs inputs = kvoRemotePlayerInputs(c.values, c.positions, c.split);
        EXPECT_EQ(inputs.mainBusy, c.busy);
        EXPECT_EQ(inputs.eightCountBadgeEnabled, c.badge);
        EXPECT_EQ(inputs.seekable, c.seekable);
        EXPECT_EQ(inputs.pauseResetToggleEnabled, c.pauseReset);
        EXPECT_EQ(inputs.positionMs, c.position);
        EXPECT_EQ(inputs.durationMs, c.duration);
        // None of the rows has Brimlo active, so the tooltip is the invitation to open it whatever
        // else plays.
        EXPECT_EQ(inputs.headerTooltip, QStringLiteral("Brimlo am Server öffnen"));
    }
    EXPECT_EQ(kvoRemotePlayerInputs(brimlo, positions, false).headerTooltip,
              QStringLiteral("Brimlo läuft am Server"));
    // The table has no row with the main track playing. This covers the other way to be busy,
    // besides an extra track that is active and playing.
    KvoRemoteValues main = idle;
    main.mainPlaying = true;
    EXPECT_TRUE(kvoRemotePlayerInputs(main, positions, false).mainBusy);

    // The host cannot play the main track: the deck learns why, unless an extra track is on it.
    const QString error = QStringLiteral("Main-Track nicht gefunden: Blau/main.mp3");
    EXPECT_EQ(kvoRemotePlayerInputs(idle, positions, false).trackError, QString());
    KvoRemotePositions failing = positions;
    failing.mainTrackError = error;
    EXPECT_EQ(kvoRemotePlayerInputs(idle, failing, false).trackError, error);
    // The error is still set in the positions here; the extra track only hides it, because the
    // deck then shows that track and not the failing one.
    failing.activeExtraTrackId = QStringLiteral("x1");
    EXPECT_EQ(kvoRemotePlayerInputs(idle, failing, false).trackError, QString());
}

TEST(RemoteLayout, CutsPanelInputs) {
    // The team's own pause-reset mode is on, so a false in that column comes from the deck split
    // and not from the team. The silent team below leaves the mode off, which is why its row
    // expects false.
    const KvoTeam team = layoutTeam("Blau/main.mp3", true);
    const KvoTeam silent = layoutTeam("");
    KvoRemotePositions positions;
    KvoRemotePositions first = positions;
    first.activeSegment = 0;
    KvoRemotePositions open = positions;
    open.activeSegment = 1;
    // The team has cuts 0 and 1, so 2 is the first index past the end.
    KvoRemotePositions beyond = positions;
    beyond.activeSegment = 2;
    // Neither this index nor the one past the end names a cut. Both must give empty times without
    // reading outside the list.
    KvoRemotePositions negative = positions;
    negative.activeSegment = -1;
    KvoRemotePositions extra = positions;
    extra.activeExtraTrackId = QStringLiteral("x1");
    KvoRemoteValues idle;
    KvoRemoteValues cz;
    cz.czPlaying = true;
    KvoRemoteValues special;
    special.specialPlaying = true;
    KvoRemoteValues main;
    main.mainPlaying = true;
    KvoRemoteValues extraPlaying;
    extraPlaying.extraTrackPlaying = true;

    // Busy means the main, count or training track plays. Capture needs a team with a track, no
    // count or training track, no active segment and no extra track; a playing main track does not
    // prevent it, as the "main track" row shows. A segment index blocks capture even if it names
    // no cut. The panel's pause-reset mode is the team's own, switched off by the deck split.
    const struct {
        const char* name;
        std::optional<KvoTeam> team;
        KvoRemoteValues values;
        KvoRemotePositions positions;
        bool split;
        bool busy, capture, playing, pauseReset;
        std::optional<double> start, end;
    } cases[] = {
        {"no team", std::nullopt, idle, positions, false, false, false, false, false, {}, {}},
        {"idle", team, idle, positions, false, false, true, false, true, {}, {}},
        {"deck split: no pause-reset", team, idle, positions, true, false, true, false, false, {}, {}},
        {"a team without a track", silent, idle, positions, false, false, false, false, false, {}, {}},
        {"count track", team, cz, positions, false, true, false, false, true, {}, {}},
        {"training track", team, special, positions, false, true, false, false, true, {}, {}},
        {"main track", team, main, positions, false, true, true, true, true, {}, {}},
        {"first cut plays", team, main, first, false, true, false, true, true, 10.0, 80.0},
        {"open-ended cut", team, main, open, false, true, false, true, true, 120.0, {}},
        {"index beyond the list", team, main, beyond, false, true, false, true, true, {}, {}},
        {"negative index", team, main, negative, false, true, false, true, true, {}, {}},
        {"extra track active and playing", team, extraPlaying, extra, false, false, false, true, true, {}, {}},
        {"extra track active, paused", team, idle, extra, false, false, false, false, true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KvoRemoteCutsInputs inputs = kvoRemoteCutsInputs(c.team, c.values, c.positions, c.split);
        // An extra track that plays does not make this panel busy, though the player panel reports
        // the main deck as busy in the same situation.
        EXPECT_EQ(inputs.busy, c.busy);
        EXPECT_EQ(inputs.canStartCapture, c.capture);
        // This follows the main track or an active extra track. The count and training tracks make
        // the panel busy without counting as playing.
        EXPECT_EQ(inputs.playing, c.playing);
        EXPECT_EQ(inputs.pauseResetMode, c.pauseReset);
        // Whether the toggle is offered depends on the split alone and not on the team, so it is
        // true even in the row without a team, where the mode itself is off.
        EXPECT_EQ(inputs.pauseResetToggleOffered, !c.split);
        // The first cut gives 10 and 80. The open-ended one gives 120 and no end, so a missing end
        // has to stay empty and must not turn into 0.
        EXPECT_EQ(inputs.activeCutStart, c.start);
        EXPECT_EQ(inputs.activeCutEnd, c.end);
    }
}

TEST(RemoteLayout, StageInputs) {
    const KvoTeam team = layoutTeam("Blau/main.mp3");
    const KvoTeam silent = layoutTeam("");
    KvoRemotePositions positions;
    KvoRemotePositions extra;
    extra.activeExtraTrackId = QStringLiteral("x1");
    // The team still has a track here; only the host's error makes it unplayable.
    KvoRemotePositions failing;
    failing.mainTrackError = QStringLiteral("Main-Track nicht gefunden: Blau/main.mp3");
    // Five bools stand side by side, so their order has to be kept when a row is added: allowed,
    // main, count track, training track, extra track.
    const auto values = [](const char* master, bool allowed, bool main, bool cz, bool special, bool extraPlaying) {
        KvoRemoteValues v;
        v.masterRemoteId = QString::fromLatin1(master);
        v.remoteControlAllowed = allowed;
        v.mainPlaying = main;
        v.czPlaying = cz;
        v.specialPlaying = special;
        v.extraTrackPlaying = extraPlaying;
        return v;
    };
    // The lock needs two things together: a master id and no permission for this remote. With an
    // empty id a missing permission does not lock, and with permission a foreign-looking id does
    // not either.
    const struct {
        const char* name;
        std::optional<KvoTeam> team;
        KvoRemoteValues values;
        KvoRemotePositions positions;
        bool playing, locked, other, ready;
    } cases[] = {
        {"ready", team, values("", true, false, false, false, false), positions, false, false, false, true},
        {"no track", silent, values("", true, false, false, false, false), positions, false, false, false, false},
        {"a track the host cannot play", team, values("", true, false, false, false, false), failing, false,
         false, false, false},
        {"no team", std::nullopt, values("", true, false, false, false, false), positions, false, false, false,
         false},
        {"playing", team, values("", true, true, false, false, false), positions, true, false, false, true},
        {"extra track playing", team, values("", true, false, false, false, true), extra, true, false, false, true},
        {"extra flag without an active track", team, values("", true, false, false, false, true), positions, false,
         false, false, true},
        {"count track", team, values("", true, false, true, false, false), positions, false, false, true, true},
        {"training track", team, values("", true, false, false, true, false), positions, false, false, true, true},
        {"another master", team, values("tablet-9", false, false, false, false, false), positions, false, true,
         true, true},
        {"not allowed without a master id", team, values("", false, false, false, false, false), positions,
         false, false, false, true},
        {"this remote is the master", team, values("tablet-9", true, false, false, false, false), positions, false,
         false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KvoRemoteStageInputs inputs = kvoRemoteStageInputs(c.team, c.values, c.positions);
        // The extra flag counts only together with an active track id, as in the player panel.
        EXPECT_EQ(inputs.playing, c.playing);
        EXPECT_EQ(inputs.locked, c.locked);
        // True for the count track and the training track, and also for a locked remote although
        // nothing plays in that row.
        EXPECT_EQ(inputs.otherPlaying, c.other);
        // Ready needs a team, a track that is not empty and no error from the host. It does not
        // depend on the lock or on what is playing, so a locked remote with a good track is still
        // ready.
        EXPECT_EQ(inputs.trackReady, c.ready);
    }
}
