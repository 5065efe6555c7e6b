// The remote's command rules without a host: the expected effect of every command on the mirror
// (idle and while the count track plays, with the holds it starts), the arguments the panels send,
// the command body and the power controls' platform rule.
#include "remote/kvo_remote_commands.h"
#include "remote/kvo_remote_cut_edits.h"
#include "util/kvo_lenient.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Fixed clock handed to the command code as its current time, so hold deadlines can be compared
// exactly instead of within a tolerance. The toggle_pause_reset_mode row also divides it by 1000
// to get the team's modification time, 1765700000.0.
constexpr std::int64_t kCommandNow = 1'765'700'000'000;

// Builds a team through the JSON reader, with the id doubling as the name. The fixed values matter
// to the rows: the extra track x1 is the one the extra track commands name, and pauseResetMode
// starts false so that a toggle has to produce true.
KvoTeam commandTeam(const char* id, const KvoJson& segments, int volMain = 80) {
    return KvoTeam::fromJson(KvoJson{{"id", id},
                                     {"name", id},
                                     {"segments", segments},
                                     {"extraTracks", {{{"id", "x1"}, {"name", "Intro"}}}},
                                     {"volMain", volMain},
                                     {"volCz", 70},
                                     {"pauseResetMode", false}});
}

// Team A (current) with three cuts starting at 10.5 s, unset and 30 s; team B.
KvoRemoteMirror idleCommandMirror() {
    KvoRemoteMirror m;
    // The cuts differ on purpose: c1 has a start to convert to milliseconds, c2 has none, and
    // three cuts in total make index 7 out of range. Team B gets another main volume (60) so that
    // a change landing in the wrong team shows up.
    m.values.teams = {commandTeam("A", {{{"name", "c1"}, {"start", 10.5}, {"end", 20}},
                                        {{"name", "c2"}},
                                        {{"name", "c3"}, {"start", 30}}}),
                      commandTeam("B", KvoJson::array(), 60)};
    m.values.currentId = QStringLiteral("A");
    // Equal to team A's own volumes, so the mirror starts out consistent with its current team.
    m.values.volMain = 80;
    m.values.volCz = 70;
    m.values.specialVolume = 40;
    m.values.activeOverlay = QStringLiteral("tabata");
    // Set so that commands which end the cue have something to clear.
    m.values.competitionCueActive = true;
    // The positions are nonzero so that a rewind to 0 differs from leaving them alone. 5000 is
    // also the value a cut capture has to take as its start.
    m.positions.currentTimeMs = 5000;
    m.positions.durationMs = 180000;
    m.positions.czCurrentTimeMs = 1234;
    return m;
}

KvoRemoteMirror busyCommandMirror() {
    KvoRemoteMirror m = idleCommandMirror();
    // The single difference from the idle mirror. One running player is enough to close the idle
    // gate, so a gated command applied here must leave the values and positions as they are.
    m.values.czPlaying = true;
    return m;
}

QString describeTeams(const KvoTeamList& teams) {
    QString text;
    for (const KvoTeam& team : teams) {
        text += QString::fromUtf8(kvoJsonCompact(team.toJson())) + QLatin1Char('\n');
    }
    return text;
}

// Text form of an optional. Strings are quoted so that an absent value (none) can't be mistaken
// for a string holding that word. The branches are chosen at compile time because QString::number
// has no overload for a QString or a KvoTeam.
template <typename T> QString opt(const std::optional<T>& value) {
    if (!value) {
        return QStringLiteral("none");
    }
    if constexpr (std::is_same_v<T, QString>) {
        return QLatin1Char('"') + *value + QLatin1Char('"');
    } else if constexpr (std::is_same_v<T, KvoTeam>) {
        return QString::fromUtf8(kvoJsonCompact(value->toJson()));
    } else {
        return QString::number(*value);
    }
}

