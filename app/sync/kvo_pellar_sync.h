#pragma once

#include "kvo_pellar_apply_rules.h"
#include "kvo_pellar_candidates.h"
#include "kvo_pellar_discovery.h"
#include "kvo_pellar_host.h"
#include "kvo_pellar_pairing.h"
#include "kvo_pellar_recipients.h"
#include "kvo_pellar_song_hash_cache.h"
#include "model/kvo_segment.h"
#include "model/kvo_team.h"
#include "store/kvo_preferences.h"
#include "util/kvo_bounded_debounce.h"
#include "util/kvo_clock.h"
#include "util/kvo_json.h"
#include "util/kvo_ordered_map.h"
#include "util/kvo_ordered_set.h"
#include "util/kvo_random.h"
#include "util/kvo_shared_json_list.h"
#include "util/kvo_task_chain.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KvoHttpClient;
struct KvoHttpServerResponse;
class KvoPellarNoticeDialogs;
class KvoPellarSongFileOps;

// Largest body read from a peer's state document.
inline constexpr qint64 kvoPellarStateMaxBodyBytes = 64LL * 1024 * 1024;
// Largest answer read from a peer that received a batch (its receipt lists event ids only).
inline constexpr qint64 kvoPellarReceiptMaxBodyBytes = 4LL * 1024 * 1024;
// One request carries at most this many events and this many bytes of events (a larger single
// event goes alone), well below the receiver's body cap.
inline constexpr int kvoPellarBatchMaxEvents = 200;
inline constexpr qint64 kvoPellarBatchMaxBytes = 1024 * 1024;
// The send debounce after the last queued event or teams publication; a stream of events that
// never pauses still goes out at most this long after the first one that waits.
inline constexpr int kvoPellarSendDebounceMs = 900;
inline constexpr int kvoPellarSendLongestWaitMs = 1000;
// A connected peer counts as answering this long after its last answer (a state or a receipt,
// about two heartbeat checks and a slow fetch); while it does, no other address takes its server id.
// A host that changed its address answers no more at the old one and is found again at the new one.
inline constexpr std::int64_t kvoPellarPeerAnsweringWindowMs = 30000;
// A server id's home is the address where it was paired (the first one it was taken at in this
// run), or one where it has answered this long without a pause longer than the answering window.
// The home takes the id back whenever it answers as it, from any other address.
inline constexpr std::int64_t kvoPellarPeerHomeAfterMs = 10 * 60 * 1000;
// Events waiting for playback to end: at most this many, of at most this many bytes together.
inline constexpr qsizetype kvoPellarDeferredMaxEvents = 2000;
inline constexpr qint64 kvoPellarDeferredMaxBytes = 8LL * 1024 * 1024;

struct KvoPellarSyncDeps {
    KvoClock& clock;
    KvoPreferences& preferences;
    KvoRandom& random;
    KvoPellarHost& host;
    // Carries the requests to peers; none: the object makes its own on the clock.
    KvoHttpClient* http = nullptr;
    // LAN discovery: the machine's interface addresses (none: the system's listing) and the
    // addresses a sweep probes (none: it probes nothing; the program passes its own source).
    KvoInterfaceAddressSource interfaceAddresses{};
    KvoPellarCandidateSource discoveryCandidates{};
};

// Pellar, the device-to-device sync of the desktop host: the own server id and the peers, the
// event outbox with its recipients, the journal and the delivery of events to the peers. Owned by
// the page, which forwards the producers' calls and saves and restores the persistent fields.
// Operations keep the names the page's callers know.
class KvoPellarSync : public QObject {
    Q_OBJECT
public:
    explicit KvoPellarSync(KvoPellarSyncDeps deps, QObject* parent = nullptr);
    ~KvoPellarSync() override;

    // A local edit of a team-level value (the key of its field marker) whose event goes out later
    // (the volumes wait for the slider to rest): its marker is set at the edit, so a peer's older
    // value arriving before the send does not replace it.
    void _notePellarLocalFieldEdit(const QString& fieldKey, const QString& teamId);

    // Stops every timer and ends the requests still under way.
    void dispose();

