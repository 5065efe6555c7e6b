// Taking over an offered song from a fake peer on 127.0.0.2: verification, the swap and its
// failures, the target path and the slot's new reference.
#include "kvo_pellar_test_support.h"

#include "kvo_task_wait.h"
#include "server/kvo_http_server_request.h"
#include "server/kvo_http_server_response.h"
#include "sync/kvo_pellar_answer.h"
#include "sync/kvo_pellar_notice_dialogs.h"
#include "sync/kvo_pellar_song_download.h"
#include "util/kvo_http_client.h"
#include "util/kvo_iso_time.h"
#include "util/kvo_lenient.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// The two contents differ in length as well as in bytes: "old-" repeated 1000 times is 4000 bytes,
// "new!" repeated 2500 times is 10000.
QByteArray songdlBytes(const char* text, int repeat) {
    return QByteArray(text).repeated(repeat);
}

// Lower-case hex of 64 characters, the one form used for the offer, the response headers and the
// expected cache entry, so all of them compare as plain text.
std::string songdlSha(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// A peer's song route: the offered bytes with the version headers, unless a test answers otherwise.
class SongdlFakePeer final : public KvoHttpHandler {
public:
    // Port 0 lets the system pick a free port, so the real number exists only once start() has
    // returned. That is why base is put together last.
    SongdlFakePeer(KvoClock& clock, const char* address, QByteArray bytes)
        : bytes(std::move(bytes)), m_server(*this, clock) {
        EXPECT_TRUE(m_server.start(QHostAddress(QString::fromLatin1(address)), 0))
            << m_server.errorString().toStdString();
        base = QStringLiteral("http://%1:%2").arg(QString::fromLatin1(address)).arg(m_server.serverPort());
    }

    // Body of the standard answer. The hash headers are computed from it on each request, so they
    // match whatever it holds at that time.
    QByteArray bytes;
    QString base;
    // Raw query string of each request in order of arrival. Its length is also the request count,
    // which lets a test prove that no request was made.
    QList<QByteArray> queries;
    // Runs when a request arrives.
    std::function<void()> onRequest;
    // Replaces the answer.
    std::function<KvoHttpServerResponse()> answer;

    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override {
        EXPECT_EQ(request.path, "/api/pellar/song");
        queries.append(request.query);
        // The hook runs before any answer exists. A state change made here therefore falls after
        // the checks that precede the download and before the client has received a byte.
        if (onRequest) {
            onRequest();
        }
        if (answer) {
            co_return answer();
        }
        KvoHttpServerResponse response;
        response.status = 200;
        response.body = bytes;
        // Content hash and revision carry the same value, just as offer() gives them the same
        // value, so the standard answer agrees with the offer in both.
        const QByteArray hash = QByteArray::fromStdString(songdlSha(bytes));
        response.setHeader("content-type", "audio/mpeg");
        response.setHeader("x-korvanto-content-sha256", hash);
        response.setHeader("x-korvanto-revision", hash);
        response.setHeader("x-korvanto-server-id", "kvo-peer");
        co_return response;
    }

private:
    KvoHttpServer m_server;
};

// Fails the rename of the downloaded file onto the target.
class SongdlFailingRename final : public KvoPellarSongFileOps {
public:
    // Only a rename whose source is the temporary download fails, and it does so without touching
    // the disk. Renames with any other source still reach the real implementation, so the old file
    // can be moved aside and brought back.
    bool rename(const QString& from, const QString& to) override {
        if (from.endsWith(QLatin1String(".pellar-download"))) {
            return false;
        }
        return KvoPellarSongFileOps::rename(from, to);
    }
};

// Answers the song question at once with a preset choice, so no test waits for a user. An unset
// answer is returned as an empty optional, meaning no choice was made.
class SongdlDialogs final : public KvoPellarNoticeDialogs {
public:
    std::optional<KvoPellarSongChoice> answer;
    QCoro::Task<std::optional<KvoPellarSongChoice>> askSongOffers(KvoPellarSongOfferContent) override {
        co_return answer;
    }
    QCoro::Task<> showNotice(QString, QString) override { co_return; }
};

// Relative to the library root. It is the team's current track and also the path named in the
// offer, so by default a takeover replaces the slot's own file in place.
const QString songdlRelative = QStringLiteral("teams/Sparks/cadenzo/count.mp3");

// Each test starts with one team whose cadenzo file holds the old bytes, one pending offer for the
// new bytes and a running peer that serves them. Member order matters: the peer is built from the
// clock in f and from newBytes, so both are declared before it, and f outlives the server that
// uses its clock.
class PellarSongDownload : public ::testing::Test {
protected:
    PellarSongDownload() {
        KvoTeam::Fields fields;
        fields.id = QStringLiteral("t1");
        fields.name = QStringLiteral("Sparks");
        fields.czTrack = songdlRelative;
        f.host.teams = {KvoTeam(fields)};
        // Also creates the slot's folder, which the test that calls the fetch directly relies on
        // when it places its temporary file there.
        writeFile(target(), oldBytes);
        f.sync._pellarSongOffers = {offer()};
        f.sync.setNoticeDialogs(&dialogs);
    }

    KvoPellarFixture f;
    QByteArray oldBytes = songdlBytes("old-", 1000);
    QByteArray newBytes = songdlBytes("new!", 2500);
    SongdlFakePeer peer{f.clock, "127.0.0.2", newBytes};
    SongdlDialogs dialogs;

    QString target() const { return f.host.libraryRoot + QLatin1Char('/') + songdlRelative; }
    // An ASSERT in here leaves only this helper. The calling test goes on and fails later at its
    // own comparisons.
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that is missing or cannot be opened reads as empty. Since the old content is 4000
    // bytes, a lost target still shows up as a mismatch.
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Built anew on each call, with no retry fields, so a test that puts it back in the list
    // starts counting failures from zero. The size is 10000, and the time 1700000000.25 is in
    // seconds with a quarter-second part to show that fractions survive.
    KvoJson offer() const {
        const std::string hash = songdlSha(newBytes);
        return KvoJson::object(
            {{"teamId", "t1"},
             {"teamName", "Sparks"},
             {"seasonEpoch", 0.0},
             {"slot", "cadenzo"},
             {"path", kvoToUtf8(songdlRelative)},
             {"fileName", "count.mp3"},
             {"size", newBytes.size()},
             {"modifiedAt", 1700000000.25},
             {"contentHash", hash},
             {"revision", hash},
             {"id", "vk-count"},
             {"kind", "song_offer"},
             {"identityKey", "[\"t1\",0,\"cadenzo\"]"},
             {"versionKey", "vk-count"},
             {"hashVerified", true},
             {"sources", KvoJson::array({KvoJson::object(
                             {{"serverId", "kvo-peer"}, {"address", kvoToUtf8(peer.base)}})})},
             {"status", "pending"}});
    }
    // Blocks until the takeover coroutine has finished, so the checks after it see the final
    // state. The offer is taken from the list as it stands, including a retry count left by an
    // earlier failure, and the list must not be empty.
    bool accept() { return kvoWait(f.sync._acceptPellarSongOffer(f.sync._pellarSongOffers.at(0))); }
    // Holds for failures before, during and after the download: the old bytes are in place,
    // neither the temporary nor the backup file is left behind, and the team still refers to the
    // same path.
    void expectOldFileUntouched() {
        EXPECT_EQ(readFile(target()), oldBytes);
        EXPECT_FALSE(QFileInfo::exists(target() + QStringLiteral(".pellar-download")));
        EXPECT_FALSE(QFileInfo::exists(target() + QStringLiteral(".pellar-backup")));
        EXPECT_EQ(f.host.teams[0].czTrack(), songdlRelative);
    }
    // Expects a first failure: the offer must have been fresh, because the count has to be exactly
    // 1, and the message must be the last one logged.
    void expectFailure(const QString& status, const QString& message) {
        ASSERT_EQ(f.sync._pellarSongOffers.size(), 1u) << "a failed offer stays pending";
        const KvoJson& listed = f.sync._pellarSongOffers[0];
        EXPECT_EQ(kvoReadText(listed["status"]), status);
        EXPECT_EQ(kvoReadText(listed["lastError"]), message);
        EXPECT_EQ(listed["retryCount"], 1);
        // The first retry is due 12 seconds after the failure, written in microseconds. The exact
        // comparison works only while the clock has not been advanced since accept() returned.
        EXPECT_EQ(kvoReadText(listed["retryAt"]), kvoIsoFromMicros(f.clock.nowMicros() + 12'000'000));
        ASSERT_FALSE(f.host.logs.isEmpty());
        EXPECT_EQ(f.host.logs.last(),
                  QStringLiteral("Pellar-Lied konnte nicht übernommen werden: ") + message);
        // A failure is not a decision. With an entry here the offer would count as answered,
        // although it is still in the list for another try.
        EXPECT_TRUE(f.sync._pellarSongDecisions.empty());
    }
};

} // namespace

