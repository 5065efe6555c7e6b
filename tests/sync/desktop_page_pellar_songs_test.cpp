// A built host's song files over HTTP: the song route, the descriptors of the state document, and
// the offers checked again after a state was applied.
#include "kvo_main_track_settle.h"
#include "kvo_pellar_test_support.h"
#include "kvo_raw_http_client.h"
#include "kvo_task_wait.h"

#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_songs.h"
#include "sync/kvo_pellar_sync.h"
#include "util/kvo_lenient.h"
#include "util/kvo_network_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

// Runs a built page against real files in its library folder and checks what it tells a partner
// about its songs. SongHost writes the files, sets the teams and then starts the server; the route
// tests send raw requests to it and compare bytes, headers and JSON with what was written. The two
// tests after them need no server: one applies a state to a page and watches its offers, the other
// saves, restarts and loads a page to see when a file is hashed again. Expected hashes are
// lower-case hex computed here from the written bytes, not taken from the code under test.
QString songHostSha(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A host page with its server running: team t1 (program p1 with a media file, a text file as its
// count track, extra track x1 whose file is missing) and team t2 without programs.
struct SongHost {
    // The server starts last, so files and teams are in place before the first request can arrive.
    // The server id is set by hand because the tests compare it in headers and in the answer to a
    // changed version.
    SongHost() {
        t.page->_mounted = true;
        t.page->_pellar->_pellarServerId = QStringLiteral("kvo-self");
        // Has to come before the first write(), which builds each path from this root.
        library = t.page->teamLibrary().localLibraryRoot();
        write(QStringLiteral("t1/main/Kür ä.mp3"), programBytes);
        // An existing file that is no media file: the state document describes it, the song route
        // refuses it. Both tests rest on this one file.
        write(QStringLiteral("t1/notes.txt"), "private notes");
        write(QStringLiteral("t2/main/solo.mp3"), "solo");
        KvoJson t1 = kvoTeamMap(QStringLiteral("t1"), QStringLiteral("Sparks"));
        // Seconds here, milliseconds in the identity key: 5.0 turns up there as 5000.
        t1["seasonEpoch"] = 5.0;
        t1["czTrack"] = "t1/notes.txt";
        t1["activeProgramId"] = "p1";
        // The blanks around the reference are on purpose: the file is still found, and the path
        // comes back without them. The umlauts and the blank inside the name exercise the
        // percent-encoding of the headers.
        t1["mainPrograms"] = {{{"id", "p1"}, {"name", "Kür"}, {"track", " t1/main/Kür ä.mp3 "}}};
        t1["extraTracks"] = {{{"id", "x1"}, {"name", "Intro"}, {"track", "t1/extra/intro.mp3"}}};
        KvoJson t2 = kvoTeamMap(QStringLiteral("t2"), QStringLiteral("Jets"));
        t2["track"] = "t2/main/solo.mp3";
        t.page->teamLibrary().setTeams({KvoTeam::fromJson(t1), KvoTeam::fromJson(t2)});
        kvoWait(t.page->hostServer()._startServer());
    }
    // The body of a destructor runs before the members go, so the server is stopped while its page
    // still exists.
    ~SongHost() { kvoWait(t.page->hostServer()._stopServer()); }

    // Creates missing folders and replaces a file that is already there. A failed ASSERT leaves
    // only this function, so the calling test goes on and fails later at its own checks. The bytes
    // are flushed when the QFile goes out of scope, thus before any request that follows.
    void write(const QString& relative, const QByteArray& bytes) const {
        const QString path = library + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Opens a new connection for each request. It returns a value, so a fatal ASSERT cannot be
    // used here; a missing answer is recorded as a failure and the caller goes on with a default
    // response.
    RawResponse get(const QByteArray& target, const QByteArray& method = "GET") const {
        RawHttpClient client(kvoServerPort());
        client.send(rawRequest(method, target));
        const std::optional<RawResponse> answer = client.read();
        if (!answer) {
            ADD_FAILURE() << "no answer to " << target.toStdString();
            return RawResponse{};
        }
        return *answer;
    }

    // Three MiB and a bit, so the answer goes out in several chunks.
    const QByteArray programBytes = QByteArray(3 * 1024 * 1024 + 11, 'k') + "end";
    QString library;
    KvoTestPage t;
};

TEST(PellarSongRoute, StreamsTheSlotsFileWithItsFacts) {
    SongHost host;
    const QString hash = songHostSha(host.programBytes);
    // The colon of the slot is sent as %3A here and bare in the requests below, so both spellings
    // have to reach the same slot.
    const RawResponse answer = host.get("/api/pellar/song?teamId=t1&slot=program%3Ap1");
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, host.programBytes);
    EXPECT_EQ(answer.header("content-type"), "application/octet-stream");
    EXPECT_EQ(answer.header("content-length").toLongLong(), host.programBytes.size());
    // Percent-encoded UTF-8, which keeps the header ASCII: ü becomes C3 BC, the blank 20, ä C3 A4,
    // while the dot stays as it is.
    EXPECT_EQ(answer.header("x-korvanto-file-name"), "K%C3%BCr %C3%A4.mp3");
    // Compared after decoding, so the test does not fix whether the slashes are encoded.
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(answer.header("x-korvanto-track-path"))),
              QStringLiteral("t1/main/Kür ä.mp3"));
    EXPECT_EQ(answer.header("x-korvanto-content-sha256"), hash.toLatin1());
    EXPECT_EQ(answer.header("x-korvanto-revision"), hash.toLatin1());
    EXPECT_EQ(answer.header("x-korvanto-server-id"), "kvo-self");
    const std::optional<KvoPellarFileStatus> status =
        kvoPellarFileStatus(host.library + QStringLiteral("/t1/main/Kür ä.mp3"));
    ASSERT_TRUE(status.has_value());
    const std::optional<double> modifiedAt =
        kvoParseReal(answer.header("x-korvanto-modified-at").toStdString());
    ASSERT_TRUE(modifiedAt.has_value());
    // The header gives seconds with a fraction, the file status whole microseconds, hence the
    // division by 1e6. One millisecond of tolerance covers the rounding of the decimal text.
    EXPECT_NEAR(*modifiedAt, static_cast<double>(status->modifiedMicros) / 1e6, 0.001);

    // The expected version named, in any case and with blanks: the same answer.
    const QByteArray upper = hash.toUpper().toLatin1();
    EXPECT_EQ(host.get("/api/pellar/song?teamId=t1&slot=program:p1&expectedHash=%20" + upper).status, 200);
    EXPECT_EQ(
        host.get("/api/pellar/song?teamId=t1&slot=program:p1&expectedRevision=" + hash.toLatin1()).status,
        200);
    // The song of a team without programs, under both of its slot names.
    for (const QByteArray& slot : {QByteArray("program:t2:main"), QByteArray("main")}) {
        SCOPED_TRACE(slot.toStdString());
        const RawResponse solo = host.get("/api/pellar/song?teamId=t2&slot=" + slot);
        EXPECT_EQ(solo.status, 200);
        EXPECT_EQ(solo.body, "solo");
    }
}

