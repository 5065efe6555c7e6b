/*
 * Keeps a host's Pellar state, namely peers, selected teams, outbox and journal, and asks the host
 * object to save, redraw and log. A local edit enters through _queuePellarEvent, which stamps the
 * field's marker, builds an event for the known recipients, puts it in the outbox, journals it and
 * schedules sending. A new peer address or team selection is applied first and then followed by a
 * sync run. Background tasks go through startUnawaited, which logs their failures and uses a
 * shared alive flag to leave the host alone once this object is destroyed.
 */
#include "kvo_pellar_sync.h"

#include "kvo_cut_list_events.h"

#include "kvo_pellar_answer.h"
#include "kvo_pellar_event.h"
#include "kvo_pellar_journal.h"
#include "kvo_pellar_peer_base.h"
#include "model/kvo_model_readers.h"
#include "model/kvo_pellar_server_id.h"
#include "model/kvo_team_cap.h"
#include "model/kvo_team_modified_marker.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"
#include "util/kvo_task_failure.h"

#include <QDir>

namespace {

// These are the names under which the lists are stored; after a rename, lists already saved would
// no longer be found.
const QString selectedTeamIdsKey = QStringLiteral("kvo_remote_standalone_team_ids");
const QString autoConnectKey = QStringLiteral("kvo_pellar_auto_connect_server_ids_v1");

// Keeps the first of equal texts and the given order: " a", "b", "a" gives "a", "b".
QStringList trimmedNonEmpty(const QStringList& texts) {
    QStringList result;
    for (const QString& text : texts) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty() && !result.contains(trimmed)) {
            result.append(trimmed);
        }
    }
    return result;
}

} // namespace

KvoPellarSync::KvoPellarSync(KvoPellarSyncDeps deps, QObject* parent)
    : QObject(parent), m_clock(deps.clock), m_preferences(deps.preferences), m_random(deps.random),
      m_host(deps.host), m_http(deps.http), m_interfaceAddresses(std::move(deps.interfaceAddresses)),
      m_discoveryCandidates(std::move(deps.discoveryCandidates)) {
    // Both fallbacks apply only when the caller passed nothing. A client created here belongs to
    // this object, while one passed in must outlive it.
    if (!m_interfaceAddresses) {
        m_interfaceAddresses = kvoMachineInterfaceAddresses;
    }
    if (!m_http) {
        m_ownHttp = std::make_unique<KvoHttpClient>(m_clock);
        m_http = m_ownHttp.get();
    }
}

// The flag is cleared before dispose(), so a task that fails because its request is aborted no
// longer logs through the host.
KvoPellarSync::~KvoPellarSync() {
    *m_alive = false;
    dispose();
}

void KvoPellarSync::dispose() {
    _pellarSendTimer.reset();
    // Ended together with the send timer, as in the timeout handler and in _setPellarPeerAddress.
    _pellarSendWaits.end();
    _pellarHeartbeatTimer.reset();
    _pellarDiscoveryTimer.reset();
    m_discoveryAwaitsStartup = false;
    // Only the object's own client is aborted; requests on a client passed in by the caller are
    // left running.
    if (m_ownHttp) {
        m_ownHttp->abortAll();
    }
}

KvoPellarPeerView KvoPellarSync::peerView() const {
    return KvoPellarPeerView{_pellarServerId, _pellarPeers, _pellarPeerAddressByServerId};
}

// The text is stored even while the host is not mounted, so a later redraw can use it; only the
// redraw itself needs a mounted host.
void KvoPellarSync::setStatus(const QString& status) {
    _pellarStatus = status;
    if (m_host.pellarMounted()) {
        m_host.pellarRebuild();
    }
}

void KvoPellarSync::startUnawaited(QCoro::Task<> task, QString failurePrefix) {
    runUnawaited(std::move(task), std::move(failurePrefix));
}

