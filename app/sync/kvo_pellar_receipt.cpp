// Pellar's receiving side: the receipt of a batch, the deferral while playback is busy, and the
// application of single events with the cut merge.
#include "kvo_pellar_sync.h"

#include "kvo_pellar_answer.h"
#include "kvo_pellar_event.h"
#include "kvo_pellar_peer_base.h"
#include "kvo_pellar_receipt_rules.h"
#include "model/kvo_eight_count_anchors.h"
#include "model/kvo_incoming_team.h"
#include "model/kvo_model_readers.h"
#include "server/kvo_display_name.h"
#include "server/kvo_read_command_int.h"
#include "util/kvo_event_loop_turn.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Seen ids beyond this are cut back to the newest kvoPellarSeenKeep.
constexpr qsizetype kvoPellarSeenLimit = 1000;
// Cutting well below the limit keeps the trimming rare: the 1001st id leaves 800, and the next cut
// comes only after 201 further new ids.
constexpr qsizetype kvoPellarSeenKeep = 800;
// Events refused for their markers are journalled once per id; the newest ids are remembered.
constexpr qsizetype kvoPellarRefusedJournalLimit = 1000;
// A batch is applied and journalled in pieces of this many events, with a turn of the event loop
// between them: other requests (a ping, a poll, the web remote) are answered while a long batch
// is taken.
constexpr int kvoPellarReceiptPiece = 16;

// Also the answer when this object has gone during a wait. The empty acked list then tells the
// sender that nothing was taken, whatever had already been applied in memory.
KvoJson pellarReceiptMissingEvents() {
    KvoJson answer = KvoJson::object();
    answer["ok"] = false;
    answer["error"] = "events_missing";
    answer["acked"] = KvoJson::array();
    return answer;
}

// The result refers into the event or to the shared empty object, so the event must outlive it. A
// payload that is no object reads as one without fields, which spares the callers a type check.
const KvoJson& pellarPayloadOf(const KvoJson& event) {
    static const KvoJson empty = KvoJson::object();
    const KvoJson& payload = kvoField(event, "payload");
    return payload.is_object() ? payload : empty;
}

// Prefers the name the batch receipt stored with the event and falls back to the sender's id; both
// are cleaned. The result can still be empty, and the caller then puts in a general phrase.
QString pellarSourceNameOf(const KvoJson& event) {
    const QString name = kvoSanitizedHostName(kvoReadText(kvoField(event, "_sourceName")));
    return name.isEmpty() ? kvoSanitizedHostName(kvoReadText(kvoField(event, "sourceServerId"))) : name;
}

// An epoch that does not read as a finite number counts as 0.
double pellarEpochOf(const KvoJson& payload) {
    return KvoPellarSync::_readMarker(kvoField(payload, "seasonEpoch")).value_or(0.0);
}

} // namespace

// ---- Receipt and deferral ----

void KvoPellarSync::_markPellarEventSeen(const QString& id) {
    // Call this only for an event that is settled here: applied, ignored or put on the deferred
    // list. A failed or refused one, or one the full list could not hold, must stay unmarked, or
    // the sender's repeat would be acknowledged as a duplicate without having been taken.
    _pellarSeenEventIds.insert(id);
    if (_pellarSeenEventIds.size() > kvoPellarSeenLimit) {
        // The part to keep is copied out before the set is cleared, and goes back in the same
        // order so that the next cut again drops from the front.
        const QStringList keep =
            _pellarSeenEventIds.values().mid(_pellarSeenEventIds.size() - kvoPellarSeenKeep);
        _pellarSeenEventIds.clear();
        for (const QString& kept : keep) {
            _pellarSeenEventIds.insert(kept);
        }
    }
}

