#pragma once

#include "util/kvo_json.h"
#include "util/kvo_ordered_set.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// A host of this program that answered a discovery probe.
struct KvoPellarCandidate {
    QUrl uri;               // the probed base (scheme, host, port)
    QString hostName;       // its host name cleaned for display (kvoSanitizedHostName), else the probed host
    QString pellarServerId; // as sent; may be empty
    QString address() const;
};

// What one discovery probe learnt: the candidate, if any, and whether the address answered at all
// (an answer that names no candidate is still an answer).
struct KvoPellarProbe {
    std::optional<KvoPellarCandidate> candidate{};
    bool answered = false;
};

// The probe's answer as a candidate: a JSON object of a "sarn-native" server with a team list
// whose server id is not the own one; none otherwise.
std::optional<KvoPellarCandidate> kvoPellarCandidateFromState(const QUrl& uri, const KvoJson& state,
                                                              const QString& ownServerId);

// The most a probe reads of an answer's body; a longer answer yields no candidate.
inline constexpr qint64 kvoPellarProbeMaxBodyBytes = 16LL * 1024 * 1024;

// The host's trimmed server id is in the auto-connect list.
bool shouldAutoConnectPellarPeer(const KvoPellarCandidate& candidate, const KvoOrderedSet& autoConnectIds);
