// Taking over an offered song version: download from the offer's sources, verification, the swap
// beside the target and the slot's new reference; a failure stays on the offer.
#include "kvo_pellar_answer.h"
#include "kvo_pellar_peer_base.h"
#include "kvo_pellar_retry.h"
#include "kvo_pellar_song_download.h"
#include "kvo_pellar_songs.h"
#include "kvo_pellar_sync.h"

#include "store/kvo_leftover_files.h"
#include "util/kvo_iso_time.h"
#include "util/kvo_lenient.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// The status is stored in the offer record, the message also goes to the journal and the log;
// _markPellarSongOfferFailure takes both as they are.
struct SongAcceptFailure {
    QString status;
    QString message;
};

// A missing or unreadable epoch reads as 0.0, so such an offer matches only a team whose own epoch
// lies within 0.001 of zero.
double songOfferEpoch(const KvoJson& offer) {
    return kvoReadDouble(kvoField(offer, "seasonEpoch")).value_or(0.0);
}

// A number taken to the nearest integer, else integer text, else 0.
qint64 songOfferInteger(const KvoJson& value) {
    // A rounding without a result also gives 0, which the callers read as "size unknown" or "no
    // failures yet".
    if (value.is_number()) {
        return kvoRoundHalfAwayFromZero(value.get<double>()).value_or(0);
    }
    if (value.is_string()) {
        return kvoParseInteger(value.get<std::string>()).value_or(0);
    }
    return 0;
}

// Team, season, program and playback as the acceptance needs them; the first that fails.
std::optional<SongAcceptFailure> songTargetFailure(const std::optional<KvoTeam>& team, const QString& slot,
                                                   double epoch, bool busy) {
    // Epochs are floating-point numbers, hence the tolerance: 100.0005 still matches 100.0,
    // 100.002 does not. This check comes first because the program lookup below dereferences the
    // team.
    if (!team || slot.isEmpty() || std::abs(team->seasonEpoch() - epoch) > 0.001) {
        return SongAcceptFailure{QStringLiteral("metadata_error"),
                                 QStringLiteral("Team oder Saison ist nicht mehr aktuell.")};
    }
    if (slot.startsWith(QLatin1String("program:"))) {
        // 8 is the length of "program:", so "program:abc" gives the id "abc".
        const QString programId = slot.mid(8);
        const KvoMainProgramList programs = team->resolvedMainPrograms();
        if (!programId.isEmpty() &&
            std::none_of(programs.begin(), programs.end(),
                         [&](const KvoMainProgram& program) { return program.id() == programId; })) {
            return SongAcceptFailure{
                QStringLiteral("metadata_error"),
                QStringLiteral("Das angebotene Hauptprogramm ist lokal nicht vorhanden.")};
        }
    }
    // Playback is asked last, so an offer whose team, season or program no longer fits is reported
    // as a metadata error and not as merely waiting.
    if (busy) {
        return SongAcceptFailure{QStringLiteral("waiting_for_idle"),
                                 QStringLiteral("Die Übernahme wartet bis zum Ende der Wiedergabe.")};
    }
    return std::nullopt;
}

// The slots of a team with their track references; "main" is the active program's slot too.
struct SongSlotReference {
    QString slot;
    QString reference;
};

// The active program's track can be listed twice, under its "program:" slot and under "main";
// songSameSlot treats these two names as one.
std::vector<SongSlotReference> songSlotReferences(const KvoTeam& team) {
    std::vector<SongSlotReference> references;
    for (const KvoMainProgram& program : team.resolvedMainPrograms()) {
        references.push_back({QStringLiteral("program:") + program.id(), program.track()});
    }
    references.push_back({QStringLiteral("main"), team.track()});
    references.push_back({QStringLiteral("cadenzo"), team.czTrack()});
    for (const KvoExtraTrack& extra : team.extraTracks()) {
        references.push_back({QStringLiteral("extra:") + extra.id(), extra.track()});
    }
    return references;
}