// Decides whether a batch from this sender may be taken. The known peers are checked first without
// any network traffic; only the verdict verify leads to a request. The parameters are taken by
// value because they are still read after the waits.
QCoro::Task<bool> KvoPellarSync::_pellarBatchSenderAccepted(QString sourceServerId,
                                                            std::optional<QString> peer) {
    const KvoPellarSenderVerdict verdict =
        kvoPellarSenderVerdict(sourceServerId, peer, _pellarServerId, _pellarPeers,
                               _pellarPeerAddressByServerId, _pellarAutoConnectServerIds);
    // Both other kinds of verdict are final: true for a known peer, false for the rest.
    if (verdict != KvoPellarSenderVerdict::verify) {
        co_return verdict == KvoPellarSenderVerdict::peer;
    }
    // A host listed for automatic connection that the discovery has not connected (yet, or at this
    // address): its address is asked as the discovery would, and connected when it answers with
    // that id.
    const std::shared_ptr<bool> alive = m_alive;
    const QString id = sourceServerId.trimmed();
    QList<QUrl> candidates;
    // The candidates are narrowed to those on the sender's own IP and collected before the first
    // wait, so the loop below does not depend on a list that may change meanwhile. Reading *peer
    // relies on verify being given only when there is a peer address.
    for (const QUrl& uri : _pellarDiscoveryCandidates()) {
        if (kvoPellarAddressOnIp(kvoPellarPeerBaseText(uri), *peer)) {
            candidates.append(uri);
        }
    }
    for (const QUrl& uri : candidates) {
        // One address, not a sweep: asked as the discovery asks, with the time limits of a state
        // fetch, well within the sender's wait for its answer.
        QUrl url = kvoPellarPeerUri(uri, QStringLiteral("/api/state"));
        url.setQuery(QStringLiteral("pellarDiscovery=1&t=") + QString::number(m_clock.nowMillis()));
        KvoHttpRequest request;
        request.url = url;
        request.connectTimeoutMs = 4000;
        request.responseTimeoutMs = 6000;
        request.totalTimeoutMs = 10000;
        // The answer comes from a host not yet accepted, so its size is bounded.
        request.maxBodyBytes = kvoPellarProbeMaxBodyBytes;
        std::optional<KvoPellarCandidate> found;
        try {
            const KvoHttpResponse response = co_await m_http->send(request);
            // The object may have gone during the request. The local copy of the flag outlives it,
            // so it is asked before any member is touched, here and after the other waits.
            if (!*alive) {
                co_return false;
            }
            found = kvoPellarCandidateFromState(uri, kvoPellarJsonAnswer(response), _pellarServerId);
        } catch (...) {
            // A request that fails or an answer that cannot be read leaves found empty, and the
            // next candidate is tried.
            if (!*alive) {
                co_return false;
            }
        }
        // The answering host must carry the very id the batch claims. The automatic list is read
        // again because the entry may have been removed during the request.
        if (!found || found->pellarServerId.trimmed() != id || !_pellarAutoConnectServerIds.contains(id)) {
            continue;
        }
        // The discovery may have connected the same address during the wait; connecting again is
        // then skipped.
        if (!_pellarPeers.contains(found->address())) {
            _connectDiscoveredPellarPeer(*found, true);
            _startPellarHeartbeat();
            // Started without waiting, because the sender is still waiting for the answer to its
            // batch.
            startUnawaited(_runPellarSync(true, found->address()), QStringLiteral("Pellar fehlgeschlagen: "));
        }
        // The verdict is taken again from the updated tables instead of simply returning true, so
        // acceptance still comes from the one rule.
        co_return kvoPellarSenderVerdict(id, peer, _pellarServerId, _pellarPeers,
                                         _pellarPeerAddressByServerId,
                                         _pellarAutoConnectServerIds) == KvoPellarSenderVerdict::peer;
    }
    co_return false;
}

// A snapshot for comparing before and after: the current team's id with its track, nothing when no
// team is current, and an empty track when the id is not in the list. A difference in either part
// means the track must be reloaded.
std::optional<std::pair<QString, QString>> KvoPellarSync::currentTeamTrack() const {
    const std::optional<QString> id = m_host.pellarCurrentTeamId();
    if (!id) {
        return std::nullopt;
    }
    const std::optional<KvoTeam> team = teamById(*id);
    return std::pair{*id, team ? team->track() : QString()};
}

void KvoPellarSync::journalRefusedOnce(const QString& id, const KvoJson& event,
                                       const std::optional<QString>& peer, const QString& detail) {
    // A sender repeats a refused event because it is not acknowledged; only the first sight of its
    // id reaches the journal.
    if (!m_refusedJournalled.insert(id)) {
        return;
    }
    // One removal is enough, since a call adds at most one id: 1001 goes back to 1000. A removed
    // id is journalled again if its event returns.
    if (m_refusedJournalled.size() > kvoPellarRefusedJournalLimit) {
        m_refusedJournalled.remove(m_refusedJournalled.values().first());
    }
    _appendPellarJournal(QStringLiteral("refused_marker"), event, QStringLiteral("in"), peer, detail);
}

// The way in for a received batch: it queues the work behind earlier batches and hands on the
// answer. The body and peer are held by value in this coroutine while the batch waits for its
// turn.
QCoro::Task<KvoJson> KvoPellarSync::_receivePellarEvents(KvoJson body, std::optional<QString> peer) {
    // One batch at a time: a batch answers only after its save, so a second one (the sender's
    // repeat after a time-out) must not acknowledge as duplicates events the first has applied but
    // not yet saved.
    KvoJson answer;
    // The lambda uses answer, body and peer by reference, so the task must be awaited before this
    // coroutine ends.
    QCoro::Task<> receipt = _pellarReceipts.run([&]() -> QCoro::Task<> {
        answer = co_await receivePellarBatch(std::move(body), std::move(peer));
    });
    co_await receipt;
    co_return answer;
}

// Writes one journal line per event without holding up the event loop. The events are taken by
// value so that they last through the pauses; callers must check their own alive flag afterwards,
// because this returns quietly when the object has gone.
QCoro::Task<> KvoPellarSync::journalInPieces(QString status, std::vector<KvoJson> events,
                                             std::optional<QString> peer) {
    const std::shared_ptr<bool> alive = m_alive;
    int written = 0;
    for (const KvoJson& event : events) {
        // With 40 events it pauses before the 17th and the 33rd, when written is 16 and 32; the
        // first test avoids a pause before any work.
        if (written > 0 && written % kvoPellarReceiptPiece == 0) {
            co_await kvoYieldToEventLoop(*this);
            if (!*alive) {
                co_return;
            }
        }
        _appendPellarJournal(status, event, QStringLiteral("in"), peer);
        ++written;
    }
}