    // ---- Identity, addresses and state fetch ----
    QString _loadOrCreatePellarServerId();
    // The primary peer address from the peer editor: adds a valid one, clears every peer for "".
    QCoro::Task<> _setPellarPeerAddress(QString text);
    // Reads a peer's state document (GET /api/state?pellar=1); throws on every failure.
    QCoro::Task<KvoJson> _fetchPellarPeerState(QUrl base);
    QStringList _loadPellarSelectedTeamIds() const;
    QCoro::Task<> _setPellarSelectedTeamIds(QStringList teamIds);
    static QStringList _pellarSelectedTeamIdsFromState(const KvoJson& state);
    static bool _pellarStateIsMobile(const KvoJson& state);
    // Forgets the auto-connect list, also in the preferences.
    void _clearPellarAutoConnect();
    // Checks the peers now and every 5 s while there are any.
    void _startPellarHeartbeat();
    // Asks every peer for its state, sets the verdict, and syncs with those that answered while idle.
    QCoro::Task<> _checkPellarHeartbeat();

    // ---- LAN discovery ----
    // Sweeps now and every 60 s; before the program's start has finished only notes that it is
    // wanted, and _pellarStartupFinished starts it.
    void _startPellarDiscovery();
    // The program's start has finished: a discovery asked for meanwhile starts now.
    void _pellarStartupFinished();
    // One sweep over the candidates; connects the hosts listed for automatic connection. While a
    // listed host is still missing after the pass, the addresses that gave no answer are probed
    // once more: a peer busy starting up (or this host's own busy start) lets a probe time out.
    QCoro::Task<> _discoverPellarPeer();
    QCoro::Task<std::optional<KvoPellarCandidate>> _probePellarCandidate(QUrl uri);
    QCoro::Task<KvoPellarProbe> _probePellarAddress(QUrl uri);
    // A host listed for automatic connection is not among the connected peers.
    bool _listedPellarPeerMissing() const;
    // Connects the found host; false (and logged) when its id belongs to a connected peer that
    // still answers at another address.
    bool _connectDiscoveredPellarPeer(const KvoPellarCandidate& candidate, bool automatic);
    // The id is mapped to another connected address that answered within
    // kvoPellarPeerAnsweringWindowMs, and the address is not the id's home.
    bool _pellarIdAnsweringElsewhere(const QString& serverId, const QString& address) const;
    // ---- LAN discovery: candidates, pairing question and the debug look ----
    // The addresses one sweep probes, from the candidate source.
    QList<QUrl> _pellarDiscoveryCandidates();
    // Asks the user whether to connect a found host (once per run by its pairing key); true when
    // it was connected. False at once, the key not recorded, while the question cannot be shown.
    QCoro::Task<bool> _confirmDiscoveredPellarPeer(KvoPellarCandidate candidate);
    // Adds the trimmed id to the auto-connect list and stores the list sorted.
    void _rememberPellarAutoConnect(const QString& serverId);
    // Where the pairing question is shown; none: it cannot be shown.
    void setPairingDialogs(KvoPellarPairingDialogs* dialogs) { m_pairingDialogs = dialogs; }
    // GET /api/sync_debug: this host's Pellar state, read-only and without secrets.
    KvoJson _pellarSyncDebugDocument() const;

    // ---- Sync run with one peer ----
    // Pulls the peer's state and reconciles seasons and cuts of the teams both have; a call during a
    // run is dropped. Never throws.
    QCoro::Task<> _runPellarSync(bool manual = false, std::optional<QString> peerAddress = std::nullopt);
    QCoro::Task<> _runAllPellarSync();

    // ---- Markers ----
    double _nowMarker() const;
    static std::optional<double> _readTeamModifiedMarker(const KvoJson& map);
    static std::optional<double> _readMarker(const KvoJson& value);