// Takes the full route: the notice step asks the dialogs, gets Accept and runs the download within
// the same awaited call. The other tests skip the dialog and call the takeover directly.
TEST_F(PellarSongDownload, AcceptThroughTheDialogTakesOverTheVerifiedFile) {
    dialogs.answer = KvoPellarSongChoice::Accept;
    kvoWait(f.sync._showNextPellarNotice());

    EXPECT_EQ(songdlSha(readFile(target())), songdlSha(newBytes));
    EXPECT_FALSE(QFileInfo::exists(target() + QStringLiteral(".pellar-download")));
    EXPECT_FALSE(QFileInfo::exists(target() + QStringLiteral(".pellar-backup")));
    // The file takes over the peer's modification time instead of the time of the download:
    // 1700000000.25 seconds become 1700000000250 milliseconds.
    EXPECT_EQ(QFileInfo(target()).lastModified().toMSecsSinceEpoch(), 1700000000250);
    // The decision is filed under the offer's version key, and the same key goes into the stored
    // preferences checked next.
    EXPECT_EQ(f.sync._pellarSongDecisions["vk-count"]["action"], "accepted");
    EXPECT_EQ(f.preferences.getStringList(QStringLiteral("kvo_pellar_dismissed_song_versions")),
              QStringList{QStringLiteral("vk-count")});
    EXPECT_TRUE(f.sync._pellarSongOffers.empty());
    // The reference stays as it was because the offered path is the slot's own file. Only the
    // content behind it has changed, which is why the host is still told to drop its loaded audio.
    EXPECT_EQ(f.host.teams[0].czTrack(), songdlRelative);
    EXPECT_EQ(f.host.backupSaves, 1);
    EXPECT_EQ(f.host.libraryAudioDrops, 1);
    EXPECT_EQ(f.host.notices, QStringList{QStringLiteral("1 neuere Liedversion übernommen")});
    // The cache is filled as part of the takeover, under the cleaned absolute path. Size and time
    // are those of the new file, 10000 bytes and 1700000000250000 microseconds, so a later lookup
    // with that status matches.
    const KvoJson& cached = f.sync._pellarSongHashCache[kvoToUtf8(QDir::cleanPath(target()))];
    EXPECT_EQ(cached["hash"], songdlSha(newBytes));
    EXPECT_EQ(cached["size"], newBytes.size());
    EXPECT_EQ(cached["modifiedMicros"], 1700000000250000);

    // Exactly one request is made, and it names the hash and revision it expects, so the peer can
    // refuse when its file has changed since the offer.
    ASSERT_EQ(peer.queries.size(), 1);
    const QUrlQuery query(QString::fromUtf8(peer.queries[0]));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("teamId")), QStringLiteral("t1"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("slot")), QStringLiteral("cadenzo"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("expectedHash")).toStdString(), songdlSha(newBytes));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("expectedRevision")).toStdString(), songdlSha(newBytes));
}

