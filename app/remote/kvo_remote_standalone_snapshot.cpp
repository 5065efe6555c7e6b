/*
 * Builds the standalone state from the host's teams and mirror values, and decides whether device
 * and host have drifted apart. Comparisons rest on a canonical team form without volatile members;
 * sorted by id and written compactly, it becomes the fingerprint. kvoWriteStandaloneSnapshotTexts
 * produces state text, marker and fingerprint together and reuses the bytes of unchanged teams
 * from its previous call, so its output has to agree with the plain functions beside it. The
 * remaining functions read a stored state leniently and merge an imported package into it.
 */
#include "kvo_remote_standalone_snapshot.h"

#include "control_center/kvo_team_package_rules.h"
#include "util/kvo_json_out.h"
#include "util/kvo_lenient.h"

#include <QByteArrayView>
#include <QHash>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The members of a team that its canonical form leaves out.
bool kvoCanonicalTeamSkips(std::string_view key) {
    // A team that differs in nothing but these members counts as unchanged in the fingerprint and
    // in the comparison with the host. Both ways of building the fingerprint use this one test,
    // which keeps them alike.
    return key == "_ts" || key == "volMain" || key == "volCz";
}

} // namespace

KvoJson kvoCanonicalTeamJson(const KvoJson& team) {
    if (!team.is_object()) {
        return team;
    }
    KvoJson canonical = KvoJson::object();
    // Skips top-level members alone; a "_ts" nested deeper in a team still counts as a difference.
    for (auto it = team.begin(); it != team.end(); ++it) {
        if (!kvoCanonicalTeamSkips(it.key())) {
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
    // Sorts pointers rather than copies of the teams, so the array must stay untouched until the
    // list is built. Teams with equal ids keep their incoming order, and the order is textual:
    // "10" comes before "2".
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
    // No stored list and an empty one are different answers: the first means that no choice was
    // ever stored, the second that nothing is chosen. kvoServerTeamsChangedForStandalone reports a
    // change for the first but not for the second.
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
    // The host's current team is kept if it was chosen. With teams "3" and "5" chosen and "7"
    // current, the snapshot names "3"; with none chosen it names null.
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
    // Times of zero are left out rather than written, because kvoRemoteStateMarker stops at the
    // first key present. With a teams time of 0 and a server time of 50, the marker is 50 through
    // lastModified; a written teams_ts of 0 would make it 0.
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

namespace {

// A team's map (KvoTeam::toJson is always one) written member by member.
KvoStandaloneTeamText writeStateTeam(const KvoTeam& team) {
    // Notes the byte range of each canonical member while writing, so the fingerprint can be cut
    // from the same text. For {"A":1,"_ts":2,"b":3} the kept ranges are 1 to 6 and 15 to 20, end
    // excluded and without the commas.
    const KvoJson json = team.toJson();
    KvoStandaloneTeamText written{.id = kvoReadText(kvoField(json, "id")), .bytes = {}, .kept = {}};
    KvoJsonOut out(written.bytes, -1);
    out.beginObject();
    bool first = true;
    for (auto it = json.begin(); it != json.end(); ++it) {
        // After the comma that parts it from the member before.
        const std::size_t memberBegin = written.bytes.size() + (first ? 0 : 1);
        first = false;
        out.key(it.key());
        out.value(it.value());
        if (!kvoCanonicalTeamSkips(it.key())) {
            written.kept.emplace_back(memberBegin, written.bytes.size());
        }
    }
    out.endObject();
    return written;
}

} // namespace

void kvoWriteStandaloneSnapshotTexts(KvoStandaloneSnapshotTexts& into, const KvoTeamList& chosen,
                                     const KvoRemoteValues& values, double lastServerTs, double lastTeamsTs) {
    // The teams' bytes: those of the last snapshot where the record is the same, else written now.
    // A second team of an id already chosen (the host's list can hold one twice) is written apart.
    std::unordered_map<QString, KvoStandaloneSnapshotTexts::WrittenTeam> kept;
    std::vector<KvoStandaloneTeamText> apart;
    // written holds pointers into this vector. The reserve covers the largest possible number of
    // entries, so emplace_back never reallocates and the pointers stay valid.
    apart.reserve(static_cast<std::size_t>(chosen.size()));
    std::vector<const KvoStandaloneTeamText*> written;
    written.reserve(static_cast<std::size_t>(chosen.size()));
    for (const KvoTeam& team : chosen) {
        if (kept.contains(team.id())) {
            written.push_back(&apart.emplace_back(writeStateTeam(team)));
            continue;
        }
        // An unchanged team's old entry is moved, not copied. That works because an id reaches
        // this point once per call; repeats were handled above.
        const auto before = into.teams.find(team.id());
        KvoStandaloneSnapshotTexts::WrittenTeam entry =
            before != into.teams.end() && before->second.team.isSameRecord(team)
                ? std::move(before->second)
                : KvoStandaloneSnapshotTexts::WrittenTeam{team, writeStateTeam(team)};
        // Pointers to unordered_map elements survive both rehashing and the move of the map into
        // into.teams below.
        written.push_back(&kept.emplace(team.id(), std::move(entry)).first->second.text);
    }
    // Entries of teams that are no longer chosen go away with the old map.
    into.teams = std::move(kept);

    // The snapshot map without its teams, which go in their place as written.
    const KvoJson rest = standaloneSnapshotOf(KvoJson::array(), chosen, values, lastServerTs, lastTeamsTs);
    into.state.clear();
    KvoJsonOut out(into.state, -1);
    out.beginObject();
    for (auto it = rest.begin(); it != rest.end(); ++it) {
        out.key(it.key());
        if (it.key() != "teams") {
            out.value(it.value());
            continue;
        }
        // The state lists the teams in their chosen order. The sort for the fingerprint reorders
        // the same vector and therefore has to come after this loop.
        out.beginArray();
        for (const KvoStandaloneTeamText* team : written) {
            out.written(team->bytes);
        }
        out.endArray();
    }
    out.endObject();
    into.marker = kvoRemoteStateMarker(rest);

    // The fingerprint: the canonical teams sorted by id (QString's < compares UTF-16 code units).
    std::stable_sort(
        written.begin(), written.end(),
        [](const KvoStandaloneTeamText* a, const KvoStandaloneTeamText* b) { return a->id < b->id; });
    // The result has to match kvoTeamsFingerprint byte for byte, since the change test compares a
    // stored fingerprint with that function's text. The team {"A":1,"_ts":2,"b":3} alone gives
    // [{"A":1,"b":3}].
    into.fingerprint.clear();
    into.fingerprint.push_back('[');
    for (std::size_t i = 0; i < written.size(); ++i) {
        const KvoStandaloneTeamText& team = *written[i];
        if (i > 0) {
            into.fingerprint.push_back(',');
        }
        into.fingerprint.push_back('{');
        for (std::size_t m = 0; m < team.kept.size(); ++m) {
            if (m > 0) {
                into.fingerprint.push_back(',');
            }
            const std::string_view bytes = team.bytes;
            into.fingerprint.append(
                bytes.substr(team.kept[m].first, team.kept[m].second - team.kept[m].first));
        }
        into.fingerprint.push_back('}');
    }
    into.fingerprint.push_back(']');
}

std::optional<KvoJson> kvoDecodeStandaloneState(std::optional<std::string_view> text) {
    if (!text || QByteArrayView(text->data(), static_cast<qsizetype>(text->size())).trimmed().isEmpty()) {
        return std::nullopt;
    }
    // fromRawData does not copy, so the text has to stay alive during the parse. The returned
    // state is a copy of the parsed value.
    const KvoJsonResult parsed =
        kvoParseJson(QByteArray::fromRawData(text->data(), static_cast<qsizetype>(text->size())));
    if (!parsed.ok() || !parsed.value->is_object()) {
        return std::nullopt;
    }
    const KvoJson& teams = kvoField(*parsed.value, "teams");
    // A state without teams counts as no state at all, just like blank or broken text.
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
    // None of the host's teams is chosen. If "3" was selected and the host has just "5", the
    // selected team is gone and that is a change; an empty selection has nothing to miss.
    if (chosen.isEmpty()) {
        return !selection->isEmpty();
    }
    // A chosen team that the device lacks is a change even if the fingerprint matches, because the
    // fingerprint says nothing about what the stored state holds.
    for (const KvoTeam& team : chosen) {
        if (!localIds.contains(team.id())) {
            return true;
        }
    }
    // Without a stored fingerprint there is no proof of equality, so the answer falls through to
    // changed.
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
    // The host's teams are indexed by id, and a later duplicate replaces an earlier one. Just the
    // device's teams are walked below, so a host team that was never copied is no difference.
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
        // A team without an id, or with one the host does not know, differs by itself; otherwise
        // the compact canonical texts decide.
        if (id.isEmpty() || host == hostForms.constEnd() || *host != kvoJsonCompact(kvoCanonicalTeamJson(team))) {
            return true;
        }
    }
    return false;
}

double kvoRemoteStateMarker(const KvoJson& state) {
    // The first key that is not null decides alone. With teamsModified 17 and lastModified 90 the
    // marker is 17, and a boolean or object under the first key found gives 0 without trying the
    // rest.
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
        // The check for an empty wanted id keeps a team without an id from matching a package that
        // names no current team.
        if (!wanted.isEmpty() && kvoReadText(kvoField(team, "id")) == wanted) {
            currentId = kvoToUtf8(wanted);
            break;
        }
    }
    if (currentId.is_null() && !teams.empty()) {
        currentId = kvoToUtf8(kvoReadText(kvoField(teams[0], "id")));
    }
    // Keys that the package lacks survive from the current state, and shared ones take the
    // package's value: {"a":1,"b":2} overlaid with {"b":3} gives a 1 and b 3.
    KvoJson result = current.is_object() ? current : KvoJson::object();
    // The sender's outbox, seen ids and decisions belong to the sending host, not to this device.
    const KvoJson overlay = kvoWithoutPellarKeys(package);
    if (overlay.is_object()) {
        for (auto it = overlay.begin(); it != overlay.end(); ++it) {
            result[it.key()] = it.value();
        }
    }
    // Set after the overlay, which has just copied the package's own teams and current id; any
    // earlier and the filtered list and the checked id would be overwritten.
    result["teams"] = std::move(teams);
    result["currentId"] = std::move(currentId);
    result["hostName"] = kvoToUtf8(remoteName.isEmpty() ? QStringLiteral("Korvanto") : remoteName);
    return result;
}