// Whether a slot of the team is the offered slot itself ("main" and the active program are one).
bool songSameSlot(const KvoTeam& team, const QString& slot, const QString& offered) {
    // With the active program "p1", "main" and "program:p1" compare equal, while "main" and
    // "program:p2" do not.
    const QString activeSlot = QStringLiteral("program:") + team.resolvedActiveProgramId();
    const auto canonical = [&](const QString& name) {
        return name == QLatin1String("main") ? activeSlot : name;
    };
    return canonical(slot) == canonical(offered);
}

// Modification time in microseconds since the Unix epoch, with the rest of the nanoseconds cut
// off: 5 s and 1999 ns give 5000001. Nothing is returned when stat fails.
std::optional<std::int64_t> songModifiedMicros(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000 + status.st_mtim.tv_nsec / 1000;
}

} // namespace

// Gives true only after the file is in place, the team refers to it and the state has been saved.
// The offer is taken by value, so the coroutine keeps its own copy across suspensions, and failure
// marks are written into that copy as well as into the listed offer.
QCoro::Task<bool> KvoPellarSync::_acceptPellarSongOffer(KvoJson offer) {
    const QString teamId = kvoReadText(kvoField(offer, "teamId"));
    const QString slot = kvoReadText(kvoField(offer, "slot"));
    const double epoch = songOfferEpoch(offer);
    // Trimmed and lower case, because the download compares it with a header brought into the same
    // form and with a lower-case hexadecimal digest.
    const QString expectedHash = kvoReadText(kvoField(offer, "contentHash")).trimmed().toLower();
    QString expectedRevision = kvoReadText(kvoField(offer, "revision")).trimmed();
    // Without a revision the hash stands in for it, so the source's revision header must then
    // repeat the hash.
    if (expectedRevision.isEmpty()) {
        expectedRevision = expectedHash;
    }
    if (const std::optional<SongAcceptFailure> failure =
            songTargetFailure(teamById(teamId), slot, epoch, m_host.pellarPlaybackBusy())) {
        co_await _markPellarSongOfferFailure(offer, failure->status, failure->message);
        co_return false;
    }
    const KvoJson& verified = kvoField(offer, "hashVerified");
    // Only a JSON true counts; the text "true" or the number 1 is refused. Without a hash there
    // would be nothing to check the downloaded bytes against.
    if (expectedHash.isEmpty() || !(verified.is_boolean() && verified.get<bool>())) {
        co_await _markPellarSongOfferFailure(
            offer, QStringLiteral("peer_upgrade_required"),
            QStringLiteral("Die Quelle muss zuerst auf die neue Pellar-Version aktualisiert werden."));
        co_return false;
    }
    KvoPellarSongFileOps& ops = _pellarSongFileOps ? *_pellarSongFileOps : kvoDefaultPellarSongFileOps();
    const qint64 expectedSize = songOfferInteger(kvoField(offer, "size"));
    // The coroutine holds its own share of the flag, so it can still be read after a suspension
    // during which this object may have ended.
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<QString> lastError;
    // Sources are tried in the order given until one succeeds. A failed attempt leaves its text in
    // lastError and the loop goes on, so the offer finally carries the message of the last failed
    // attempt.
    for (const KvoJson& source : kvoPellarOfferSources(offer)) {
        const QString serverId = kvoReadText(kvoField(source, "serverId")).trimmed();
        // The address now mapped to the server id wins over the one written in the offer, which
        // may be older; the offer's address is used when the id is empty or not mapped.
        const QString* known = serverId.isEmpty() ? nullptr : _pellarPeerAddressByServerId.find(serverId);
        const std::optional<QUrl> base =
            kvoNormalizePellarPeerBase(known ? *known : kvoReadText(kvoField(source, "address")));
        // A skipped source sets no lastError; if this happens to all of them, the general "Keine
        // Quelle erreichbar." is reported.
        if (!base) {
            continue;
        }
        // Declared outside the try block so that the cleanup after the catch can see it; empty
        // means there is nothing to remove.
        QString temp;
        try {
            // Read again for each source, since the team may have changed while an earlier
            // download was suspended.
            const std::optional<KvoTeam> team = teamById(teamId);
            const QString root = m_host.pellarLibraryRoot();
            // The body streams into a file beside the target, so the target is chosen first.
            const std::optional<QString> relative = kvoPellarSongTargetPath(
                offer,
                KvoPellarSongTargetInputs{
                    .teamName = team ? team->name() : QString(),
                    .slot = slot,
                    .libraryRoot = root,
                    .usedByOtherSlot =
                        [&](const QString& absolute) {
                            // Goes through the slots of every team and leaves out just the offered
                            // slot itself. Replacing that slot's own file in place thus stays
                            // possible, while a file that another slot also plays counts as taken.
                            for (const KvoTeam& local : m_host.pellarTeams()) {
                                for (const SongSlotReference& entry : songSlotReferences(local)) {
                                    if (local.id() == teamId && songSameSlot(local, entry.slot, slot)) {
                                        continue;
                                    }
                                    const std::optional<QString> file =
                                        m_host.pellarResolveLibraryFile(entry.reference);
                                    // The path passed in has already been through cleanPath, so
                                    // the resolved file needs the same treatment or equal files
                                    // could differ in spelling.
                                    if (file && QDir::cleanPath(*file) == absolute) {
                                        return true;
                                    }
                                }
                            }
                            return false;
                        },
                    .ops = &ops});
            if (!relative) {
                throw KvoPellarError(QStringLiteral("Kein gültiger Zielpfad für das Lied."));
            }
            const QString target = kvoPellarSongAbsolutePath(root, *relative);
            if (!ops.makeFolder(QFileInfo(target).absolutePath())) {
                throw KvoPellarError(QStringLiteral("Ordner konnte nicht angelegt werden: ") +
                                     QFileInfo(target).absolutePath());
            }
            // The temporary file lies in the target's own folder, so the later swap is a rename
            // within one directory and not a copy between file systems.
            temp = target + QString::fromLatin1(kvoSongDownloadSuffix);
            // A named request: a temporary in the awaited call is destroyed twice by this compiler.
            KvoPellarSongFetch request{.base = *base,
                                       .teamId = teamId,
                                       .slot = slot,
                                       .expectedHash = expectedHash,
                                       .expectedRevision = expectedRevision,
                                       .serverId = serverId,
                                       .expectedSize = expectedSize,
                                       .tempPath = temp};
            QCoro::Task<KvoPellarSongFetched> fetching = kvoFetchPellarSong(*m_http, std::move(request), ops);
            const KvoPellarSongFetched fetched = co_await std::move(fetching);
            // Must come before any use of a member, as the object may have ended during the
            // download.
            if (!*alive) {
                co_return false;
            }
            // Playback, sync runs and edits ran meanwhile.
            if (songTargetFailure(teamById(teamId), slot, epoch, m_host.pellarPlaybackBusy())) {
                throw KvoPellarError(
                    QStringLiteral("Ziel oder Wiedergabestatus hat sich während des Downloads geändert."));
            }
            kvoSwapPellarSongFile(ops, temp, target);
            // The temporary name no longer exists after the swap; clearing it keeps the cleanup
            // away from that path if a later step throws.
            temp.clear();
            if (const std::optional<double> modifiedAt = kvoReadDouble(kvoField(offer, "modifiedAt"))) {
                QFile file(target);
                // The offer gives seconds with a possible fraction, Qt wants milliseconds: 1.5
                // becomes 1500. The time is set before the cache entry is made, because that entry
                // reads it back from the file.
                const std::optional<std::int64_t> millis = kvoRoundHalfAwayFromZero(*modifiedAt * 1000.0);
                // Qt sets a file time only on an open file, hence the open although nothing is
                // read.
                if (!millis || !file.open(QIODevice::ReadOnly) ||
                    !file.setFileTime(QDateTime::fromMSecsSinceEpoch(*millis),
                                      QFileDevice::FileModificationTime)) {
                    throw KvoPellarError(
                        QStringLiteral("Änderungszeit der Datei konnte nicht gesetzt werden: ") + target);
                }
            }
            const QString displayName = kvoReadText(kvoField(offer, "displayName"));
            // The change is built on the team the host passes in, not on the copy read before the
            // download, which may be out of date by now.
            m_host.pellarReplaceTeam(teamId, [&](const KvoTeam& local) {
                return kvoPellarTeamWithSong(local, slot, *relative, displayName);
            });
            m_host.pellarMarkTeamsChanged();
            // The next descriptor list takes the verified hash instead of reading the file again.
            const QString cacheKey = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
            // Anything but an object is replaced, so the keyed write below has an object to go
            // into.
            if (!_pellarSongHashCache.is_object()) {
                _pellarSongHashCache = KvoJson::object();
            }
            // Size and modification time are stored beside the hash, so an entry can be matched to
            // the state of the file it was made from. A failed stat is stored as time 0.
            _pellarSongHashCache[kvoToUtf8(cacheKey)] =
                KvoPellarHashCacheEntry{.size = fetched.size,
                                        .modifiedMicros = songModifiedMicros(target).value_or(0),
                                        .hash = fetched.hash}
                    .toJson();
            m_host.pellarDropLibraryAudio();
            if (m_host.pellarMounted()) {
                m_host.pellarRebuild();
            }
            co_await m_host.pellarSaveLocalStateWithBackup();
            co_await _finishPellarSongOffer(offer, true);
            _appendPellarJournal(QStringLiteral("song_applied"), offer, QStringLiteral("in"), serverId);
            co_return true;
        } catch (const std::exception& error) {
            lastError = QString::fromUtf8(error.what());
        }
        // The next round and the failure mark both use members, so the flag is checked again after
        // a caught error.
        if (!*alive) {
            co_return false;
        }
        // kvoFetchPellarSong may have removed the file already when it failed, hence the test for
        // existence.
        if (!temp.isEmpty() && ops.exists(temp)) {
            ops.remove(temp);
        }
    }
    co_await _markPellarSongOfferFailure(offer, QStringLiteral("download_failed"),
                                         lastError.value_or(QStringLiteral("Keine Quelle erreichbar.")));
    co_return false;
}

