// The standalone copy end to end: the built program as host on 127.0.0.2 with three teams and their
// music; a remote (its questions answered here) downloads two of them into a device's home; the
// program started as a player on that home lists exactly those two and plays one; a cut renamed
// there comes back to the host through the remote's upload. Real clock; every wait has a deadline.
#include "kvo_app_host.h"
#include "kvo_audio_fixtures.h"
#include "kvo_task_wait.h"

#include "remote/kvo_remote_identity.h"
#include "remote/kvo_remote_name_dialogs.h"
#include "remote/kvo_remote_page_state.h"
#include "remote/kvo_remote_standalone.h"
#include "remote/kvo_remote_standalone_snapshot.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <gtest/gtest.h>

namespace {

// Takes a copy of some teams through a full round trip between two program processes and a remote
// page that lives in the test process. The fixture seeds and starts the host, then points this
// process at the device's folders, so the remote and the device program work on the same home one
// after the other. Their shared state is the device's preferences file and library: the remote
// leaves a pending import there, the player takes it and stores its own state, and the reopened
// remote offers that for upload. The order therefore matters: the remote is closed before the
// device starts, and the device is stopped before the remote opens again.
constexpr int kStandaloneDeadlineMs = 60000;

// A file that can't be opened gives empty bytes, so comparing it with a real song fails instead of
// stopping the test.
QByteArray standaloneBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a stereo sine of 44100 * 2 = 88200 frames, two seconds at 44100 Hz, and returns the bytes
// read back from disk. Those bytes are what the downloaded copy is compared with later.
QByteArray standaloneSong(const QString& path, double frequency) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString error =
        kvoWriteAudioFile(path, *kvoSinePcm({44100, 2}, static_cast<std::int64_t>(44100 * 2), frequency, 0.4));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return standaloneBytes(path);
}

// The track path is built from the name, so the name must match the folder of the song: "Blau"
// gives teams/Blau/main/song.mp3, relative to the library. The one segment is what the test
// renames later, at index 0.
KvoJson standaloneE2eTeam(const char* id, const char* name, double modified) {
    return KvoJson{{"id", id},
                   {"name", name},
                   {"track", std::string("teams/") + name + "/main/song.mp3"},
                   {"teamModified", modified},
                   {"segments", {{{"name", "Intro"}, {"start", 0}, {"end", 1}}}}};
}

// Answers without a user and without suspending, and records what was asked. The offered teams are
// ignored, so choice must be set before the remote is opened.
class ChoosingDialogs final : public KvoRemoteStandaloneDialogs {
public:
    QSet<QString> choice;
    QStringList uploadTexts;
    int teamAsks = 0;
    QCoro::Task<std::optional<QSet<QString>>> askStandaloneTeams(KvoTeamList, QSet<QString>, QString) override {
        ++teamAsks;
        co_return choice;
    }
    QCoro::Task<bool> askStandaloneUpload(QString, QString text) override {
        uploadTexts.append(text);
        co_return true;
    }
};