QCoro::Task<> KvoPellarSync::runUnawaited(QCoro::Task<> task, QString failurePrefix) {
    // This copy lives in the coroutine, so the flag can still be read after the object is gone.
    // Members may be used after the co_await only when it is true.
    const std::shared_ptr<bool> alive = m_alive;
    const QString failure = co_await kvoTaskFailure(std::move(task));
    // A null text means success, so a failure with an empty message is still logged.
    if (!failure.isNull() && *alive) {
        m_host.pellarAppendLog(failurePrefix + failure);
    }
}

void KvoPellarSync::startSendTimer(int delayMs) {
    // Replacing the timer drops a send still waiting, so the delay starts again: two calls with
    // 500 ms, 300 ms apart, send once, 800 ms after the first.
    _pellarSendTimer = m_clock.createTimer();
    _pellarSendTimer->setSingleShot(true);
    connect(_pellarSendTimer.get(), &KvoTimer::timeout, this, [this]() {
        _pellarSendWaits.end();
        startUnawaited(_sendPellarEvents(), QStringLiteral("Pellar-Events konnten nicht gesendet werden: "));
    });
    _pellarSendTimer->start(delayMs);
}

// ---- Identity, addresses and state fetch ----

QString KvoPellarSync::_loadOrCreatePellarServerId() {
    return kvoLoadOrCreatePellarServerId(m_preferences, m_clock, m_random);
}

QCoro::Task<> KvoPellarSync::_setPellarPeerAddress(QString text) {
    const std::optional<QUrl> base = kvoNormalizePellarPeerBase(text);
    // Text that is not blank but gives no address is refused before anything changes, so the
    // present peers stay. Blank text passes on and means disconnect.
    if (!base && !text.trimmed().isEmpty()) {
        if (m_host.pellarMounted()) {
            setStatus(QStringLiteral("Adresse ungültig"));
        }
        co_return;
    }
    const QString address = base ? kvoPellarPeerBaseText(*base) : QString();
    if (address.isEmpty()) {
        // The records kept per peer are cleared together, so none outlives its peer. The stored
        // auto-connect list goes too; otherwise it would still name the servers just dropped.
        _pellarPeers.clear();
        _pellarPeerAddressByServerId.clear();
        _pellarLastAnswerAt.clear();
        _pellarAnsweringSince.clear();
        _pellarHomeAddressById.clear();
        _pellarFailureCounts.clear();
        _pellarNextRetryAt.clear();
        _clearPellarAutoConnect();
    } else {
        // The address joins the peers already known and does not replace them; only
        // _pellarPeerAddress is overwritten below.
        _pellarPeers.insert(address);
    }
    _pellarPeerAddress = address;
    setStatus(address.isEmpty() ? QStringLiteral("Nicht verbunden") : QStringLiteral("Bereit"));
    // Only the waiting send is dropped; events already in the outbox stay there.
    _pellarSendTimer.reset();
    _pellarSendWaits.end();
    _startPellarHeartbeat();
    if (!address.isEmpty()) {
        co_await _runPellarSync(true, address);
    }
}

QCoro::Task<KvoJson> KvoPellarSync::_fetchPellarPeerState(QUrl base) {
    QUrl url = kvoPellarPeerUri(base, QStringLiteral("/api/state"));
    url.setQuery(QStringLiteral("pellar=1"));
    KvoHttpRequest request;
    request.url = url;
    // The total limit is the sum of the other two, 4000 + 6000 = 10000 ms, so neither phase can
    // use its full time and still leave the other too little.
    request.connectTimeoutMs = 4000;
    request.responseTimeoutMs = 6000;
    request.totalTimeoutMs = 10000;
    request.maxBodyBytes = kvoPellarStateMaxBodyBytes;
    const KvoHttpResponse response = co_await m_http->send(request);
    KvoJson state = kvoPellarJsonAnswer(response);
    // Valid JSON of another kind, such as a list, is an error here, so callers always receive a
    // map.
    if (!state.is_object()) {
        throw KvoPellarError(QStringLiteral("Ungueltige Pellar Antwort"));
    }
    // Every team of a peer is compared on every run: a peer with more than a library holds is
    // not synced with.
    if (const KvoJson& teams = kvoField(state, "teams"); kvoTooManyIncomingTeams(teams)) {
        throw KvoPellarError(QStringLiteral("Pellar-Antwort abgelehnt: ") +
                             kvoTooManyTeamsText(static_cast<qsizetype>(teams.size())));
    }
    co_return state;
}

