#pragma once

#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The team list as the state document writes it, kept until the list changes. Remotes poll the
// document several times a second and the teams are by far its largest part, while they change
// only on edits. Team records are immutable and the list is implicitly shared: a list that still
// shares its storage with the kept copy holds the same records, and any change to the page's list
// detaches it from the copy.
class KvoTeamsDocumentCache {
public:
    struct Entry {
        KvoJson json;               // the records as JSON, in list order
        QByteArray text;            // the same, compact
        QString fingerprint;        // kvoTeamsFingerprintFromJson of json
        QByteArray fingerprintText; // the fingerprint as a JSON string
    };

    const Entry& entryFor(const KvoTeamList& teams);

private:
    std::optional<KvoTeamList> m_teams;
    Entry m_entry;
};
