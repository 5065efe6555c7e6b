#pragma once

#include "kvo_remote_mirror.h"
#include "kvo_remote_requests.h"
#include "model/kvo_segment.h"
#include "model/kvo_team.h"
#include "util/kvo_http_client.h"
#include "util/kvo_json.h"

#include <QString>
#include <QUrl>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The pure side of the remote's commands to its host: which names the master rule and the
// transport hold cover, the body posted to /api/cmd, the arguments the panels send, and the
// expected effect a command has on the mirror before the host answers. The master-only names are
// the host's own list (kvoMasterOnlyRemoteActions); the remote refuses the same names locally.

inline constexpr const char* kvoRemoteMasterOnlyNotice = "Nur das Master-Remote darf diese Aktion ausführen.";
inline constexpr const char* kvoRemoteNotMasterNotice = "Dieses Remote ist nicht als Master freigegeben.";
inline constexpr const char* kvoRemoteCommandFailedNotice = "Remote-Befehl konnte nicht gesendet werden.";

// How long a chosen playback state, overlay and pending value win over the host's.
inline constexpr std::int64_t kvoRemoteTransportHoldMs = 900;
inline constexpr std::int64_t kvoRemoteOverlayHoldMs = 1200;
inline constexpr std::int64_t kvoRemotePendingValueHoldMs = 2000;

// The commands that start, stop or switch playback: after one of them the host's playback flags
// are ignored for kvoRemoteTransportHoldMs.
inline constexpr std::array<std::string_view, 19> kvoRemoteTransportActions = {
    "play_main",         "cue_main_start",     "cue_main_end",     "pause_main",       "reset_main",
    "start_cut_capture", "finish_cut_capture", "play_cz",          "pause_cz",         "reset_cz",
    "play_cut",          "stop_cut",           "play_extra_track", "fade_extra_track", "reset_extra_track",
    "set_special_mode",  "special_play",       "special_reset",    "special_stop",
};

bool kvoIsRemoteTransportAction(const QString& action);

// The notice of a master-only command this remote may not send: the master is another remote,
// or (no master id known) this remote is simply not released for it.
QString kvoRemoteMasterRefusalNotice(const QString& masterRemoteId);

// The body of one command: action, cid, cname and sentAt (milliseconds, an integer) in this order,
// then the arguments in their order; an argument named like one of the four replaces it in place.
KvoJson kvoRemoteCommandBody(const QString& action, const KvoRemoteRequestCaller& caller,
                             std::int64_t sentAtMillis, const KvoJson& args);
// POST /api/cmd with that body as compact JSON (5 s connect, 8 s to the response head).
KvoHttpRequest kvoRemoteCommandRequest(const QUrl& server, const QString& action,
                                       const KvoRemoteRequestCaller& caller, std::int64_t sentAtMillis,
                                       const KvoJson& args);

// ---- Arguments of the panels ----
// seek_main: {"pos": the target in whole milliseconds as seconds} (83.4567 gives 83.456).
KvoJson kvoRemoteSeekArgs(double seconds);
// pause_main: the player panel sends its deck split as preservePosition; the Brimlo view (none)
// sends no arguments.
KvoJson kvoRemotePauseMainArgs(std::optional<bool> preservePosition);
// toggle_pause_reset_mode: the player panel names the team, the cuts panel (none) sends nothing.
KvoJson kvoRemoteTogglePauseResetArgs(const std::optional<QString>& teamId);
// update_segment: teamId, index, name, start (0 when unset) and end (null when unset).
KvoJson kvoRemoteUpdateSegmentArgs(const QString& teamId, int index, const KvoSegment& cut);

// ---- Expected effect ----
struct KvoRemoteOptimisticEffect {
    KvoRemoteMirror mirror;
    // The command starts playback here: the page takes `now` as its last playback time.
    bool playbackStarted = false;
};

// No main track, count track or special plays and no extra track is active.
bool kvoRemoteMirrorIdle(const KvoRemoteMirror& mirror);

// The mirror right after sending `action` with `args` at `now` (milliseconds since the epoch):
// the transport and overlay holds, then the command's expected effect. `currentTeam` is the page's
// current team (cuts of play_cut, the team of toggle_pause_reset_mode). Commands without an
// effect leave the mirror as it is, apart from the holds.
KvoRemoteOptimisticEffect kvoApplyOptimisticCommand(const KvoRemoteMirror& mirror, const QString& action,
                                                    const KvoJson& args,
                                                    const std::optional<KvoTeam>& currentTeam,
                                                    std::int64_t now);

// The host's platform text allows powering it off: empty, or naming no phone or tablet system.
bool kvoRemoteHostCanPowerOff(const QString& hostPlatform);