QStringList KvoPellarSync::_loadPellarSelectedTeamIds() const {
    return trimmedNonEmpty(m_preferences.getStringList(selectedTeamIdsKey).value_or(QStringList()));
}

QCoro::Task<> KvoPellarSync::_setPellarSelectedTeamIds(QStringList teamIds) {
    QStringList ids = trimmedNonEmpty(teamIds);
    // Sorting makes the same selection store the same list whatever order it was picked in.
    ids.sort();
    // The selection is stored and taken over before the run is awaited, so it survives a run that
    // fails. The run starts whether or not the host is mounted.
    m_preferences.setStringList(selectedTeamIdsKey, ids);
    _pellarSelectedTeamIds.clear();
    for (const QString& id : ids) {
        _pellarSelectedTeamIds.insert(id);
    }
    if (m_host.pellarMounted()) {
        m_host.pellarRebuild();
        m_host.pellarShowNotice(ids.isEmpty() ? QStringLiteral("Pellar-Team-Auswahl geleert.")
                                              : QStringLiteral("Pellar-Team-Auswahl gespeichert."));
    }
    co_await _runAllPellarSync();
}

QStringList KvoPellarSync::_pellarSelectedTeamIdsFromState(const KvoJson& state) {
    return trimmedNonEmpty(kvoPellarTextList(kvoField(state, "pellarSelectedTeamIds")));
}

// Case is ignored, and any text other than these two counts as not mobile.
bool KvoPellarSync::_pellarStateIsMobile(const KvoJson& state) {
    const QString platform = kvoReadText(kvoField(state, "hostPlatform")).toLower();
    return platform == QLatin1String("android") || platform == QLatin1String("ios");
}

// Memory and preferences are cleared together; with ids left in the set, the next
// _rememberPellarAutoConnect would store them again.
void KvoPellarSync::_clearPellarAutoConnect() {
    _pellarAutoConnectServerIds.clear();
    m_preferences.remove(autoConnectKey);
}

void KvoPellarSync::_rememberPellarAutoConnect(const QString& serverId) {
    const QString id = serverId.trimmed();
    if (id.isEmpty()) {
        return;
    }
    _pellarAutoConnectServerIds.insert(id);
    // The whole set is written each time. It has no fixed order, so it is sorted to keep the
    // stored list stable.
    QStringList stored = _pellarAutoConnectServerIds.values();
    stored.sort();
    m_preferences.setStringList(autoConnectKey, stored);
}

// ---- Markers ----

double KvoPellarSync::_nowMarker() const {
    return kvoNowMarker(m_clock);
}

std::optional<double> KvoPellarSync::_readTeamModifiedMarker(const KvoJson& map) {
    return kvoReadTeamModifiedMarker(map);
}

std::optional<double> KvoPellarSync::_readMarker(const KvoJson& value) {
    return kvoReadMarkerValue(value);
}

// ---- Event record and outbox ----

