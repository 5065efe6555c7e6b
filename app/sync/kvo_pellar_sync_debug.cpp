// The read-only look at this host's Pellar state: the own id, the peers with their backoff and
// outbox counts, deferred events, pending decisions and the journal's last lines. It carries no
// event payloads and nothing secret.
#include "kvo_pellar_sync_debug.h"

#include "kvo_pellar_sync.h"
#include "util/kvo_iso_time.h"
#include "util/kvo_lenient.h"

#include <QDir>
#include <QFile>

namespace {

// The most read from the end of one journal file: far more than 50 lines of the journal's size.
constexpr qint64 kvoSyncDebugJournalTailBytes = 256 * 1024;

KvoJson syncDebugTextOrNull(const QString& text) {
    return text.isEmpty() ? KvoJson() : KvoJson(kvoToUtf8(text));
}

KvoJson syncDebugIsoOrNull(const std::optional<std::int64_t>& micros) {
    return micros ? KvoJson(kvoToUtf8(kvoIsoFromMicros(*micros))) : KvoJson();
}

// The lines of the file's end, oldest first; a line cut at the start of the read part is left out.
QStringList syncDebugFileTail(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const qint64 start = std::max<qint64>(0, file.size() - kvoSyncDebugJournalTailBytes);
    file.seek(start);
    QByteArray bytes = file.readAll();
    if (start > 0) {
        const qsizetype firstBreak = bytes.indexOf('\n');
        bytes = firstBreak < 0 ? QByteArray() : bytes.mid(firstBreak + 1);
    }
    QStringList lines;
    for (const QByteArray& line : bytes.split('\n')) {
        if (!line.trimmed().isEmpty()) {
            lines.append(QString::fromUtf8(line));
        }
    }
    return lines;
}

} // namespace

QStringList kvoPellarJournalTail(const QString& folder, int count) {
    QStringList files = QDir(folder).entryList({QStringLiteral("pellar_*.jsonl")}, QDir::Files, QDir::Name);
    QStringList tail;
    while (!files.isEmpty() && tail.size() < count) {
        const QStringList lines = syncDebugFileTail(QDir(folder).filePath(files.takeLast()));
        tail = lines.mid(std::max<qsizetype>(0, lines.size() - (count - tail.size()))) + tail;
    }
    return tail;
}

KvoJson KvoPellarSync::_pellarSyncDebugDocument() const {
    KvoJson peers = KvoJson::array();
    for (const QString& address : _pellarPeers.values()) {
        int pending = 0;
        for (KvoJson event : _pellarOutbox) {
            pending += _pellarEventPendingForAddress(event, address) ? 1 : 0;
        }
        const int* failures = _pellarFailureCounts.find(address);
        const std::int64_t* retryAt = _pellarNextRetryAt.find(address);
        KvoJson peer = KvoJson::object();
        peer["address"] = kvoToUtf8(address);
        peer["serverId"] = syncDebugTextOrNull(_pellarServerIdForAddress(address));
        peer["primary"] = address == _pellarPeerAddress;
        peer["failureCount"] = failures ? *failures : 0;
        peer["nextRetryAt"] =
            syncDebugIsoOrNull(retryAt ? std::optional<std::int64_t>(*retryAt) : std::nullopt);
        peer["outboxPending"] = pending;
        peers.push_back(std::move(peer));
    }
    KvoJson deferred = KvoJson::array();
    for (const KvoJson& event : _pellarDeferredEvents) {
        KvoJson entry = KvoJson::object();
        for (const char* key : {"id", "type", "teamId", "sourceServerId", "createdAt"}) {
            entry[key] = kvoField(event, key);
        }
        deferred.push_back(std::move(entry));
    }
    KvoJson decisions = KvoJson::object();
    decisions["cutConflicts"] = _pellarCutConflicts.size();
    decisions["songOffers"] = _pellarSongOffers.size();
    decisions["infoNotices"] = _pellarInfoNotices.size();
    KvoJson journal = KvoJson::array();
    for (const QString& line : kvoPellarJournalTail(_pellarJournalDir(), kvoPellarSyncDebugJournalLines)) {
        // A line the JSON reader refuses (cut, damaged or beyond its bounds) is shown as its text.
        KvoJsonResult record = kvoParseJson(line.toUtf8());
        journal.push_back(record.ok() ? std::move(*record.value) : KvoJson(kvoToUtf8(line)));
    }
    KvoJson document = KvoJson::object();
    document["ok"] = true;
    document["serverId"] = kvoToUtf8(_pellarServerId);
    document["status"] = kvoToUtf8(_pellarStatus);
    document["primaryAddress"] = kvoToUtf8(_pellarPeerAddress);
    document["lastSyncAt"] = syncDebugIsoOrNull(
        _pellarLastSyncAt ? std::optional<std::int64_t>(*_pellarLastSyncAt * 1000) : std::nullopt);
    document["syncRunning"] = _pellarSyncRunning;
    document["discoveryRunning"] = _pellarDiscoveryRunning;
    document["discovery"] =
        KvoJson::object({{"sweeps", m_discoverySweeps}, {"lastCandidateCount", m_lastDiscoveryCandidates}});
    document["autoConnectServerIds"] = KvoJson::array();
    for (const QString& id : _pellarAutoConnectServerIds.values()) {
        document["autoConnectServerIds"].push_back(kvoToUtf8(id));
    }
    document["peers"] = std::move(peers);
    document["outboxCount"] = _pellarOutbox.size();
    document["deferredEvents"] = std::move(deferred);
    document["pendingDecisions"] = std::move(decisions);
    document["journal"] = std::move(journal);
    return document;
}
