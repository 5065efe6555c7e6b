// Pellar's periodic pull: the sync run with one peer and the heartbeat that starts it.
#include "kvo_pellar_songs.h"
#include "kvo_pellar_sync.h"

#include "kvo_pellar_answer.h"
#include "kvo_pellar_event.h"
#include "kvo_pellar_peer_base.h"
#include "kvo_pellar_receipt_rules.h"
#include "kvo_pellar_status.h"
#include "kvo_pellar_sync_run_rules.h"
#include "model/kvo_incoming_team.h"
#include "model/kvo_marker_lead.h"
#include "util/kvo_iso_time.h"
#include "util/kvo_lenient.h"

#include <algorithm>
#include <cmath>

namespace {

// A heartbeat asks the peers for their state, turns the number of answers into the shown status
// and then pulls from those that answered; a manual pass runs the same pull for all peers. The
// pull settles seasons first, because only teams that end up in one season go on to the cut and
// song steps. It then saves what changed and starts sending the outbox. Shared flags keep a second
// check or pull from overlapping the first, and after each wait the code tests the alive flag
// before it touches a member again.
constexpr int kvoPellarHeartbeatMs = 5000;

// Tells whether the outbox already holds this revision of a cut for the same team and program, so
// that repeated runs do not queue it again before it is delivered. The cut's id is not compared:
// another revision of the same cut does not match and can still be queued.
bool pellarRunUpsertWaits(const KvoSharedJsonList& outbox, const QString& teamId, const QString& programId,
                          const QString& revision) {
    return std::any_of(outbox.begin(), outbox.end(), [&](const KvoJson& queued) {
        const KvoJson& payload = kvoField(queued, "payload");
        const KvoJson& cut = kvoField(payload, "cut");
        return kvoPellarEventIsKind(queued, QStringLiteral("team.cut.upsert"), teamId) &&
               kvoReadText(kvoField(payload, "programId")) == programId && cut.is_object() &&
               kvoReadText(kvoField(cut, "revision")) == revision;
    });
}

} // namespace

// ---- Heartbeat ----

void KvoPellarSync::_startPellarHeartbeat() {
    // Dropping the old timer first makes a repeated call restart the interval, and leaves no timer
    // behind once the last peer is gone.
    _pellarHeartbeatTimer.reset();
    if (!_pellarPeers.isEmpty()) {
        // Without this direct call the first check would come only after 5000 ms.
        startUnawaited(_checkPellarHeartbeat(), QStringLiteral("Pellar fehlgeschlagen: "));
        _pellarHeartbeatTimer = m_clock.createTimer();
        connect(_pellarHeartbeatTimer.get(), &KvoTimer::timeout, this, [this]() {
            startUnawaited(_checkPellarHeartbeat(), QStringLiteral("Pellar fehlgeschlagen: "));
        });
        _pellarHeartbeatTimer->start(kvoPellarHeartbeatMs);
    } else if (m_host.pellarMounted() && _pellarStatus != QLatin1String("Nicht verbunden")) {
        setStatus(QStringLiteral("Nicht verbunden"));
    }
    // Runs with or without peers, so a host that has none yet can still find one.
    _startPellarDiscovery();
}

