#pragma once

// The pure rules of the remote commands posted to /api/cmd: the argument readers, the action name,
// the caller's id and the master rule. The host server's dispatch (kvo_host_server_commands.cpp) and
// the remote page share these.

#include "util/kvo_json.h"

#include <QString>

#include <array>
#include <optional>
#include <string_view>

// The actions that, while a master remote is set, only the master may run. The remote page refuses
// the same names locally while the host says it may not control it.
inline constexpr std::array<std::string_view, 40> kvoMasterOnlyRemoteActions = {
    "select_team",
    "select_main_program",
    "play_main",
    "cue_main_start",
    "cue_main_end",
    "pause_main",
    "reset_main",
    "seek_main",
    "start_cut_capture",
    "finish_cut_capture",
    "vol_main",
    "play_cz",
    "pause_cz",
    "reset_cz",
    "vol_cz",
    "set_cz_repeat",
    "pick_cz",
    "clear_cz",
    "update_segment",
    "add_segment",
    "delete_segment",
    "reorder_segment",
    "play_cut",
    "stop_cut",
    "play_extra_track",
    "fade_extra_track",
    "reset_extra_track",
    "set_special_mode",
    "special_play",
    "special_reset",
    "special_stop",
    "special_next",
    "special_vol",
    "set_extra_track_fade_out_seconds",
    "set_extra_track_played_threshold_percent",
    "set_extra_track_played_visible_minutes",
    "enter_brimlo",
    "open_cuts",
    "open_cadenzo",
    "set_remote_deck_split",
};

bool kvoIsMasterOnlyRemoteAction(const QString& action);

// A real from a command value: a finite number as it is, else its text parsed as a decimal number;
// the fallback when that fails (also for NaN, infinities and numbers beyond a double).
double kvoReadCommandDouble(const KvoJson& value, double fallback);

// A flag from a command value: a bool as it is; a number true unless 0; any other value's text,
// trimmed and lower-cased, true for "true", "1" and "yes"; everything else false.
bool kvoReadCommandBool(const KvoJson& value);

// The text of an argument, not trimmed; none when the key is missing or null.
std::optional<QString> kvoCommandText(const KvoJson& command, const char* key);

// The action's name: the text of "action", else of "type"; "" when both are missing or null.
QString kvoRemoteCommandAction(const KvoJson& command);

// The caller's id for the master rule: the text of "cid", else of "id", sanitised as the registry
// keeps it (kvoSanitizedRemoteIdentity), so it compares equal to the master's id.
QString kvoRemoteCommandCallerId(const KvoJson& command);

// The master rule: without a master every action is allowed; a master-only action only to the
// master itself (the caller's id trimmed, compared case-sensitively).
bool kvoRemoteCommandAllowed(const KvoJson& command, const QString& masterRemoteId);

// A seek position in seconds as whole milliseconds (halves away from zero), clamped to +-9e12 s.
std::int64_t kvoSeekMillisFromSeconds(double seconds);