class StandaloneCopy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.home.isValid() && device.home.isValid());
        host.bindAddress = QStringLiteral("127.0.0.2");
        kvoWritePlayerModePreferences(host.home);
        const QString library = host.home.filePath(QStringLiteral("local/Korvanto/library"));
        // The index follows the team order of the seed: 0 is Blau (t1), 1 is Rot (t2), 2 is Gelb
        // (t3). Different frequencies make the files differ, so a mix-up between teams would show
        // in the byte comparison.
        songs = {standaloneSong(library + "/teams/Blau/main/song.mp3", 440),
                 standaloneSong(library + "/teams/Rot/main/song.mp3", 550),
                 standaloneSong(library + "/teams/Gelb/main/song.mp3", 660)};
        const KvoJson seed{{"teams",
                            {standaloneE2eTeam("t1", "Blau", 1765700000.25), standaloneE2eTeam("t2", "Rot", 1765700001.5),
                             standaloneE2eTeam("t3", "Gelb", 1765700002.75)}},
                           {"currentId", "t1"}};
        // Songs and state have to be in place before the host starts, so that it comes up with the
        // three teams.
        kvoWriteTestFile(kvoStateFileIn(host.home), kvoJsonIndented(seed));
        QString why;
        ASSERT_TRUE(host.startHost(&why)) << why.toStdString();
        // The remote in this process uses the device's folders, as the program there would.
        oldLocalAppData = qgetenv("LOCALAPPDATA");
        // This changes the whole test process. The host is already running with its own
        // environment and isn't affected; TearDown puts the old value back for later tests.
        qputenv("LOCALAPPDATA", device.home.filePath(QStringLiteral("local")).toUtf8());
    }
    // Also runs after a failed assertion, when the remote may be open or already closed. It is
    // closed first, while its folders and its host are still there.
    void TearDown() override {
        closeRemote();
        qputenv("LOCALAPPDATA", oldLocalAppData);
        EXPECT_TRUE(host.stopHost());
        KvoAppHost::expectNoPageFailures(host.output);
    }

    QString base() const { return QStringLiteral("http://127.0.0.2:%1").arg(host.port); }
    // Used twice on the same home. Name and server address go into the preferences before the page
    // state is built on them.
    void openRemote() {
        preferences = std::make_unique<KvoPreferences>(kvoPreferencesFileIn(device.home));
        preferences->setString(QString::fromLatin1(kvoRemoteNameKey), QStringLiteral("Tablet"));
        preferences->setString(QString::fromLatin1(kvoRemoteLastServerUrlKey), base());
        remote = std::make_unique<KvoRemotePageState>(
            KvoRemotePageDeps{clock, http, *preferences, names, {}, {}, &dialogs});
        // Connected before attach, so that no early message is missed. The list is kept across
        // both sessions, which is why the two waits look for different texts.
        QObject::connect(remote.get(), &KvoRemotePageState::standaloneMessage,
                         [this](const QString& text, bool) { messages.append(text); });
        remote->attach();
    }
    // The page state holds references to the client and the preferences, so it goes first, then
    // the open requests, then the preferences. A second call finds no remote and does no harm; the
    // client itself stays for the next openRemote.
    void closeRemote() {
        if (remote) {
            remote->dispose();
            remote.reset();
        }
        http.abortAll();
        preferences.reset();
    }
    // Asks the host through a client of its own, apart from the one closeRemote aborts. A reply
    // that doesn't parse gives a null value, over which the caller's loop finds no team, so the
    // poll simply tries again.
    KvoJson hostTeams() {
        KvoHttpRequest request;
        request.url = QUrl(base() + QStringLiteral("/api/teams"));
        request.connectTimeoutMs = 10000;
        request.responseTimeoutMs = 30000;
        const KvoHttpResponse response = kvoWait(otherHttp.send(request));
        const KvoJsonResult parsed = kvoParseJson(response.body);
        return parsed.ok() ? kvoField(*parsed.value, "teams") : KvoJson();
    }
    static bool until(const std::function<bool()>& condition) {
        return kvoRunUntil(condition, kStandaloneDeadlineMs);
    }

    KvoAppProcess host;
    KvoAppHost device;
    QList<QByteArray> songs;
    QByteArray oldLocalAppData;
    KvoRealClock clock;
    KvoHttpClient http{clock};
    KvoHttpClient otherHttp{clock};
    KvoNoRemoteNameDialogs names;
    ChoosingDialogs dialogs;
    std::unique_ptr<KvoPreferences> preferences;
    // Declared after the clock, client, names, dialogs and preferences it refers to, so it is
    // destroyed before them.
    std::unique_ptr<KvoRemotePageState> remote;
    QStringList messages;
};