    // ---- Event record and outbox ----
    void _queuePellarEvent(const QString& type, const KvoJson& payload,
                           const std::optional<QString>& teamId = std::nullopt);
    // "team.cut.upsert": the cut, its index and the program (the team's active one when none).
    void _queueCutUpsert(const KvoTeam& team, const KvoSegment& cut, int index,
                         const std::optional<QString>& programId = std::nullopt);
    void _queuePellarTeamSnapshot(const KvoTeam& team);
    QString _pellarServerIdForAddress(const QString& address) const;
    void _migratePellarEventRecipients(KvoJson& event) const;
    bool _pellarEventPendingForAddress(KvoJson& event, const QString& address) const;
    bool _pellarEventFullyAcknowledged(KvoJson& event) const;
    // GET /api/pellar/events: {ok, serverId, events (the outbox as stored), deferred (a count)}.
    KvoJson _pellarEventsDocument() const;

    // ---- Journal ----
    // Queues one journal line behind the earlier ones; never throws, never waited for.
    void _appendPellarJournal(const QString& status, const KvoJson& map,
                              const QString& direction = QStringLiteral("out"),
                              const std::optional<QString>& peer = std::nullopt,
                              const std::optional<QString>& detail = std::nullopt);
    QString _pellarJournalDir() const;

    // ---- Delivery ----
    // Restarts the 900 ms send debounce.
    void _schedulePellarEventSync();
    QCoro::Task<> _sendPellarEvents();
    void _schedulePellarEventRetry();

    // ---- Receipt and deferral ----
    // POST /api/pellar/events: checks, applies or defers every event of the batch and answers the
    // receipt; throws only when a save fails.
    QCoro::Task<KvoJson> _receivePellarEvents(KvoJson body, std::optional<QString> peer);
    // Whether a batch naming sourceServerId from the connection's address peer comes from a peer
    // this host syncs with (kvoPellarSenderVerdict); a host listed for automatic connection is
    // asked at that address first and connected when it answers with that id.
    QCoro::Task<bool> _pellarBatchSenderAccepted(QString sourceServerId, std::optional<QString> peer);
    void _markPellarEventSeen(const QString& id);
    // Applies the deferred events while nothing plays; a call while a run is under way returns.
    QCoro::Task<> _applyDeferredPellarEventsIfIdle();

    // ---- Applying events and merging cuts ----
    // What a batch saves once for all its events instead of once per event.
    struct BatchSave {
        bool needed = false;
        bool backup = false;
        bool teamsChanged = false;       // the team list changed: marked and redrawn once
        std::vector<KvoJson> applied{};  // journalled "applied" once saved
        std::vector<KvoJson> deferred{}; // journalled "deferred_playback_active" once saved
    };
    // With a batch save, a change is left for the batch to save and journal.
    QCoro::Task<KvoPellarApplyResult> _applyPellarEvent(KvoJson event, std::optional<QString> peer,
                                                        BatchSave* batch = nullptr);
    // Merges a peer's cut into the team's program; true when the team list changed.
    bool _mergeIncomingPellarCut(const QString& teamId, const KvoSegment& cut, int index,
                                 const std::optional<QString>& programId);

    // ---- Stored cut conflicts ----
    // Starts the resolution of stored cut conflicts when there are any.
    void _schedulePellarNotice();
    QCoro::Task<> _resolvePendingPellarCutConflicts();

    // ---- Notices, song offer dialogs and the verified song download ----
    // The dialogs the notice button opens; none: the offer dialog ends without a choice.
    void setNoticeDialogs(KvoPellarNoticeDialogs* dialogs) { _pellarNoticeDialogs = dialogs; }
    // The file operations of the song swap; none: the real ones.
    void setSongFileOps(KvoPellarSongFileOps* ops) { _pellarSongFileOps = ops; }
    // The notice button: resolves stored cut conflicts, else shows the pending offers, else the last notice.
    QCoro::Task<> _showNextPellarNotice();
    QCoro::Task<> _showPellarSongOffers(std::vector<KvoJson> offers);
    // Records one decision on the offer's version and drops its offers.
    QCoro::Task<> _finishPellarSongOffer(KvoJson offer, bool accepted);
    static QString _pellarSongLabel(const KvoJson& offer);
    // Downloads, verifies and takes over the offered file; a failure is recorded on the offer.
    QCoro::Task<bool> _acceptPellarSongOffer(KvoJson offer);
    // Writes the failure onto the held offer and onto the listed offers of its version.
    QCoro::Task<> _markPellarSongOfferFailure(KvoJson& offer, QString status, QString message);
    KvoPellarNoticeDialogs* _pellarNoticeDialogs = nullptr;
    KvoPellarSongFileOps* _pellarSongFileOps = nullptr;

