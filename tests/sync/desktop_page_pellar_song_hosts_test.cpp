// Two built hosts, each with its own server on 127.0.0.1: a manual run offers the peer's differing
// count track, and accepting it through the notice button takes the verified file over.
#include "kvo_pellar_test_support.h"
#include "kvo_task_wait.h"

#include "control_center/kvo_control_center.h"
#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_notice_dialogs.h"
#include "sync/kvo_pellar_peer_editor_model.h"
#include "sync/kvo_pellar_sync.h"
#include "util/kvo_lenient.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

std::string songHostsSha(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// The presenter: answers every song offer with one choice and records what it was shown.
class SongHostsDialogs final : public KvoPellarNoticeDialogs {
public:
    std::optional<KvoPellarSongChoice> answer;
    int offersShown = 0;
    QCoro::Task<std::optional<KvoPellarSongChoice>> askSongOffers(KvoPellarSongOfferContent) override {
        ++offersShown;
        co_return answer;
    }
    QCoro::Task<> showNotice(QString, QString) override { co_return; }
};

// A page with team "t1" (count track `track`) and its server running on `port`.
struct SongHostsSide {
    SongHostsSide(const char* serverId, const QString& track, quint16 port) {
        t.page->_mounted = true;
        t.page->_pellar->_pellarServerId = QString::fromLatin1(serverId);
        KvoJson team = kvoTeamMap(QStringLiteral("t1"), QStringLiteral("Sparks"));
        team["czTrack"] = kvoToUtf8(track);
        t.page->teamLibrary().setTeams({KvoTeam::fromJson(team)});
        t.page->teamLibrary().setCurrentId(QStringLiteral("t1"));
        const KvoScopedEnv portVariable("KVO_SERVER_PORT", QString::number(port));
        kvoWait(t.page->hostServer()._startServer());
        EXPECT_TRUE(t.page->_serverRuns()) << serverId;
    }
    ~SongHostsSide() { kvoWait(t.page->hostServer()._stopServer()); }

    QString address() const {
        return QStringLiteral("http://127.0.0.1:") +
               QString::number(t.page->hostServer()._serverPortNumber());
    }
    KvoPellarSync& pellar() const { return *t.page->_pellar; }

    KvoTestPage t;
};

// A port that was free a moment ago on loopback.
quint16 songHostsFreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

void songHostsWrite(const QString& path, const QByteArray& bytes, std::int64_t modifiedMs) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    kvoSetFileModifiedMs(path, modifiedMs);
}

} // namespace

// The data root comes from the environment, which both pages of one program share; so host A keeps
// its count track outside the library (an absolute reference, as for a file picked from a stick)
// and host B's lies in the library, under the path B derives from the offered file name.
TEST(PellarSongHosts, AcceptedOfferTakesOverThePeersFileAndTheNextRunOffersNothing) {
    const QByteArray bytesA = QByteArray("count-A|").repeated(40000);
    const QByteArray bytesB = QByteArray("count-B-older|").repeated(9000);
    const QTemporaryDir stick;
    ASSERT_TRUE(stick.isValid());
    const QString fileA = stick.path() + QStringLiteral("/count.mp3");
    const QString relativeB = QStringLiteral("teams/Sparks/cadenzo/count.mp3");

    SongHostsSide a("kvo-a", fileA, songHostsFreePort());
    SongHostsSide b("kvo-b", relativeB, songHostsFreePort());
    ASSERT_NE(a.address(), b.address());
    const QString fileB = b.t.page->teamLibrary().localLibraryRoot() + QLatin1Char('/') + relativeB;
    songHostsWrite(fileA, bytesA, 1'700'000'500'000);
    songHostsWrite(fileB, bytesB, 1'700'000'000'000);
    SongHostsDialogs dialogs;
    dialogs.answer = KvoPellarSongChoice::Accept;
    b.pellar().setNoticeDialogs(&dialogs);

    kvoWait(b.pellar()._runPellarSync(true, a.address()));
    ASSERT_EQ(b.pellar()._pellarSongOffers.size(), 1u) << "B is offered A's count track";
    {
        SCOPED_TRACE("the run's time as the Pellar section reads it: milliseconds since the epoch");
        b.t.page->_openControlCenter();
        const QVariant shown = b.t.page->controlCenter()->pellarLastSyncAt();
        ASSERT_TRUE(shown.isValid());
        EXPECT_NEAR(shown.toDouble(), static_cast<double>(b.t.clock.nowMillis()), 3000.0);
        KvoPellarPeerEditorModel editor;
        editor.setLastSyncAt(shown);
        EXPECT_EQ(editor.syncTimeText(),
                  QDateTime::fromMSecsSinceEpoch(b.t.clock.nowMillis()).toLocalTime().toString("HH:mm:ss"));
        b.t.page->controlCenter()->close();
    }
    const KvoJson offer = b.pellar()._pellarSongOffers[0];
    EXPECT_EQ(kvoReadText(offer["slot"]), QStringLiteral("cadenzo"));
    EXPECT_EQ(offer["contentHash"], songHostsSha(bytesA));
    const std::string versionKey = kvoToUtf8(kvoReadText(offer["versionKey"]));
    ASSERT_FALSE(versionKey.empty());
    EXPECT_TRUE(a.pellar()._pellarSongOffers.empty()) << "only the running side merges";

    kvoWait(b.pellar()._showNextPellarNotice());
    EXPECT_EQ(dialogs.offersShown, 1);
    EXPECT_EQ(songHostsSha(kvoReadFileBytes(fileB)), songHostsSha(bytesA));
    EXPECT_EQ(kvoReadFileBytes(fileA), bytesA) << "the source stays as it was";
    EXPECT_FALSE(QFileInfo::exists(fileB + QStringLiteral(".pellar-download")));
    EXPECT_FALSE(QFileInfo::exists(fileB + QStringLiteral(".pellar-backup")));
    EXPECT_EQ(b.pellar()._pellarSongDecisions[versionKey]["action"], "accepted");
    EXPECT_EQ(b.t.preferences->getStringList(QStringLiteral("kvo_pellar_dismissed_song_versions")),
              QStringList{QString::fromStdString(versionKey)});
    EXPECT_TRUE(b.pellar()._pellarSongOffers.empty());
    EXPECT_EQ(b.t.page->teamLibrary().teams()[0].czTrack(), relativeB);

    // Both sides now hold one version: another run finds nothing to offer.
    kvoWait(b.pellar()._runPellarSync(true, a.address()));
    EXPECT_TRUE(b.pellar()._pellarSongOffers.empty());
    EXPECT_EQ(b.pellar()._pellarStatus, QStringLiteral("Synchron"));
    kvoWait(b.pellar()._showNextPellarNotice());
    EXPECT_EQ(dialogs.offersShown, 1) << "no second question";
    EXPECT_EQ(songHostsSha(kvoReadFileBytes(fileB)), songHostsSha(bytesA));
}