TEST(PellarSongRoute, AnswersAChangedVersionAndMissingSongs) {
    SongHost host;
    const QString hash = songHostSha(host.programBytes);
    // The third query pairs a wrong hash with the right revision: a match in one does not make up
    // for a mismatch in the other.
    for (const QByteArray& query : {QByteArray("&expectedHash=00ff"), QByteArray("&expectedRevision=00ff"),
                                    QByteArray("&expectedHash=00ff&expectedRevision=") + hash.toLatin1()}) {
        SCOPED_TRACE(query.toStdString());
        const RawResponse answer = host.get("/api/pellar/song?teamId=t1&slot=program:p1" + query);
        ASSERT_EQ(answer.status, 409);
        const KvoJson body = *kvoParseJson(answer.body).value;
        // The lists are compared in order, so the sequence of the keys is part of the check.
        EXPECT_EQ(kvoJsonKeys(body), QStringList({"ok", "error", "serverId", "teamId", "slot", "contentHash",
                                                  "revision", "size", "modifiedAt"}));
        EXPECT_EQ(body["ok"], false);
        EXPECT_EQ(body["error"], "song_version_changed");
        EXPECT_EQ(body["serverId"], "kvo-self");
        EXPECT_EQ(body["slot"], "program:p1");
        // The refusal names the version the host holds now, so the asking side learns what it
        // could request instead.
        EXPECT_EQ(body["contentHash"], kvoToUtf8(hash));
        EXPECT_EQ(body["revision"], kvoToUtf8(hash));
        EXPECT_EQ(body["size"], host.programBytes.size());
    }

    // Every row expects the same status and the same body, so the answer does not reveal which of
    // the reasons applied.
    const struct {
        const char* why;
        const char* query;
    } missing[] = {
        {"unknown team", "teamId=zz&slot=program:p1"},
        {"unknown program", "teamId=t1&slot=program:p9"},
        {"unknown slot", "teamId=t1&slot=other"},
        {"no slot", "teamId=t1"},
        {"missing file", "teamId=t1&slot=extra:x1"},
        {"empty reference", "teamId=t2&slot=cadenzo"},
        // A slot may name any file; only media files go out.
        {"not a media file", "teamId=t1&slot=cadenzo"},
    };
    for (const auto& c : missing) {
        SCOPED_TRACE(c.why);
        const RawResponse answer = host.get(QByteArray("/api/pellar/song?") + c.query);
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(*kvoParseJson(answer.body).value,
                  KvoJson::parse(R"({"ok":false,"error":"song_not_found"})"));
    }
    // Only GET is the song route.
    EXPECT_NE(host.get("/api/pellar/song?teamId=t1&slot=program:p1", "POST").header("content-type"),
              "application/octet-stream");

    // The missing file is copied back: a partner gets it at the next ask.
    host.write(QStringLiteral("t1/extra/intro.mp3"), "intro");
    // This slot was answered with 404 in the table above, so a file once found missing must not be
    // remembered as missing.
    const RawResponse back = host.get("/api/pellar/song?teamId=t1&slot=extra:x1");
    EXPECT_EQ(back.status, 200);
    EXPECT_EQ(back.body, "intro");
}