QCoro::Task<> KvoPellarSync::_checkPellarHeartbeat() {
    // A tick that meets a check, run or send still under way is dropped, not queued; a later tick
    // looks again.
    if (_pellarHeartbeatRunning || _pellarSyncRunning || _pellarSending) {
        co_return;
    }
    // The local copy keeps the flag itself alive, so it can still be read after a wait during
    // which this object was destroyed. Reading m_alive at that point would touch freed memory.
    const std::shared_ptr<bool> alive = m_alive;
    _pellarHeartbeatRunning = true;
    QStringList reachable;
    for (const QString& address : _pellarPeers.values()) {
        const std::optional<QUrl> base = kvoNormalizePellarPeerBase(address);
        if (!base) {
            // An address that cannot be normalised is not asked, yet it still counts in the number
            // of peers given to the verdict below.
            continue;
        }
        try {
            const KvoJson state = co_await _fetchPellarPeerState(*base);
            if (!*alive) {
                co_return;
            }
            const QString peerId = kvoReadText(kvoField(state, "pellarServerId")).trimmed();
            // An answer without an id, or with this host's own id, skips the mapping but still
            // counts as reachable.
            if (!peerId.isEmpty() && peerId != _pellarServerId && !notePellarPeerAnswer(peerId, address)) {
                // Another connected address answers as that id: this one is not that peer.
                continue;
            }
            reachable.append(address);
        } catch (...) {
            // A failed fetch only leaves the address out of the reachable list; the loop goes on
            // with the next peer.
            if (!*alive) {
                co_return;
            }
        }
    }
    if (!m_host.pellarMounted()) {
        _pellarHeartbeatRunning = false;
        co_return;
    }
    // The peer count is read after the fetches, because noting an answer can drop another
    // connected address.
    const QString verdict =
        kvoPellarHeartbeatVerdict(static_cast<int>(reachable.size()), static_cast<int>(_pellarPeers.size()),
                                  _pellarOutbox.empty(), _pellarLastSyncAt.has_value());
    // Logging hangs on a change of verdict: a sole peer that stays away for a minute is checked
    // about 12 times but logged as unreachable once.
    if (verdict != _pellarStatus) {
        if (verdict == QLatin1String("Nicht erreichbar")) {
            m_host.pellarAppendLog(QStringLiteral(
                "Pellar: Partner derzeit nicht erreichbar; Wiederverbindung läuft im Hintergrund."));
        } else if (_pellarStatus == QLatin1String("Nicht erreichbar")) {
            m_host.pellarAppendLog(QStringLiteral("Pellar: Partner wieder erreichbar."));
        }
        setStatus(verdict);
    }
    // Cleared before the pulls start; while one is under way, _pellarSyncRunning keeps the next
    // check out instead.
    _pellarHeartbeatRunning = false;
    // During playback the status above is still kept current; just the pulls are left to a later
    // check.
    if (m_host.pellarPlaybackBusy()) {
        co_return;
    }
    for (const QString& address : reachable) {
        // Waited for one by one, since a run started during another is dropped and its peer would
        // be skipped.
        co_await _runPellarSync(false, address);
        if (!*alive) {
            co_return;
        }
    }
}

// ---- Sync run ----

QCoro::Task<> KvoPellarSync::_runAllPellarSync() {
    const std::shared_ptr<bool> alive = m_alive;
    // The list is copied because a run can remove an address from _pellarPeers when its peer has
    // moved.
    for (const QString& address : QStringList(_pellarPeers.values())) {
        co_await _runPellarSync(true, address);
        if (!*alive) {
            co_return;
        }
    }
}

