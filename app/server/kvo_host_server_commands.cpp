// Remote commands posted to /api/cmd: the master rule and the one dispatch table of actions.
//
// The table holds every action whose operation the host has.
#include "kvo_host_server.h"
#include "kvo_read_command_int.h"
#include "kvo_remote_command.h"
#include "main/kvo_task_failure_texts.h"

#include "util/kvo_lenient.h"

#include <array>
#include <optional>
#include <string_view>

namespace {

// What a command's operation reaches: the server's own state and the page's operations.
struct CommandContext {
    // Both references are non-owning. The context is passed by value, so each coroutine frame has
    // its own copy, but the server and the host behind it must still be alive whenever an
    // operation uses them.
    KvoHostServer& server;
    KvoHostServerHost& host;
};

// The current team's first extra track whose id is the command's `id`; none without a current team
// or without an id.
std::optional<KvoExtraTrack> currentTeamExtraTrack(const KvoHostServerHost& host, const KvoJson& command) {
    // The id is read from the command before the team is looked up, and it is later compared
    // exactly, with no trimming and no case folding.
    const std::optional<QString> id = kvoCommandText(command, "id");
    const std::optional<KvoTeam> team = host.hostCurrentTeam();
    if (!team || !id || id->isEmpty()) {
        return std::nullopt;
    }
    // The loop walks a local copy of the team, so the match is handed out by value; a reference
    // would dangle after the return. If two tracks share an id, the first in list order wins.
    for (const KvoExtraTrack& track : team->extraTracks()) {
        if (track.id() == *id) {
            return track;
        }
    }
    return std::nullopt;
}

// Each row's operation. A row awaits at most as its last step, so nothing touches the server or the
// host after an await that they may not outlive.
QCoro::Task<> toggleFullscreen(CommandContext c, KvoJson) {
    co_await c.host.hostToggleFullscreen();
}

// Opens the control center unless it is open; the answer does not wait for the dialog.
QCoro::Task<> openControlCenter(CommandContext c, KvoJson) {
    // Outside the time between set-up and disposal there is no page to carry the dialog, so the
    // command then ends without effect and without an error.
    if (c.host.hostMounted()) {
        c.host.hostOpenControlCenter();
    }
    co_return;
}

QCoro::Task<> closeControlCenter(CommandContext c, KvoJson) {
    c.host.hostCloseControlCenter();
    co_return;
}

QCoro::Task<> selectTeam(CommandContext c, KvoJson command) {
    const std::optional<QString> id = kvoCommandText(command, "id");
    // A missing or empty id changes nothing. Whether a team with that id exists is not checked
    // here; the id goes to the host as it came.
    if (id && !id->isEmpty()) {
        c.host.hostSelectTeam(*id);
    }
    co_return;
}

QCoro::Task<> selectMainProgram(CommandContext c, KvoJson command) {
    const std::optional<QString> teamId = kvoCommandText(command, "teamId");
    const std::optional<QString> programId = kvoCommandText(command, "programId");
    // Both ids are required. The current team does not stand in for a missing teamId, so a command
    // with just a programId is ignored.
    if (teamId && !teamId->isEmpty() && programId && !programId->isEmpty()) {
        c.host.hostSelectMainProgram(*teamId, *programId);
    }
    co_return;
}

QCoro::Task<> playMain(CommandContext c, KvoJson) {
    co_await c.host.hostPlayMain();
}

QCoro::Task<> pauseMain(CommandContext c, KvoJson command) {
    // Either source is enough to keep the main position: the command's own flag or the split mode
    // set by setRemoteDeckSplit. In split mode a preservePosition of false therefore has no
    // effect. The value is settled before the await, so a later mode change does not alter a pause
    // under way.
    const bool preserve =
        kvoReadCommandBool(kvoField(command, "preservePosition")) || c.server.remoteDeckSplitMode();
    co_await c.host.hostPausePlayback(preserve);
}

QCoro::Task<> resetMain(CommandContext c, KvoJson) {
    co_await c.host.hostResetMain();
}

QCoro::Task<> seekMain(CommandContext c, KvoJson command) {
    // The remote sends seconds while the host takes microseconds, with milliseconds as the step
    // between: 12500 ms becomes 12500 * 1000 = 12500000. A command without pos falls back to 0.0,
    // the start of the track.
    const std::int64_t millis = kvoSeekMillisFromSeconds(kvoReadCommandDouble(kvoField(command, "pos"), 0.0));
    co_await c.host.hostSeekMain(millis * 1000);
}

QCoro::Task<> startCutCapture(CommandContext c, KvoJson) {
    co_await c.host.hostStartCutCapture();
}

QCoro::Task<> finishCutCapture(CommandContext c, KvoJson) {
    co_await c.host.hostFinishCutCapture();
}

QCoro::Task<> volMain(CommandContext c, KvoJson command) {
    // The present volume is the fallback, so a command without val sets the same volume again
    // instead of jumping to a fixed one. The optional teamId is passed on unchecked, since the
    // volume may be meant for a team that is not on screen.
    c.host.hostSetMainVolume(kvoCommandInt(command, "val", c.host.hostMainVolume()),
                             kvoCommandText(command, "teamId"));
    co_return;
}

// The three extra-track settings clamp and publish the value themselves.
QCoro::Task<> setExtraTrackFadeOutSeconds(CommandContext c, KvoJson command) {
    // The fallback is a fixed 3 seconds and not the present setting, unlike the volume commands: a
    // command without val sets 3.
    co_await c.host.hostSetExtraTrackFadeOutSeconds(kvoCommandInt(command, "val", 3));
}

QCoro::Task<> setExtraTrackPlayedThresholdPercent(CommandContext c, KvoJson command) {
    // Falls back to a fixed 50 percent when the command has no val.
    co_await c.host.hostSetExtraTrackPlayedThresholdPercent(kvoCommandInt(command, "val", 50));
}

QCoro::Task<> setExtraTrackPlayedVisibleMinutes(CommandContext c, KvoJson command) {
    // Falls back to a fixed 20 minutes when the command has no val.
    co_await c.host.hostSetExtraTrackPlayedVisibleMinutes(kvoCommandInt(command, "val", 20));
}

QCoro::Task<> playCadenzo(CommandContext c, KvoJson) {
    co_await c.host.hostPlayCadenzo();
}

QCoro::Task<> pauseCadenzo(CommandContext c, KvoJson) {
    // Uses the same host operation as pauseMain, but with a fixed false: neither preservePosition
    // nor the split mode is looked at here.
    co_await c.host.hostPausePlayback(false);
}

QCoro::Task<> resetCadenzo(CommandContext c, KvoJson) {
    co_await c.host.hostResetCadenzo();
}

QCoro::Task<> volCadenzo(CommandContext c, KvoJson command) {
    c.host.hostSetCadenzoVolume(kvoCommandInt(command, "val", c.host.hostCadenzoVolume()),
                                kvoCommandText(command, "teamId"));
    co_return;
}

QCoro::Task<> setCadenzoRepeat(CommandContext c, KvoJson command) {
    // Without val the present repeat setting is written back. The text itself is not checked here,
    // so whatever name the remote sends reaches the host.
    c.host.hostSetCadenzoRepeat(kvoCommandText(command, "val").value_or(c.host.hostCadenzoRepeat()));
    co_return;
}

// Waits until the picker on the host has closed.
QCoro::Task<> pickCadenzo(CommandContext c, KvoJson) {
    co_await c.host.hostPickCadenzoTrack();
}

QCoro::Task<> clearCadenzo(CommandContext c, KvoJson) {
    c.host.hostClearCadenzoTrack();
    co_return;
}

QCoro::Task<> updateSegment(CommandContext c, KvoJson command) {
    // The command is moved into the server's coroutine, which does the checking and editing. A
    // save that fails there throws through this await, so the failure reaches whoever awaits the
    // command. The four operations below work the same way.
    co_await c.server._applyRemoteSegmentUpdate(std::move(command));
}
QCoro::Task<> addSegment(CommandContext c, KvoJson command) {
    co_await c.server._applyRemoteSegmentAdd(std::move(command));
}
QCoro::Task<> deleteSegment(CommandContext c, KvoJson command) {
    co_await c.server._applyRemoteSegmentDelete(std::move(command));
}
QCoro::Task<> reorderSegment(CommandContext c, KvoJson command) {
    co_await c.server._applyRemoteSegmentReorder(std::move(command));
}
QCoro::Task<> reorderExtraTrack(CommandContext c, KvoJson command) {
    co_await c.server._applyRemoteExtraTrackReorder(std::move(command));
}

QCoro::Task<> playCut(CommandContext c, KvoJson command) {
    // The default of -1 fails the range test below, so a missing index plays nothing. With three
    // cuts, 0 to 2 are accepted and 3 is ignored.
    const int index = kvoCommandInt(command, "index", -1);
    const std::optional<KvoTeam> team = c.host.hostCurrentTeam();
    if (team && index >= 0 && index < team->segments().size()) {
        co_await c.host.hostPlayCut(index);
    }
}

QCoro::Task<> stopCut(CommandContext c, KvoJson) {
    co_await c.host.hostFinishActiveCut();
}

QCoro::Task<> playExtraTrack(CommandContext c, KvoJson command) {
    // The track is a copy taken before the await, so playing it does not depend on the team list
    // staying as it is. When nothing matches, the command completes quietly.
    const std::optional<KvoExtraTrack> track = currentTeamExtraTrack(c.host, command);
    if (track) {
        co_await c.host.hostPlayExtraTrack(*track);
    }
}

// Waits until the fade has ended.
QCoro::Task<> fadeExtraTrack(CommandContext c, KvoJson command) {
    const std::optional<KvoExtraTrack> track = currentTeamExtraTrack(c.host, command);
    if (track) {
        co_await c.host.hostFadeOutExtraTrack(*track);
    }
}

QCoro::Task<> resetExtraTrack(CommandContext c, KvoJson command) {
    const std::optional<KvoExtraTrack> track = currentTeamExtraTrack(c.host, command);
    if (track) {
        co_await c.host.hostResetExtraTrack(*track);
    }
}

QCoro::Task<> togglePauseResetMode(CommandContext c, KvoJson) {
    co_await c.host.hostTogglePauseResetMode();
}

QCoro::Task<> openCuts(CommandContext c, KvoJson) {
    c.host.hostOpenCompetitionCuts();
    // The push follows the opening, so the change marker it sets while the server runs is taken
    // after the view changed. It is started unawaited: the command completes without waiting for
    // it, and a failure ends in the log instead of in the command's result.
    c.host.hostStartUnawaited(c.server._pushPlaybackState(), kvoPlaybackPushFailure);
    co_return;
}

QCoro::Task<> openCadenzo(CommandContext c, KvoJson) {
    c.host.hostOpenCompetitionCadenzo();
    c.host.hostStartUnawaited(c.server._pushPlaybackState(), kvoPlaybackPushFailure);
    co_return;
}

// Enters only while the stage mode is off; publishes either way.
QCoro::Task<> enterBrimlo(CommandContext c, KvoJson) {
    if (!c.host.hostCompetitionMode()) {
        c.host.hostEnterCompetitionMode();
    }
    // Stands outside the condition so that a repeated enter also moves the change marker while the
    // server runs, even though the mode stays as it was.
    c.host.hostStartUnawaited(c.server._pushPlaybackState(), kvoPlaybackPushFailure);
    co_return;
}

QCoro::Task<> exitBrimlo(CommandContext c, KvoJson) {
    co_await c.host.hostExitCompetitionMode();
}

QCoro::Task<> cueMainStart(CommandContext c, KvoJson) {
    co_await c.host.hostStartCompetitionCue();
}

QCoro::Task<> cueMainEnd(CommandContext c, KvoJson) {
    co_await c.host.hostEndCompetitionCue();
}

QCoro::Task<> setRemoteDeckSplit(CommandContext c, KvoJson command) {
    // The flag is stored before the rebuild, since the page would otherwise be rebuilt while the
    // old mode still applied. pauseMain reads the same flag later.
    c.server.setRemoteDeckSplitMode(kvoReadCommandBool(kvoField(command, "val")));
    c.host.hostRebuild();
    co_return;
}

// No mode, an empty one or the text "null" closes the special mode; any other name opens one.
QCoro::Task<> setSpecialMode(CommandContext c, KvoJson command) {
    const std::optional<QString> mode = kvoCommandText(command, "val");
    // The comparison is case-sensitive, so "Null" would be passed on as the name of a mode.
    if (!mode || mode->isEmpty() || *mode == QStringLiteral("null")) {
        co_await c.host.hostCloseSpecialMode();
    } else {
        co_await c.host.hostOpenSpecialMode(*mode);
    }
}

QCoro::Task<> specialPlay(CommandContext c, KvoJson) {
    co_await c.host.hostToggleSpecialPlayback();
}

QCoro::Task<> specialReset(CommandContext c, KvoJson) {
    co_await c.host.hostResetSpecial();
}

QCoro::Task<> specialSelect(CommandContext c, KvoJson command) {
    // Without an index the present selection is selected again. The range is not checked here, so
    // the host receives numbers outside it too.
    co_await c.host.hostSelectSpecial(kvoCommandInt(command, "index", c.host.hostSpecialIndex()));
}

QCoro::Task<> specialNext(CommandContext c, KvoJson) {
    co_await c.host.hostNextSpecial();
}

QCoro::Task<> specialStop(CommandContext c, KvoJson) {
    // The same host operation that setSpecialMode runs for an empty mode, so a change to closing
    // affects both commands.
    co_await c.host.hostCloseSpecialMode();
}

QCoro::Task<> specialVolume(CommandContext c, KvoJson command) {
    // The present volume is the fallback, as with the other volume commands. An absent mode stays
    // an empty optional, which leaves the choice of the mode to the host.
    const int volume = kvoCommandInt(command, "val", c.host.hostSpecialVolume());
    const std::optional<QString> mode = kvoCommandText(command, "mode");
    co_await c.host.hostSetSpecialVolume(volume, mode);
}

using CommandOperation = QCoro::Task<> (*)(CommandContext, KvoJson);

// Ties a command name to its operation. A new command needs both a function and a row in the
// table; without the row its name ends as an unknown command in the log.
struct CommandRow {
    // Views a string literal, which lives as long as the program, so the row owns nothing and the
    // table can be built at compile time.
    std::string_view action;
    // A plain function pointer, so every operation must have exactly this signature. The
    // parameters are taken by value because a coroutine keeps such copies in its frame across an
    // await, where a reference to the caller's object could dangle.
    CommandOperation run;
};

// The dispatch table: exact, case-sensitive names.
constexpr std::array commandTable = {
    CommandRow{"toggle_fullscreen", &toggleFullscreen},
    CommandRow{"open_control_center", &openControlCenter},
    CommandRow{"close_control_center", &closeControlCenter},
    CommandRow{"select_team", &selectTeam},
    CommandRow{"select_main_program", &selectMainProgram},
    CommandRow{"play_main", &playMain},
    CommandRow{"cue_main_start", &cueMainStart},
    CommandRow{"cue_main_end", &cueMainEnd},
    CommandRow{"pause_main", &pauseMain},
    CommandRow{"reset_main", &resetMain},
    CommandRow{"seek_main", &seekMain},
    CommandRow{"start_cut_capture", &startCutCapture},
    CommandRow{"finish_cut_capture", &finishCutCapture},
    CommandRow{"vol_main", &volMain},
    CommandRow{"set_extra_track_fade_out_seconds", &setExtraTrackFadeOutSeconds},
    CommandRow{"set_extra_track_played_threshold_percent", &setExtraTrackPlayedThresholdPercent},
    CommandRow{"set_extra_track_played_visible_minutes", &setExtraTrackPlayedVisibleMinutes},
    CommandRow{"play_cz", &playCadenzo},
    CommandRow{"pause_cz", &pauseCadenzo},
    CommandRow{"reset_cz", &resetCadenzo},
    CommandRow{"vol_cz", &volCadenzo},
    CommandRow{"set_cz_repeat", &setCadenzoRepeat},
    CommandRow{"pick_cz", &pickCadenzo},
    CommandRow{"clear_cz", &clearCadenzo},
    CommandRow{"update_segment", &updateSegment},
    CommandRow{"add_segment", &addSegment},
    CommandRow{"delete_segment", &deleteSegment},
    CommandRow{"reorder_segment", &reorderSegment},
    CommandRow{"reorder_extra_track", &reorderExtraTrack},
    CommandRow{"play_cut", &playCut},
    CommandRow{"stop_cut", &stopCut},
    CommandRow{"play_extra_track", &playExtraTrack},
    CommandRow{"fade_extra_track", &fadeExtraTrack},
    CommandRow{"reset_extra_track", &resetExtraTrack},
    CommandRow{"toggle_pause_reset_mode", &togglePauseResetMode},
    CommandRow{"set_remote_deck_split", &setRemoteDeckSplit},
    CommandRow{"enter_brimlo", &enterBrimlo},
    CommandRow{"exit_brimlo", &exitBrimlo},
    CommandRow{"open_cuts", &openCuts},
    CommandRow{"open_cadenzo", &openCadenzo},
    CommandRow{"set_special_mode", &setSpecialMode},
    CommandRow{"special_play", &specialPlay},
    CommandRow{"special_reset", &specialReset},
    CommandRow{"special_select", &specialSelect},
    CommandRow{"special_next", &specialNext},
    CommandRow{"special_stop", &specialStop},
    CommandRow{"special_vol", &specialVolume},
};

// Searches the table from the top, so the first of two rows with the same name would win. An
// unknown name gives a null pointer, which the caller must test before calling.
CommandOperation operationFor(const QString& action) {
    // The bytes need a named local: the view below points into them, and a view of the temporary
    // itself would dangle before the loop starts.
    const QByteArray name = action.toUtf8();
    // The length is passed explicitly, so a name with a NUL inside is compared in full and not cut
    // off at that point.
    const std::string_view view(name.constData(), static_cast<std::size_t>(name.size()));
    for (const CommandRow& row : commandTable) {
        if (row.action == view) {
            return row.run;
        }
    }
    return nullptr;
}

} // namespace

// Answers the question without running anything. _executeRemoteCommand does not ask it, so the
// decision has to be made before that call.
bool KvoHostServer::_nativeRemoteCommandAllowed(const KvoJson& command) const {
    return kvoRemoteCommandAllowed(command, m_masterRemoteId);
}

QCoro::Task<> KvoHostServer::_executeRemoteCommand(KvoJson command) {
    const QString action = kvoRemoteCommandAction(command);
    // An empty action stops here, before the interaction mark, and leaves no trace in the log.
    if (action.isEmpty()) {
        co_return;
    }
    // Marked before the lookup, so a command with an unknown name counts as an interaction too.
    m_host->hostMarkInteraction();
    const CommandOperation run = operationFor(action);
    // An unknown name is logged and the task then completes normally; the awaiting side sees no
    // failure.
    if (!run) {
        m_host->hostAppendLog(QStringLiteral("Unbekannter Remote-Befehl: ") + action);
        co_return;
    }
    // The command may be moved because the action was read from it earlier. Nothing follows this
    // await, so no member is touched after a suspension, and an exception from the operation
    // passes on to the caller.
    co_await run(CommandContext{*this, *m_host}, std::move(command));
}