    // ---- Fields ----
    std::unique_ptr<KvoTimer> _pellarSendTimer{};
    KvoBoundedDebounce _pellarSendWaits{kvoPellarSendDebounceMs, kvoPellarSendLongestWaitMs};
    std::unique_ptr<KvoTimer> _pellarHeartbeatTimer{};
    std::unique_ptr<KvoTimer> _pellarDiscoveryTimer{};
    bool _pellarSyncRunning = false;
    bool _pellarSending = false;
    bool _pellarHeartbeatRunning = false;
    bool _pellarDiscoveryRunning = false;
    bool _pellarApplyingDeferred = false;
    KvoTaskChain _pellarJournalWrite{};
    // Received batches, taken one after another.
    KvoTaskChain _pellarReceipts{};
    QString _pellarServerId{};
    QString _pellarPeerAddress{};
    KvoOrderedSet _pellarPeers{};
    QString _pellarStatus = QStringLiteral("Nicht verbunden");
    KvoOrderedSet _pellarSelectedTeamIds{};
    std::optional<std::int64_t> _pellarLastSyncAt{}; // milliseconds since the epoch, as the views read it
    // Shared with the snapshot a save takes: see KvoSharedJsonList.
    KvoSharedJsonList _pellarOutbox{};
    KvoOrderedMap<int> _pellarFailureCounts{};
    KvoOrderedMap<std::int64_t> _pellarNextRetryAt{};
    KvoOrderedSet _pellarPairingAsked{};
    KvoOrderedMap<QString> _pellarPeerAddressByServerId{};
    // When each address last answered as the id mapped to it, on the monotonic clock.
    KvoOrderedMap<std::int64_t> _pellarLastAnswerAt{};
    // Since when each address has answered without a pause longer than the answering window.
    KvoOrderedMap<std::int64_t> _pellarAnsweringSince{};
    // Each server id's home address (kvoPellarPeerHomeAfterMs).
    KvoOrderedMap<QString> _pellarHomeAddressById{};
    KvoOrderedSet _pellarAutoConnectServerIds{};
    KvoSharedJsonList _pellarDeferredEvents{};
    KvoOrderedSet _pellarSeenEventIds{};
    std::vector<KvoJson> _pellarCutConflicts{};
    std::vector<KvoJson> _pellarSongOffers{};
    std::vector<KvoJson> _pellarInfoNotices{};
    KvoOrderedSet _pellarDismissedSongVersions{};
    KvoJson _pellarSongDecisions = KvoJson::object(); // text -> JSON map, in insertion order
    KvoJson _pellarSongHashCache = KvoJson::object(); // text -> JSON map, in insertion order
    std::optional<KvoJson> _pellarLastNotice{};
    bool _pellarNoticeOpen = false;
    bool _pellarResolvingConflicts = false;
    std::optional<std::int64_t> _pellarNoticeSnoozedUntil{};
    bool _pellarPairingDialogOpen = false;