// Pulls from the given address, or from the primary one when none is given. The order of the steps
// matters: the season step fills mergeSet, and cuts and songs are handled for those teams alone.
// An error after the running flag is set skips the remaining steps and ends in the log.
QCoro::Task<> KvoPellarSync::_runPellarSync(bool manual, std::optional<QString> peerAddress) {
    if (_pellarSyncRunning) {
        co_return;
    }
    const std::optional<QUrl> base =
        kvoNormalizePellarPeerBase(peerAddress.value_or(_pellarPeerAddress).trimmed());
    if (!base) {
        co_return;
    }
    // The normalised text, not the caller's spelling, is the key into the peers, the failure
    // counts and the retry times.
    const QString address = kvoPellarPeerBaseText(*base);
    const std::shared_ptr<bool> alive = m_alive;
    if (manual) {
        // A run the user asked for lifts the backoff, so the address starts again with no failures
        // and no waiting time.
        _pellarFailureCounts.remove(address);
        _pellarNextRetryAt.remove(address);
    }
    if (!m_host.pellarServerRunning()) {
        if (!manual) {
            co_return;
        }
        // The running flag is not set yet, which lets the sync begun by the server's start go
        // ahead; hence the flag is tested again after the wait.
        co_await m_host.pellarStartServer();
        // The server's start runs its own sync once bound; this run then has nothing to add.
        if (!*alive || _pellarSyncRunning) {
            co_return;
        }
    }
    // From here on, the returns before the end are taken only when the object is gone. An early
    // return for another reason would leave the flag set, and later runs would all be dropped.
    _pellarSyncRunning = true;
    if (m_host.pellarMounted()) {
        setStatus(QStringLiteral("Synchronisiere..."));
    }
    QString failure;
    try {
        const KvoJson state = co_await _fetchPellarPeerState(*base);
        if (!*alive) {
            co_return;
        }
        // The peer's id: an address it answered on before gives way to this one, unless the peer
        // still answers there.
        const QString peerIdAsSent = kvoReadText(kvoField(state, "pellarServerId"));
        // The trimmed id serves for comparing and mapping, while a deferred season reset below
        // carries the id as it was sent.
        const QString peerId = peerIdAsSent.trimmed();
        if (!peerId.isEmpty() && peerId != _pellarServerId) {
            const QString* previous = _pellarPeerAddressByServerId.find(peerId);
            // Copied before notePellarPeerAnswer maps the id to the new address; afterwards the
            // earlier one could no longer be looked up.
            const QString old = previous ? *previous : QString();
            if (!notePellarPeerAnswer(peerId, address)) {
                throw KvoPellarError(QStringLiteral("Die Server-ID von ") + address +
                                     QStringLiteral(" gehört einem verbundenen Partner unter ") + old);
            }
            // If the id was mapped to address A and now answers at B, A leaves the peers with its
            // answer time and B joins them.
            if (!old.isEmpty() && old != address) {
                _pellarPeers.remove(old);
                _pellarLastAnswerAt.remove(old);
            }
            _pellarPeers.insert(address);
        }
        const KvoOrderedMap<KvoJson> peerTeams = kvoPellarTeamMapFromJson(kvoField(state, "teams"));
        // Serves as a membership test only: a team known to the peer alone is not created here.
        // The team's values are read anew in the loop, since an archive step can wait and the
        // teams may change meanwhile.
        const KvoOrderedMap<KvoJson> localTeams = kvoLocalPellarTeamMap(m_host.pellarTeams());
        const bool mobile = _pellarStateIsMobile(state);
        const QStringList mobileSelection = _pellarSelectedTeamIdsFromState(state);
        const QString sourceName = kvoPellarPeerSourceName(state, address);
        // What the peer holds back while it plays is on its way already.
        const KvoPellarPeerDeferred peerDeferred =
            KvoPellarPeerDeferred::fromJson(kvoField(state, "pellarDeferredEvents"));

        // Seasons: a newer peer season resets the local one (later while playback is busy), a
        // newer local one is announced; only teams in one season merge their cuts.
        QStringList mergeSet;
        bool deferredChanged = false;
        for (const auto& [teamId, peerTeam] : peerTeams.entries()) {
            if (!localTeams.contains(teamId) || (mobile && !mobileSelection.contains(teamId))) {
                continue;
            }
            const std::optional<KvoTeam> local = teamById(teamId);
            if (!local) {
                continue;
            }
            const double own = local->seasonEpoch();
            const double theirs = kvoPellarPeerSeasonEpoch(peerTeam);
            // The skip also keeps the team out of mergeSet, so its cuts and songs are left alone
            // in this run.
            if (kvoMarkerBeyondLead(theirs, _nowMarker())) {
                // A season from a clock far ahead would archive this one for good: not taken.
                continue;
            }
            const KvoJson& labelValue = kvoField(peerTeam, "seasonLabel");
            QString label = QStringLiteral("Neue Saison");
            if (!labelValue.is_null()) {
                label = kvoCleanIncomingTeamText(kvoReadText(labelValue));
            }
            // Three cases follow: the peer's season is newer, the local one is newer, or both lie
            // within the tolerance and count as the same season.
            if (theirs > own + kvoPellarSeasonTolerance) {
                if (m_host.pellarPlaybackBusy()) {
                    // The id is built from the peer, the team and the season, so further runs
                    // during the same playback find the waiting reset and do not store it twice.
                    const QString resetId = kvoPellarDeferredSeasonResetId(peerIdAsSent, teamId, theirs);
                    const bool stored =
                        std::any_of(_pellarDeferredEvents.begin(), _pellarDeferredEvents.end(),
                                    [&](const KvoJson& waiting) {
                                        return kvoReadText(kvoField(waiting, "id")) == resetId;
                                    });
                    if (!stored) {
                        KvoJson reset = KvoJson::object();
                        reset["id"] = kvoToUtf8(resetId);
                        reset["sourceServerId"] = kvoToUtf8(peerIdAsSent);
                        reset["_sourceName"] = kvoToUtf8(sourceName);
                        reset["createdAt"] = kvoToUtf8(kvoIsoFromMicros(m_clock.nowMicros()));
                        reset["type"] = "team.season.reset";
                        reset["teamId"] = kvoToUtf8(teamId);
                        reset["payload"] = {{"seasonEpoch", theirs}, {"seasonLabel", kvoToUtf8(label)}};
                        _pellarDeferredEvents.push_back(std::move(reset));
                        deferredChanged = true;
                    }
                    // Until the reset is applied the two hosts are in different seasons, so the
                    // team must not reach the cut merge.
                    continue;
                }
                co_await m_host.pellarArchiveAndResetSeason(*local, label, theirs, sourceName);
                if (!*alive) {
                    co_return;
                }
                // The team is read again because the reset may not have taken effect; its cuts are
                // merged only if it now stands in the peer's season.
                const std::optional<KvoTeam> after = teamById(teamId);
                if (after && std::abs(after->seasonEpoch() - theirs) <= kvoPellarSeasonTolerance) {
                    mergeSet.append(teamId);
                }
            } else if (own > theirs + kvoPellarSeasonTolerance) {
                // The reset is announced once: not while one that covers this season is queued,
                // nor while the peer reports holding it back. The team joins the merge in a later
                // run, when both seasons agree.
                if (!queuedSeasonResetCovers(teamId, own) && !peerDeferred.holdsSeason(teamId, own)) {
                    KvoJson reset = KvoJson::object();
                    reset["seasonEpoch"] = own;
                    reset["seasonLabel"] = kvoToUtf8(local->seasonLabel());
                    _queuePellarEvent(QStringLiteral("team.season.reset"), reset, teamId);
                }
            } else {
                mergeSet.append(teamId);
            }
        }

        // Cuts, in one synchronous step: the peer's cuts merge in, local cuts the peer lacks or
        // holds in an older revision go out.
        bool cutsChanged = false;
        // A merge can add a conflict without changing a team, so the count is compared later to
        // decide on saving.
        const std::size_t conflictsBefore = _pellarCutConflicts.size();
        // Keep this block free of co_await: it reads teams and writes whole ones back, and a wait
        // in between could let another change be overwritten.
        if (m_host.pellarMounted()) {
            for (const QString& teamId : mergeSet) {
                const KvoJson* peerTeam = peerTeams.find(teamId);
                const std::optional<KvoTeam> before = teamById(teamId);
                if (!peerTeam || !before) {
                    continue;
                }
                const KvoMainProgramList localPrograms = before->resolvedMainPrograms();
                for (const auto& [programId, peerCuts] : kvoPellarPeerCutsByProgram(teamId, *peerTeam)) {
                    // A program that only the peer has is skipped, not created.
                    if (std::none_of(localPrograms.begin(), localPrograms.end(),
                                     [&id = programId](const KvoMainProgram& p) { return p.id() == id; })) {
                        continue;
                    }
                    const double now = _nowMarker();
                    // The index is the place in the peer's list and does not close up over refused
                    // cuts: if cut 1 of 0, 1, 2 is refused, the last one still merges with index
                    // 2.
                    for (qsizetype i = 0; i < peerCuts.size(); ++i) {
                        // A cut whose time comes from a clock far ahead is not taken, as its event
                        // would not be.
                        const std::optional<double> at = peerCuts[i].modifiedAt();
                        if (at && kvoMarkerBeyondLead(*at, now)) {
                            continue;
                        }
                        // The merge stands left of the || on purpose; the other way round, the
                        // first change would short-circuit the merges of all later cuts.
                        cutsChanged =
                            _mergeIncomingPellarCut(teamId, peerCuts[i], static_cast<int>(i), programId) ||
                            cutsChanged;
                    }
                    // Read again because the merges may have replaced the team, which makes the
                    // copy in before stale.
                    std::optional<KvoTeam> team = teamById(teamId);
                    if (!team) {
                        continue;
                    }
                    // One order for both: the peer's when its marker wins, so a reorder made on
                    // both hosts at once ends the same on both. A marker from a clock far ahead
                    // counts as none.
                    std::optional<KvoFieldMarker> orderMarker =
                        kvoPellarPeerCutOrderMarker(*peerTeam, programId);
                    if (orderMarker && kvoMarkerBeyondLead(orderMarker->at, now)) {
                        orderMarker.reset();
                    }
                    if (const std::optional<KvoTeam> ordered = kvoPellarTeamWithPeerCutOrder(
                            *team, programId, peerCuts, orderMarker, peerId, _pellarServerId)) {
                        m_host.pellarReplaceTeam(teamId, [&](const KvoTeam&) { return *ordered; });
                        cutsChanged = true;
                        // The loop below then queues cuts with their positions in the new order.
                        team = ordered;
                    }
                    for (const KvoMainProgram& program : team->resolvedMainPrograms()) {
                        if (program.id() != programId) {
                            continue;
                        }
                        for (qsizetype i = 0; i < program.segments().size(); ++i) {
                            const KvoSegment& cut = program.segments()[i];
                            // A local cut goes out if it is ahead of the peer's, its revision is
                            // not already waiting in the outbox, and the peer does not hold it
                            // back during playback.
                            if (kvoPellarLocalCutAhead(cut, peerCuts) &&
                                !pellarRunUpsertWaits(_pellarOutbox, teamId, programId, cut.revision()) &&
                                !peerDeferred.holdsCut(teamId, programId, cut.revision())) {
                                _queueCutUpsert(*team, cut, static_cast<int>(i), programId);
                            }
                        }
                    }
                }
            }
            m_host.pellarRebuild();
        }

        // Songs of the teams in one season: differing versions become offers, equal ones clear them.
        bool songsChanged = false;
        {
            std::vector<KvoJson> localDescriptors = co_await _pellarSongDescriptors();
            if (!*alive) {
                co_return;
            }
            const KvoOrderedMap<KvoJson> localSongs = kvoPellarSongMap(KvoJson(localDescriptors));
            const KvoOrderedMap<KvoJson> peerSongs = kvoPellarSongMap(kvoField(state, "pellarSongs"));
            for (const auto& [key, peerSong] : peerSongs.entries()) {
                if (mergeSet.contains(kvoReadText(kvoField(peerSong, "teamId"))) &&
                    _mergePellarSongOffer(localSongs.find(key), address, peerId, peerSong, sourceName)) {
                    songsChanged = true;
                }
            }
            // The reconciliation gets the same descriptors that were just compared, one for each
            // song key.
            localDescriptors.clear();
            for (const auto& entry : localSongs.entries()) {
                localDescriptors.push_back(entry.second);
            }
            const bool pruned = co_await _reconcilePellarSongOffers(std::move(localDescriptors));
            if (!*alive) {
                co_return;
            }
            songsChanged = songsChanged || pruned;
        }

        // A conflict, an offer or a deferred reset needs saving too, but the backup is made only
        // when cuts or their order changed.
        if (cutsChanged || deferredChanged || _pellarCutConflicts.size() != conflictsBefore || songsChanged) {
            if (cutsChanged) {
                co_await m_host.pellarSaveLocalStateWithBackup();
            } else {
                co_await m_host.pellarSaveLocalState();
            }
            if (!*alive) {
                co_return;
            }
            _schedulePellarNotice();
        }
        if (!_pellarOutbox.empty()) {
            // Not waited for, so the run can finish while delivery goes on; the outbox may also
            // hold events from before this run.
            startUnawaited(_sendPellarEvents(),
                           QStringLiteral("Pellar-Events konnten nicht gesendet werden: "));
        }
        if (m_host.pellarMounted()) {
            _pellarLastSyncAt = m_clock.nowMillis();
            setStatus(_pellarCutConflicts.empty() && _pellarSongOffers.empty()
                          ? QStringLiteral("Synchron")
                          : QStringLiteral("Entscheidung offen"));
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unbekannter Fehler");
    }
    if (!*alive) {
        co_return;
    }
    // Tests for null, not for empty: an exception with an empty message gives an empty but
    // non-null text and still counts as a failure.
    if (!failure.isNull()) {
        m_host.pellarAppendLog(QStringLiteral("Pellar fehlgeschlagen: ") + failure);
        if (m_host.pellarMounted()) {
            setStatus(QStringLiteral("Nicht erreichbar"));
        }
    }
    // Reached after success and failure alike, so a failed run does not block the next one.
    _pellarSyncRunning = false;
}
