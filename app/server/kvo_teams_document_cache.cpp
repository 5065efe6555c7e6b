/*
 * Serialises the team list once and hands out the kept result until a list with other storage
 * arrives.
 */
#include "kvo_teams_document_cache.h"

#include "kvo_state_document.h"

#include "util/kvo_lenient.h"

const KvoTeamsDocumentCache::Entry& KvoTeamsDocumentCache::entryFor(const KvoTeamList& teams) {
    if (m_teams && m_teams->size() == teams.size() && m_teams->constData() == teams.constData()) {
        return m_entry;
    }
    KvoJson json = KvoJson::array();
    for (const KvoTeam& team : teams) {
        json.push_back(team.toJson());
    }
    m_entry.text = kvoJsonCompact(json);
    m_entry.fingerprint = kvoTeamsFingerprintFromJson(json);
    m_entry.fingerprintText = kvoJsonCompact(KvoJson(kvoToUtf8(m_entry.fingerprint)));
    m_entry.json = std::move(json);
    // This copy shares the list's storage and keeps it alive, so its address cannot come back for
    // another list.
    m_teams = teams;
    return m_entry;
}