void KvoPellarSync::_queuePellarEvent(const QString& type, const KvoJson& payload,
                                      const std::optional<QString>& teamId) {
    // One clock reading serves the marker, the event id and the creation time, so the three agree.
    const std::int64_t now = m_clock.nowMicros();
    const QString team = teamId.value_or(QString());
    // The value the event announces was set here now: its marker says so, with or without peers,
    // so a peer's older value never replaces it later and a newer one always does.
    const std::optional<KvoTeam> edited = team.isEmpty() ? std::nullopt : teamById(team);
    // Without a known team, or when the event names no field, there is nothing to stamp and the
    // event goes on without a new marker.
    const std::optional<QString> fieldKey =
        edited ? kvoPellarLocalFieldKey(type, payload, *edited) : std::nullopt;
    const bool stamped = fieldKey.has_value();
    if (stamped) {
        stampLocalFieldMarker(*edited, *fieldKey, now);
    }
    const KvoPellarRecipients recipients = kvoPellarRecipientsNow(peerView());
    // With nobody to send to, nothing is queued, journalled or scheduled. The stamp has already
    // changed the team, however, so that still has to be saved.
    if (recipients.targets.isEmpty() && recipients.unresolved.isEmpty()) {
        if (stamped) {
            startUnawaited(m_host.pellarSaveLocalState(),
                           QStringLiteral("Lokales Config-Backup fehlgeschlagen: "));
        }
        return;
    }
    // Read again because stamping replaced the team in the host; `edited` is the copy from before
    // and lacks the new marker.
    const std::optional<KvoTeam> markerTeam = team.isEmpty() ? std::nullopt : teamById(team);
    const KvoJson event = kvoBuildPellarEvent({
        .id = kvoPellarEventId(_pellarServerId, now, m_random),
        .sourceServerId = _pellarServerId,
        .createdMicros = now,
        .type = type,
        .targets = recipients.targets,
        .unresolved = recipients.unresolved,
        .teamId = team,
        .payload = kvoPellarPayloadWithMarkers(payload, markerTeam, type),
    });
    // For these types only the latest event per team stays queued. The older ones are erased
    // before the push, because the new event would match the same test and be erased with them.
    if (kvoPellarEventCoalesces(type)) {
        _pellarOutbox.eraseIf(
            [&](const KvoJson& queued) { return kvoPellarEventIsKind(queued, type, team); });
    }
    _pellarOutbox.push_back(event);
    _appendPellarJournal(QStringLiteral("created"), event);
    startUnawaited(m_host.pellarSaveLocalState(), QStringLiteral("Lokales Config-Backup fehlgeschlagen: "));
    _schedulePellarEventSync();
}

void KvoPellarSync::_notePellarLocalFieldEdit(const QString& fieldKey, const QString& teamId) {
    // Sets the marker without queueing an event. An empty or unknown team id is ignored.
    if (const std::optional<KvoTeam> local = teamId.isEmpty() ? std::nullopt : teamById(teamId)) {
        stampLocalFieldMarker(*local, fieldKey, m_clock.nowMicros());
    }
}

void KvoPellarSync::stampLocalFieldMarker(const KvoTeam& local, const QString& fieldKey,
                                          std::int64_t nowMicros) {
    // After the value's marker even when this clock is behind the host that set it last.
    const std::optional<KvoFieldMarker> stored = local.fieldMarkers().marker(fieldKey);
    const KvoFieldMarker marker{
        kvoLocalEditMarker(nowMicros, stored ? std::optional<double>(stored->at) : std::nullopt),
        _pellarServerId};
    // The marker is put on the team the host hands in, not on `local`, which stays as it was; a
    // caller that needs the new marker must read the team again.
    m_host.pellarReplaceTeam(
        local.id(), [&](const KvoTeam& team) { return kvoPellarWithFieldMarker(team, fieldKey, marker); });
}

void KvoPellarSync::_queueCutUpsert(const KvoTeam& team, const KvoSegment& cut, int index,
                                    const std::optional<QString>& programId) {
    // Without a given program the cut is assigned to the team's active one, so the payload does
    // not depend on which program the receiver has active.
    _queuePellarEvent(
        QStringLiteral("team.cut.upsert"),
        kvoCutUpsertEventPayload(cut, index, programId.value_or(team.resolvedActiveProgramId())), team.id());
}

void KvoPellarSync::_queuePellarTeamSnapshot(const KvoTeam& team) {
    KvoJson payload = KvoJson::object();
    payload["team"] = team.toJson();
    _queuePellarEvent(QStringLiteral("team.upsert"), payload, team.id());
}