TEST(PellarSongRoute, TheStateDocumentDescribesSongsOnlyWhenAskedFor) {
    SongHost host;
    const KvoJson plain = *kvoParseJson(host.get("/api/state").body).value;
    EXPECT_FALSE(plain.contains("pellarSongs"));

    const RawResponse answer = host.get("/api/state?pellar=1");
    ASSERT_EQ(answer.status, 200);
    const KvoJson songs = (*kvoParseJson(answer.body).value)["pellarSongs"];
    // Every slot's existing file is described; only the route refuses what is no media file.
    ASSERT_EQ(songs.size(), 3u) << songs.dump();
    const KvoJson& program = songs[0];
    EXPECT_EQ(kvoJsonKeys(program),
              QStringList({"teamId", "teamName", "seasonEpoch", "slot", "identityKey", "path", "fileName",
                           "size", "modifiedAt", "contentHash", "revision", "displayName"}));
    EXPECT_EQ(program["slot"], "program:p1");
    // Compact JSON text of team id, season and slot, with the season in milliseconds: 5.0 * 1000 =
    // 5000.
    EXPECT_EQ(program["identityKey"], R"(["t1",5000,"program:p1"])");
    EXPECT_EQ(program["path"], "t1/main/Kür ä.mp3");
    EXPECT_EQ(program["fileName"], "Kür ä.mp3");
    EXPECT_EQ(program["displayName"], "Kür");
    EXPECT_EQ(program["contentHash"], kvoToUtf8(songHostSha(host.programBytes)));
    EXPECT_EQ(program["revision"], program["contentHash"]);
    EXPECT_EQ(songs[1]["slot"], "cadenzo");
    EXPECT_FALSE(songs[1].contains("displayName"));
    // A team without programs gets a slot built from its own id. The short name "main", which the
    // route also takes, does not appear in the descriptor.
    EXPECT_EQ(songs[2]["slot"], "program:t2:main");
    EXPECT_EQ(host.t.page->_pellar->_pellarSongHashCache.size(), 3u)
        << "hashes are kept for the next request";
}