// Takes the events one by one, settles each in memory, then makes one state change and one save,
// and only then answers. An event is applied at once while playback is idle and put on the
// deferred list while it is busy. An empty events array is valid: nothing is saved and the answer
// is ok with an empty acked list.
QCoro::Task<KvoJson> KvoPellarSync::receivePellarBatch(KvoJson body, std::optional<QString> peer) {
    const KvoJson events = kvoField(body, "events");
    if (!events.is_array()) {
        co_return pellarReceiptMissingEvents();
    }
    const std::shared_ptr<bool> alive = m_alive;
    // The sender's name goes with every event kept; cleaned and bounded like any device's name.
    const QString sourceName = kvoSanitizedHostName(kvoReadText(kvoField(body, "sourceName")));
    // The two lists differ on purpose: acked holds the ids that are settled here, while outcomes
    // also names those that are not, "refused", "failed" and "deferredFull", which the sender has
    // to keep.
    KvoJson acked = KvoJson::array();
    KvoJson outcomes = KvoJson::object();
    int applied = 0;
    int deferred = 0;
    BatchSave batch;
    // Taken before the first event, so the comparison after the loop covers the batch as a whole.
    const auto trackBefore = currentTeamTrack();
    // The deferred list's ids and size, counted once for the batch when an event is to wait.
    std::optional<QSet<QString>> deferredIds;
    qint64 deferredBytes = 0;
    // This only fills the answer; the ids reach the sender after the save further down.
    const auto acknowledge = [&](const QString& id, const char* outcome) {
        acked.push_back(kvoToUtf8(id));
        outcomes[kvoToUtf8(id)] = outcome;
    };
    int taken = 0;
    for (const KvoJson& item : events) {
        // An entry that is no object has no id to report, so it is passed over without an outcome
        // and does not count towards the pause.
        if (!item.is_object()) {
            continue;
        }
        // Other requests run during this pause and may change teams, playback or seen ids. That is
        // why the loop reads those afresh for each event instead of once at the start.
        if (taken > 0 && taken % kvoPellarReceiptPiece == 0) {
            co_await kvoYieldToEventLoop(*this);
            if (!*alive) {
                co_return pellarReceiptMissingEvents();
            }
        }
        ++taken;
        const std::optional<QString> eventId = kvoPellarReceivedEventId(kvoField(item, "id"));
        // Without a usable id the event can be neither acknowledged nor recognised when repeated,
        // so it is left out of the answer.
        if (!eventId) {
            continue;
        }
        const QString& id = *eventId;
        // A repeat is acknowledged so that the sender can let go of it, for example when the first
        // answer got lost. It also catches an id that occurs twice in one batch, if its first copy
        // was settled.
        if (_pellarSeenEventIds.contains(id)) {
            acknowledge(id, "duplicate");
            continue;
        }
        // This host's own event has come back by way of another one; it is acknowledged without
        // being applied or marked.
        if (kvoReadText(kvoField(item, "sourceServerId")) == _pellarServerId) {
            acknowledge(id, "ignored");
            continue;
        }
        // The copy takes the sender's name along into the journal and the deferred list, where the
        // batch itself is no longer at hand; pellarSourceNameOf reads it from there.
        KvoJson event = item;
        if (!sourceName.isEmpty()) {
            event["_sourceName"] = kvoToUtf8(sourceName);
        }
        // A clock far ahead (or a marker that is no number) would archive seasons and freeze
        // markers for good: such events are neither taken nor acknowledged.
        if (const std::optional<QString> marker =
                kvoPellarMarkerRefusal(pellarPayloadOf(event), _nowMarker())) {
            // Only the outcome is set: the id is neither acknowledged nor marked, so a repeat is
            // judged against the clock anew and can pass once its marker is no longer too far
            // ahead.
            outcomes[kvoToUtf8(id)] = "refused";
            journalRefusedOnce(id, event, peer, *marker);
            continue;
        }
        _appendPellarJournal(QStringLiteral("received"), event, QStringLiteral("in"), peer);
        const QString teamId = kvoReadText(kvoField(event, "teamId"));
        // Asked for each event, since playback can start during a pause: the first events of a
        // batch may be applied and the later ones deferred.
        if (!m_host.pellarPlaybackBusy()) {
            // Passing the batch leaves the state change, the track reload and the save to the end
            // of this function.
            const KvoPellarApplyResult result = co_await _applyPellarEvent(event, peer, &batch);
            if (!*alive) {
                co_return pellarReceiptMissingEvents();
            }
            // Not marked as seen, so the sender's next attempt is a real one.
            if (result == KvoPellarApplyResult::failed) {
                outcomes[kvoToUtf8(id)] = "failed";
                continue;
            }
            _markPellarEventSeen(id);
            // Even an ignored event asks for the save, because its id has joined the seen ids.
            batch.needed = true;
            if (result == KvoPellarApplyResult::applied) {
                ++applied;
            }
            acknowledge(id, result == KvoPellarApplyResult::applied ? "applied" : "ignored");
            continue;
        }
        // An event without a team id, such as a reordering of the teams, is not caught here and
        // goes on to the deferred list.
        if (!teamId.isEmpty() && !teamById(teamId)) {
            // Pellar never creates teams: an event for a team this host lacks has nothing to wait for.
            _markPellarEventSeen(id);
            batch.needed = true;
            acknowledge(id, "ignored");
            continue;
        }
        if (!deferredIds) {
            deferredIds.emplace();
            for (const KvoJson& waiting : _pellarDeferredEvents) {
                deferredIds->insert(kvoReadText(kvoField(waiting, "id")));
                deferredBytes += kvoJsonCompact(waiting).size();
            }
        }
        // An id can be waiting although it is no longer among the seen ids, which are trimmed. It
        // is then not stored twice but still acknowledged.
        if (!deferredIds->contains(id)) {
            const qint64 bytes = kvoJsonCompact(event).size();
            // Both limits are checked before the event is added. One that lands exactly on the
            // byte limit still fits; one byte more does not.
            if (static_cast<qsizetype>(_pellarDeferredEvents.size()) >= kvoPellarDeferredMaxEvents ||
                deferredBytes + bytes > kvoPellarDeferredMaxBytes) {
                // Full: the sender keeps the event and posts it again later.
                outcomes[kvoToUtf8(id)] = "deferredFull";
                continue;
            }
            _pellarDeferredEvents.push_back(event);
            deferredIds->insert(id);
            deferredBytes += bytes;
        }
        _markPellarEventSeen(id);
        batch.needed = true;
        batch.deferred.push_back(event);
        ++deferred;
        acknowledge(id, "deferredDurably");
    }
    // One state change for the whole batch: the teams' marker, the track reload and the status.
    if (batch.teamsChanged) {
        m_host.pellarMarkTeamsChanged();
        // Compared once for the batch, so a track that changes and changes back within it causes
        // no reload.
        if (currentTeamTrack() != trackBefore) {
            m_host.pellarReloadCurrentTrack();
        }
    }
    // One save holds every event of the batch; only then are they acknowledged.
    if (batch.needed) {
        // An applied event sets backup; a batch with only ignored or deferred events gets the
        // plain save.
        if (batch.backup) {
            co_await m_host.pellarSaveLocalStateWithBackup();
        } else {
            co_await m_host.pellarSaveLocalState();
        }
        if (!*alive) {
            co_return pellarReceiptMissingEvents();
        }
        // Journalled after the save, so an "applied" line stands for a change that has been saved.
        co_await journalInPieces(QStringLiteral("applied"), std::move(batch.applied), peer);
        if (!*alive) {
            co_return pellarReceiptMissingEvents();
        }
        co_await journalInPieces(QStringLiteral("deferred_playback_active"), std::move(batch.deferred), peer);
        if (!*alive) {
            co_return pellarReceiptMissingEvents();
        }
    }
    if (m_host.pellarMounted()) {
        _pellarLastSyncAt = m_clock.nowMillis();
        // One event deferred in this batch is enough for the queue status, even if the others were
        // applied.
        setStatus(deferred == 0 ? QStringLiteral("Synchron") : QStringLiteral("Warteschlange"));
    }
    KvoJson answer = KvoJson::object();
    answer["ok"] = true;
    answer["serverId"] = kvoToUtf8(_pellarServerId);
    answer["acked"] = std::move(acked);
    answer["outcomes"] = std::move(outcomes);
    answer["applied"] = applied;
    answer["deferred"] = deferred;
    co_return answer;
}

