#include "kvo_state_document.h"

#include "util/kvo_lenient.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

KvoJson textOrNull(const std::optional<QString>& text) {
    return text ? KvoJson(kvoToUtf8(*text)) : KvoJson(nullptr);
}

KvoJson textList(const QStringList& texts) {
    KvoJson list = KvoJson::array();
    for (const QString& text : texts) {
        list.push_back(kvoToUtf8(text));
    }
    return list;
}

QString sortKey(const KvoJson& team) {
    const KvoJson& id = kvoField(team, "id");
    if (!id.is_null()) {
        return kvoReadText(id);
    }
    const KvoJson& name = kvoField(team, "name");
    return name.is_null() ? QString() : kvoReadText(name);
}

} // namespace

double kvoSecondsFromMicros(std::int64_t micros) {
    return static_cast<double>(micros / 1000) / 1000.0;
}

bool kvoRemoteControlAllowed(const QString& masterRemoteId, const QString& cid) {
    if (masterRemoteId.isEmpty()) {
        return true;
    }
    return !cid.isEmpty() && cid == masterRemoteId;
}

QString kvoRemoteRole(const QString& masterRemoteId, const QString& cid) {
    return cid == masterRemoteId ? QStringLiteral("master") : QStringLiteral("follower");
}

QString kvoTeamsFingerprintFromJson(const KvoJson& value) {
    std::vector<std::pair<QString, KvoJson>> teams;
    if (value.is_array()) {
        teams.reserve(value.size());
        for (const KvoJson& element : value) {
            if (!element.is_object()) {
                continue;
            }
            KvoJson copy = element;
            for (const char* key : {"teamModified", "modified", "_modified", "_ts"}) {
                copy.erase(key);
            }
            teams.emplace_back(sortKey(copy), std::move(copy));
        }
    }
    // QString's ordering compares UTF-16 code units.
    std::stable_sort(teams.begin(), teams.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    KvoJson list = KvoJson::array();
    for (auto& team : teams) {
        list.push_back(std::move(team.second));
    }
    return QString::fromUtf8(kvoJsonCompact(list));
}

KvoJson kvoBuildStateDocument(KvoStateDocumentInput in) {
    KvoJson doc = std::move(in.payload);
    if (!doc.is_object()) {
        doc = KvoJson::object();
    }
    doc.get_ref<KvoJson::object_t&>().reserve(doc.size() + 56);
    const double serverTs = in.serverTs.value_or(in.nowSeconds);
    const QString fingerprint = kvoTeamsFingerprintFromJson(kvoField(doc, "teams"));
    const std::string base = "http://" + kvoToUtf8(in.address) + ":" + std::to_string(in.port);
    const double mainPosition = kvoSecondsFromMicros(in.mainPosition);
    const double mainDuration = kvoSecondsFromMicros(in.mainDuration);
    const double czPosition = kvoSecondsFromMicros(in.czPosition);

    doc["ok"] = true;
    doc["server_ts"] = serverTs;
    doc["teams_ts"] = in.teamsTs.value_or(serverTs);
    doc["diff"] = false;
    doc["locked"] = in.mainPlaying || in.extraTrackPlaying || in.czPlaying || in.specialPlaying;
    doc["isPlaying"] = in.mainPlaying || in.extraTrackPlaying;
    doc["mainPlaying"] = in.mainPlaying;
    doc["extraTrackPlaying"] = in.extraTrackPlaying;
    doc["isCzPlaying"] = in.czPlaying;
    doc["specialPlaying"] = in.specialPlaying;
    doc["activeOverlay"] = textOrNull(in.activeOverlay);
    doc["currentTime"] = mainPosition;
    doc["duration"] = mainDuration;
    doc["cutCaptureActive"] = in.cutCaptureStart.has_value();
    doc["cutCaptureStart"] =
        in.cutCaptureStart ? KvoJson(kvoSecondsFromMicros(*in.cutCaptureStart)) : KvoJson(nullptr);
    doc["extraTrackCurrentTime"] = kvoSecondsFromMicros(in.extraTrackPosition);
    doc["extraTrackDuration"] = kvoSecondsFromMicros(in.extraTrackDuration);
    doc["mainPosition"] = mainPosition;
    doc["mainDuration"] = mainDuration;
    doc["czCurrentTime"] = czPosition;
    doc["czDuration"] = kvoSecondsFromMicros(in.czDuration);
    doc["czPosition"] = czPosition;
    doc["competitionMode"] = in.competitionMode;
    doc["competitionCueActive"] = in.competitionCueActive;
    doc["brimloActive"] = in.competitionMode;
    doc["teamsFingerprint"] = kvoToUtf8(fingerprint);
    doc["activeSegment"] = in.activeCutIndex.value_or(-1);
    doc["activeCutIndex"] = in.activeCutIndex ? KvoJson(*in.activeCutIndex) : KvoJson(nullptr);
    doc["activeExtraTrackId"] = textOrNull(in.activeExtraTrackId);
    doc["extraTrackFadeOutSeconds"] = in.extraTrackFadeOutSeconds;
    doc["playedExtraTrackIds"] = textList(in.playedExtraTrackIds);
    doc["remoteOnline"] = in.remoteOnlineCount > 0;
    doc["remoteCount"] = in.remoteOnlineCount;
    doc["remoteOnlineCount"] = in.remoteOnlineCount;
    doc["remoteApkAvailable"] = in.remoteApk.has_value();
    doc["remoteApkBuild"] = in.remoteApk ? in.remoteApk->build : 0;
    doc["remoteApkSize"] = in.remoteApk ? in.remoteApk->size : 0;
    doc["remoteApkModified"] = in.remoteApk ? in.remoteApk->modifiedSeconds : 0;
    doc["remoteApkUrl"] = base + "/remote.apk";
    doc["remoteUpdateUrl"] = base + "/remote-update";
    doc["remotes"] = std::move(in.remotes);
    doc["masterRemoteId"] = kvoToUtf8(in.masterRemoteId);
    doc["remoteControlAllowed"] = kvoRemoteControlAllowed(in.masterRemoteId, in.cid);
    doc["remoteRole"] = kvoToUtf8(kvoRemoteRole(in.masterRemoteId, in.cid));
    doc["remoteDeckSplitMode"] = in.remoteDeckSplitMode;
    doc["powerDialogOpen"] = in.powerDialogOpen;
    doc["powerDialogSource"] = kvoToUtf8(in.powerDialogSource);
    doc["hostPlatform"] = "windows";
    doc["hostCanPowerOff"] = true;
    doc["serverKind"] = "sarn-native";
    doc["pellarSelectedTeamIds"] = textList(in.pellarSelectedTeamIds);
    if (in.pellarSongs) {
        doc["pellarSongs"] = std::move(*in.pellarSongs);
    }
    return doc;
}