// Every field of the mirror as text, so a failing row shows what differs.
std::string describeMirror(const KvoRemoteMirror& m) {
    // The table test compares mirrors only through this text, so a field left out here could
    // change without any row failing. Add new mirror fields to the list below.
    const KvoRemoteValues& v = m.values;
    const KvoRemotePositions& p = m.positions;
    const KvoRemoteHolds& h = m.holds;
    QStringList lines;
    // Where two texts go into one line they are passed in a single arg call, which fills both
    // places in one pass. With chained calls, a percent sign and digit inside the first text could
    // be taken for a place marker. Flags print as 1 or 0.
    lines
        << describeTeams(v.teams) << QStringLiteral("currentId %1").arg(opt(v.currentId))
        << QStringLiteral("vol %1 %2 special %3").arg(v.volMain).arg(v.volCz).arg(v.specialVolume)
        << QStringLiteral("extra settings %1 %2 %3")
               .arg(v.extraTrackFadeOutSeconds)
               .arg(v.extraTrackPlayedThresholdPercent)
               .arg(v.extraTrackPlayedVisibleMinutes)
        << QStringLiteral("czRepeat %1 overlay %2").arg(v.czRepeat, opt(v.activeOverlay))
        << QStringLiteral("playing main %1 cue %2 cz %3 special %4 extra %5")
               .arg(v.mainPlaying)
               .arg(v.competitionCueActive)
               .arg(v.czPlaying)
               .arg(v.specialPlaying)
               .arg(v.extraTrackPlaying)
        << QStringLiteral("active %1 %2").arg(opt(p.activeSegment), opt(p.activeExtraTrackId))
        << QStringLiteral("time %1 of %2 cz %3").arg(p.currentTimeMs).arg(p.durationMs).arg(p.czCurrentTimeMs)
        << QStringLiteral("capture %1 from %2").arg(p.cutCaptureActive).arg(opt(p.cutCaptureStartMs))
        << QStringLiteral("holds transport %1 overlay %2").arg(h.transportHoldUntil).arg(h.overlayHoldUntil)
        << QStringLiteral("pending main %1 for %2 until %3")
               .arg(opt(h.pendingVolMain), opt(h.pendingVolMainTeamId))
               .arg(h.pendingVolMainUntil)
        << QStringLiteral("pending cz %1 for %2 until %3")
               .arg(opt(h.pendingVolCz), opt(h.pendingVolCzTeamId))
               .arg(h.pendingVolCzUntil)
        << QStringLiteral("pending special %1 until %2")
               .arg(opt(h.pendingSpecialVolume))
               .arg(h.pendingSpecialVolumeUntil)
        << QStringLiteral("pending fade %1 until %2")
               .arg(opt(h.pendingFadeOutSeconds))
               .arg(h.pendingFadeOutSecondsUntil)
        << QStringLiteral("pending threshold %1 until %2")
               .arg(opt(h.pendingPlayedThresholdPercent))
               .arg(h.pendingPlayedThresholdUntil)
        << QStringLiteral("pending minutes %1 until %2")
               .arg(opt(h.pendingPlayedVisibleMinutes))
               .arg(h.pendingVisibleMinutesUntil)
        << QStringLiteral("pending repeat %1 until %2")
               .arg(opt(h.pendingCzRepeat))
               .arg(h.pendingCzRepeatUntil)
        << QStringLiteral("pending team %1 until %2").arg(opt(h.pendingTeam)).arg(h.pendingTeamUntil);
    // One line per entry lets the test framework print a line by line difference when two
    // descriptions don't match.
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Things the effect of a row does to a mirror; the test applies them to copies of the two starts.
void clearActive(KvoRemoteMirror& m) {
    // Drops the active cut and the active extra track together but leaves the playback position
    // alone. Rows that also expect a rewind set currentTimeMs themselves.
    m.positions.activeSegment.reset();
    m.positions.activeExtraTrackId.reset();
}
// Main takes over from the other two players. The cue flag, the active cut or track and the
// position are not touched, since the commands that start main playback differ in exactly those.
void onlyMain(KvoRemoteMirror& m) {
    m.values.mainPlaying = true;
    m.values.czPlaying = false;
    m.values.specialPlaying = false;
}
// Mirrors a volume change into the team list, for the team with this id only. Callers pass nullopt
// for the volume their command doesn't concern.
void teamVolumes(KvoRemoteMirror& m, const char* id, std::optional<int> main, std::optional<int> cz) {
    for (KvoTeam& team : m.values.teams) {
        if (team.id() == QLatin1String(id)) {
            team = team.copyWith({.volMain = main, .volCz = cz});
        }
    }
}

// With idle, the command is expected to take effect only when nothing blocks it. With none, it
// takes effect in both starts.
enum class Gate { none, idle };

// One command with its arguments and everything expected of it. The effect describes changes to
// the values, positions and pending holds; the transport and overlay holds are added by the test
// loop, so a row must not set them itself.
struct OptimisticRow {
    const char* action;
    KvoJson args;
    // Whether the command starts the transport hold. That hold doesn't depend on the gate or on
    // the command having an effect: play_cut with index -1 changes nothing else and still starts
    // it.
    bool transport;
    // Without the idle gate (or while idle): what the command does.
    std::function<void(KvoRemoteMirror&)> effect;
    Gate gate = Gate::none;
    // Whether it counts as a playback start, idle and while the count track plays.
    bool startsIdle = false;
    // Kept apart from startsIdle because a gated command starts playback only in the idle run.
    // Commands such as play_cz count as a start in both, and so does fade_extra_track, although
    // its effect sets no playing flag.
    bool startsBusy = false;
};

TEST(RemoteOptimisticCommands, EveryCommandIdleAndWhileTheCountTrackPlays) {
    constexpr std::int64_t n = kCommandNow;
    // Deadline for a pending value: 2000 after the command, here 1765700002000.
    constexpr std::int64_t hold = n + 2000;
    // For commands that leave the values alone. The loop may still add a transport hold, so this
    // doesn't always mean an unchanged mirror.
    const auto nothing = [](KvoRemoteMirror&) {};
    const std::vector<OptimisticRow> rows = {
        {"play_main", KvoJson::object(), true,
         [](KvoRemoteMirror& m) {
             // The position stays at 5000: starting main playback continues from where it stood.
             // While the count track plays, the gate leaves just the transport hold.
             onlyMain(m);
             clearActive(m);
             m.values.competitionCueActive = false;
         },
         Gate::idle, true, false},
        {"cue_main_start", KvoJson::object(), true,
         [](KvoRemoteMirror& m) {
             onlyMain(m);
             clearActive(m);
             // What separates this from play_main: the cue flag ends up set, not cleared.
             m.values.competitionCueActive = true;
         },
         Gate::idle, true, false},
        {"cue_main_end", KvoJson::object(), true,
         [](KvoRemoteMirror& m) {
             // Not gated, so it also applies while the count track plays, and czPlaying then stays
             // true. Unlike reset_main it ends the cue as well as rewinding.
             m.values.mainPlaying = false;
             m.values.competitionCueActive = false;
             clearActive(m);
             m.positions.currentTimeMs = 0;
         }},
        {"pause_main", KvoJson{{"preservePosition", true}}, true,
         [](KvoRemoteMirror& m) {
             // Keeps the position at 5000, which is the difference from reset_main below.
             m.values.mainPlaying = false;
             clearActive(m);
         }},
        {"reset_main", KvoJson::object(), true,
         [](KvoRemoteMirror& m) {
             // Stops and rewinds, but leaves the cue flag as it was.
             m.values.mainPlaying = false;
             clearActive(m);
             m.positions.currentTimeMs = 0;
         }},
        {"seek_main", KvoJson{{"pos", 83.456}}, false, nothing},
        {"start_cut_capture", KvoJson::object(), true,
         [](KvoRemoteMirror& m) {
             m.positions.cutCaptureActive = true;
             // The capture begins at the mirror's current position, 5000 in both starts.
             m.positions.cutCaptureStartMs = 5000;
             // Main is switched on without stopping the count track, so onlyMain would be wrong
             // here. The row also expects that this doesn't count as a playback start.
             m.values.mainPlaying = true;
         }},
        {"finish_cut_capture", KvoJson::object(), true,
         [](KvoRemoteMirror& m) {
             // Ends the capture only; whether main is playing is left alone.
             m.positions.cutCaptureActive = false;
             m.positions.cutCaptureStartMs.reset();
         }},
        {"play_cut", KvoJson{{"index", 0}}, true,
         [](KvoRemoteMirror& m) {
             onlyMain(m);
             m.positions.activeSegment = 0;
             m.positions.activeExtraTrackId.reset();
             // The cut's start in milliseconds: 10.5 s becomes 10500.
             m.positions.currentTimeMs = 10500;
         },
         Gate::idle, true, false},
        {"play_cut", KvoJson{{"index", "1"}}, true,
         [](KvoRemoteMirror& m) {
             // The index arrives as the text "1" and must be read as the number 1.
             onlyMain(m);
             m.positions.activeSegment = 1;
             m.positions.currentTimeMs = 0; // the start is unset
         },
         Gate::idle, true, false},
        {"play_cut", KvoJson{{"index", 7}}, true,
         [](KvoRemoteMirror& m) {
             // A too large index is still taken, whereas the negative index in the next row is
             // expected to have no effect beyond the transport hold.
             onlyMain(m);
             m.positions.activeSegment = 7; // beyond the 3 cuts: active at 0
             m.positions.currentTimeMs = 0;
         },
         Gate::idle, true, false},
        {"play_cut", KvoJson{{"index", -1}}, true, nothing},
        {"stop_cut", KvoJson::object(), true,
         [](KvoRemoteMirror& m) {
             // Gives the same result as reset_main: nothing active, main stopped, position 0. It
             // isn't gated, so a running count track keeps playing.
             clearActive(m);
             m.values.mainPlaying = false;
             m.positions.currentTimeMs = 0;
         }},
        {"play_extra_track", KvoJson{{"id", "x1"}}, true,
         [](KvoRemoteMirror& m) {
             onlyMain(m);
             // An active cut and an active extra track exclude each other, so setting one goes
             // with resetting the other. The track starts from 0, whatever the position was.
             m.positions.activeExtraTrackId = QStringLiteral("x1");
             m.positions.activeSegment.reset();
             m.positions.currentTimeMs = 0;
         },
         Gate::idle, true, false},
        {"play_extra_track", KvoJson{{"id", ""}}, true, nothing},
        {"fade_extra_track", KvoJson{{"id", "x1"}}, true,
         [](KvoRemoteMirror& m) { m.positions.activeSegment.reset(); }, Gate::none, true, true},
        {"reset_extra_track", KvoJson{{"id", "x1"}}, true,
         [](KvoRemoteMirror& m) {
             // Requires an id: the next row sends the command without one and expects only the
             // transport hold.
             clearActive(m);
             m.values.mainPlaying = false;
             m.positions.currentTimeMs = 0;
         }},
        {"reset_extra_track", KvoJson::object(), true, nothing},
        {"play_cz", KvoJson::object(), true,
         [](KvoRemoteMirror& m) {
             // The count track takes over from the other players without waiting for idle. Sent
             // while it already plays, the command still counts as a playback start.
             m.values.czPlaying = true;
             m.values.mainPlaying = false;
             m.values.specialPlaying = false;
             clearActive(m);
         },
         Gate::none, true, true},
        {"pause_cz", KvoJson::object(), true, [](KvoRemoteMirror& m) { m.values.czPlaying = false; }},
        {"reset_cz", KvoJson::object(), true,
         [](KvoRemoteMirror& m) {
             // Rewinds the count track's own position from 1234 to 0 and leaves the main position
             // alone. Only the active extra track is reset, not the active cut.
             m.values.czPlaying = false;
             m.positions.czCurrentTimeMs = 0;
             m.positions.activeExtraTrackId.reset();
         }},
        {"pick_cz", KvoJson::object(), false, nothing},
        {"clear_cz", KvoJson::object(), false, nothing},
        {"set_cz_repeat", KvoJson{{"val", "4"}}, false,
         [](KvoRemoteMirror& m) {
             m.values.czRepeat = QStringLiteral("4");
             // The value is shown at once and also kept as pending until the hold ends. The other
             // commands that set a value below follow the same pattern.
             m.holds.pendingCzRepeat = QStringLiteral("4");
             m.holds.pendingCzRepeatUntil = hold;
         }},
        {"set_cz_repeat", KvoJson{{"val", ""}}, false, nothing},
        {"vol_main", KvoJson{{"val", 150}, {"teamId", "A"}}, false,
         [](KvoRemoteMirror& m) {
             // 150 is limited to 100, and the limited value is what goes into the mirror, the
             // pending hold and the team.
             m.values.volMain = 100;
             m.holds.pendingVolMain = 100;
             m.holds.pendingVolMainTeamId = QStringLiteral("A");
             m.holds.pendingVolMainUntil = hold;
             teamVolumes(m, "A", 100, std::nullopt);
         }},
        {"vol_main", KvoJson{{"val", "12.5"}}, false,
         [](KvoRemoteMirror& m) {
             // No whole number: the volume stays, held for the current team.
             m.holds.pendingVolMain = 80;
             // The arguments name no team, so the hold falls to A. Team A already has volume 80,
             // which is why the team list needs no change.
             m.holds.pendingVolMainTeamId = QStringLiteral("A");
             m.holds.pendingVolMainUntil = hold;
         }},
        {"vol_main", KvoJson{{"val", 33}, {"teamId", "B"}}, false,
         [](KvoRemoteMirror& m) {
             // The mirror's own volume follows the command even though B isn't the current team.
             // In the list only B goes from 60 to 33, while A keeps 80.
             m.values.volMain = 33;
             m.holds.pendingVolMain = 33;
             m.holds.pendingVolMainTeamId = QStringLiteral("B");
             m.holds.pendingVolMainUntil = hold;
             teamVolumes(m, "B", 33, std::nullopt);
         }},
        {"vol_cz", KvoJson{{"val", -4}, {"teamId", "A"}}, false,
         [](KvoRemoteMirror& m) {
             // The lower limit: -4 becomes 0. The count track volume has its own pending fields,
             // so a main volume hold isn't disturbed.
             m.values.volCz = 0;
             m.holds.pendingVolCz = 0;
             m.holds.pendingVolCzTeamId = QStringLiteral("A");
             m.holds.pendingVolCzUntil = hold;
             teamVolumes(m, "A", std::nullopt, 0);
         }},
        {"set_special_mode", KvoJson{{"val", "sally"}}, true,
         [](KvoRemoteMirror& m) {
             // Switching the overlay stops all three players and clears what was active. The loop
             // adds this command's second hold, the one on the overlay.
             m.values.activeOverlay = QStringLiteral("sally");
             m.values.specialPlaying = false;
             m.values.mainPlaying = false;
             m.values.czPlaying = false;
             clearActive(m);
         }},
        {"set_special_mode", KvoJson{{"val", nullptr}}, true,
         [](KvoRemoteMirror& m) {
             // A null value closes the overlay and stops the players just as choosing another one
             // does.
             m.values.activeOverlay.reset();
             m.values.specialPlaying = false;
             m.values.mainPlaying = false;
             m.values.czPlaying = false;
             clearActive(m);
         }},
        {"special_play", KvoJson::object(), true,
         [](KvoRemoteMirror& m) {
             m.values.specialPlaying = true; // both starts have it off
             // Starting the special player isn't gated; it takes over from a running count track,
             // and the overlay stays as it was.
             m.values.mainPlaying = false;
             m.values.czPlaying = false;
             clearActive(m);
         },
         Gate::none, true, true},
        {"special_reset", KvoJson::object(), true,
         [](KvoRemoteMirror& m) { m.values.specialPlaying = false; }},
        {"special_stop", KvoJson::object(), true,
         [](KvoRemoteMirror& m) {
             // Closes the overlay too, whereas special_reset above only stops the player. No
             // overlay hold is expected here, as that belongs to set_special_mode.
             m.values.activeOverlay.reset();
             m.values.specialPlaying = false;
         }},
        {"special_next", KvoJson::object(), false, nothing},
        {"special_vol", KvoJson{{"val", 64}, {"mode", "tabata"}}, false,
         [](KvoRemoteMirror& m) {
             // This volume isn't stored per team, so its hold carries no team id and the team list
             // stays the same.
             m.values.specialVolume = 64;
             m.holds.pendingSpecialVolume = 64;
             m.holds.pendingSpecialVolumeUntil = hold;
         }},
        {"set_extra_track_fade_out_seconds", KvoJson{{"val", 30}}, false,
         [](KvoRemoteMirror& m) {
             // Above the upper limit: 30 is cut to 10, and the pending value is the limited one.
             m.values.extraTrackFadeOutSeconds = 10;
             m.holds.pendingFadeOutSeconds = 10;
             m.holds.pendingFadeOutSecondsUntil = hold;
         }},
        {"set_extra_track_played_threshold_percent", KvoJson{{"val", 32}}, false,
         [](KvoRemoteMirror& m) {
             m.values.extraTrackPlayedThresholdPercent = 30; // in steps of 5
             // The hold keeps the stepped value 30, not the 32 that was sent, so it matches what
             // the mirror shows.
             m.holds.pendingPlayedThresholdPercent = 30;
             m.holds.pendingPlayedThresholdUntil = hold;
         }},
        {"set_extra_track_played_visible_minutes", KvoJson{{"val", 0}}, false,
         [](KvoRemoteMirror& m) {
             // Below the lower limit: 0 is raised to 1.
             m.values.extraTrackPlayedVisibleMinutes = 1;
             m.holds.pendingPlayedVisibleMinutes = 1;
             m.holds.pendingVisibleMinutesUntil = hold;
         }},
        {"toggle_pause_reset_mode", KvoJson::object(), false,
         [](KvoRemoteMirror& m) {
             // The arguments name no team, so the current one, team A at index 0, is flipped from
             // false to true. Its modification time is the command time in seconds with a
             // fraction, hence the division by 1000.0.
             const KvoTeam flipped = m.values.teams[0].copyWith(
                 {.pauseResetMode = true, .teamModified = static_cast<double>(n) / 1000.0});
             m.values.teams[0] = flipped;
             // The whole flipped team is held, not just the one flag, and it has to equal the
             // entry in the list.
             m.holds.pendingTeam = flipped;
             m.holds.pendingTeamUntil = hold;
         }},
        {"select_team", KvoJson{{"id", "B"}}, false, nothing},
        {"select_main_program", KvoJson{{"teamId", "A"}, {"programId", "p2"}}, false, nothing},
        {"update_segment", KvoJson{{"teamId", "A"}, {"index", 0}}, false, nothing},
        {"add_segment", KvoJson{{"teamId", "A"}}, false, nothing},
        {"delete_segment", KvoJson{{"teamId", "A"}, {"index", 0}}, false, nothing},
        {"reorder_segment", KvoJson{{"teamId", "A"}, {"oldIndex", 0}, {"newIndex", 2}}, false, nothing},
        {"reorder_extra_track", KvoJson{{"teamId", "A"}, {"oldIndex", 0}, {"newIndex", 1}}, false, nothing},
        {"enter_brimlo", KvoJson::object(), false, nothing},
        {"exit_brimlo", KvoJson::object(), false, nothing},
        {"open_control_center", KvoJson::object(), false, nothing},
        {"close_control_center", KvoJson::object(), false, nothing},
        {"open_cuts", KvoJson::object(), false, nothing},
        {"open_cadenzo", KvoJson::object(), false, nothing},
        {"set_remote_deck_split", KvoJson::object(), false, nothing},
    };
    // Team A serves as the current team for both starts, because the busy mirror changes no team.
    const std::optional<KvoTeam> current = idleCommandMirror().values.teams[0];
    for (const OptimisticRow& row : rows) {
        const QString action = QString::fromLatin1(row.action);
        for (const bool idle : {true, false}) {
            SCOPED_TRACE(std::string(row.action) + " " + kvoJsonCompact(row.args).toStdString() +
                         (idle ? " idle" : " while the count track plays"));
            const KvoRemoteMirror start = idle ? idleCommandMirror() : busyCommandMirror();
            // The expectation starts as a copy of the input, so any field the row doesn't mention
            // must come back unchanged.
            KvoRemoteMirror expected = start;
            if (row.transport) {
                // Added before the gate is looked at: a play_main refused because the count track
                // runs still starts this hold, to 1765700000900.
                expected.holds.transportHoldUntil = n + 900;
            }
            if (action == QLatin1String("set_special_mode")) {
                expected.holds.overlayHoldUntil = n + 1200;
            }
            // In the busy run a gated row skips its effect, which leaves the start plus the holds
            // as the expectation.
            if (idle || row.gate == Gate::none) {
                row.effect(expected);
            }
            const KvoRemoteOptimisticEffect effect =
                kvoApplyOptimisticCommand(start, action, row.args, current, n);
            EXPECT_EQ(describeMirror(effect.mirror), describeMirror(expected));
            EXPECT_EQ(effect.playbackStarted, idle ? row.startsIdle : row.startsBusy);
        }
    }
}

TEST(RemoteOptimisticCommands, IdleMeansNoPlayerAndNoActiveExtraTrack) {
    // Prepares an idle mirror, sends play_main and reports whether main then plays, that is,
    // whether the gate let the command through.
    const auto playMainAfter = [](const std::function<void(KvoRemoteMirror&)>& setUp) {
        KvoRemoteMirror m = idleCommandMirror();
        setUp(m);
        return kvoApplyOptimisticCommand(m, QStringLiteral("play_main"), KvoJson::object(), std::nullopt,
                                         kCommandNow)
            .mirror.values.mainPlaying;
    };
    EXPECT_TRUE(playMainAfter([](KvoRemoteMirror&) {}));
    // An active cut alone doesn't block play_main, but it does block play_extra_track at the end
    // of this test.
    EXPECT_TRUE(playMainAfter([](KvoRemoteMirror& m) { m.positions.activeSegment = 1; }));
    EXPECT_FALSE(
        playMainAfter([](KvoRemoteMirror& m) { m.positions.activeExtraTrackId = QStringLiteral("x1"); }));
    EXPECT_FALSE(playMainAfter([](KvoRemoteMirror& m) { m.values.specialPlaying = true; }));
    // A cut plays: the extra track waits for it.
    KvoRemoteMirror m = idleCommandMirror();
    m.positions.activeSegment = 1;
    // The optional stays empty when the command is held back, and an empty optional counts as
    // false.
    EXPECT_FALSE(kvoApplyOptimisticCommand(m, QStringLiteral("play_extra_track"), KvoJson{{"id", "x1"}},
                                           std::nullopt, kCommandNow)
                     .mirror.positions.activeExtraTrackId);
}

TEST(RemoteOptimisticCommands, ASecondVolumeReplacesThePendingOneAndRestartsItsHold) {
    // Neither a team id nor a current team is passed, yet team A must take the value, as the last
    // check shows.
    const KvoRemoteMirror first = kvoApplyOptimisticCommand(idleCommandMirror(), QStringLiteral("vol_main"),
                                                            KvoJson{{"val", 20}}, std::nullopt, kCommandNow)
                                      .mirror;
    const KvoRemoteMirror second =
        kvoApplyOptimisticCommand(first, QStringLiteral("vol_main"), KvoJson{{"val", 30}}, std::nullopt,
                                  kCommandNow + 1500)
            .mirror;
    EXPECT_EQ(second.holds.pendingVolMain, 30);
    // Counted from the second command: 1500 + 2000 = 3500. The first hold would have run until
    // 2000, so it was still active when it was replaced.
    EXPECT_EQ(second.holds.pendingVolMainUntil, kCommandNow + 3500);
    EXPECT_EQ(second.values.volMain, 30);
    EXPECT_EQ(second.values.teams[0].volMain(), 30);
}

TEST(RemoteCommandArguments, CarryWhatTheHostReads) {
    // Cut to whole milliseconds, not rounded, which would give 83.457.
    EXPECT_EQ(kvoJsonCompact(kvoRemoteSeekArgs(83.4567)), R"({"pos":83.456})");
    // Guards the cutting against floating point error: 1.001 * 1000 is slightly below 1001, so
    // plainly dropping the fraction would give 1.0.
    EXPECT_EQ(kvoJsonCompact(kvoRemoteSeekArgs(1.001)), R"({"pos":1.001})");
    // Whole seconds are still written as a floating point number.
    EXPECT_EQ(kvoJsonCompact(kvoRemoteSeekArgs(12.0)), R"({"pos":12.0})");
    EXPECT_EQ(kvoJsonCompact(kvoRemotePauseMainArgs(true)), R"({"preservePosition":true})");
    EXPECT_EQ(kvoJsonCompact(kvoRemotePauseMainArgs(false)), R"({"preservePosition":false})");
    // Without a choice the key is left out entirely, rather than sent as false or null.
    EXPECT_EQ(kvoJsonCompact(kvoRemotePauseMainArgs(std::nullopt)), "{}");
    EXPECT_EQ(kvoJsonCompact(kvoRemoteTogglePauseResetArgs(QStringLiteral("A"))), R"({"teamId":"A"})");
    EXPECT_EQ(kvoJsonCompact(kvoRemoteTogglePauseResetArgs(std::nullopt)), "{}");
    // The segment's fields follow the team id and index. A missing end is written as null, so the
    // key is always there, while an unset start is written as 0.0.
    EXPECT_EQ(kvoJsonCompact(kvoRemoteUpdateSegmentArgs(QStringLiteral("A"), 2, KvoSegment())),
              R"({"teamId":"A","index":2,"name":"","start":0.0,"end":null})");
    KvoSegment::Fields fields;
    fields.name = QStringLiteral("Stunt");
    fields.start = 12;
    fields.end = 80;
    EXPECT_EQ(kvoJsonCompact(kvoRemoteUpdateSegmentArgs(QStringLiteral("A"), 0, KvoSegment(fields))),
              R"({"teamId":"A","index":0,"name":"Stunt","start":12.0,"end":80.0})");
}

TEST(RemoteCommandBody, KeepsItsKeyOrderAndLetsAnArgumentReplaceOneInPlace) {
    const KvoRemoteRequestCaller caller{QStringLiteral("linux-abc"), QStringLiteral("Bank 1")};
    // The compared text fixes the key order: the action, the caller's two fields and the time
    // first, then the arguments in their given order.
    EXPECT_EQ(
        kvoJsonCompact(kvoRemoteCommandBody(QStringLiteral("vol_main"), caller, 1765700000123,
                                            KvoJson{{"val", 40}, {"teamId", "A"}})),
        R"({"action":"vol_main","cid":"linux-abc","cname":"Bank 1","sentAt":1765700000123,"val":40,"teamId":"A"})");
    // The argument cname wins over the caller's name but stays in third place, while the new key
    // id goes to the end.
    EXPECT_EQ(kvoJsonCompact(kvoRemoteCommandBody(QStringLiteral("select_team"), caller, 5,
                                                  KvoJson{{"id", "B"}, {"cname", "Other"}})),
              R"({"action":"select_team","cid":"linux-abc","cname":"Other","sentAt":5,"id":"B"})");
    // Checks the address and timeouts only; the body is covered above. The command path is
    // appended to the host's base address.
    const KvoHttpRequest request =
        kvoRemoteCommandRequest(QUrl(QStringLiteral("http://127.0.0.2:8000")), QStringLiteral("play_main"),
                                caller, 7, KvoJson::object());
    EXPECT_EQ(request.url.toString(), "http://127.0.0.2:8000/api/cmd");
    EXPECT_EQ(request.connectTimeoutMs, 5000);
    EXPECT_EQ(request.responseTimeoutMs, 8000);
}

TEST(RemoteCommandRules, TransportNamesAndNotices) {
    int transport = 0;
    for (const std::string_view name : kvoRemoteTransportActions) {
        // The length is passed along because a string_view need not end in a null character.
        EXPECT_TRUE(
            kvoIsRemoteTransportAction(QString::fromLatin1(name.data(), static_cast<int>(name.size()))));
        ++transport;
    }
    // Pins the size of the list, so adding or removing a transport command means changing this
    // number and the matching rows of the table above.
    EXPECT_EQ(transport, 19);
    // Seeking isn't a transport command, in line with its row in the table, which expects no hold.
    EXPECT_FALSE(kvoIsRemoteTransportAction(QStringLiteral("seek_main")));
    // Names must match exactly; a trailing space isn't trimmed.
    EXPECT_FALSE(kvoIsRemoteTransportAction(QStringLiteral("play_main ")));
    EXPECT_EQ(kvoRemoteMasterRefusalNotice(QStringLiteral("tablet-1")),
              QStringLiteral("Nur das Master-Remote darf diese Aktion ausführen."));
    // A null string selects the other wording, which says this remote isn't enabled as master
    // instead of reserving the action for the master.
    EXPECT_EQ(kvoRemoteMasterRefusalNotice(QString()),
              QStringLiteral("Dieses Remote ist nicht als Master freigegeben."));
}

TEST(RemoteCommandRules, PowerControlsHideOnPhoneAndTabletHosts) {
    // Only phone and tablet names hide the controls; other names, such as desktop, leave them
    // visible. Case and surrounding spaces don't matter (" ANDROID "), and a version after the
    // name doesn't either ("Android 14").
    const std::vector<std::pair<const char*, bool>> cases = {
        {"", true},        {"  ", true},          {"desktop", true}, {"windows", true},
        {"linux", true},   {"Android 14", false}, {"iPad", false},   {"IOS", false},
        {"iPhone", false}, {" ANDROID ", false},
    };
    for (const auto& [platform, allowed] : cases) {
        EXPECT_EQ(kvoRemoteHostCanPowerOff(QString::fromLatin1(platform)), allowed) << platform;
    }
}

} // namespace
