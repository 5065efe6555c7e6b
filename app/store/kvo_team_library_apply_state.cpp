// Applying a state map (the local payload, the served state document or an import) to the library
// and, through the host, to the page; and the state the host pushes to its own server.
#include "kvo_team_library.h"

#include "kvo_state_apply.h"
#include "model/kvo_incoming_team.h"
#include "model/kvo_marker_lead.h"
#include "model/kvo_team_id.h"
#include "model/kvo_team_modified_marker.h"
#include "util/kvo_lenient.h"

namespace {

// The value of a key that the pushed body holds, or nullptr.
const KvoJson* libraryPushedKey(const KvoJson& body, const char* key) {
    const auto it = body.find(key);
    return it == body.end() ? nullptr : &*it;
}

} // namespace

void KvoTeamLibrary::applyStateData(const KvoJson& map, const QString& sourceLabel, bool preservePlayback) {
    // Markers from a clock far ahead are taken as now, and a team without id gets one.
    const std::optional<KvoTeamList> newTeams =
        kvoReadAppliedTeamList(map, kvoNowMarker(m_clock), [this]() { return newTeamId(); });
    if (!m_host->libraryMounted()) {
        return;
    }
    const std::int64_t now = m_clock.nowMicros();

    if (newTeams) {
        m_teams = *newTeams;
        m_libraryFileCache.clear();
    }

    const KvoTeamSelectionFields selection = kvoApplyIncomingCurrentId(
        {m_currentId, m_host->libraryLastPushedTeamId(), m_pendingTeamSelectionId, m_pendingTeamSelectionAt},
        kvoReadText(kvoField(map, "currentId")), m_teams, now);
    m_currentId = selection.currentId;
    m_host->librarySetLastPushedTeamId(selection.lastPushedTeamId);
    m_pendingTeamSelectionId = selection.pendingTeamSelectionId;
    m_pendingTeamSelectionAt = selection.pendingTeamSelectionAt;

    m_host->libraryApplyPageState(map, now, preservePlayback);
    m_teamDataStatus = kvoTeamDataStatusText(sourceLabel, m_teams.size());
    m_host->libraryRebuild();

    const KvoApplyFollowUps followUps = kvoApplyFollowUps(newTeams, m_host->libraryStartupIntroShowing());
    if (followUps.warmAudio) {
        m_host->libraryStartUnawaited(
            m_host->libraryPrecacheCurrentTeamAudio(),
            QStringLiteral("Audio des aktuellen Teams konnte nicht vorbereitet werden: "));
    }
    if (followUps.save) {
        m_host->libraryStartUnawaited(saveLocalState(),
                                      QStringLiteral("Lokales Config-Backup fehlgeschlagen: "));
    }
    if (followUps.recoverExtraTracks) {
        m_host->libraryStartUnawaited(
            recoverMissingExtraTracksFromLibrary(),
            QStringLiteral("Zusatzlieder konnten nicht aus Dateien gelesen werden: "));
    }
    // The applied offers are checked against the applied teams and their files.
    if (newTeams && !newTeams->isEmpty()) {
        m_host->libraryTeamsApplied();
    }
}

bool KvoTeamLibrary::applyPushedState(const KvoJson& body) {
    std::optional<KvoTeamList> teams;
    if (const KvoJson* list = libraryPushedKey(body, "teams"); list && list->is_array()) {
        // Every pushed team can be addressed by an id of its own and has a name, as the teams of
        // every other door have.
        KvoJson usable = KvoJson::array();
        for (const KvoJson& element : *list) {
            if (kvoPushedTeamUsable(element)) {
                usable.push_back(element);
            }
        }
        kvoGiveTeamsIds(usable, {});
        teams.emplace();
        const double now = kvoNowMarker(m_clock);
        for (KvoJson& element : usable) {
            kvoNameUnnamedIncomingTeam(element);
            teams->append(KvoTeam::fromJson(kvoTeamMapWithinLead(element, now)));
        }
    }
    const bool hadTeams = teams.has_value();
    if (teams) {
        m_teams = std::move(*teams);
    }
    if (const KvoJson* value = libraryPushedKey(body, "currentId")) {
        m_currentId = value->is_null() ? std::nullopt : std::optional<QString>(kvoReadText(*value));
    }
    m_host->libraryApplyPushedPageState(body);
    return hadTeams;
}
