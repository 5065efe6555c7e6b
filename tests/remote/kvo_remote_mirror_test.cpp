// The pure apply of a host's state document to the remote's mirror, with the local holds.
#include "remote/kvo_remote_mirror.h"

#include <gtest/gtest.h>

namespace {

// A fixed moment in milliseconds. The time is a plain argument of applyState, so the edge of a
// hold can be tested to the millisecond without a clock.
constexpr std::int64_t kNow = 1'765'700'000'000;

KvoJson teamJson(const char* id, int volMain = 100) {
    return KvoJson{{"id", id}, {"name", std::string("Team ") + id}, {"volMain", volMain}};
}

KvoJson twoTeams(const char* current = "A") {
    // The list order is A, B, and both teams carry a main volume of 100, which later tests use as
    // the value before a change.
    return KvoJson{{"teams", {teamJson("A"), teamJson("B")}}, {"currentId", current}};
}

// Starts from a fresh mirror unless one is given. The result is a new mirror and `from` stays as
// it was, so several cases can branch off the same base.
KvoRemoteMirror applied(const KvoJson& document, const KvoRemoteMirror& from = {}, std::int64_t now = kNow) {
    return applyState(from, document, now);
}

// Keeps the order of the list, so a comparison checks the sequence as well as the members.
QStringList teamIds(const KvoTeamList& teams) {
    QStringList ids;
    for (const KvoTeam& team : teams) {
        ids << team.id();
    }
    return ids;
}

TEST(RemoteMirrorReaders, FlagsIntsSecondsAndMarks) {
    EXPECT_TRUE(readRemoteFlag(KvoJson(true)));
    // Only the JSON value true counts as set; 1 and "true" do not, however close they look.
    for (const KvoJson& notSet : {KvoJson(false), KvoJson(1), KvoJson("true"), KvoJson(), KvoJson("yes")}) {
        EXPECT_FALSE(readRemoteFlag(notSet)) << notSet.dump();
    }
    // The fallback 9 differs from all values that can be read here, so it is plain which way was
    // taken. Numbers round with halves away from zero: 2.5 gives 3 and -2.5 gives -3. Text is
    // trimmed and must be a whole number, so the number 2.6 gives 3 while the text "2.6" gives the
    // fallback.
    const struct {
        KvoJson value;
        int expected;
    } ints[] = {{2.6, 3},   {2.5, 3}, {-2.5, -3},     {"2", 2}, {" 7 ", 7},
                {"2.6", 9}, {"x", 9}, {KvoJson(), 9}, {true, 9}};
    for (const auto& c : ints) {
        EXPECT_EQ(readRemoteInt(c.value, 9), c.expected) << c.value.dump();
    }
    // Seconds become whole milliseconds: 12.3456 s is 12345.6 ms and rounds to 12346. Text is
    // accepted like a number, and unreadable text gives 0.
    EXPECT_EQ(durationFromSeconds(KvoJson("12.3456")), 12346);
    EXPECT_EQ(durationFromSeconds(KvoJson(1.0005)), 1001);
    EXPECT_EQ(durationFromSeconds(KvoJson("abc")), 0);
    // Entries are trimmed and turned into text, so 7 becomes "7"; the empty one and the null are
    // dropped. A value that is not a list gives an empty set.
    EXPECT_EQ(readPlayedExtraTrackIds(KvoJson::array({" a", "", 7, nullptr})), (QSet<QString>{"a", "7"}));
    EXPECT_TRUE(readPlayedExtraTrackIds(KvoJson("a")).isEmpty());
}

TEST(RemoteMirrorApply, ReadsTheDocumentsEdgeCases) {
    // Each document is applied to a fresh mirror, so a check sees only what the document sets plus
    // the mirror's defaults.
    const struct {
        const char* name;
        KvoJson document;
        std::function<void(const KvoRemoteMirror&)> check;
    } cases[] = {
        {"segment as a real rounds",
         {{"activeSegment", 2.6}},
         [](const KvoRemoteMirror& m) { EXPECT_EQ(m.positions.activeSegment, 3); }},
        {"segment as text",
         {{"activeSegment", "2"}},
         [](const KvoRemoteMirror& m) { EXPECT_EQ(m.positions.activeSegment, 2); }},
        {"segment -1 is none",
         {{"activeSegment", -1}},
         [](const KvoRemoteMirror& m) { EXPECT_FALSE(m.positions.activeSegment); }},
        {"position as text",
         {{"currentTime", "12.3456"}, {"duration", 180}},
         [](const KvoRemoteMirror& m) {
             EXPECT_EQ(m.positions.currentTimeMs, 12346);
             EXPECT_EQ(m.positions.durationMs, 180000);
         }},
        {"the main track's error, trimmed",
         {{"mainTrackError", " Main-Track nicht gefunden: Blau/main.mp3 "}},
         [](const KvoRemoteMirror& m) {
             EXPECT_EQ(m.positions.mainTrackError, "Main-Track nicht gefunden: Blau/main.mp3");
         }},
        {"played marks",
         {{"playedExtraTrackIds", {" a", "", 7}}},
         [](const KvoRemoteMirror& m) {
             // The same cleaning as in the reader test above, here through the whole apply: " a"
             // is trimmed, "" is dropped and 7 becomes text.
             EXPECT_EQ(m.positions.playedExtraTrackIds, (QSet<QString>{"a", "7"}));
         }},
        {"threshold 23 snaps to 25",
         {{"extraTrackPlayedThresholdPercent", 23}},
         [](const KvoRemoteMirror& m) { EXPECT_EQ(m.values.extraTrackPlayedThresholdPercent, 25); }},
        {"threshold 7 snaps to 5",
         {{"extraTrackPlayedThresholdPercent", 7}},
         [](const KvoRemoteMirror& m) { EXPECT_EQ(m.values.extraTrackPlayedThresholdPercent, 5); }},
        {"threshold 60 is 50",
         {{"extraTrackPlayedThresholdPercent", 60}},
         [](const KvoRemoteMirror& m) { EXPECT_EQ(m.values.extraTrackPlayedThresholdPercent, 50); }},
        {"control allowed when missing", KvoJson::object(),
         [](const KvoRemoteMirror& m) { EXPECT_TRUE(m.values.remoteControlAllowed); }},
        {"control refused by false",
         {{"remoteControlAllowed", false}},
         [](const KvoRemoteMirror& m) { EXPECT_FALSE(m.values.remoteControlAllowed); }},
        {"control allowed by 0",
         {{"remoteControlAllowed", 0}},
         [](const KvoRemoteMirror& m) { EXPECT_TRUE(m.values.remoteControlAllowed); }},
        {"a flag needs true itself",
         {{"mainPlaying", 1}, {"isCzPlaying", "true"}, {"specialPlaying", true}},
         [](const KvoRemoteMirror& m) {
             // The number 1 and the text "true" leave their flags off; the third flag shows that a
             // real true in the same document still gets through.
             EXPECT_FALSE(m.values.mainPlaying);
             EXPECT_FALSE(m.values.czPlaying);
             EXPECT_TRUE(m.values.specialPlaying);
         }},
        {"isPlaying with an extra track",
         {{"isPlaying", true}, {"activeExtraTrackId", " x "}},
         [](const KvoRemoteMirror& m) {
             // The general flag counts for the main track only while no extra track is named. Here
             // one is, so the extra track is the one that plays.
             EXPECT_FALSE(m.values.mainPlaying);
             EXPECT_TRUE(m.values.extraTrackPlaying);
             // Blanks around the id are kept. They matter only for deciding whether there is an id
             // at all, as the next case with nothing but blanks shows.
             EXPECT_EQ(m.positions.activeExtraTrackId, " x ");
         }},
        {"isPlaying without one",
         {{"isPlaying", true}, {"activeExtraTrackId", "  "}},
         [](const KvoRemoteMirror& m) {
             EXPECT_TRUE(m.values.mainPlaying);
             EXPECT_FALSE(m.values.extraTrackPlaying);
             EXPECT_FALSE(m.positions.activeExtraTrackId);
         }},
        {"volumes round and clamp",
         {{"volMain", 40.5}, {"volCz", 140}, {"extraTrackFadeOutSeconds", 0}},
         [](const KvoRemoteMirror& m) {
             // 40.5 rounds up to 41, 140 is cut to the upper limit of 100, and a fade-out of 0
             // seconds is raised to 1.
             EXPECT_EQ(m.values.volMain, 41);
             EXPECT_EQ(m.values.volCz, 100);
             EXPECT_EQ(m.values.extraTrackFadeOutSeconds, 1);
         }},
        {"host identity kept when null",
         {{"hostName", nullptr}, {"hostPlatform", "windows"}},
         [](const KvoRemoteMirror& m) {
             // A null name leaves the mirror's value, here the default of a fresh mirror, while
             // the platform in the same document is taken over.
             EXPECT_EQ(m.values.hostName, "Korvanto");
             EXPECT_EQ(m.values.hostPlatform, "windows");
         }},
        {"capture start only while capturing",
         {{"cutCaptureActive", false}, {"cutCaptureStart", 3}},
         [](const KvoRemoteMirror& m) { EXPECT_FALSE(m.positions.cutCaptureStartMs); }},
        {"capture start",
         {{"cutCaptureActive", true}, {"cutCaptureStart", "3.25"}},
         [](const KvoRemoteMirror& m) { EXPECT_EQ(m.positions.cutCaptureStartMs, 3250); }},
        {"repeat as text",
         {{"czRepeat", 4}},
         [](const KvoRemoteMirror& m) { EXPECT_EQ(m.values.czRepeat, "4"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(applied(c.document));
    }
    // The error goes with the next document that has none (also one of a host that never sends it).
    const KvoRemoteMirror failing = applied({{"mainTrackError", "Main-Track nicht gefunden: -"}});
    // Stops here if the error was not taken over, since the two checks below would then pass
    // without proving anything.
    ASSERT_EQ(failing.positions.mainTrackError, "Main-Track nicht gefunden: -");
    EXPECT_EQ(applied({{"mainTrackError", ""}}, failing).positions.mainTrackError, QString());
    // A missing key clears the error just like an empty text, unlike the team list, which stays
    // when its key is missing.
    EXPECT_EQ(applied(KvoJson::object(), failing).positions.mainTrackError, QString());
}

TEST(RemoteMirrorApply, SpecialVolumeFollowsTheOverlayBeforeTheDocument) {
    const KvoJson document{
        {"volTabata", 30}, {"volSally", 70}, {"activeOverlay", "sally"}, {"specialPlaying", true}};
    // The volume is chosen by the overlay the mirror had before this document, not by the one the
    // document brings. The first apply therefore takes tabata's 30 and still sets the overlay to
    // "sally".
    const KvoRemoteMirror first = applied(document);
    EXPECT_EQ(first.values.specialVolume, 30) << "no overlay yet: tabata's volume";
    EXPECT_EQ(first.values.activeOverlay, "sally");
    // The same document once more: the overlay is known now, so sally's 70 is taken. The volume
    // follows a change of overlay one document later.
    EXPECT_EQ(applied(document, first).values.specialVolume, 70);
}

TEST(RemoteMirrorApply, TeamsAndSelection) {
    const KvoRemoteMirror withTeams = applied(twoTeams("B"));
    EXPECT_EQ(teamIds(withTeams.values.teams), QStringList({"A", "B"}));
    EXPECT_EQ(withTeams.values.currentId, "B");
    // Without a list the teams stay; an empty current id leaves the selection.
    const KvoRemoteMirror kept = applied(KvoJson{{"currentId", ""}}, withTeams);
    EXPECT_EQ(teamIds(kept.values.teams), QStringList({"A", "B"}));
    EXPECT_EQ(kept.values.currentId, "B");
    // The kept mirror must compare equal for the views, so that a poll without news gives them no
    // reason to redraw.
    EXPECT_TRUE(kept.values.sameForViews(withTeams.values)) << "nothing changed for the screens";
    // The same list again is not read again: the same records.
    const KvoRemoteMirror again = applied(twoTeams("B"), withTeams);
    // Asks for the identical record and not just for equal content; that is what makes the
    // comparison for the views cheap to pass.
    EXPECT_TRUE(again.values.teams[0].isSameRecord(withTeams.values.teams[0]));
    EXPECT_TRUE(again.values.sameForViews(withTeams.values));
    // An empty list empties the teams and the selection.
    const KvoRemoteMirror emptied =
        applied(KvoJson{{"teams", KvoJson::array()}, {"currentId", "B"}}, withTeams);
    EXPECT_TRUE(emptied.values.teams.isEmpty());
    // The document does name "B", but without teams no id can be valid, so the selection becomes
    // empty.
    EXPECT_FALSE(emptied.values.currentId);
    // A current id no team has falls back to the first team.
    EXPECT_EQ(applied(twoTeams("Z")).values.currentId, "A");
    // A current team map replaces its entry or is appended.
    const KvoRemoteMirror current =
        applied(KvoJson{{"currentTeam", {{"id", "C"}, {"name", "Neu"}}}}, withTeams);
    // This document has no "teams" key, so the known list stays and the unknown team C is added at
    // its end.
    EXPECT_EQ(teamIds(current.values.teams), QStringList({"A", "B", "C"}));
}

TEST(RemoteMirrorApply, AChangedListKeepsTheRecordsOfTheTeamsThatDidNotChange) {
    // The state before the change; its records at places 0, 1 and 2 are the ones compared with
    // below.
    const KvoRemoteMirror before = applied(KvoJson{{"teams", {teamJson("A"), teamJson("B"), teamJson("C")}}});
    KvoJson renamedB = teamJson("B");
    renamedB["name"] = "Rot";
    // B changed, C moved to the front, D is new, and an entry without an id is never taken as kept.
    const KvoRemoteMirror after =
        applied(KvoJson{{"teams",
                         {teamJson("C"), teamJson("A"), renamedB, teamJson("D"), KvoJson{{"name", "ohne"}}}}},
                before);
    const KvoTeamList& teams = after.values.teams;
    ASSERT_EQ(teamIds(teams), QStringList({"C", "A", "B", "D", ""}));
    // Records are matched by team and not by place: C stood at place 2 before and stands at 0 now,
    // and it is still the same record.
    EXPECT_TRUE(teams[0].isSameRecord(before.values.teams[2]));
    EXPECT_TRUE(teams[1].isSameRecord(before.values.teams[0]));
    // B has the same id but another name, so it has to be a new record; keeping the old one would
    // go on showing the old name.
    EXPECT_FALSE(teams[2].isSameRecord(before.values.teams[1]));
    EXPECT_EQ(teams[2].name(), "Rot");
    EXPECT_EQ(teams[3].id(), "D");
    // The entry without an id is still listed, with an empty id and its own name.
    EXPECT_EQ(teams[4].name(), "ohne");
    EXPECT_FALSE(after.values.sameForViews(before.values));
}

TEST(RemoteMirrorApply, TheHostsNamesAreCleanedAsAPeersAre) {
    // A direction override, NUL and BEL, and a line break between two words.
    const QString hostile = QStringLiteral("Halle 2\nENDE\u202e") + QChar(0) + QChar(7) + QStringLiteral("!");
    // The conversion works by length, so the NUL in the middle does not cut the text short and
    // reaches the document.
    const std::string hostileUtf8 = hostile.toStdString();
    const KvoJson cut{{"syncId", "s1"}, {"name", hostileUtf8}, {"start", 1.0}, {"end", 2.0}};
    const KvoJson team{{"id", "A"}, {"name", hostileUtf8}, {"category", hostileUtf8}, {"segments", {cut}}};
    // The line break becomes one blank, so the two words stay apart; the direction override, NUL
    // and BEL vanish without a trace.
    const QString clean = QStringLiteral("Halle 2 ENDE!");
    // A team can arrive in the list or as the single current team. Both ways in have to clean the
    // names, so the same team is sent through each.
    for (const char* where : {"teams", "currentTeam"}) {
        SCOPED_TRACE(where);
        KvoJson document{{"hostName", hostileUtf8}, {"currentId", "A"}};
        document[where] = std::string(where) == "teams" ? KvoJson::array({team}) : team;
        const KvoRemoteMirror mirror = applied(document);
        EXPECT_EQ(mirror.values.hostName, clean);
        ASSERT_EQ(mirror.values.teams.size(), 1);
        EXPECT_EQ(mirror.values.teams[0].name(), clean);
        EXPECT_EQ(mirror.values.teams[0].category(), clean);
        ASSERT_EQ(mirror.values.teams[0].segments().size(), 1);
        // The cleaning reaches down to the names of the cuts inside a team.
        EXPECT_EQ(mirror.values.teams[0].segments()[0].name(), clean);
    }
}

TEST(RemoteMirrorHolds, TeamPickHoldsForFourSeconds) {
    KvoRemoteMirror picked = applied(twoTeams("A"));
    // The state right after a tap on team B: shown here at once, while the host still reports A.
    // This hold stores the moment of the pick, and its end is worked out from that.
    picked.values.currentId = QStringLiteral("B");
    picked.holds.pendingSelectedTeamId = QStringLiteral("B");
    picked.holds.pendingSelectedTeamAt = kNow;
    // The hold covers 3999 ms and ends at 4000 ms, when the host's A wins. Its end does not remove
    // the pending id; only the host naming B does. An empty id from the host neither confirms the
    // pick nor replaces it.
    const struct {
        const char* name;
        std::int64_t at;
        const char* hostCurrent;
        const char* expected;
        bool pendingLeft;
    } cases[] = {
        {"1 ms before the end", kNow + 3999, "A", "B", true},
        {"at the end", kNow + 4000, "A", "A", true},
        {"confirmed early", kNow + 10, "B", "B", false},
        {"an empty host id holds nothing", kNow + 10, "", "B", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KvoRemoteMirror next = applied(twoTeams(c.hostCurrent), picked, c.at);
        EXPECT_EQ(next.values.currentId, QString::fromUtf8(c.expected));
        EXPECT_EQ(next.holds.pendingSelectedTeamId.has_value(), c.pendingLeft);
    }
}

TEST(RemoteMirrorHolds, PendingValuesHoldUntilDeadlineOrEcho) {
    KvoRemoteMirror base = applied(twoTeams("A"));
    // A reference into `base`, so every line below changes the mirror that the cases start from.
    KvoRemoteHolds& h = base.holds;
    h.pendingVolMain = 40;
    // A pending volume belongs to one team; the last part of this test shows what that is for.
    h.pendingVolMainTeamId = QStringLiteral("A");
    // Unlike the team pick, these holds store their end and not their start.
    h.pendingVolMainUntil = kNow + 2000;
    h.pendingVolCz = 30;
    h.pendingVolCzTeamId = QStringLiteral("A");
    h.pendingVolCzUntil = kNow + 2000;
    h.pendingSpecialVolume = 10;
    h.pendingSpecialVolumeUntil = kNow + 2000;
    h.pendingFadeOutSeconds = 7;
    h.pendingFadeOutSecondsUntil = kNow + 2000;
    h.pendingPlayedThresholdPercent = 20;
    h.pendingPlayedThresholdUntil = kNow + 2000;
    h.pendingPlayedVisibleMinutes = 5;
    h.pendingVisibleMinutesUntil = kNow + 2000;
    h.pendingCzRepeat = QStringLiteral("2");
    h.pendingCzRepeatUntil = kNow + 2000;
    // The host's values all differ from the pending ones, so each check can tell which side has
    // won.
    KvoJson host = twoTeams("A");
    host.update(KvoJson{{"volMain", 55},
                        {"volCz", 65},
                        {"volTabata", 60},
                        {"extraTrackFadeOutSeconds", 3},
                        {"extraTrackPlayedThresholdPercent", 50},
                        {"extraTrackPlayedVisibleMinutes", 20},
                        {"czRepeat", "Infinity"}});

    // The last millisecond of the holds: every pending value still stands against the host.
    const KvoRemoteMirror before = applied(host, base, kNow + 1999);
    EXPECT_EQ(before.values.volMain, 40);
    EXPECT_EQ(before.values.teams[0].volMain(), 40) << "the current team shows the pending volume";
    EXPECT_EQ(before.values.volCz, 30);
    EXPECT_EQ(before.values.teams[0].volCz(), 30);
    EXPECT_EQ(before.values.specialVolume, 10);
    EXPECT_EQ(before.values.extraTrackFadeOutSeconds, 7);
    EXPECT_EQ(before.values.extraTrackPlayedThresholdPercent, 20);
    EXPECT_EQ(before.values.extraTrackPlayedVisibleMinutes, 5);
    EXPECT_EQ(before.values.czRepeat, "2");

    // The end itself is no longer covered, so at exactly 2000 ms all the host's values come
    // through.
    const KvoRemoteMirror atEnd = applied(host, base, kNow + 2000);
    EXPECT_EQ(atEnd.values.volMain, 55);
    EXPECT_EQ(atEnd.values.volCz, 65);
    EXPECT_EQ(atEnd.values.specialVolume, 60);
    EXPECT_EQ(atEnd.values.extraTrackFadeOutSeconds, 3);
    EXPECT_EQ(atEnd.values.extraTrackPlayedThresholdPercent, 50);
    EXPECT_EQ(atEnd.values.extraTrackPlayedVisibleMinutes, 20);
    EXPECT_EQ(atEnd.values.czRepeat, "Infinity");

    // Now the host reports just the pending values. With no overlay open, the special volume is
    // echoed by tabata's field.
    KvoJson echo = host;
    echo.update(KvoJson{{"volMain", 40},
                        {"volCz", 30},
                        {"volTabata", 10},
                        {"extraTrackFadeOutSeconds", 7},
                        {"extraTrackPlayedThresholdPercent", 20},
                        {"extraTrackPlayedVisibleMinutes", 5},
                        {"czRepeat", "2"}});
    // Only 10 ms have passed, so the holds can have ended through the echo alone and not through
    // their deadline.
    const KvoRemoteMirror echoed = applied(echo, base, kNow + 10);
    EXPECT_FALSE(echoed.holds.pendingVolMain);
    EXPECT_FALSE(echoed.holds.pendingVolCz);
    EXPECT_FALSE(echoed.holds.pendingSpecialVolume);
    EXPECT_FALSE(echoed.holds.pendingFadeOutSeconds);
    EXPECT_FALSE(echoed.holds.pendingPlayedThresholdPercent);
    EXPECT_FALSE(echoed.holds.pendingPlayedVisibleMinutes);
    EXPECT_FALSE(echoed.holds.pendingCzRepeat);
    // At 20 ms the old deadline is still far off, yet the host's 55 applies at once, because the
    // echo has removed the hold.
    EXPECT_EQ(applied(host, echoed, kNow + 20).values.volMain, 55) << "ended early: the host wins again";

    // Another team is current: team A's pending volume neither applies nor echoes.
    KvoJson otherTeam = twoTeams("B");
    // The host sends exactly the pending 40, but for team B. The value is taken as B's own and
    // must not count as the confirmation for A.
    otherTeam["volMain"] = 40;
    const KvoRemoteMirror other = applied(otherTeam, base, kNow + 10);
    EXPECT_EQ(other.values.volMain, 40);
    EXPECT_TRUE(other.holds.pendingVolMain) << "an echo counts only for its own team";
    // Within the same 2000 ms a different value gets through for B, so A's hold does not cover it.
    otherTeam["volMain"] = 70;
    EXPECT_EQ(applied(otherTeam, base, kNow + 10).values.volMain, 70);
}

TEST(RemoteMirrorHolds, TransportAndOverlayHolds) {
    KvoRemoteMirror base;
    // The remote's own view after a tap: playing, with the tabata card open. The host's document
    // below contradicts both.
    base.values.mainPlaying = true;
    base.values.activeOverlay = QStringLiteral("tabata");
    base.holds.transportHoldUntil = kNow + 900;
    base.holds.overlayHoldUntil = kNow + 1200;
    const KvoJson host{
        {"mainPlaying", false}, {"activeOverlay", nullptr}, {"currentTime", 5}, {"activeSegment", 1}};
    // One millisecond before the end of the transport hold. The flag is held while position and
    // segment from the same document are taken over.
    const KvoRemoteMirror held = applied(host, base, kNow + 899);
    EXPECT_TRUE(held.values.mainPlaying);
    EXPECT_EQ(held.positions.currentTimeMs, 5000) << "positions are never held";
    EXPECT_EQ(held.positions.activeSegment, 1);
    EXPECT_FALSE(applied(host, base, kNow + 900).values.mainPlaying);
    // The two holds run separately: at 1199 ms the transport hold is long over, and the overlay
    // hold still stands.
    EXPECT_EQ(applied(host, base, kNow + 1199).values.activeOverlay, "tabata");
    // With the hold over, a null overlay closes the card, as nothing is reported as playing. The
    // next check changes just that.
    EXPECT_FALSE(applied(host, base, kNow + 1200).values.activeOverlay);
    // A special still playing keeps the overlay open without a name.
    EXPECT_EQ(applied(KvoJson{{"specialPlaying", true}}, base, kNow + 1200).values.activeOverlay, "tabata");
}

TEST(RemoteMirrorHolds, BrimloEnterAndExit) {
    // The remote has left the mode and the host still reports it as on. For 3000 ms the old report
    // must not bring it back.
    KvoRemoteMirror leaving;
    leaving.values.brimloActive = false;
    leaving.holds.brimloExitHoldUntil = kNow + 3000;
    const KvoJson on{{"competitionMode", true}, {"brimloActive", true}};
    EXPECT_FALSE(applied(on, leaving, kNow + 2999).values.brimloActive);
    EXPECT_TRUE(applied(on, leaving, kNow + 3000).values.brimloActive);

    KvoRemoteMirror entering;
    // The other direction: entered here, not yet confirmed. The pending mark sits among the values
    // and its deadline among the holds.
    entering.values.brimloActive = true;
    entering.values.brimloEnterPending = true;
    entering.holds.brimloEnterPendingUntil = kNow + 2000;
    const KvoJson off{{"competitionMode", false}, {"brimloActive", false}};
    EXPECT_TRUE(applied(off, entering, kNow + 1999).values.brimloActive);
    // Without a confirmation within 2000 ms the host's "off" wins and the remote leaves the mode
    // again.
    EXPECT_FALSE(applied(off, entering, kNow + 2000).values.brimloActive);
    // The host's own "on" after 10 ms ends the waiting, and the mode stays on.
    const KvoRemoteMirror confirmed = applied(on, entering, kNow + 10);
    EXPECT_TRUE(confirmed.values.brimloActive);
    EXPECT_FALSE(confirmed.values.brimloEnterPending) << "ended early by the host";
}

TEST(RemoteMirrorHolds, PendingTeamUntilTheHostHasTheSameText) {
    KvoRemoteMirror base = applied(twoTeams("A"));
    // The edit exists only on the remote; copyWith changes the name and leaves the mirror's own
    // record as it is.
    const KvoTeam edited = base.values.teams[0].copyWith({.name = QStringLiteral("Neu")});
    base.holds.pendingTeam = edited;
    base.holds.pendingTeamUntil = kNow + 2000;

    // Two lists come out of one document: `teams` with the pending edit laid over it, and
    // `confirmedTeams` with what the host has sent.
    const KvoRemoteMirror held = applied(twoTeams("A"), base, kNow + 1999);
    EXPECT_EQ(held.values.teams[0].name(), "Neu");
    EXPECT_TRUE(held.holds.pendingTeam);
    EXPECT_EQ(held.values.confirmedTeams[0].name(), "Team A") << "the host's own list stays the host's";
    // A document with only the current team keeps the host's list and puts that team in it.
    const KvoRemoteMirror current =
        applied(KvoJson{{"currentTeam", teamJson("B", 40)}, {"currentId", "B"}}, held, kNow + 1999);
    // The document speaks only of team B, so the edit of team A must survive it.
    EXPECT_EQ(current.values.teams[0].name(), "Neu");
    EXPECT_EQ(teamIds(current.values.confirmedTeams), QStringList({"A", "B"}));
    EXPECT_EQ(current.values.confirmedTeams[0].name(), "Team A");
    // B's record in the host's list was replaced by the one sent alone, with its volume of 40 in
    // place of 100.
    EXPECT_EQ(current.values.confirmedTeams[1].volMain(), 40);
    const KvoRemoteMirror expired = applied(twoTeams("A"), base, kNow + 2000);
    EXPECT_EQ(expired.values.teams[0].name(), "Team A");
    // Unlike the team pick, this hold also removes its pending value when the time is up.
    EXPECT_FALSE(expired.holds.pendingTeam);

    KvoJson same = twoTeams("A");
    // Built from the edited team itself, so the host's copy agrees with the pending one in every
    // field.
    same["teams"][0] = edited.toJson();
    EXPECT_FALSE(applied(same, base, kNow + 10).holds.pendingTeam) << "the host's copy matches";
    KvoJson stamped = same;
    // Now only the modified marker differs. The comparison takes in the whole team and not just
    // the edited name, so the edit stays pending.
    stamped["teams"][0]["teamModified"] = 1765700000.5;
    const KvoRemoteMirror differs = applied(stamped, base, kNow + 10);
    EXPECT_TRUE(differs.holds.pendingTeam) << "another modified marker is another text";
    // The team shown has no marker, which proves that it is the held edit and not the host's
    // stamped copy.
    EXPECT_FALSE(differs.values.teams[0].teamModified());
}

TEST(RemoteMirrorTeams, VisibleTeamsFollowTheStandaloneSet) {
    const KvoTeamList teams = applied(twoTeams()).values.teams;
    // No set at all means that no choice was made and every team shows. An empty set is a choice
    // of none, so the two must not be mixed up.
    EXPECT_EQ(teamIds(kvoTeamsForDeviceSelection(teams, std::nullopt)), QStringList({"A", "B"}));
    EXPECT_TRUE(kvoTeamsForDeviceSelection(teams, QSet<QString>()).isEmpty());
    EXPECT_EQ(teamIds(kvoTeamsForDeviceSelection(teams, QSet<QString>{"B"})), QStringList({"B"}));
    // Both volumes are already 100, so nothing changes and the same record comes back; a new one
    // would look like a change to the views.
    EXPECT_TRUE(replaceRemoteTeamVolumes(teams, QStringLiteral("A"), 100, 100)[0].isSameRecord(teams[0]));
    // Either volume can be left out; here only the main volume is given and set.
    EXPECT_EQ(replaceRemoteTeamVolumes(teams, QStringLiteral("A"), 30, std::nullopt)[0].volMain(), 30);
    // Without a team id no team is meant, so the list keeps its records even though new volumes
    // are given.
    EXPECT_TRUE(replaceRemoteTeamVolumes(teams, std::nullopt, 30, 30)[0].isSameRecord(teams[0]));
}

} // namespace
