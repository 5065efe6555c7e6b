// The song step of a sync run with a fake peer on 127.0.0.2, and the reconciliation's save.
#include "kvo_pellar_journal_records.h"
#include "kvo_pellar_test_support.h"
#include "kvo_task_wait.h"

#include "sync/kvo_pellar_songs.h"
#include "util/kvo_lenient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A peer answering its state document.
class SongSyncPeer final : public KvoHttpHandler {
public:
    // Port 0 lets the system choose a free port, so the base address can be put together only
    // after the start.
    SongSyncPeer(KvoClock& clock, const char* address) : m_server(*this, clock) {
        EXPECT_TRUE(m_server.start(QHostAddress(QString::fromLatin1(address)), 0));
        base = QStringLiteral("http://%1:%2").arg(QString::fromLatin1(address)).arg(m_server.serverPort());
    }
    QString base;
    // Read at each request, so a test can change it between two runs and the next run sees the new
    // state.
    KvoJson document = KvoJson::object();
    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    // Gives the same answer whatever the request asks for.
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest) override {
        co_return KvoHttpServerResponse::json(document);
    }

private:
    // Declared last, so it is destroyed first, while the document that its handler reads still
    // exists.
    KvoHttpServer m_server;
};

// Lower-case hex, the form in which the tests expect hashes in version keys.
QString songSyncSha(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Both hosts hold team t1 (season 5) with a count track; the local file is "local bytes".
struct SongSyncSetup {
    SongSyncSetup() {
        QDir().mkpath(f.host.libraryRoot + QStringLiteral("/t1"));
        QFile file(f.host.libraryRoot + QStringLiteral("/t1/cz.mp3"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(localBytes);
        // Closing writes out the buffered bytes before a run hashes the file.
        file.close();
        KvoJson team = kvoTeamMap(QStringLiteral("t1"), QStringLiteral("Sparks"));
        team["seasonEpoch"] = 5.0;
        team["czTrack"] = "t1/cz.mp3";
        // Host and peer get the same team map, so the two sides differ only in the song.
        f.host.teams = {KvoTeam::fromJson(team)};
        peer.document = KvoJson{{"pellarServerId", "kvo-b"},
                                {"hostName", "Halle B"},
                                {"teams", {team}},
                                {"pellarSongs", {song("t1", songSyncSha("peer bytes"))}}};
    }
    // The size is always 10, the length of "peer bytes". With the hash of "local bytes", which has
    // 11, the size is therefore wrong, and the comparison has to go by the hash.
    static KvoJson song(const char* teamId, const QString& hash) {
        return KvoJson{{"teamId", teamId},
                       {"teamName", "Sparks"},
                       {"seasonEpoch", 5.0},
                       {"slot", "cadenzo"},
                       {"path", "t1/cz.mp3"},
                       {"fileName", "cz.mp3"},
                       {"size", 10},
                       {"modifiedAt", 1700000000.0},
                       {"contentHash", kvoToUtf8(hash)},
                       {"revision", kvoToUtf8(hash)}};
    }
    QStringList journal() {
        // Records are written in the background. Reading before the writer is idle could miss the
        // last ones.
        kvoPellarDrain([this] { return f.sync._pellarJournalWrite.idle(); });
        QStringList statuses;
        for (const KvoJson& record : kvoPellarJournalRecords(f.journalDir())) {
            const QString status = kvoReadText(kvoField(record, "status"));
            // Keeps only the song records, so other entries of a run do not disturb the
            // comparison.
            if (status.startsWith(QLatin1String("song"))) {
                statuses << status;
            }
        }
        return statuses;
    }
    const QByteArray localBytes = "local bytes";
    // Must stand before the peer, which is built with the clock of this fixture and is destroyed
    // before it.
    KvoPellarFixture f;
    SongSyncPeer peer{f.clock, "127.0.0.2"};
};

// Four runs against one peer: offer, no change, clearing, no change. Saves and journal entries may
// come only from runs that changed something.
TEST(PellarSongSync, ADifferingPeerSongBecomesAnOfferThatEqualContentClears) {
    SongSyncSetup s;
    kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
    ASSERT_EQ(s.f.sync._pellarSongOffers.size(), 1u);
    const KvoJson& offer = s.f.sync._pellarSongOffers.front();
    // The season of 5.0 seconds appears in the key as 5000 milliseconds.
    EXPECT_EQ(offer["versionKey"],
              kvoToUtf8(pellarSongVersionKey("t1", "cadenzo", songSyncSha("peer bytes"), 5.0)));
    EXPECT_EQ(offer["peerServerId"], "kvo-b");
    EXPECT_EQ(offer["peerAddress"], kvoToUtf8(s.peer.base));
    EXPECT_EQ(offer["sourceName"], "Halle B");
    EXPECT_EQ(s.f.sync._pellarStatus, "Entscheidung offen");
    EXPECT_EQ(s.f.host.saves, 1);
    EXPECT_EQ(s.f.host.backupSaves, 0);
    // One local song file was hashed, so there is one entry.
    EXPECT_EQ(s.f.sync._pellarSongHashCache.size(), 1u);

    // The same word again: nothing new, nothing saved.
    kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
    EXPECT_EQ(s.f.sync._pellarSongOffers.size(), 1u);
    EXPECT_EQ(s.f.host.saves, 1);

    // The peer now has the local content: the offer goes, once journalled.
    s.peer.document["pellarSongs"] = {SongSyncSetup::song("t1", songSyncSha(s.localBytes))};
    kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
    EXPECT_TRUE(s.f.sync._pellarSongOffers.empty());
    EXPECT_EQ(s.f.sync._pellarStatus, "Synchron");
    // A further run with equal content must not journal the clearing again, hence just two entries
    // below.
    kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
    EXPECT_EQ(s.journal(), QStringList({"song_offer_created", "song_same_content"}));
}

TEST(PellarSongSync, OnlyTeamsInOneSeasonCompareSongs) {
    // In the first case the song names a team the local host does not have. In the second the
    // peer's team is in season 4.0 and the local one in 5.0; the song itself still says 5.0, so
    // the season of the team decides.
    const struct {
        const char* why;
        const char* songTeam;
        double peerEpoch;
    } cases[] = {
        {"a team only the peer has", "tp", 5.0},
        {"a newer local season", "t1", 4.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SongSyncSetup s;
        s.peer.document["teams"][0]["seasonEpoch"] = c.peerEpoch;
        s.peer.document["pellarSongs"] = {SongSyncSetup::song(c.songTeam, songSyncSha("peer bytes"))};
        kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
        EXPECT_TRUE(s.f.sync._pellarSongOffers.empty());
    }
}

// The reconciliation compares the stored offers with the local files without a new sync run. It
// returns true, and saves, only if an offer was dropped.
TEST(PellarSongSync, TheReconciliationSavesWhenItDropsAnOffer) {
    SongSyncSetup s;
    kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
    ASSERT_EQ(s.f.sync._pellarSongOffers.size(), 1u);
    // The sync run has already saved, so the later checks count from here.
    const int saves = s.f.host.saves;
    // The local file still differs from the offer, so the offer stays and no save is made.
    EXPECT_FALSE(kvoWait(s.f.sync._reconcilePellarSongOffers()));
    EXPECT_EQ(s.f.host.saves, saves);

    // The local file now holds the peer's bytes: the offer is dropped and the state saved.
    QFile file(s.f.host.libraryRoot + QStringLiteral("/t1/cz.mp3"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This makes the file 10 bytes long instead of 11. A hash cache entry records size and time,
    // so the one for the old bytes no longer describes this file.
    file.write("peer bytes");
    file.close();
    const int rebuilds = s.f.host.rebuilds;
    EXPECT_TRUE(kvoWait(s.f.sync._reconcilePellarSongOffers()));
    EXPECT_TRUE(s.f.sync._pellarSongOffers.empty());
    EXPECT_EQ(s.f.host.saves, saves + 1);
    EXPECT_GT(s.f.host.rebuilds, rebuilds);
    // Without offers nothing is built or saved.
    EXPECT_FALSE(kvoWait(s.f.sync._reconcilePellarSongOffers()));
}

} // namespace
