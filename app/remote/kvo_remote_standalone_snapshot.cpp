#include "kvo_remote_standalone_snapshot.h"

#include "control_center/kvo_team_package_rules.h"
#include "util/kvo_lenient.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

KvoJson kvoCanonicalTeamJson(const KvoJson& team) {
    if (!team.is_object()) {
        return team;
    }
    KvoJson canonical = KvoJson::object();
    for (auto it = team.begin(); it != team.end(); ++it) {
        if (it.key() != "_ts" && it.key() != "volMain" && it.key() != "volCz") {
            canonical[it.key()] = it.value();
        }
    }
    return canonical;
}

KvoJson kvoCanonicalTeamJson(const KvoTeam& team) {
    return kvoCanonicalTeamJson(team.toJson());
}

QString kvoTeamsFingerprint(const KvoTeamList& teams) {
    KvoJson list = KvoJson::array();
    for (const KvoTeam& team : teams) {
        list.push_back(team.toJson());
    }
    return kvoTeamJsonFingerprint(list);
}

QString kvoTeamJsonFingerprint(const KvoJson& teams) {
    std::vector<std::pair<QString, const KvoJson*>> byId;
    byId.reserve(teams.size());
    for (const KvoJson& team : teams) {
        byId.emplace_back(kvoReadText(kvoField(team, "id")), &team);
    }
    // QString's < compares UTF-16 code units.
    std::stable_sort(byId.begin(), byId.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    KvoJson list = KvoJson::array();
    for (const auto& entry : byId) {
        list.push_back(kvoCanonicalTeamJson(*entry.second));
    }
    return QString::fromUtf8(kvoJsonCompact(list));
}

std::optional<QSet<QString>> kvoStandaloneSelection(const std::optional<QStringList>& storedIds) {
    if (!storedIds) {
        return std::nullopt;
    }
    QSet<QString> ids;
    for (const QString& id : *storedIds) {
        if (!id.trimmed().isEmpty()) {
            ids.insert(id.trimmed());
        }
    }
    return ids;
}

namespace {

// The snapshot map around the chosen teams' JSON.
KvoJson standaloneSnapshotOf(KvoJson teams, const KvoTeamList& chosen, const KvoRemoteValues& values,
                             double lastServerTs, double lastTeamsTs) {
    bool currentChosen = false;
    for (const KvoTeam& team : chosen) {
        currentChosen = currentChosen || (values.currentId && team.id() == *values.currentId);
    }
    KvoJson snapshot = KvoJson::object();
    snapshot["teams"] = std::move(teams);
    if (currentChosen) {
        snapshot["currentId"] = kvoToUtf8(*values.currentId);
    } else if (!chosen.isEmpty()) {
        snapshot["currentId"] = kvoToUtf8(chosen.first().id());
    } else {
        snapshot["currentId"] = nullptr;
    }
    snapshot["volMain"] = values.volMain;
    snapshot["volCz"] = values.volCz;
    snapshot["czRepeat"] = kvoToUtf8(values.czRepeat);
    snapshot["volTabata"] = values.specialVolume;
    snapshot["volSally"] = values.specialVolume;
    snapshot["hostName"] = kvoToUtf8(values.hostName);
    if (lastServerTs > 0) {
        snapshot["lastModified"] = lastServerTs;
        snapshot["server_ts"] = lastServerTs;
    }
    if (lastTeamsTs > 0) {
        snapshot["teamsModified"] = lastTeamsTs;
        snapshot["teams_ts"] = lastTeamsTs;
    }
    return snapshot;
}

KvoJson standaloneTeamJson(const KvoTeamList& teams) {
    KvoJson list = KvoJson::array();
    for (const KvoTeam& team : teams) {
        list.push_back(team.toJson());
    }
    return list;
}

} // namespace

KvoJson kvoStandaloneSnapshot(const KvoTeamList& chosen, const KvoRemoteValues& values, double lastServerTs,
                              double lastTeamsTs) {
    return standaloneSnapshotOf(standaloneTeamJson(chosen), chosen, values, lastServerTs, lastTeamsTs);
}

KvoStandaloneSnapshotTexts kvoStandaloneSnapshotTexts(const KvoTeamList& chosen, const KvoRemoteValues& values,
                                                      double lastServerTs, double lastTeamsTs) {
    KvoJson teams = standaloneTeamJson(chosen);
    KvoStandaloneSnapshotTexts texts;
    texts.fingerprint = kvoTeamJsonFingerprint(teams);
    texts.state = QString::fromUtf8(
        kvoJsonCompact(standaloneSnapshotOf(std::move(teams), chosen, values, lastServerTs, lastTeamsTs)));
    return texts;
}

std::optional<KvoJson> kvoDecodeStandaloneState(const std::optional<QString>& text) {
    if (!text || text->trimmed().isEmpty()) {
        return std::nullopt;
    }
    const KvoJsonResult parsed = kvoParseJson(text->toUtf8());
    if (!parsed.ok() || !parsed.value->is_object()) {
        return std::nullopt;
    }
    const KvoJson& teams = kvoField(*parsed.value, "teams");
    if (!teams.is_array() || teams.empty()) {
        return std::nullopt;
    }
    return *parsed.value;
}

QSet<QString> kvoTeamIdsFromStandaloneState(const std::optional<KvoJson>& state) {
    QSet<QString> ids;
    if (!state) {
        return ids;
    }
    const KvoJson& teams = kvoField(*state, "teams");
    if (!teams.is_array()) {
        return ids;
    }
    for (const KvoJson& team : teams) {
        if (!team.is_object()) {
            continue;
        }
        const QString id = kvoReadText(kvoField(team, "id")).trimmed();
        if (!id.isEmpty()) {
            ids.insert(id);
        }
    }
    return ids;
}

bool kvoServerTeamsChangedForStandalone(const KvoTeamList& hostTeams, const std::optional<KvoJson>& state,
                                        const std::optional<QStringList>& storedIds,
                                        const QString& storedFingerprint) {
    if (hostTeams.isEmpty()) {
        return false;
    }
    const QSet<QString> localIds = kvoTeamIdsFromStandaloneState(state);
    const std::optional<QSet<QString>> selection = kvoStandaloneSelection(storedIds);
    if (!selection) {
        return true;
    }
    const KvoTeamList chosen = kvoTeamsForDeviceSelection(hostTeams, selection);
    if (chosen.isEmpty()) {
        return !selection->isEmpty();
    }
    for (const KvoTeam& team : chosen) {
        if (!localIds.contains(team.id())) {
            return true;
        }
    }
    if (!storedFingerprint.isEmpty()) {
        return storedFingerprint != kvoTeamsFingerprint(chosen);
    }
    return true;
}

bool kvoLocalStandaloneDiffersFromServer(const KvoJson& state, const KvoTeamList& hostTeams) {
    const KvoJson& teams = kvoField(state, "teams");
    if (!teams.is_array() || teams.empty()) {
        return false;
    }
    QHash<QString, QByteArray> hostForms;
    for (const KvoTeam& team : hostTeams) {
        hostForms.insert(team.id(), kvoJsonCompact(kvoCanonicalTeamJson(team)));
    }
    for (const KvoJson& team : teams) {
        if (!team.is_object()) {
            continue;
        }
        const QString id = kvoReadText(kvoField(team, "id")).trimmed();
        const auto host = hostForms.constFind(id);
        if (id.isEmpty() || host == hostForms.constEnd() || *host != kvoJsonCompact(kvoCanonicalTeamJson(team))) {
            return true;
        }
    }
    return false;
}

double kvoRemoteStateMarker(const KvoJson& state) {
    for (const char* key : {"teams_ts", "teamsModified", "lastModified", "server_ts"}) {
        const KvoJson& value = kvoField(state, key);
        if (value.is_null()) {
            continue;
        }
        if (value.is_number() || value.is_string()) {
            return kvoReadDouble(value).value_or(0.0);
        }
        return 0.0;
    }
    return 0.0;
}

KvoJson kvoReplaceStandaloneTeamState(const KvoJson& current, const KvoJson& package, const QString& remoteName) {
    KvoJson teams = KvoJson::array();
    const KvoJson& packageTeams = kvoField(package, "teams");
    if (packageTeams.is_array()) {
        for (const KvoJson& team : packageTeams) {
            if (team.is_object()) {
                teams.push_back(team);
            }
        }
    }
    const QString wanted = kvoReadText(kvoField(package, "currentId"));
    KvoJson currentId = nullptr;
    for (const KvoJson& team : teams) {
        if (!wanted.isEmpty() && kvoReadText(kvoField(team, "id")) == wanted) {
            currentId = kvoToUtf8(wanted);
            break;
        }
    }
    if (currentId.is_null() && !teams.empty()) {
        currentId = kvoToUtf8(kvoReadText(kvoField(teams[0], "id")));
    }
    KvoJson result = current.is_object() ? current : KvoJson::object();
    // The sender's outbox, seen ids and decisions belong to the sending host, not to this device.
    const KvoJson overlay = kvoWithoutPellarKeys(package);
    if (overlay.is_object()) {
        for (auto it = overlay.begin(); it != overlay.end(); ++it) {
            result[it.key()] = it.value();
        }
    }
    result["teams"] = std::move(teams);
    result["currentId"] = std::move(currentId);
    result["hostName"] = kvoToUtf8(remoteName.isEmpty() ? QStringLiteral("Korvanto") : remoteName);
    return result;
}