// Works off the events that arrived during playback. It leaves at once when another run is under
// way, playback is busy or nothing waits, so it can be called freely.
QCoro::Task<> KvoPellarSync::_applyDeferredPellarEventsIfIdle() {
    if (_pellarApplyingDeferred || m_host.pellarPlaybackBusy() || _pellarDeferredEvents.empty()) {
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    // Set before the first wait; a second run entering during one would apply the same events
    // again.
    _pellarApplyingDeferred = true;
    int applied = 0;
    // Like a received batch: one state change and one save for all waiting events.
    BatchSave batch;
    try {
        const auto trackBefore = currentTeamTrack();
        // The loop runs over a copy, because a batch received during a pause may add to the list.
        const KvoSharedJsonList waiting = _pellarDeferredEvents;
        QSet<QString> done;
        int taken = 0;
        for (const KvoJson& event : waiting) {
            // In pieces, as a received batch: a long list does not hold up the other requests.
            if (taken > 0 && taken % kvoPellarReceiptPiece == 0) {
                co_await kvoYieldToEventLoop(*this);
                if (!*alive) {
                    co_return;
                }
            }
            ++taken;
            const QString id = kvoReadText(kvoField(event, "id"));
            KvoPellarApplyResult result = KvoPellarApplyResult::ignored;
            // A refused event keeps the result ignored, so it joins done below and leaves the
            // list.
            if (const std::optional<QString> marker =
                    kvoPellarMarkerRefusal(pellarPayloadOf(event), _nowMarker())) {
                // Kept before such markers were refused at the door: dropped, never applied.
                journalRefusedOnce(id, event, std::nullopt, *marker);
            } else {
                // The sender's address is not kept with a deferred event, so there is no peer to
                // pass.
                result = co_await _applyPellarEvent(event, std::nullopt, &batch);
                if (!*alive) {
                    co_return;
                }
            }
            // A failed event is not added to done; it stays on the list and is tried again by the
            // next run.
            if (result == KvoPellarApplyResult::failed) {
                continue;
            }
            done.insert(id);
            if (result == KvoPellarApplyResult::applied) {
                ++applied;
            }
        }
        // Removed by id and not by clearing the list, so that failed events and those added during
        // the run remain.
        _pellarDeferredEvents.eraseIf([&](const KvoJson& stored) {
            return done.contains(kvoReadText(kvoField(stored, "id")));
        });
        if (batch.teamsChanged) {
            m_host.pellarMarkTeamsChanged();
            if (currentTeamTrack() != trackBefore) {
                m_host.pellarReloadCurrentTrack();
            }
        }
        // This save runs even when nothing was applied, since ignored and refused events may have
        // left the list.
        if (batch.backup) {
            co_await m_host.pellarSaveLocalStateWithBackup();
        } else {
            co_await m_host.pellarSaveLocalState();
        }
        if (!*alive) {
            co_return;
        }
        co_await journalInPieces(QStringLiteral("applied"), std::move(batch.applied), std::nullopt);
    } catch (...) {
        // Without this reset an error would leave the flag set and block later runs. It is a
        // member, so it is written only while the object exists.
        if (*alive) {
            _pellarApplyingDeferred = false;
        }
        throw;
    }
    if (!*alive) {
        co_return;
    }
    _pellarApplyingDeferred = false;
    // The time and status change only for a run that applied something; dropping ignored events
    // leaves them as they were.
    if (m_host.pellarMounted() && applied > 0) {
        _pellarLastSyncAt = m_clock.nowMillis();
        setStatus(QStringLiteral("Synchron"));
    }
}

// ---- Applying events ----

std::optional<KvoTeam> KvoPellarSync::teamById(const QString& teamId) const {
    // The result is a copy and does not follow later changes. After replacing a team or waiting,
    // look it up again.
    for (const KvoTeam& team : m_host.pellarTeams()) {
        if (team.id() == teamId) {
            return team;
        }
    }
    return std::nullopt;
}

// Tells whether a reset already waiting in the outbox brings the receiver to at least this epoch.
// With own epoch 5, a queued reset to 5 or 6 covers it and one to 4 does not.
bool KvoPellarSync::queuedSeasonResetCovers(const QString& teamId, double epoch) const {
    return std::any_of(_pellarOutbox.begin(), _pellarOutbox.end(), [&](const KvoJson& queued) {
        const KvoJson& payload = kvoField(queued, "payload");
        return kvoPellarEventIsKind(queued, QStringLiteral("team.season.reset"), teamId) &&
               payload.is_object() && pellarEpochOf(payload) >= epoch;
    });
}

// Turns an exception from the work below into the result failed, so that one bad event does not
// end its batch. It owns the event and the peer, which applyPellarEventNow takes only by
// reference.
QCoro::Task<KvoPellarApplyResult> KvoPellarSync::_applyPellarEvent(KvoJson event, std::optional<QString> peer,
                                                                   BatchSave* batch) {
    const std::shared_ptr<bool> alive = m_alive;
    QString failure;
    try {
        // The await has to stand inside the try block; returning the task itself would let its
        // exceptions pass by.
        co_return co_await applyPellarEventNow(event, peer, batch);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unbekannter Fehler");
    }
    // The exception may have come after a wait during which the object went; then only the result
    // is returned.
    if (*alive) {
        m_host.pellarAppendLog(QStringLiteral("Pellar-Event konnte nicht angewendet werden: ") + failure);
        _appendPellarJournal(QStringLiteral("failed"), event, QStringLiteral("in"), peer, failure);
    }
    co_return KvoPellarApplyResult::failed;
}

// Passes an event through three gates before its handler runs: the team must exist, the season
// must match or be newer, and the markers must not be older than what is held here. Ignored is a
// settled result that the batch acknowledges; a throw makes the event count as failed, to be tried
// again.
QCoro::Task<KvoPellarApplyResult> KvoPellarSync::applyPellarEventNow(const KvoJson& event,
                                                                     const std::optional<QString>& peer,
                                                                     BatchSave* batch) {
    const std::shared_ptr<bool> alive = m_alive;
    const QString type = kvoReadText(kvoField(event, "type"));
    const QString teamId = kvoReadText(kvoField(event, "teamId"));
    // A copy, because values that lose against a newer local marker are taken out of it below.
    KvoJson payload = pellarPayloadOf(event);
    const QString sourceName = pellarSourceNameOf(event);
    const std::optional<double> marker = _readTeamModifiedMarker(payload);
    const bool cutEvent = type.startsWith(QLatin1String("team.cut"));
    // The team-level values the event sets and is taken for, each with its marker.
    std::vector<std::pair<QString, std::optional<KvoFieldMarker>>> takenFields;

    // Events without a team skip the season and marker checks and go straight to the handler.
    if (!teamId.isEmpty()) {
        const std::optional<KvoTeam> local = teamById(teamId);
        if (!local) {
            co_return KvoPellarApplyResult::ignored;
        }
        const double incoming = pellarEpochOf(payload);
        const double own = local->seasonEpoch();
        // Epochs that differ by no more than the tolerance are the same season: then neither this
        // test nor its counterpart below holds, and the event goes on to the markers.
        const bool newer = incoming > own + kvoPellarSeasonTolerance;
        // This stands before the test for an older season, so an outdated reset is dropped without
        // queueing a reset in reply.
        if (type == QLatin1String("team.season.reset") && !newer) {
            co_return KvoPellarApplyResult::ignored;
        }
        if (own > incoming + kvoPellarSeasonTolerance) {
            // The event belongs to a season already archived here. The sender is told of the
            // current one by a reset in the outbox, and a queued reset that covers it stops a run
            // of old events from adding one each.
            if (!queuedSeasonResetCovers(teamId, own)) {
                KvoJson reset = KvoJson::object();
                reset["seasonEpoch"] = own;
                reset["seasonLabel"] = kvoToUtf8(local->seasonLabel());
                _queuePellarEvent(QStringLiteral("team.season.reset"), reset, teamId);
            }
            _appendPellarJournal(QStringLiteral("ignored_archived_season"), event, QStringLiteral("in"),
                                 peer);
            co_return KvoPellarApplyResult::ignored;
        }
        if (newer) {
            // Plain locals: temporaries of a conditional inside a co_await expression are not safe here.
            const KvoJson& labelValue = kvoField(payload, "seasonLabel");
            QString label = QStringLiteral("Neue Saison");
            if (!labelValue.is_null()) {
                label = kvoCleanIncomingTeamText(kvoReadText(labelValue));
            }
            QString source = QStringLiteral("einem verbundenen Gerät");
            if (!sourceName.isEmpty()) {
                source = sourceName;
            }
            // The team moves to the event's season first, so that the event is then applied to the
            // new season and not to the one being archived.
            co_await m_host.pellarArchiveAndResetSeason(*local, label, incoming, source);
            if (!*alive) {
                co_return KvoPellarApplyResult::ignored;
            }
            if (type == QLatin1String("team.season.reset")) {
                // The archive reports its own failures; a team still in its old season has not
                // taken the reset, so the sender (or the deferred list) tries it again.
                const std::optional<KvoTeam> after = teamById(teamId);
                // Only a team that still exists with another epoch counts as a failure; one that
                // has gone in the meantime has nothing left to reset.
                if (after && std::abs(after->seasonEpoch() - incoming) > kvoPellarSeasonTolerance) {
                    throw std::runtime_error("Saisonwechsel wurde nicht übernommen");
                }
                co_return KvoPellarApplyResult::applied;
            }
        }
        // The reset may have replaced the team, so the earlier copy no longer serves for comparing
        // markers.
        const std::optional<KvoTeam> current = teamById(teamId);
        const QStringList fieldKeys = current ? kvoPellarFieldKeys(type, payload, *current) : QStringList();
        // A cut order from a sender without field markers is taken as such senders expect, and
        // leaves the order's marker as it was.
        const bool unmarkedOrder =
            type == QLatin1String("team.cuts.order") && kvoField(payload, "fieldModified").is_null();
        // Three paths follow: events with field keys are judged value by value, other non-cut
        // events by the team's marker, and the remaining cut events by neither here, since their
        // cuts are settled in the merge. An unmarked order takes that last path too, because its
        // type also starts with "team.cut".
        if (!fieldKeys.isEmpty() && !unmarkedOrder) {
            // A team-level value is compared with the marker of that value alone: a change of
            // another value (a cut, the other volume) made here later does not hide it. Of several
            // values (the volumes) those whose marker is older stay, and leave the payload.
            const QString source = kvoReadText(kvoField(event, "sourceServerId"));
            for (const QString& key : fieldKeys) {
                std::optional<KvoFieldMarker> incoming =
                    kvoPellarEventValueMarker(payload, source, key, fieldKeys);
                // Reading current is sound here: without a team there are no field keys and the
                // loop is not reached.
                if (kvoPellarFieldChangeTaken(incoming, current->fieldMarkers().marker(key))) {
                    takenFields.emplace_back(key, std::move(incoming));
                } else if (fieldKeys.size() > 1) {
                    // If volMain is newer but volCz older, volCz leaves the payload and the
                    // handler falls back to the team's own value. A single value needs no removal,
                    // since its event ends just below.
                    payload.erase(kvoToUtf8(key));
                }
            }
            if (takenFields.empty()) {
                _appendPellarJournal(QStringLiteral("ignored_older_team_marker"), event, QStringLiteral("in"),
                                     peer);
                co_return KvoPellarApplyResult::ignored;
            }
        } else if (!cutEvent) {
            // The whole team's marker decides. With a marker of 50 here, an event with 49 or none
            // is ignored and one with 50 passes; a team without a marker takes the event.
            const std::optional<double> own = current ? current->teamModified() : std::nullopt;
            if (own && (!marker || *marker < *own)) {
                _appendPellarJournal(QStringLiteral("ignored_older_team_marker"), event, QStringLiteral("in"),
                                     peer);
                co_return KvoPellarApplyResult::ignored;
            }
        }
    }
    // The handler, and for a team-level value its marker: the value now holds the event's.
    const auto handle = [&]() {
        // When the handler took nothing, the markers stay as they were; raising them would make
        // later events with the real value look old.
        if (!runPellarHandler(type, teamId, payload, marker, peer, event)) {
            return false;
        }
        for (const auto& taken : takenFields) {
            // Each marker goes onto the team as the handler left it, because the callback receives
            // the stored team and not an earlier copy.
            m_host.pellarReplaceTeam(teamId, [&](const KvoTeam& team) {
                return kvoPellarWithFieldMarker(team, taken.first, taken.second);
            });
        }
        return true;
    };

    if (batch) {
        // The batch makes the state change, the reload and the save once for all its events.
        if (!handle()) {
            // The batch is left untouched, so an ignored event causes no reload, backup or
            // "applied" line.
            co_return KvoPellarApplyResult::ignored;
        }
        batch->teamsChanged = true;
        batch->backup = true;
        batch->applied.push_back(event);
        co_return KvoPellarApplyResult::applied;
    }
    // Without a batch the event does for itself what the batch receipt does once at its end:
    // compare the track, mark the teams, save with a backup and then write the journal.
    const auto before = currentTeamTrack();
    const bool changed = handle();
    if (m_host.pellarMounted()) {
        m_host.pellarRebuild();
    }
    if (currentTeamTrack() != before) {
        m_host.pellarReloadCurrentTrack();
    }
    if (!changed) {
        co_return KvoPellarApplyResult::ignored;
    }
    m_host.pellarMarkTeamsChanged();
    co_await m_host.pellarSaveLocalStateWithBackup();
    if (!*alive) {
        // The save is done, so the event counts as applied; only its journal line is left out.
        co_return KvoPellarApplyResult::applied;
    }
    _appendPellarJournal(QStringLiteral("applied"), event, QStringLiteral("in"), peer);
    co_return KvoPellarApplyResult::applied;
}

// Makes the change for one event type and returns false when nothing was taken. It has no waits,
// so the team looked up at its start stays current until a handler replaces it. Saving, field
// markers and the "applied" journal line are left to the caller.
bool KvoPellarSync::runPellarHandler(const QString& type, const QString& teamId, const KvoJson& payload,
                                     std::optional<double> marker, const std::optional<QString>& peer,
                                     const KvoJson& event) {
    // Returns true even if the new values equal the old ones: the event was taken, and its marker
    // must be recorded.
    const auto replace = [&](const std::function<KvoTeam(const KvoTeam&)>& transform) {
        m_host.pellarReplaceTeam(teamId, transform);
        return true;
    };
    // Keeps a missing program apart from one given as text; the merge later reads a missing one as
    // empty.
    const auto optionalProgram = [&]() -> std::optional<QString> {
        const KvoJson& value = kvoField(payload, "programId");
        return value.is_null() ? std::nullopt : std::optional<QString>(kvoReadText(value));
    };
    const std::optional<KvoTeam> team = teamById(teamId);
    // False for each id when the team is unknown.
    const auto hasProgram = [&](const QString& programId) {
        const KvoMainProgramList programs = team ? team->resolvedMainPrograms() : KvoMainProgramList();
        return std::any_of(programs.begin(), programs.end(),
                           [&](const KvoMainProgram& program) { return program.id() == programId; });
    };

    if (type == QLatin1String("team.delete")) {
        // A team is never deleted from afar: the wish is journalled and the event ends as ignored.
        _appendPellarJournal(QStringLiteral("ignored_manual_delete_required"), event, QStringLiteral("in"),
                             peer);
        return false;
    }
    if (type == QLatin1String("teams.reorder")) {
        // Stands before the team check below because it concerns the whole list and needs no team.
        // An order without ids changes nothing.
        const QStringList order = kvoPellarOrderIds(kvoField(payload, "order"));
        if (order.isEmpty()) {
            return false;
        }
        m_host.pellarSetTeams(kvoPellarOrderedByIds<KvoTeam>(m_host.pellarTeams(), order,
                                                             [](const KvoTeam& t) { return t.id(); }));
        return true;
    }
    if (!team) {
        return false;
    }
    if (type == QLatin1String("team.volumes")) {
        return replace([&](const KvoTeam& t) {
            KvoTeam::Changes changes;
            changes.volMain = kvoReadVolumeValue(kvoField(payload, "volMain"), t.volMain());
            // A volume missing from the payload, also one removed because its marker was older, is
            // read with the team's present value as the fallback.
            changes.volCz = kvoReadVolumeValue(kvoField(payload, "volCz"), t.volCz());
            return kvoPellarStampMarker(t.copyWith(changes), marker);
        });
    }
    if (type == QLatin1String("team.segments")) {
        const KvoJson& segments = kvoField(payload, "segments");
        bool any = false;
        if (segments.is_array()) {
            int position = 0;
            for (const KvoJson& entry : segments) {
                if (entry.is_object()) {
                    // The merge stands left of the ||, so it runs for each cut; the other way
                    // round, the first change would stop the later cuts from being merged.
                    any = _mergeIncomingPellarCut(teamId, KvoSegment::fromJson(entry), position,
                                                  optionalProgram()) ||
                          any;
                }
                // Entries that are no object count too, so the cuts keep their places in the
                // sender's list: for a cut, a null and a cut the positions are 0 and 2.
                ++position;
            }
        }
        return any;
    }
    if (type == QLatin1String("team.cut.upsert")) {
        const KvoJson& cut = kvoField(payload, "cut");
        if (!cut.is_object()) {
            return false;
        }
        return _mergeIncomingPellarCut(teamId, KvoSegment::fromJson(cut),
                                       kvoReadCommandInt(kvoField(payload, "index"), 0), optionalProgram());
    }
    if (type == QLatin1String("team.cuts.order")) {
        const QStringList order = kvoPellarOrderIds(kvoField(payload, "order"));
        if (order.isEmpty()) {
            return false;
        }
        QString programId = kvoReadText(kvoField(payload, "programId")).trimmed();
        // A program that is named but unknown here refuses the order instead of sorting the active
        // program by mistake; only an empty name means the active one.
        if (!programId.isEmpty() && !hasProgram(programId)) {
            return false;
        }
        if (programId.isEmpty()) {
            programId = team->resolvedActiveProgramId();
        }
        return replace([&](const KvoTeam& t) {
            KvoMainProgramList programs = t.resolvedMainPrograms();
            for (KvoMainProgram& program : programs) {
                if (program.id() == programId) {
                    program = program.copyWith(
                        {.segments = kvoPellarOrderedByIds<KvoSegment>(
                             program.segments(), order, [](const KvoSegment& cut) { return cut.syncId(); })});
                }
            }
            // No team marker is stamped here; an order that came with a field marker gets it from
            // the caller.
            return t.withMainPrograms(programs);
        });
    }
    if (type == QLatin1String("team.meta")) {
        return replace([&](const KvoTeam& t) {
            // A missing key leaves the change unset, whereas a key with empty text is passed on as
            // a new, empty value.
            const auto text = [&](const char* key) -> std::optional<QString> {
                const KvoJson& value = kvoField(payload, key);
                return value.is_null() ? std::nullopt
                                       : std::optional<QString>(kvoCleanIncomingTeamText(kvoReadText(value)));
            };
            KvoTeam::Changes changes;
            changes.name = text("name");
            changes.category = text("category");
            changes.club = text("club");
            if (const KvoJson& setup = kvoField(payload, "musicSetup"); !setup.is_null()) {
                changes.musicSetup = kvoNormalizeTeamMusicSetup(setup);
            }
            return kvoPellarStampMarker(t.copyWith(changes), marker);
        });
    }
    if (type == QLatin1String("team.pauseResetMode")) {
        return replace([&](const KvoTeam& t) {
            const KvoJson& value = kvoField(payload, "pauseResetMode");
            KvoTeam::Changes changes;
            // Only a real true switches the mode on; a missing value or another type counts as
            // false.
            changes.pauseResetMode = value.is_boolean() && value.get<bool>();
            return kvoPellarStampMarker(t.copyWith(changes), marker);
        });
    }
    if (type == QLatin1String("team.eightCounts")) {
        const QString programId = kvoReadText(kvoField(payload, "programId")).trimmed();
        // Unlike the cut order there is no fallback to the active program: anchors belong to one
        // program's music, so it must be named and known.
        if (!hasProgram(programId)) {
            return false;
        }
        const KvoAnchorList anchors = kvoReadEightCountAnchors(kvoField(payload, "anchors"));
        return replace([&](const KvoTeam& t) {
            KvoMainProgramList programs = t.resolvedMainPrograms();
            for (KvoMainProgram& program : programs) {
                if (program.id() == programId) {
                    program = program.copyWith({.eightCountAnchors = anchors});
                }
            }
            return kvoPellarStampMarker(t.withMainPrograms(programs), marker);
        });
    }
    if (type == QLatin1String("team.activeProgram")) {
        const QString programId = kvoReadText(kvoField(payload, "programId"));
        // An unknown id would leave the team pointing at a program it does not have.
        if (!hasProgram(programId)) {
            return false;
        }
        return replace([&](const KvoTeam& t) { return t.withActiveProgram(programId); });
    }
    // "team.upsert", "team.snapshot", "team.cut.delete", the track types and anything unknown.
    return false;
}

// Merges one incoming cut into the stored team and returns whether the team changed. Both the
// single upsert and the list of segments end here. The merge works on a copy, so the stored team
// stays as it is until the result is put in place.
bool KvoPellarSync::_mergeIncomingPellarCut(const QString& teamId, const KvoSegment& cut, int index,
                                            const std::optional<QString>& programId) {
    const std::optional<KvoTeam> team = teamById(teamId);
    if (!team) {
        return false;
    }
    // The cut's contents are cleaned before they are compared or stored. A missing program is
    // passed as empty text.
    const KvoPellarCutMerge merge =
        kvoMergePellarCut(*team, kvoCleanIncomingCut(cut), index, programId.value_or(QString()));
    if (merge.unknownProgram) {
        // Reading programId relies on the merge reporting an unknown program only for one that was
        // given.
        m_host.pellarAppendLog(QStringLiteral("Pellar: Unbekanntes Programm ") + programId->trimmed() +
                               QStringLiteral(" für ") + team->name() +
                               QStringLiteral("; Cut wurde nicht dem aktiven Programm zugeordnet."));
        return false;
    }
    if (!merge.changed) {
        return false;
    }
    // The whole team is replaced by the merged one. That loses nothing, because there is no wait
    // between the lookup above and this line.
    m_host.pellarReplaceTeam(teamId, [&](const KvoTeam&) { return merge.team; });
    // The merge kept something the sender's cut does not have, so the merged cut goes into the
    // outbox for the others to catch up. It is queued after the team is stored, and only a real
    // conflict is also logged for the user.
    if (merge.sendBack) {
        _queueCutUpsert(merge.team, *merge.sendBack, merge.sendBackIndex, merge.programId);
        if (merge.conflict) {
            m_host.pellarAppendLog(
                QStringLiteral("Pellar: Cut „") + merge.sendBack->name() + QStringLiteral("“ für „") +
                team->name() +
                QStringLiteral("“ automatisch nach dem neuesten Änderungsstand zusammengeführt."));
        }
    }
    return true;
}
