// Song descriptors and offers of KvoPellarSync: the thin members over the song rules.
#include "kvo_pellar_song_offers.h"
#include "kvo_pellar_songs.h"
#include "kvo_pellar_sync.h"
#include "util/kvo_iso_time.h"
#include "util/kvo_lenient.h"

#include <stdexcept>

namespace {

// Drops the bool so that the task has the plain type handed to startUnawaited. An exception from
// the reconciliation still passes through.
QCoro::Task<> pellarSongReconciliationDone(QCoro::Task<bool> reconciliation) {
    co_await std::move(reconciliation);
}

} // namespace

// The hashing object is made at the first request and works directly on the map
// _pellarSongHashCache, so new hashes appear there without a copying step.
QCoro::Task<QString> KvoPellarSync::_pellarContentHash(QString file, KvoPellarFileStatus status) {
    if (!_pellarSongHashing) {
        _pellarSongHashing = std::make_unique<KvoPellarSongHashCache>(_pellarSongHashCache);
    }
    return _pellarSongHashing->contentHash(std::move(file), status);
}

QCoro::Task<std::vector<KvoJson>> KvoPellarSync::_pellarSongDescriptors() {
    const std::shared_ptr<bool> alive = m_alive;
    // Every miss starts hashing at once (the workers take them in turn); then the results are
    // collected in library order.
    struct Pending {
        KvoPellarSongSlot slot;
        QString file;
        KvoPellarFileStatus status;
        QCoro::Task<QString> hash;
    };
    std::vector<Pending> pending;
    for (KvoPellarSongSlot& slot : kvoPellarDescribedSlots(m_host.pellarTeams())) {
        const std::optional<QString> file = m_host.pellarResolveLibraryFile(slot.reference);
        const std::optional<KvoPellarFileStatus> status = file ? kvoPellarFileStatus(*file) : std::nullopt;
        // A slot whose reference leads to no regular file is left out of the descriptors.
        if (status) {
            // The call runs up to its first wait before it returns, which is what starts the
            // hashing; the task is kept for the second loop.
            pending.push_back({std::move(slot), *file, *status, _pellarContentHash(*file, *status)});
        }
    }
    std::vector<KvoJson> descriptors;
    for (Pending& song : pending) {
        // A file that cannot be read throws here and ends the whole collection.
        const QString hash = co_await std::move(song.hash);
        if (!*alive) {
            throw std::runtime_error("Pellar beendet");
        }
        descriptors.push_back(kvoPellarSongDescriptor(song.slot, song.file, song.status.size,
                                                      song.status.modifiedMicros, hash));
    }
    co_return descriptors;
}

bool KvoPellarSync::_mergePellarSongOffer(const KvoJson* local, const QString& peerAddress,
                                          const QString& peerServerId, const KvoJson& peer,
                                          const QString& sourceName) {
    KvoPellarPeerSong song{local, peerAddress, peerServerId, peer, sourceName, std::nullopt};
    // The local season is passed along for a peer that sends none. An unknown team leaves it
    // empty, and the merge then uses 0.
    if (const std::optional<KvoTeam> team = teamById(kvoReadText(kvoField(peer, "teamId")))) {
        song.localTeamEpoch = team->seasonEpoch();
    }
    return kvoMergePellarSongOffer(
        {_pellarSongOffers, _pellarSongDecisions, _pellarDismissedSongVersions}, song,
        kvoIsoFromMicros(m_clock.nowMicros()),
        [this](const QString& status, const KvoJson& record, const std::optional<QString>& peerId) {
            _appendPellarJournal(status, record, QStringLiteral("in"), peerId);
        });
}

QCoro::Task<bool>
KvoPellarSync::_reconcilePellarSongOffers(std::optional<std::vector<KvoJson>> localDescriptors) {
    // Without offers there is nothing to compare, and the song files need not be hashed.
    if (_pellarSongOffers.empty()) {
        co_return false;
    }
    const std::shared_ptr<bool> alive = m_alive;
    std::vector<KvoJson> descriptors;
    // A caller that already has the descriptors hands them over and spares a second pass over the
    // files.
    if (localDescriptors) {
        descriptors = std::move(*localDescriptors);
    } else {
        descriptors = co_await _pellarSongDescriptors();
        if (!*alive) {
            co_return false;
        }
    }
    // From here to the assignment of the kept list nothing waits, so no offer merged meanwhile can
    // be lost.
    KvoPellarSongPrune prune = kvoPrunePellarSongOffers(
        _pellarSongOffers, m_host.pellarTeams(), descriptors, _pellarSongDecisions,
        _pellarDismissedSongVersions,
        [this](const QString& status, const KvoJson& record, const std::optional<QString>& peer) {
            _appendPellarJournal(status, record, QStringLiteral("in"), peer);
        });
    // Nothing was dropped, so the present list stays and neither a rebuild nor a save follows.
    if (!prune.dropped) {
        co_return false;
    }
    _pellarSongOffers = std::move(prune.kept);
    if (m_host.pellarMounted()) {
        m_host.pellarRebuild();
    }
    co_await m_host.pellarSaveLocalState();
    co_return true;
}

void KvoPellarSync::_startPellarSongReconciliation() {
    // Passes no descriptors, so the reconciliation collects them itself if there are offers. The
    // caller does not wait and does not learn the result.
    startUnawaited(pellarSongReconciliationDone(_reconcilePellarSongOffers()),
                   QStringLiteral("Pellar-Liedangebote konnten nicht abgeglichen werden: "));
}