QString KvoPellarSync::_pellarServerIdForAddress(const QString& address) const {
    return kvoPellarServerIdForAddress(_pellarPeerAddressByServerId, address);
}

// The event belongs to the caller and may be rewritten although the method is const. The peer view
// is built for each call, so the helper works with the addresses known now.
void KvoPellarSync::_migratePellarEventRecipients(KvoJson& event) const {
    kvoMigratePellarEventRecipients(event, peerView());
}

bool KvoPellarSync::_pellarEventPendingForAddress(KvoJson& event, const QString& address) const {
    return kvoPellarEventPendingForAddress(event, address, peerView());
}

bool KvoPellarSync::_pellarEventFullyAcknowledged(KvoJson& event) const {
    return kvoPellarEventFullyAcknowledged(event, peerView());
}

// Events are copied in outbox order. Deferred ones appear only as a count, so a reader learns that
// they exist but not what they hold.
KvoJson KvoPellarSync::_pellarEventsDocument() const {
    KvoJson events = KvoJson::array();
    for (const KvoJson& event : _pellarOutbox) {
        events.push_back(event);
    }
    KvoJson document = KvoJson::object();
    document["ok"] = true;
    document["serverId"] = kvoToUtf8(_pellarServerId);
    document["events"] = std::move(events);
    document["deferred"] = _pellarDeferredEvents.size();
    return document;
}

// ---- Journal ----

QString KvoPellarSync::_pellarJournalDir() const {
    return QDir(m_host.pellarDataDir()).filePath(QStringLiteral("pellar_logs"));
}

void KvoPellarSync::_appendPellarJournal(const QString& status, const KvoJson& map, const QString& direction,
                                         const std::optional<QString>& peer,
                                         const std::optional<QString>& detail) {
    // The entry is taken now; the time of the line is the time it is written.
    KvoJson entry = KvoJson::object();
    entry["status"] = kvoToUtf8(status);
    entry["direction"] = kvoToUtf8(direction);
    // A missing peer or detail is kept as JSON null, which appendJournalNow turns back into no
    // value; an empty text stays different from a missing one.
    entry["peer"] = peer ? KvoJson(kvoToUtf8(*peer)) : KvoJson();
    entry["detail"] = detail ? KvoJson(kvoToUtf8(*detail)) : KvoJson();
    entry["map"] = map;
    // The closure owns the entry because the write may run after the caller's map is gone.
    startUnawaited(
        _pellarJournalWrite.run([this, entry = std::move(entry)]() { return appendJournalNow(entry); }),
        QStringLiteral("Pellar-Journal konnte nicht geschrieben werden: "));
}

QCoro::Task<> KvoPellarSync::appendJournalNow(KvoJson entry) {
    const std::int64_t now = m_clock.nowMicros();
    // The references stay valid because _appendPellarJournal has set all five keys, so none of the
    // lookups here inserts a new one.
    const KvoJson& peer = entry["peer"];
    const KvoJson& detail = entry["detail"];
    const KvoJson record = kvoPellarJournalRecord(
        KvoPellarJournalEntry{
            .writtenMicros = now,
            .serverId = _pellarServerId,
            .status = kvoReadText(entry["status"]),
            .direction = kvoReadText(entry["direction"]),
            .peer = peer.is_null() ? std::nullopt : std::optional<QString>(kvoReadText(peer)),
            .detail = detail.is_null() ? std::nullopt : std::optional<QString>(kvoReadText(detail)),
        },
        entry["map"]);
    // A failed write comes back as text and goes to the host's log, so it does not disturb the
    // edit that caused the line. Only exceptions take the way through startUnawaited.
    if (const std::optional<QString> failure = kvoAppendPellarJournalLine(_pellarJournalDir(), now, record)) {
        m_host.pellarAppendLog(QStringLiteral("Pellar-Journal konnte nicht geschrieben werden: ") + *failure);
    }
    co_return;
}