TEST(PellarSongOffersOnApply, AnAppliedStateChecksTheOffersAgain) {
    KvoTestPage t;
    t.page->_mounted = true;
    // Names a team that the state below does not contain, so a check of the offers has to drop it.
    KvoJson offer{{"teamId", "gone"}, {"slot", "cadenzo"}, {"seasonEpoch", 0.0}, {"contentHash", "aa"}};
    const KvoJson state{{"teams", {kvoTeamMap(QStringLiteral("t1"), QStringLiteral("Sparks"))}},
                        {"pellarSongOffers", {offer}}};
    t.page->teamLibrary().applyStateData(state, QStringLiteral("Server"));
    // The check runs after applyStateData() has returned, so the test waits for the list to become
    // empty.
    ASSERT_TRUE(kvoPellarDrain([&] { return t.page->_pellar->_pellarSongOffers.empty(); }))
        << "the offer of a team this host lacks is dropped";

    // Without teams the applied offers stay as they are.
    t.page->teamLibrary().applyStateData(KvoJson{{"pellarSongOffers", {offer}}}, QStringLiteral("Server"));
    // Gives a check that was queued after all the chance to run. It would drop this offer too, so
    // the offer's survival shows that none took place.
    QCoreApplication::processEvents();
    EXPECT_EQ(t.page->_pellar->_pellarSongOffers.size(), 1u);
}

// Writes the bytes and gives the file a fixed modification time.
void songHostWriteAt(const QString& path, const QByteArray& bytes, time_t seconds) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    // Closed before the time is set: bytes flushed later would give the file a new modification
    // time.
    file.close();
    const struct utimbuf times { seconds, seconds };
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

TEST(PellarSongHashesAcrossRestart, AnUnchangedFileIsNotReadAgain) {
    KvoTestPage t;
    t.page->_mounted = true;
    const QString file = t.page->teamLibrary().localLibraryRoot() + QStringLiteral("/t1/main/a.mp3");
    songHostWriteAt(file, "first content", 1700000000);
    KvoJson team = kvoTeamMap(QStringLiteral("t1"), QStringLiteral("Sparks"));
    team["track"] = "t1/main/a.mp3";
    t.page->teamLibrary().setTeams({KvoTeam::fromJson(team)});
    // Gives an empty string unless there is exactly one descriptor, so a lost team or file fails
    // the comparison. It holds t by reference and therefore asks the new page after restart().
    const auto hashOf = [&t]() {
        const std::vector<KvoJson> songs = kvoWait(t.page->_pellar->_pellarSongDescriptors());
        return songs.size() == 1 ? QString::fromStdString(songs[0]["contentHash"].get<std::string>())
                                 : QString();
    };
    ASSERT_EQ(hashOf(), songHostSha("first content"));
    // The hash was computed just above, so it goes into the saved state; the restarted page can
    // only know it from there.
    kvoWait(t.page->teamLibrary().saveLocalState());

    // Other bytes of the same length at the same time: only a read of the file could tell.
    songHostWriteAt(file, "other content", 1700000000);
    t.restart();
    t.page->_mounted = true;
    kvoWait(t.page->teamLibrary().loadLocalState());
    // Without the team hashOf() would return an empty string, and the next check would fail for a
    // reason that has nothing to do with hashes.
    ASSERT_EQ(t.page->teamLibrary().teams().size(), 1);
    EXPECT_EQ(hashOf(), songHostSha("first content")) << "the saved hash answers";

    // Same bytes and same length as before, only one second later: the time alone makes the saved
    // hash stale.
    songHostWriteAt(file, "other content", 1700000001);
    EXPECT_EQ(hashOf(), songHostSha("other content")) << "a new time is read again";
    // The load started the warm-up of the main tracks; it ends before the page goes.
    kvoSettleMainTrackWarmup(*t.page);
}

} // namespace
