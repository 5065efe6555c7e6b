// Remote commands posted to /api/cmd: the master rule and the one dispatch table of actions.
//
// The table holds every action whose operation the page has.
#include "kvo_read_command_int.h"
#include "kvo_remote_command.h"
#include "main/desktop_page_state.h"
#include "main/kvo_task_failure_texts.h"

#include "util/kvo_lenient.h"

#include <array>
#include <optional>
#include <string_view>

namespace {

using Page = KorvantoDesktopPageState;

// The current team's first extra track whose id is the command's `id`; none without a current team
// or without an id.
std::optional<KvoExtraTrack> currentTeamExtraTrack(const Page& page, const KvoJson& command) {
    const std::optional<QString> id = kvoCommandText(command, "id");
    const std::optional<KvoTeam> team = page._currentTeam();
    // The team is tested before it is dereferenced below, and an empty id is refused so that it
    // cannot match a track whose own id is empty.
    if (!team || !id || id->isEmpty()) {
        return std::nullopt;
    }
    for (const KvoExtraTrack& track : team->extraTracks()) {
        if (track.id() == *id) {
            // The track is returned as a copy, because the team it was found in is local to this
            // function.
            return track;
        }
    }
    return std::nullopt;
}

// Each row's operation. A row awaits at most as its last step, so nothing touches the page after
// an await that the page may not outlive.
QCoro::Task<> toggleFullscreen(Page& page, KvoJson) {
    co_await page._toggleFullscreen();
}

// Opens the control center unless it is open; the answer does not wait for the dialog.
QCoro::Task<> openControlCenter(Page& page, KvoJson) {
    // On a page that is not mounted the command ends quietly, without a dialog or an error.
    if (page._mounted) {
        page._openControlCenter();
    }
    co_return;
}

QCoro::Task<> closeControlCenter(Page& page, KvoJson) {
    page._closeControlCenterFromRemote();
    co_return;
}

QCoro::Task<> selectTeam(Page& page, KvoJson command) {
    const std::optional<QString> id = kvoCommandText(command, "id");
    // A missing or empty id keeps the current selection.
    if (id && !id->isEmpty()) {
        page._selectTeam(*id);
    }
    co_return;
}

QCoro::Task<> selectMainProgram(Page& page, KvoJson command) {
    const std::optional<QString> teamId = kvoCommandText(command, "teamId");
    const std::optional<QString> programId = kvoCommandText(command, "programId");
    // Both ids are required; a command with only one of them changes nothing.
    if (teamId && !teamId->isEmpty() && programId && !programId->isEmpty()) {
        page._selectMainProgram(*teamId, *programId);
    }
    co_return;
}

QCoro::Task<> playMain(Page& page, KvoJson) {
    co_await page._playMain();
}

QCoro::Task<> pauseMain(Page& page, KvoJson command) {
    // Either source is enough: in deck split mode the position is preserved even if the command
    // sends false or leaves the field out.
    const bool preserve =
        kvoReadCommandBool(kvoField(command, "preservePosition")) || page._remoteDeckSplitMode;
    co_await page._pausePlaybackGlobal(preserve);
}

QCoro::Task<> resetMain(Page& page, KvoJson) {
    co_await page._resetMain();
}

QCoro::Task<> seekMain(Page& page, KvoJson command) {
    // The position arrives in seconds, 0.0 if it is missing, and passes through whole milliseconds
    // before it becomes microseconds: 12500 ms turn into 12500000. The cast comes before the
    // multiplication, so that is done in KvoMicros.
    const std::int64_t millis = kvoSeekMillisFromSeconds(kvoReadCommandDouble(kvoField(command, "pos"), 0.0));
    co_await page._seekMain(static_cast<KvoMicros>(millis) * 1000);
}

QCoro::Task<> startCutCapture(Page& page, KvoJson) {
    co_await page._startCutCapture();
}

QCoro::Task<> finishCutCapture(Page& page, KvoJson) {
    co_await page._finishCutCapture(std::nullopt, false);
}

QCoro::Task<> volMain(Page& page, KvoJson command) {
    // The present volume is the fallback, so a command without a value sets what is already set.
    // The team id is optional and is handed on as it came.
    page._setMainVolume(kvoCommandInt(command, "val", page._volMain), kvoCommandText(command, "teamId"));
    co_return;
}

// The three extra-track settings clamp and publish the value themselves.
QCoro::Task<> setExtraTrackFadeOutSeconds(Page& page, KvoJson command) {
    // The fallback here is a fixed 3, not the present setting as with the volumes. The next two
    // settings do the same with 50 and 20.
    co_await page._setExtraTrackFadeOutSeconds(kvoCommandInt(command, "val", 3));
}

QCoro::Task<> setExtraTrackPlayedThresholdPercent(Page& page, KvoJson command) {
    co_await page._setExtraTrackPlayedThresholdPercent(kvoCommandInt(command, "val", 50));
}

QCoro::Task<> setExtraTrackPlayedVisibleMinutes(Page& page, KvoJson command) {
    co_await page._setExtraTrackPlayedVisibleMinutes(kvoCommandInt(command, "val", 20));
}

QCoro::Task<> playCadenzo(Page& page, KvoJson) {
    co_await page._playCadenzo();
}

QCoro::Task<> pauseCadenzo(Page& page, KvoJson) {
    // Cadenzo shares the global pause with the main track, but passes no preserve argument, so the
    // deck split flag is not consulted here.
    co_await page._pausePlaybackGlobal();
}

QCoro::Task<> resetCadenzo(Page& page, KvoJson) {
    co_await page._resetCadenzo();
}

QCoro::Task<> volCadenzo(Page& page, KvoJson command) {
    page._setCzVolume(kvoCommandInt(command, "val", page._volCz), kvoCommandText(command, "teamId"));
    co_return;
}

QCoro::Task<> setCadenzoRepeat(Page& page, KvoJson command) {
    // Without a value the present repeat setting is applied again.
    page._setCzRepeat(kvoCommandText(command, "val").value_or(page._czRepeat));
    co_return;
}

// Waits until the picker on the host has closed.
QCoro::Task<> pickCadenzo(Page& page, KvoJson) {
    co_await page._pickCadenzoTrack();
}

QCoro::Task<> clearCadenzo(Page& page, KvoJson) {
    page._clearCadenzoTrack();
    co_return;
}

QCoro::Task<> updateSegment(Page& page, KvoJson command) {
    // The whole command is moved on, as this is its last use here; the page method picks out the
    // fields it needs. The four rows below work the same way.
    co_await page._applyRemoteSegmentUpdate(std::move(command));
}
QCoro::Task<> addSegment(Page& page, KvoJson command) {
    co_await page._applyRemoteSegmentAdd(std::move(command));
}
QCoro::Task<> deleteSegment(Page& page, KvoJson command) {
    co_await page._applyRemoteSegmentDelete(std::move(command));
}
QCoro::Task<> reorderSegment(Page& page, KvoJson command) {
    co_await page._applyRemoteSegmentReorder(std::move(command));
}
QCoro::Task<> reorderExtraTrack(Page& page, KvoJson command) {
    co_await page._applyRemoteExtraTrackReorder(std::move(command));
}

QCoro::Task<> playCut(Page& page, KvoJson command) {
    // The fallback of -1 fails the range check below, so a command without an index plays nothing
    // instead of the first cut.
    const int index = kvoCommandInt(command, "index", -1);
    const std::optional<KvoTeam> team = page._currentTeam();
    // The team is tested first because the upper limit is read from it. With three segments, 0 to
    // 2 are accepted and 3 is refused.
    if (team && index >= 0 && index < team->segments().size()) {
        co_await page._playCut(index);
    }
}

QCoro::Task<> stopCut(Page& page, KvoJson) {
    co_await page._finishActiveCut();
}

QCoro::Task<> playExtraTrack(Page& page, KvoJson command) {
    const std::optional<KvoExtraTrack> track = currentTeamExtraTrack(page, command);
    if (track) {
        // The track is a local of this coroutine, so it stays alive until the awaited playback
        // call has finished, even if the team's list changes meanwhile.
        co_await page._playExtraTrack(*track);
    }
}

// Waits until the fade has ended.
QCoro::Task<> fadeExtraTrack(Page& page, KvoJson command) {
    const std::optional<KvoExtraTrack> track = currentTeamExtraTrack(page, command);
    if (track) {
        co_await page._fadeOutExtraTrack(*track);
    }
}

QCoro::Task<> resetExtraTrack(Page& page, KvoJson command) {
    const std::optional<KvoExtraTrack> track = currentTeamExtraTrack(page, command);
    if (track) {
        co_await page._resetExtraTrack(*track);
    }
}

QCoro::Task<> togglePauseResetMode(Page& page, KvoJson) {
    co_await page._togglePauseResetMode();
}

QCoro::Task<> openCuts(Page& page, KvoJson) {
    page._openCompetitionCuts();
    // The push is started after the view has changed and is not awaited, so the command finishes
    // without depending on its result.
    page._startUnawaited(page._pushPlaybackState(), kvoPlaybackPushFailure);
    co_return;
}

QCoro::Task<> openCadenzo(Page& page, KvoJson) {
    page._openCompetitionCadenzo();
    page._startUnawaited(page._pushPlaybackState(), kvoPlaybackPushFailure);
    co_return;
}

// Enters only while the stage mode is off; publishes either way.
QCoro::Task<> enterBrimlo(Page& page, KvoJson) {
    if (!page._competitionMode()) {
        page._enterCompetitionMode();
    }
    page._startUnawaited(page._pushPlaybackState(), kvoPlaybackPushFailure);
    co_return;
}

QCoro::Task<> exitBrimlo(Page& page, KvoJson) {
    co_await page._exitCompetitionModeFromRemote();
}

QCoro::Task<> cueMainStart(Page& page, KvoJson) {
    co_await page._startCompetitionCue();
}

QCoro::Task<> cueMainEnd(Page& page, KvoJson) {
    co_await page._endCompetitionCue();
}

QCoro::Task<> setRemoteDeckSplit(Page& page, KvoJson command) {
    // The flag outlives this command: pauseMain reads it on each later pause. The rebuild is
    // requested after the flag is set, so that it sees the new value.
    page._remoteDeckSplitMode = kvoReadCommandBool(kvoField(command, "val"));
    page._requestRebuild();
    co_return;
}

// No mode, an empty one or the text "null" closes the special mode; any other name opens one.
QCoro::Task<> setSpecialMode(Page& page, KvoJson command) {
    const std::optional<QString> mode = kvoCommandText(command, "val");
    // The test for a missing mode must stay first, because the other two dereference it.
    if (!mode || mode->isEmpty() || *mode == QStringLiteral("null")) {
        co_await page._closeHostSpecialMode();
    } else {
        co_await page._openHostSpecialMode(*mode);
    }
}

QCoro::Task<> specialPlay(Page& page, KvoJson) {
    co_await page._toggleHostSpecialPlayback();
}

QCoro::Task<> specialReset(Page& page, KvoJson) {
    co_await page._resetHostSpecial();
}

QCoro::Task<> specialSelect(Page& page, KvoJson command) {
    // Without an index the present one is selected again.
    co_await page._selectHostSpecial(kvoCommandInt(command, "index", page._specialIndex));
}

QCoro::Task<> specialNext(Page& page, KvoJson) {
    co_await page._nextHostSpecial();
}

QCoro::Task<> specialStop(Page& page, KvoJson) {
    // This ends in the same operation as set_special_mode without a mode.
    co_await page._closeHostSpecialMode();
}

QCoro::Task<> specialVolume(Page& page, KvoJson command) {
    // The fallback is the volume of the special that is active now. A missing mode is passed on as
    // an empty optional, which leaves the choice of target to the page.
    const int volume = kvoCommandInt(command, "val", page._activeHostSpecialVolume());
    const std::optional<QString> mode = kvoCommandText(command, "mode");
    co_await page._setHostSpecialVolume(volume, mode);
}

using CommandOperation = QCoro::Task<> (*)(Page&, KvoJson);

// Ties an action name to the coroutine that runs it. A new action needs an operation with this
// exact signature and a row in the table; without the row its name is treated as unknown. The
// names are views of string literals, which live as long as the program, so the table can be
// constexpr.
struct CommandRow {
    std::string_view action;
    // Operations take the command by value, so each coroutine frame owns its copy and can still
    // read it after a suspension. The page is taken by reference and is not kept alive by the
    // operation.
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

CommandOperation operationFor(const QString& action) {
    // The bytes must stay in this local variable, since the view below points into them and does
    // not own them.
    const QByteArray name = action.toUtf8();
    const std::string_view view(name.constData(), static_cast<std::size_t>(name.size()));
    // The search runs from the top and the first match wins, so a second row with the same name
    // would not be reached. The result is null if no row matches, and the caller has to test for
    // that before the call.
    for (const CommandRow& row : commandTable) {
        if (row.action == view) {
            return row.run;
        }
    }
    return nullptr;
}

} // namespace

// Only answers whether the command may run, judged against the present master id.
// _executeRemoteCommand does not ask this itself, so it has to be asked before a command is handed
// over.
bool KorvantoDesktopPageState::_nativeRemoteCommandAllowed(const KvoJson& command) const {
    return kvoRemoteCommandAllowed(command, _masterRemoteId);
}

QCoro::Task<> KorvantoDesktopPageState::_executeRemoteCommand(KvoJson command) {
    const QString action = kvoRemoteCommandAction(command);
    // A command without an action ends here, before it counts as an interaction and without a log
    // entry.
    if (action.isEmpty()) {
        co_return;
    }
    // This comes before the lookup, so an unknown action counts as an interaction too.
    _markHostInteraction();
    const CommandOperation run = operationFor(action);
    // An unknown action is logged and dropped; the caller gets a normal finish, not an exception.
    if (!run) {
        _appendLog(QStringLiteral("Unbekannter Remote-Befehl: ") + action);
        co_return;
    }
    // The command is moved only now, after its action has been read. Awaiting the operation passes
    // its exceptions to the caller and makes the caller wait for its end: a fade until it is over,
    // but not a push that the operation merely started.
    co_await run(*this, std::move(command));
}