TEST_F(PellarSongDownload, AFailingSourceLeavesTheOldFileAndRecordsTheFailure) {
    struct Case {
        const char* name;
        // Receives the correct bytes, so each case spells out only how its answer departs from
        // them.
        std::function<KvoHttpServerResponse(const QByteArray& good)> answer;
        QString message;
    };
    // Writes one hash into both the content and the revision header. A case that passes a foreign
    // hash therefore changes both at once.
    const auto withHeaders = [](QByteArray body, const QByteArray& hash, const QByteArray& serverId) {
        KvoHttpServerResponse response;
        response.status = 200;
        response.body = std::move(body);
        response.setHeader("x-korvanto-content-sha256", hash);
        response.setHeader("x-korvanto-revision", hash);
        response.setHeader("x-korvanto-server-id", serverId);
        return response;
    };
    const QByteArray goodHash = QByteArray::fromStdString(songdlSha(newBytes));
    const QString size = QString::number(newBytes.size());
    // The order runs from the coarse to the fine check: length, HTTP status, version headers,
    // server id, and last the hash of the bytes themselves. In the first case 9999 bytes arrive,
    // so the message reads "9999 statt 10000 Byte".
    const Case cases[] = {
        {"one byte short",
         [&](const QByteArray& good) { return withHeaders(good.chopped(1), goodHash, "kvo-peer"); },
         QStringLiteral("Dateigröße stimmt nicht (") + QString::number(newBytes.size() - 1) +
             QStringLiteral(" statt ") + size + QStringLiteral(" Byte).")},
        {"changed file",
         [](const QByteArray&) {
             // The message is expected to contain both the status code and the response body, so
             // the peer's error code can be read in the offer and the log.
             return KvoHttpServerResponse::json(KvoJson::object({{"error", "song_version_changed"}}), 409);
         },
         QStringLiteral("HTTP 409: {\"error\":\"song_version_changed\"}")},
        {"other version in the headers",
         [&](const QByteArray& good) { return withHeaders(good, QByteArray(64, 'f'), "kvo-peer"); },
         QStringLiteral("Die angebotene Liedversion hat sich geändert.")},
        {"other server", [&](const QByteArray& good) { return withHeaders(good, goodHash, "kvo-else"); },
         QStringLiteral("Die angebotene Liedversion hat sich geändert.")},
        {"same size, other bytes",
         [&](const QByteArray& good) {
             // Replacing the first byte 'n' by 'X' keeps the length at 10000 while the headers
             // still claim the good hash. Only a hash computed over the received bytes can notice
             // the difference.
             QByteArray other = good;
             other[0] = 'X';
             return withHeaders(other, goodHash, "kvo-peer");
         },
         QStringLiteral("SHA-256-Prüfung fehlgeschlagen.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh offer per case resets the retry count. Reusing the failed one would give 2 in
        // the second case, and expectFailure() wants 1.
        f.sync._pellarSongOffers = {offer()};
        f.host.logs.clear();
        // The lambda refers to the loop's current case. That holds because accept() has finished
        // with the answer before the loop moves on and the lambda is replaced.
        peer.answer = [&]() { return c.answer(newBytes); };
        EXPECT_FALSE(accept());
        expectOldFileUntouched();
        expectFailure(QStringLiteral("download_failed"), c.message);
    }
}

TEST_F(PellarSongDownload, BytesBeyondTheOfferedSizeEndTheTransferAtOnce) {
    // Far more than loopback buffers hold, so a transfer read to its end would count them all.
    const QByteArray huge(48 * 1024 * 1024, 'x');
    // The headers match the offer exactly, so nothing but the length of the body can end this
    // transfer.
    peer.answer = [&]() {
        KvoHttpServerResponse response;
        response.status = 200;
        response.body = huge;
        const QByteArray hash = QByteArray::fromStdString(songdlSha(newBytes));
        response.setHeader("x-korvanto-content-sha256", hash);
        response.setHeader("x-korvanto-revision", hash);
        response.setHeader("x-korvanto-server-id", "kvo-peer");
        return response;
    };
    EXPECT_FALSE(accept());
    expectOldFileUntouched();
    const QString message = kvoReadText(f.sync._pellarSongOffers[0]["lastError"]);
    // The count in front of this tail depends on how much had arrived when the transfer stopped,
    // so the message is checked in two fixed parts and the number between them is read separately.
    const QString tail =
        QStringLiteral(" statt ") + QString::number(newBytes.size()) + QStringLiteral(" Byte).");
    ASSERT_TRUE(message.startsWith(QStringLiteral("Dateigröße stimmt nicht (")) && message.endsWith(tail))
        << message.toStdString();
    // The opening text up to and including the bracket is 25 characters long. What lies between it
    // and the tail is the number of bytes received; text that is not a number would turn into 0
    // and fail the next check.
    const qint64 received = message.mid(25, message.size() - 25 - tail.size()).toLongLong();
    // More than the offered 10000 bytes must have come in for the excess to be noticed, but fewer
    // than the full 50331648, which proves that the transfer was cut off and not read to its end.
    EXPECT_GT(received, newBytes.size());
    EXPECT_LT(received, huge.size());
}

// Calls the fetch directly, without the sync object, because an offer from offer() always has a
// size. The cap is inclusive: with 10000 bytes served, a cap of 9999 stops the transfer and a cap
// of 10000 lets it through.
TEST_F(PellarSongDownload, WithoutAnOfferedSizeTheCapEndsTheTransfer) {
    struct Case {
        const char* name;
        qint64 maxBytes;
        QString failure; // empty: the body is taken
    };
    const qint64 size = newBytes.size();
    const Case cases[] = {
        {"one byte over the cap", size - 1,
         QStringLiteral("Die Datei ist größer als ") + QString::number(size - 1) + QStringLiteral(" Byte.")},
        {"exactly the cap", size, QString()},
    };
    KvoHttpClient client(f.clock);
    const QString temp = target() + QStringLiteral(".pellar-download");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An expectedSize of 0 stands for a size that was not offered, which leaves maxBytes as
        // the only limit. The expected revision is empty here, and the peer's revision header does
        // not make the fetch fail.
        KvoPellarSongFetch fetch{.base = QUrl(peer.base),
                                 .teamId = QStringLiteral("t1"),
                                 .slot = QStringLiteral("cadenzo"),
                                 .expectedHash = QString::fromStdString(songdlSha(newBytes)),
                                 .expectedRevision = QString(),
                                 .serverId = QStringLiteral("kvo-peer"),
                                 .expectedSize = 0,
                                 .maxBytes = c.maxBytes,
                                 .tempPath = temp};
        // Stays empty when nothing is thrown, so a single comparison covers the failing and the
        // succeeding case. Any exception other than KvoPellarError is not caught and fails the
        // test.
        QString failure;
        std::optional<KvoPellarSongFetched> fetched;
        try {
            fetched = kvoWait(kvoFetchPellarSong(client, fetch, kvoDefaultPellarSongFileOps()));
        } catch (const KvoPellarError& error) {
            failure = QString::fromUtf8(error.what());
        }
        EXPECT_EQ(failure, c.failure);
        if (c.failure.isEmpty()) {
            ASSERT_TRUE(fetched.has_value());
            EXPECT_EQ(fetched->size, size);
            EXPECT_EQ(fetched->hash.toStdString(), songdlSha(newBytes));
            // A successful fetch leaves the verified bytes at the temporary path. Moving them onto
            // the target is the caller's part, so the test removes the file itself.
            EXPECT_EQ(readFile(temp), newBytes);
            QFile::remove(temp);
        } else {
            EXPECT_FALSE(QFileInfo::exists(temp)) << "a stopped transfer leaves no temporary file";
        }
    }
}

TEST_F(PellarSongDownload, AFailedRenameBringsTheOldFileBack) {
    // Handed over by pointer, so it has to stay alive until accept() has returned.
    SongdlFailingRename ops;
    f.sync.setSongFileOps(&ops);
    EXPECT_FALSE(accept());
    expectOldFileUntouched();
    // The message names the absolute target path, not the temporary file whose rename failed.
    expectFailure(QStringLiteral("download_failed"),
                  QStringLiteral("Neue Datei konnte nicht umbenannt werden: ") + QDir::cleanPath(target()));
}

TEST_F(PellarSongDownload, PlaybackStartedDuringTheDownloadFailsTheRecheck) {
    // The host is idle when accept() starts, so the first playback check passes. It turns busy
    // only when the request reaches the peer, and the second check, after the download, has to
    // catch it.
    peer.onRequest = [&]() { f.host.busy = true; };
    EXPECT_FALSE(accept());
    expectOldFileUntouched();
    // The status is download_failed here, whereas a host that is already busy before the download
    // gives waiting_for_idle.
    expectFailure(QStringLiteral("download_failed"),
                  QStringLiteral("Ziel oder Wiedergabestatus hat sich während des Downloads geändert."));
}

TEST_F(PellarSongDownload, ChecksBeforeTheDownloadFailWithoutARequest) {
    struct Case {
        const char* name;
        // Usually edits the offer, but the playing case ignores it and changes the host instead.
        std::function<void(KvoJson& offer)> change;
        QString status;
        QString message;
    };
    const Case cases[] = {
        {"team gone", [](KvoJson& o) { o["teamId"] = "t9"; }, QStringLiteral("metadata_error"),
         QStringLiteral("Team oder Saison ist nicht mehr aktuell.")},
        {"season changed", [](KvoJson& o) { o["seasonEpoch"] = 5.0; }, QStringLiteral("metadata_error"),
         QStringLiteral("Team oder Saison ist nicht mehr aktuell.")},
        {"program gone", [](KvoJson& o) { o["slot"] = "program:p2"; }, QStringLiteral("metadata_error"),
         QStringLiteral("Das angebotene Hauptprogramm ist lokal nicht vorhanden.")},
        {"playing", [this](KvoJson&) { f.host.busy = true; }, QStringLiteral("waiting_for_idle"),
         QStringLiteral("Die Übernahme wartet bis zum Ende der Wiedergabe.")},
        {"no content hash", [](KvoJson& o) { o["hashVerified"] = false; },
         QStringLiteral("peer_upgrade_required"),
         QStringLiteral("Die Quelle muss zuerst auf die neue Pellar-Version aktualisiert werden.")},
        {"no usable source", [](KvoJson& o) { o["sources"] = KvoJson::array(); },
         QStringLiteral("download_failed"), QStringLiteral("Keine Quelle erreichbar.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The playing case leaves the host busy. Without this reset the cases after it would fail
        // for playback instead of for their own reason.
        f.host.busy = false;
        f.host.logs.clear();
        KvoJson changed = offer();
        c.change(changed);
        f.sync._pellarSongOffers = {changed};
        EXPECT_FALSE(accept());
        expectFailure(c.status, c.message);
        expectOldFileUntouched();
    }
    // Checked once after the loop, so it covers all the cases: each one was turned down before the
    // peer was contacted.
    EXPECT_TRUE(peer.queries.isEmpty());
}

// The wait grows with the number of failures: 12 seconds after the first, 120 seconds after the
// fourth. A busy host is the simplest way to fail repeatedly, since it needs no answer from the
// peer.
TEST_F(PellarSongDownload, FourFailuresWaitTwoMinutes) {
    f.host.busy = true;
    for (int i = 0; i < 4; ++i) {
        // Moving the clock between attempts shows that retryAt counts from the latest failure.
        // Counted from an earlier one, it would fall short of the expected time.
        f.clock.advance(1000);
        EXPECT_FALSE(accept());
    }
    ASSERT_EQ(f.sync._pellarSongOffers.size(), 1u);
    EXPECT_EQ(f.sync._pellarSongOffers[0]["retryCount"], 4);
    EXPECT_EQ(kvoReadText(f.sync._pellarSongOffers[0]["retryAt"]),
              kvoIsoFromMicros(f.clock.nowMicros() + 120'000'000));
}

TEST_F(PellarSongDownload, ASourceIsFetchedFromTheAddressItsServerIdHasNow) {
    KvoJson moved = offer();
    // Nothing from this test listens at the address stored in the offer. The offer has this one
    // source, so the takeover can succeed only through the address kept for its server id.
    moved["sources"][0]["address"] = "http://127.0.0.3:1";
    f.sync._pellarSongOffers = {moved};
    f.sync._pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-peer"), peer.base);
    EXPECT_TRUE(accept());
    EXPECT_EQ(readFile(target()), newBytes);
}

// The peer's path is used only if it is relative, stays inside the library, has a fitting file
// type and does not belong to another slot. Otherwise the name is built from team, slot folder and
// file name.
TEST(PellarSongTarget, PeerPathOnlyWhenSafeAndFree) {
    QTemporaryDir dir;
    const QString root = dir.path();
    const auto touch = [&](const QString& relative) {
        QDir().mkpath(QFileInfo(root + QLatin1Char('/') + relative).absolutePath());
        QFile file(root + QLatin1Char('/') + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    // These files really exist on disk, because a built name has to avoid existing files even when
    // the peer sent no path at all.
    touch(QStringLiteral("teams/Sparks/main/kuer.mp3"));   // another slot's file
    touch(QStringLiteral("teams/Sparks/extra/in.mp3"));    // another slot's file
    touch(QStringLiteral("teams/Sparks/cadenzo/own.mp3")); // the slot's own file
    // The callback compares whole strings, so these paths are cleaned to match the absolute form
    // it is given.
    const QString otherA = QDir::cleanPath(root + QStringLiteral("/teams/Sparks/main/kuer.mp3"));
    const QString otherB = QDir::cleanPath(root + QStringLiteral("/teams/Sparks/extra/in.mp3"));
    struct Case {
        const char* slot;
        const char* teamName;
        const char* path;
        const char* fileName;
        std::optional<QString> expected;
    };
    // For program:p2 the built name main/kuer.mp3 is taken, so the result is kuer-1.mp3. A file
    // name that is empty, "." or ".." becomes lied.mp3, a team named ".." becomes the folder
    // "team", and the slash in a/b.mp3 turns into an underscore, so no part can lead out of its
    // folder.
    const Case cases[] = {
        {"cadenzo", "Sparks", "shared/count.mp3", "count.mp3", QStringLiteral("shared/count.mp3")},
        {"cadenzo", "Sparks", "teams/Sparks/cadenzo/own.mp3", "own.mp3",
         QStringLiteral("teams/Sparks/cadenzo/own.mp3")},
        {"cadenzo", "Sparks", "../count.mp3", "count.mp3", QStringLiteral("teams/Sparks/cadenzo/count.mp3")},
        {"cadenzo", "Sparks", "/etc/count.mp3", "count.mp3",
         QStringLiteral("teams/Sparks/cadenzo/count.mp3")},
        {"cadenzo", "Sparks", "teams/Sparks/notes.txt", "count.mp3",
         QStringLiteral("teams/Sparks/cadenzo/count.mp3")},
        {"cadenzo", "Sparks", "teams/Sparks/main/kuer.mp3", "count.mp3",
         QStringLiteral("teams/Sparks/cadenzo/count.mp3")},
        {"program:p2", "Sparks", "", "kuer.mp3", QStringLiteral("teams/Sparks/main/kuer-1.mp3")},
        {"extra:e2", "Sparks", "teams/Sparks/extra/in.mp3", "in.mp3",
         QStringLiteral("teams/Sparks/extra/in-1.mp3")},
        {"main", "Sparks", "", "", QStringLiteral("teams/Sparks/main/lied.mp3")},
        {"extra:e2", "Sparks", "", ".", QStringLiteral("teams/Sparks/extra/lied.mp3")},
        {"extra:e2", "Sparks", "", "..", QStringLiteral("teams/Sparks/extra/lied.mp3")},
        {"cadenzo", "..", "", "a/b.mp3", QStringLiteral("teams/team/cadenzo/a_b.mp3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slot) + " " + c.path + " " + c.fileName);
        // Only path and fileName are needed from the offer. Team name, slot and library root are
        // passed in separately, so the peer's own idea of them plays no part.
        const KvoJson offer = KvoJson::object({{"path", c.path}, {"fileName", c.fileName}});
        const std::optional<QString> relative = kvoPellarSongTargetPath(
            offer, KvoPellarSongTargetInputs{
                       .teamName = QString::fromUtf8(c.teamName),
                       .slot = QString::fromUtf8(c.slot),
                       .libraryRoot = root,
                       .usedByOtherSlot =
                           [&](const QString& absolute) { return absolute == otherA || absolute == otherB; },
                   });
        EXPECT_EQ(relative, c.expected);
    }
}

TEST(PellarSongTarget, TheSlotNamesTheNewFile) {
    KvoTeam::Fields fields;
    fields.id = QStringLiteral("t1");
    fields.extraTracks = {
        KvoExtraTrack(QStringLiteral("e1"), QStringLiteral("Einmarsch"), QStringLiteral("old.mp3"))};
    // Both programs have one anchor each, so the test can tell whether anchors were kept or
    // dropped, and in which program.
    fields.mainPrograms = {KvoMainProgram({.id = QStringLiteral("p1"),
                                           .name = QStringLiteral("Kür"),
                                           .track = QStringLiteral("a.mp3"),
                                           .eightCountAnchors = {std::chrono::milliseconds(500)}}),
                           KvoMainProgram({.id = QStringLiteral("p2"),
                                           .name = QStringLiteral("Show"),
                                           .track = QStringLiteral("b.mp3"),
                                           .eightCountAnchors = {std::chrono::milliseconds(700)}})};
    fields.activeProgramId = QStringLiteral("p1");
    // The team level holds the active program's content.
    fields.track = QStringLiteral("a.mp3");
    fields.eightCountAnchors = {std::chrono::milliseconds(500)};
    const KvoTeam team(fields);

    // Each call returns a changed copy and leaves team as it is, so every step below starts from
    // the same state.
    const KvoTeam samePath =
        kvoPellarTeamWithSong(team, QStringLiteral("program:p2"), QStringLiteral("b.mp3"), {});
    EXPECT_EQ(samePath.mainPrograms()[1].eightCountAnchors().size(), 1) << "same path keeps the anchors";
    // Going from b.mp3 to c.mp3 drops the anchors, as they mark times in the old recording. The
    // program that was not addressed keeps its track.
    const KvoTeam newPath =
        kvoPellarTeamWithSong(team, QStringLiteral("program:p2"), QStringLiteral("c.mp3"), {});
    EXPECT_EQ(newPath.mainPrograms()[1].track(), QStringLiteral("c.mp3"));
    EXPECT_TRUE(newPath.mainPrograms()[1].eightCountAnchors().isEmpty());
    EXPECT_EQ(newPath.mainPrograms()[0].track(), QStringLiteral("a.mp3"));

    // The extra track e1 already exists, so it keeps its own name and the passed "X" is ignored.
    // Only the file reference changes.
    const KvoTeam extra =
        kvoPellarTeamWithSong(team, QStringLiteral("extra:e1"), QStringLiteral("n.mp3"), QStringLiteral("X"));
    ASSERT_EQ(extra.extraTracks().size(), 1);
    EXPECT_EQ(extra.extraTracks()[0].name(), QStringLiteral("Einmarsch"));
    EXPECT_EQ(extra.extraTracks()[0].track(), QStringLiteral("n.mp3"));
    // An unknown extra id adds a track instead of failing. The id e7 comes from the slot text
    // after the colon, and an empty display name falls back to "Einspieler".
    for (const auto& [displayName, name] : {std::pair{QStringLiteral("Auszug"), QStringLiteral("Auszug")},
                                            std::pair{QString(), QStringLiteral("Einspieler")}}) {
        const KvoTeam added =
            kvoPellarTeamWithSong(team, QStringLiteral("extra:e7"), QStringLiteral("n.mp3"), displayName);
        ASSERT_EQ(added.extraTracks().size(), 2);
        EXPECT_EQ(added.extraTracks()[1].id(), QStringLiteral("e7"));
        EXPECT_EQ(added.extraTracks()[1].name(), name);
    }
    EXPECT_EQ(kvoPellarTeamWithSong(team, QStringLiteral("cadenzo"), QStringLiteral("cz.mp3"), {}).czTrack(),
              QStringLiteral("cz.mp3"));
    // The main slot is stored twice, at team level and in the active program p1. Both must change
    // together, or the two copies would name different files.
    const KvoTeam main = kvoPellarTeamWithSong(team, QStringLiteral("main"), QStringLiteral("m.mp3"), {});
    EXPECT_EQ(main.track(), QStringLiteral("m.mp3"));
    EXPECT_EQ(main.mainPrograms()[0].track(), QStringLiteral("m.mp3")) << "the active program follows";
}
