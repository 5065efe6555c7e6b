// What a quit leaves behind of the host's unfinished files is gone after the next start: a season
// archive a partner's new season had under way, and a partner's song half downloaded below the
// library. The built program, its real quit (SIGTERM) and its real start.
#include "kvo_app_host.h"
#include "kvo_app_pellar_pair.h"
#include "kvo_audio_fixtures.h"
#include "kvo_pellar_partner_device.h"
#include "kvo_raw_http_client.h"

#include "util/kvo_json.h"
#include "util/kvo_lenient.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <string>

namespace {

QString kvoLibraryFileIn(const KvoAppProcess& host, const QString& reference) {
    return host.home.filePath(QStringLiteral("local/Korvanto/library/") + reference);
}

QByteArray kvoFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files the season archive index in the preferences file lists.
QSet<QString> kvoListedSeasonArchives(const KvoAppProcess& host) {
    QSet<QString> listed;
    const KvoJsonResult preferences = kvoParseJson(kvoFileBytes(kvoPreferencesFileIn(host.home)));
    if (!preferences.ok()) {
        return listed;
    }
    const KvoJsonResult index =
        kvoParseJson(kvoReadText(kvoField(*preferences.value, "mirel.kvo_season_archives")).toUtf8());
    if (!index.ok()) {
        return listed;
    }
    for (const KvoJson& entry : *index.value) {
        listed.insert(QFileInfo(kvoReadText(kvoField(entry, "filePath"))).absoluteFilePath());
    }
    return listed;
}

QFileInfoList kvoFilesIn(const QString& folder) {
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// A partner's new season for a team whose song is a large WAV: the host archives the old season
// on a worker. A quit while the archive is being written ends at once and cleanly; after the next
// start the team's archive folder holds only archives the index lists (none half written, none
// finished but never listed).
TEST(KvoAppLeftoverSweep, QuitWhileASeasonArchiveIsWrittenLeavesOnlyListedArchives) {
    KvoPellarPartnerDevice partner(QStringLiteral("127.0.0.82"), "kvo-partner-s");
    ASSERT_TRUE(partner.start());
    KvoAppProcess host;
    ASSERT_EQ(kvoSeedPellarHost(host, QStringLiteral("kvo-host-a"), {{kvoFromUtf8(partner.serverId()), 0}}),
              QString());
    host.lanScanHosts = {partner.base()};
    // 44.1 kHz stereo for 240 s: a WAV of 42 MB, which the archive compresses.
    ASSERT_EQ(kvoWriteAudioFile(kvoLibraryFileIn(host, kvoPellarPairTrack),
                                *kvoSinePcm({44100, 2}, 44100 * 240, 440, 0.2)),
              QString());
    QString why;
    ASSERT_TRUE(host.startHost(&why)) << why.toStdString();

    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const KvoJson reset{{"id", "kvo-partner-s-season-1"},
                        {"sourceServerId", partner.serverId()},
                        {"createdAt", "2026-01-01T00:00:00.000Z"},
                        {"type", "team.season.reset"},
                        {"teamId", "t1"},
                        {"payload", {{"seasonEpoch", now - 5.0}, {"seasonLabel", "Saison Neu"}}}};
    const KvoJson batch{{"sourceServerId", partner.serverId()},
                        {"sourceName", "Halle S"},
                        {"events", KvoJson::array({reset})}};
    RawHttpClient post(host.port, partner.address());
    ASSERT_TRUE(post.isConnected());
    post.send(rawRequest("POST", "/api/pellar/events", "Content-Type: application/json\r\n",
                         kvoJsonCompact(batch)));

    // The archive is under way once the writer's file is in the team's archive folder.
    const QString folder = host.home.filePath(QStringLiteral("local/Korvanto/data/season_archives/t1"));
    const bool writing = kvoPollAppsUntil(120000, [&]() {
        host.output += host.app.readAll();
        return !kvoFilesIn(folder).isEmpty() || !host.running();
    });
    host.output += host.app.readAll();
    ASSERT_TRUE(writing && host.running()) << "the archive did not begin:\n" << host.output.toStdString();
    QElapsedTimer quitting;
    quitting.start();
    host.app.terminate();
    ASSERT_TRUE(host.app.waitForFinished(90000));
    const qint64 quitMs = quitting.elapsed();
    host.output += host.app.readAll();
    EXPECT_EQ(host.app.exitStatus(), QProcess::NormalExit) << host.output.right(8000).toStdString();
    EXPECT_EQ(host.app.exitCode(), 0) << host.output.right(8000).toStdString();
    EXPECT_FALSE(host.output.contains("Sanitizer")) << host.output.right(8000).toStdString();
    // The quit came while the archive was written, not after it was listed.
    ASSERT_FALSE(host.output.contains("Saison archiviert: ")) << "the archive was done before the quit";
    QStringList before;
    for (const QFileInfo& file : kvoFilesIn(folder)) {
        before.append(file.fileName() + QStringLiteral(" (") + QString::number(file.size()) + QLatin1Char(')'));
    }

    ASSERT_TRUE(host.startHost(&why)) << why.toStdString();
    ASSERT_TRUE(host.stopHost());
    const QSet<QString> listed = kvoListedSeasonArchives(host);
    for (const QFileInfo& file : kvoFilesIn(folder)) {
        EXPECT_TRUE(listed.contains(file.absoluteFilePath()))
            << "not listed after the restart: " << file.fileName().toStdString() << "; after the quit ("
            << quitMs << " ms): " << before.join(QStringLiteral(", ")).toStdString();
    }
    // The batch the quit ended is reported as given up.
    AppServer::expectNoPageFailures(host.output, {"Pellar fehlgeschlagen: "});
}

// A song a partner's download left half written beside the song in the library: the next start
// removes it and keeps the song and the copy kept while a download replaces it.
TEST(KvoAppLeftoverSweep, StartRemovesASongDownloadLeftBelowTheLibrary) {
    KvoAppProcess host;
    ASSERT_EQ(kvoSeedPellarHost(host, QStringLiteral("kvo-host-a"), {}), QString());
    const QString song = kvoLibraryFileIn(host, kvoPellarPairTrack);
    const QString download = song + QStringLiteral(".pellar-download");
    const QString backup = song + QStringLiteral(".pellar-backup");
    const QByteArray songBytes = kvoFileBytes(song);
    ASSERT_FALSE(songBytes.isEmpty());
    ASSERT_TRUE(kvoPellarPairWrite(download, songBytes.left(songBytes.size() / 3)));
    ASSERT_TRUE(kvoPellarPairWrite(backup, songBytes));

    QString why;
    ASSERT_TRUE(host.startHost(&why)) << why.toStdString();
    EXPECT_FALSE(QFileInfo::exists(download)) << host.output.toStdString();
    EXPECT_EQ(kvoFileBytes(song), songBytes);
    EXPECT_EQ(kvoFileBytes(backup), songBytes);
    ASSERT_TRUE(host.stopHost());
    AppServer::expectNoPageFailures(host.output);
}