    // ---- Song descriptors and offers ----
    // The descriptors of every local team's existing song files, hashed through the cache; throws
    // when a file cannot be read.
    QCoro::Task<std::vector<KvoJson>> _pellarSongDescriptors();
    // The file's lower-case SHA-256 through _pellarSongHashCache; a miss is hashed on a worker.
    QCoro::Task<QString> _pellarContentHash(QString file, KvoPellarFileStatus status);
    // One peer song against the local one; true when offers, decisions or dismissals changed.
    bool _mergePellarSongOffer(const KvoJson* local, const QString& peerAddress, const QString& peerServerId,
                               const KvoJson& peer, const QString& sourceName);
    // Drops the offers that no longer fit the local teams or songs and saves; true when any went.
    QCoro::Task<bool>
    _reconcilePellarSongOffers(std::optional<std::vector<KvoJson>> localDescriptors = std::nullopt);
    // The reconciliation after a state was applied, not waited for.
    void _startPellarSongReconciliation();
    // GET /api/pellar/song: the slot's media file streamed with its facts, 409 when the expected
    // version differs, 404 when the team, slot or file is missing.
    QCoro::Task<KvoHttpServerResponse> _pellarSongResponse(QString teamId, QString slot, QString expectedHash,
                                                           QString expectedRevision);
    // The hashing behind _pellarContentHash, made at its first use (it keeps _pellarSongHashCache).
    std::unique_ptr<KvoPellarSongHashCache> _pellarSongHashing{};

private:
    KvoPellarPeerView peerView() const;
    std::optional<KvoTeam> teamById(const QString& teamId) const;
    // The season and marker guards and the handler of one event; throws on errors.
    QCoro::Task<KvoPellarApplyResult>
    applyPellarEventNow(const KvoJson& event, const std::optional<QString>& peer, BatchSave* batch);
    // The handler of the event's type inside one state change; true when the team list changed.
    bool runPellarHandler(const QString& type, const QString& teamId, const KvoJson& payload,
                          std::optional<double> marker, const std::optional<QString>& peer,
                          const KvoJson& event);
    bool queuedSeasonResetCovers(const QString& teamId, double epoch) const;
    // Marks the team-level value of the local team as set by this host now (kvoLocalEditMarker:
    // after its marker).
    void stampLocalFieldMarker(const KvoTeam& local, const QString& fieldKey, std::int64_t nowMicros);
    // The current team's id and track, to tell whether applied events changed what is loaded.
    std::optional<std::pair<QString, QString>> currentTeamTrack() const;
    // Journals an event refused for its markers, once per id.
    void journalRefusedOnce(const QString& id, const KvoJson& event, const std::optional<QString>& peer,
                            const QString& detail);
    // The address answered as serverId (not empty, not the own id): the id is mapped to it and the
    // time kept. False, nothing changed, when _pellarIdAnsweringElsewhere. The id's home taking it
    // back drops the connected address that had it meanwhile (logged).
    bool notePellarPeerAnswer(const QString& serverId, const QString& address);
    // Sets the status inside a state change while the page is on screen, directly otherwise.
    void setStatus(const QString& status);
    // Runs the task to its end without a waiter; its failure is logged after the prefix.
    void startUnawaited(QCoro::Task<> task, QString failurePrefix);
    QCoro::Task<> runUnawaited(QCoro::Task<> task, QString failurePrefix);
    QCoro::Task<> appendJournalNow(KvoJson record);
    // The receipt of one batch, behind _pellarReceipts.
    QCoro::Task<KvoJson> receivePellarBatch(KvoJson body, std::optional<QString> peer);
    // Journals the events under the status, letting the event loop turn between pieces.
    QCoro::Task<> journalInPieces(QString status, std::vector<KvoJson> events, std::optional<QString> peer);
    // (Re)starts the one send timer; it starts a send pass.
    void startSendTimer(int delayMs);
    // One address of a send pass; returns whether it succeeded (false also when it was skipped).
    struct AddressOutcome {
        bool succeeded = false;
        bool failed = false;
    };
    QCoro::Task<AddressOutcome> sendToAddress(QString address);
    // One request with a part of the batch; throws on every failure.
    QCoro::Task<> postBatch(QUrl base, QString address, std::vector<KvoJson> wireEvents);
    void backOff(const QString& address, const std::vector<KvoJson>& wireEvents, const QString& error);

    KvoClock& m_clock;
    KvoPreferences& m_preferences;
    KvoRandom& m_random;
    KvoPellarHost& m_host;
    std::unique_ptr<KvoHttpClient> m_ownHttp;
    KvoHttpClient* m_http;
    KvoInterfaceAddressSource m_interfaceAddresses;
    KvoPellarCandidateSource m_discoveryCandidates;
    KvoPellarPairingDialogs* m_pairingDialogs = nullptr;
    // For the debug look: sweeps that built their candidates, and how many the last one had.
    // Ids of events refused for their markers that were journalled (the newest ones).
    KvoOrderedSet m_refusedJournalled{};
    int m_discoverySweeps = 0;
    // A discovery was asked for before the program's start had finished.
    bool m_discoveryAwaitsStartup = false;
    qsizetype m_lastDiscoveryCandidates = 0;
    // False from the start of the destructor: a coroutine that resumes then changes nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
