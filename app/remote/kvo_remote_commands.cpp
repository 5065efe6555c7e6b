#include "kvo_remote_commands.h"

#include "audio/kvo_extra_track_played_marks.h"
#include "kvo_remote_server_uri.h"
#include "server/kvo_remote_command.h"
#include "util/kvo_lenient.h"

#include <algorithm>
#include <cmath>

namespace {

bool remoteCommandNamed(const QString& action, const char* name) {
    return action == QLatin1String(name);
}

// Nothing the remote knows of plays and no extra track is active any more.
void clearRemoteActive(KvoRemotePositions& positions) {
    positions.activeSegment.reset();
    positions.activeExtraTrackId.reset();
}

// A team id argument as text; none when it is missing, null or empty.
std::optional<QString> remoteTeamIdArgument(const KvoJson& args) {
    const KvoJson& value = kvoField(args, "teamId");
    if (value.is_null()) {
        return std::nullopt;
    }
    const QString text = kvoReadText(value);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Seconds to whole milliseconds, rounded.
std::int64_t remoteCutStartMillis(std::optional<double> start) {
    if (!start) {
        return 0;
    }
    return kvoRoundHalfAwayFromZero(*start * 1000.0).value_or(0);
}

// The volume commands: the pending value for its team, the shown volume and that team's record.
void applyRemoteVolume(KvoRemoteMirror& next, const KvoJson& args, bool main, std::int64_t now) {
    KvoRemoteValues& values = next.values;
    KvoRemoteHolds& holds = next.holds;
    const int v =
        std::clamp(readRemoteInt(kvoField(args, "val"), main ? values.volMain : values.volCz), 0, 100);
    const std::optional<QString> named = remoteTeamIdArgument(args);
    const std::optional<QString> team = named ? named : values.currentId;
    if (main) {
        holds.pendingVolMain = v;
        holds.pendingVolMainTeamId = team;
        holds.pendingVolMainUntil = now + kvoRemotePendingValueHoldMs;
        values.volMain = v;
        values.teams = replaceRemoteTeamVolumes(values.teams, team, v, std::nullopt);
    } else {
        holds.pendingVolCz = v;
        holds.pendingVolCzTeamId = team;
        holds.pendingVolCzUntil = now + kvoRemotePendingValueHoldMs;
        values.volCz = v;
        values.teams = replaceRemoteTeamVolumes(values.teams, team, std::nullopt, v);
    }
}

} // namespace

bool kvoIsRemoteTransportAction(const QString& action) {
    const QByteArray name = action.toUtf8();
    const std::string_view view(name.constData(), static_cast<std::size_t>(name.size()));
    return std::find(kvoRemoteTransportActions.begin(), kvoRemoteTransportActions.end(), view) !=
           kvoRemoteTransportActions.end();
}

QString kvoRemoteMasterRefusalNotice(const QString& masterRemoteId) {
    return QString::fromUtf8(masterRemoteId.isEmpty() ? kvoRemoteNotMasterNotice : kvoRemoteMasterOnlyNotice);
}

KvoJson kvoRemoteCommandBody(const QString& action, const KvoRemoteRequestCaller& caller,
                             std::int64_t sentAtMillis, const KvoJson& args) {
    KvoJson body = KvoJson::object();
    body["action"] = kvoToUtf8(action);
    body["cid"] = kvoToUtf8(caller.remoteId);
    body["cname"] = kvoToUtf8(caller.remoteName);
    body["sentAt"] = sentAtMillis;
    if (args.is_object()) {
        for (const auto& [key, value] : args.items()) {
            body[key] = value;
        }
    }
    return body;
}

KvoHttpRequest kvoRemoteCommandRequest(const QUrl& server, const QString& action,
                                       const KvoRemoteRequestCaller& caller, std::int64_t sentAtMillis,
                                       const KvoJson& args) {
    KvoHttpRequest request;
    request.method = "POST";
    request.url = remoteApiUrl(server, QStringLiteral("/api/cmd"));
    request.headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    request.body = kvoJsonCompact(kvoRemoteCommandBody(action, caller, sentAtMillis, args));
    request.connectTimeoutMs = 5000;
    request.responseTimeoutMs = 8000;
    request.totalTimeoutMs = 13000;
    return request;
}

KvoJson kvoRemoteSeekArgs(double seconds) {
    // Whole milliseconds, cut off (not rounded); the small allowance keeps 1.001 at 1001 ms although
    // the product is 1000.999... in binary.
    const double millis =
        std::isfinite(seconds) ? std::trunc(seconds * 1000.0 + (seconds < 0 ? -1e-6 : 1e-6)) : 0.0;
    return KvoJson{{"pos", millis / 1000.0}};
}

KvoJson kvoRemotePauseMainArgs(std::optional<bool> preservePosition) {
    KvoJson args = KvoJson::object();
    if (preservePosition) {
        args["preservePosition"] = *preservePosition;
    }
    return args;
}

KvoJson kvoRemoteTogglePauseResetArgs(const std::optional<QString>& teamId) {
    KvoJson args = KvoJson::object();
    if (teamId) {
        args["teamId"] = kvoToUtf8(*teamId);
    }
    return args;
}

KvoJson kvoRemoteUpdateSegmentArgs(const QString& teamId, int index, const KvoSegment& cut) {
    KvoJson args = KvoJson::object();
    args["teamId"] = kvoToUtf8(teamId);
    args["index"] = index;
    args["name"] = kvoToUtf8(cut.name());
    args["start"] = cut.start().value_or(0.0);
    args["end"] = cut.end() ? KvoJson(*cut.end()) : KvoJson(nullptr);
    return args;
}

bool kvoRemoteMirrorIdle(const KvoRemoteMirror& mirror) {
    return !mirror.values.mainPlaying && !mirror.values.czPlaying && !mirror.values.specialPlaying &&
           !mirror.positions.activeExtraTrackId;
}

KvoRemoteOptimisticEffect kvoApplyOptimisticCommand(const KvoRemoteMirror& mirror, const QString& action,
                                                    const KvoJson& args,
                                                    const std::optional<KvoTeam>& currentTeam,
                                                    std::int64_t now) {
    KvoRemoteOptimisticEffect effect{mirror, false};
    KvoRemoteMirror& next = effect.mirror;
    KvoRemoteValues& values = next.values;
    KvoRemotePositions& positions = next.positions;
    KvoRemoteHolds& holds = next.holds;
    const bool idle = kvoRemoteMirrorIdle(mirror);
    const auto is = [&action](const char* name) { return remoteCommandNamed(action, name); };

    if (kvoIsRemoteTransportAction(action)) {
        holds.transportHoldUntil = now + kvoRemoteTransportHoldMs;
    }
    if (is("set_special_mode")) {
        holds.overlayHoldUntil = now + kvoRemoteOverlayHoldMs;
    }

    if (is("play_main") || is("cue_main_start")) {
        if (idle) {
            values.mainPlaying = true;
            values.czPlaying = false;
            values.specialPlaying = false;
            clearRemoteActive(positions);
            values.competitionCueActive = is("cue_main_start");
            effect.playbackStarted = true;
        }
    } else if (is("cue_main_end")) {
        values.mainPlaying = false;
        values.competitionCueActive = false;
        clearRemoteActive(positions);
        positions.currentTimeMs = 0;
    } else if (is("pause_main")) {
        values.mainPlaying = false;
        clearRemoteActive(positions);
    } else if (is("reset_main") || is("stop_cut")) {
        values.mainPlaying = false;
        clearRemoteActive(positions);
        positions.currentTimeMs = 0;
    } else if (is("start_cut_capture")) {
        positions.cutCaptureActive = true;
        positions.cutCaptureStartMs = positions.currentTimeMs;
        values.mainPlaying = true;
    } else if (is("finish_cut_capture")) {
        positions.cutCaptureActive = false;
        positions.cutCaptureStartMs.reset();
    } else if (is("play_cut")) {
        const int index = readRemoteInt(kvoField(args, "index"), positions.activeSegment.value_or(-1));
        if (index >= 0 && idle) {
            positions.activeSegment = index;
            positions.activeExtraTrackId.reset();
            values.mainPlaying = true;
            values.czPlaying = false;
            values.specialPlaying = false;
            const bool known = currentTeam && index < currentTeam->segments().size();
            positions.currentTimeMs =
                known ? remoteCutStartMillis(currentTeam->segments().at(index).start()) : 0;
            effect.playbackStarted = true;
        }
    } else if (is("play_extra_track")) {
        const QString id = kvoReadText(kvoField(args, "id"));
        if (!id.isEmpty() && idle && !positions.activeSegment) {
            positions.activeExtraTrackId = id;
            positions.activeSegment.reset();
            values.mainPlaying = true;
            values.czPlaying = false;
            values.specialPlaying = false;
            positions.currentTimeMs = 0;
            effect.playbackStarted = true;
        }
    } else if (is("fade_extra_track")) {
        positions.activeSegment.reset();
        effect.playbackStarted = true;
    } else if (is("reset_extra_track")) {
        if (!kvoReadText(kvoField(args, "id")).isEmpty()) {
            clearRemoteActive(positions);
            values.mainPlaying = false;
            positions.currentTimeMs = 0;
        }
    } else if (is("play_cz")) {
        values.czPlaying = true;
        values.mainPlaying = false;
        values.specialPlaying = false;
        clearRemoteActive(positions);
        effect.playbackStarted = true;
    } else if (is("pause_cz")) {
        values.czPlaying = false;
    } else if (is("reset_cz")) {
        values.czPlaying = false;
        positions.czCurrentTimeMs = 0;
        positions.activeExtraTrackId.reset();
    } else if (is("set_cz_repeat")) {
        const QString repeat = kvoReadText(kvoField(args, "val"));
        if (!repeat.isEmpty()) {
            values.czRepeat = repeat;
            holds.pendingCzRepeat = repeat;
            holds.pendingCzRepeatUntil = now + kvoRemotePendingValueHoldMs;
        }
    } else if (is("vol_main") || is("vol_cz")) {
        applyRemoteVolume(next, args, is("vol_main"), now);
    } else if (is("set_special_mode")) {
        const QString mode = kvoReadText(kvoField(args, "val"));
        values.activeOverlay = mode.isEmpty() ? std::nullopt : std::optional<QString>(mode);
        values.specialPlaying = false;
        values.mainPlaying = false;
        values.czPlaying = false;
        clearRemoteActive(positions);
    } else if (is("special_play")) {
        values.specialPlaying = !values.specialPlaying;
        values.mainPlaying = false;
        values.czPlaying = false;
        clearRemoteActive(positions);
        effect.playbackStarted = values.specialPlaying;
    } else if (is("special_reset")) {
        values.specialPlaying = false;
    } else if (is("special_stop")) {
        values.activeOverlay.reset();
        values.specialPlaying = false;
    } else if (is("special_vol")) {
        const int v = std::clamp(readRemoteInt(kvoField(args, "val"), values.specialVolume), 0, 100);
        values.specialVolume = v;
        holds.pendingSpecialVolume = v;
        holds.pendingSpecialVolumeUntil = now + kvoRemotePendingValueHoldMs;
    } else if (is("set_extra_track_fade_out_seconds")) {
        const int v =
            std::clamp(readRemoteInt(kvoField(args, "val"), values.extraTrackFadeOutSeconds), 1, 10);
        values.extraTrackFadeOutSeconds = v;
        holds.pendingFadeOutSeconds = v;
        holds.pendingFadeOutSecondsUntil = now + kvoRemotePendingValueHoldMs;
    } else if (is("set_extra_track_played_threshold_percent")) {
        const int v = kvoNormalizeExtraTrackPlayedThresholdPercent(
            readRemoteInt(kvoField(args, "val"), values.extraTrackPlayedThresholdPercent));
        values.extraTrackPlayedThresholdPercent = v;
        holds.pendingPlayedThresholdPercent = v;
        holds.pendingPlayedThresholdUntil = now + kvoRemotePendingValueHoldMs;
    } else if (is("set_extra_track_played_visible_minutes")) {
        const int v =
            std::clamp(readRemoteInt(kvoField(args, "val"), values.extraTrackPlayedVisibleMinutes), 1, 20);
        values.extraTrackPlayedVisibleMinutes = v;
        holds.pendingPlayedVisibleMinutes = v;
        holds.pendingVisibleMinutesUntil = now + kvoRemotePendingValueHoldMs;
    } else if (is("toggle_pause_reset_mode")) {
        if (currentTeam) {
            const KvoTeam flipped =
                currentTeam->copyWith({.pauseResetMode = !currentTeam->pauseResetMode(),
                                       .teamModified = static_cast<double>(now) / 1000.0});
            holds.pendingTeam = flipped;
            holds.pendingTeamUntil = now + kvoRemotePendingValueHoldMs;
            for (KvoTeam& team : values.teams) {
                if (team.id() == flipped.id()) {
                    team = flipped;
                }
            }
        }
    }
    return effect;
}

bool kvoRemoteHostCanPowerOff(const QString& hostPlatform) {
    const QString platform = hostPlatform.trimmed().toLower();
    if (platform.isEmpty()) {
        return true;
    }
    for (const char* mobile : {"android", "ios", "iphone", "ipad"}) {
        if (platform.contains(QLatin1String(mobile))) {
            return false;
        }
    }
    return true;
}