// Writes the failure into the caller's offer and into the listed ones, then saves. Status and
// message are taken by value, so they stay valid while the save is suspended.
QCoro::Task<> KvoPellarSync::_markPellarSongOfferFailure(KvoJson& offer, QString status, QString message) {
    // The count includes this failure: a stored 2 becomes 3, pellarRetryDelayForFailures(3) gives
    // 60 s, and retryAt lies 60000000 microseconds from now.
    const int retryCount = static_cast<int>(songOfferInteger(kvoField(offer, "retryCount"))) + 1;
    const QString retryAt = kvoIsoFromMicros(m_clock.nowMicros() +
                                             std::int64_t{pellarRetryDelayForFailures(retryCount)} * 1000000);
    const auto writeFailure = [&](KvoJson& record) {
        record["status"] = kvoToUtf8(status);
        record["lastError"] = kvoToUtf8(message);
        record["retryCount"] = retryCount;
        record["retryAt"] = kvoToUtf8(retryAt);
    };
    writeFailure(offer);
    // The listed offer of the same version carries the failure into the saved state.
    const QString versionKey = kvoReadText(kvoField(offer, "versionKey"));
    // Each listed offer with the same version key is updated; an empty key matches none, so offers
    // without a key are not mixed up. The loop ends before the save is awaited, so no reference
    // into the list is held across a suspension.
    for (KvoJson& listed : _pellarSongOffers) {
        if (listed.is_object() && !versionKey.isEmpty() &&
            kvoReadText(kvoField(listed, "versionKey")) == versionKey) {
            writeFailure(listed);
        }
    }
    co_await m_host.pellarSaveLocalState();
    _appendPellarJournal(QStringLiteral("song_download_failed"), offer, QStringLiteral("in"), std::nullopt,
                         message);
    m_host.pellarAppendLog(QStringLiteral("Pellar-Lied konnte nicht übernommen werden: ") + message);
}