TEST_F(StandaloneCopy, DownloadPlayAsPlayerEditAndUploadBack) {
    // Without a stored choice the download is offered after the connect.
    dialogs.choice = {QStringLiteral("t3"), QStringLiteral("t1")};
    openRemote();
    ASSERT_TRUE(until([this] { return messages.contains(QStringLiteral("2 Teams für Standalone geladen")); }))
        << messages.join(QLatin1Char('|')).toStdString() << host.output.toStdString();
    EXPECT_EQ(dialogs.teamAsks, 1);
    const QString library = device.home.filePath(QStringLiteral("local/Korvanto/library"));
    EXPECT_EQ(standaloneBytes(library + "/teams/Blau/main/song.mp3"), songs[0]);
    EXPECT_EQ(standaloneBytes(library + "/teams/Gelb/main/song.mp3"), songs[2]);
    EXPECT_FALSE(QFile::exists(library + "/teams/Rot/main/song.mp3"));
    // The choice was a set without order; the stored list is expected as t1, t3.
    EXPECT_EQ(preferences->getStringList(QString::fromLatin1(kvoRemoteStandaloneTeamIdsKey)),
              (QStringList{"t1", "t3"}));
    // This key marks the download as waiting for the player. The later check that it is gone shows
    // that the device program took the import.
    ASSERT_TRUE(preferences->contains(QString::fromLatin1(kvoPendingStandaloneImportKey)));
    // Has to happen before closeRemote, which drops the preferences object. The next start on this
    // home then runs as a player.
    preferences->setString(QStringLiteral("kvo_app_mode"), QStringLiteral("player"));
    closeRemote();

    // The device as a player: exactly the two teams, one of them plays.
    device.startHost();
    const KvoJson teams = device.json(device.get("/api/teams"))["teams"];
    ASSERT_EQ(teams.size(), 2u) << teams;
    EXPECT_EQ(teams[0]["id"], "t1");
    EXPECT_EQ(teams[1]["id"], "t3");
    EXPECT_EQ(device.json(device.post("/api/cmd", R"({"action":"select_team","id":"t3","cid":"r"})"))["ok"], true);
    EXPECT_EQ(device.json(device.post("/api/cmd", R"({"action":"play_main","cid":"r"})"))["ok"], true);
    // The ok of the command isn't taken as proof that playback runs; the state is polled until it
    // says so.
    EXPECT_TRUE(kvoPollAppsUntil(kStandaloneDeadlineMs, [&] { return device.state()["mainPlaying"] == true; }))
        << device.output.toStdString();
    device.post("/api/cmd", R"({"action":"pause_main","cid":"r"})");
    {
        // A new object reads what the device process has written to the file; the block ends its
        // life before the next step.
        KvoPreferences stored(kvoPreferencesFileIn(device.home));
        EXPECT_FALSE(stored.contains(QString::fromLatin1(kvoPendingStandaloneImportKey))) << "the import was taken";
    }
    // A cut renamed on the device.
    EXPECT_EQ(device.json(device.post("/api/cmd",
                                      R"({"action":"update_segment","teamId":"t3","index":0,"name":"Gelb neu","cid":"r"})"))["ok"],
              true);
    // The file is opened anew on each poll because another process writes it. A missing value
    // counts as empty text, so polling goes on.
    EXPECT_TRUE(kvoPollAppsUntil(kStandaloneDeadlineMs, [&] {
        KvoPreferences stored(kvoPreferencesFileIn(device.home));
        return stored.getString(QString::fromLatin1(kvoLocalPlayerStateKey)).value_or(QString()).contains("Gelb neu");
    })) << "the player keeps its state for the remote too";
    // The device must have ended before the remote opens the same preferences file again.
    ASSERT_TRUE(device.stopHost());
    KvoAppHost::expectNoPageFailures(device.output);

    // Back in remote mode: the changed copy is offered and sent; the host has the new name.
    openRemote();
    ASSERT_TRUE(until([this] { return messages.contains(QStringLiteral("Standalone-Stand auf Server übertragen")); }))
        << messages.join(QLatin1Char('|')).toStdString() << host.output.toStdString();
    ASSERT_FALSE(dialogs.uploadTexts.isEmpty());
    EXPECT_EQ(dialogs.uploadTexts[0],
              "Der Standalone-Stand auf diesem Gerät unterscheidet sich vom Server. Auf den Server übertragen?");
    KvoJson seen;
    // Polls the host itself, as the remote's message is only the sender's view. The team is found
    // by id, so its place in the merged list doesn't matter.
    EXPECT_TRUE(until([&] {
        seen = hostTeams();
        for (const KvoJson& team : seen) {
            if (kvoField(team, "id") == "t3") {
                return kvoField(kvoField(team, "segments")[0], "name") == "Gelb neu";
            }
        }
        return false;
    })) << seen;
    // The device held just t1 and t3; a third team means that t2, which was not downloaded,
    // survived the upload.
    EXPECT_EQ(seen.size(), 3u) << "the merge keeps the host's other team";
}

} // namespace
