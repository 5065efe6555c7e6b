// Two hosts on loopback: the package of one, posted to the other, brings its teams and media along.
#include "kvo_app_host.h"
#include "kvo_audio_fixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Sends a team package from one running host to another and checks what arrives in three places:
// the import reply, the media files on disk, and the receiver's state. The inherited host is the
// sender and the fixture adds the receiver, each with its own home and port. Both get their state
// file before they start. The package travels through the test, which fetches it from the sender
// and posts the same bytes on. Both states carry an outbox event, to show that teams are taken
// over while the outbox stays with its host.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short real audio file (the hosts decode their tracks), read back as bytes.
QByteArray audioFile(const QString& path, double frequency, double seconds) {
    // The length is in frames: 3 seconds give 44100 * 3 = 132300, 1 second gives 44100.
    const QString error = kvoWriteAudioFile(
        path, *kvoSinePcm({44100, 2}, static_cast<std::int64_t>(44100 * seconds), frequency, 0.4));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return readBytes(path);
}

} // namespace

class TeamPackageTransfer : public AppServer {
protected:
    // The receiver is stopped and its output checked before the base class tears down the sender.
    void TearDown() override {
        EXPECT_TRUE(receiver.stopHost());
        expectNoPageFailures(receiver.output);
        AppServer::TearDown();
    }

    QString library(const QTemporaryDir& dir) const {
        return dir.filePath(QStringLiteral("local/Korvanto/library"));
    }

    KvoAppHost receiver;
};

TEST_F(TeamPackageTransfer, APackageFromOneHostImportsIntoAnotherWithItsMedia) {
    // The sender: two teams, media inside and outside its library.
    QDir().mkpath(library(home) + QStringLiteral("/teams/Rot/main"));
    QDir().mkpath(library(home) + QStringLiteral("/teams/Rot/cadenzo"));
    QDir().mkpath(home.filePath(QStringLiteral("elsewhere")));
    const QByteArray song = audioFile(library(home) + QStringLiteral("/teams/Rot/main/song.mp3"), 440, 3);
    const QByteArray count =
        audioFile(library(home) + QStringLiteral("/teams/Rot/cadenzo/count.wav"), 880, 1);
    // This track lies outside the library and is stored with its absolute path. The receiver can't
    // use such a path, so the file is expected there inside its own library.
    const QString outsideIntro = home.filePath(QStringLiteral("elsewhere/intro.wav"));
    const QByteArray intro = audioFile(outsideIntro, 660, 1);
    KvoJson sender{
        {"teams",
         {{{"id", "rot"},
           {"name", "Rot"},
           {"track", "teams/Rot/main/song.mp3"},
           {"czTrack", "teams/Rot/cadenzo/count.wav"}},
          {{"id", "blau"},
           {"name", "Blau"},
           {"extraTracks", {{{"id", "e1"}, {"name", "Intro"}, {"track", kvoToUtf8(outsideIntro)}}}}}}},
        {"currentId", "rot"},
        {"pellarOutbox", {{{"id", "sender-event"}}}}};
    kvoWriteTestFile(kvoStateFileIn(home), kvoJsonIndented(sender));
    startHost();

    // The receiver: a fresh host with its own Pellar outbox.
    ASSERT_TRUE(receiver.home.isValid());
    // The two ports are picked independently and could coincide; the second host couldn't listen
    // then.
    while (receiver.port == port) {
        receiver.port = kvoFreeLoopbackPort();
    }
    kvoWritePlayerModePreferences(receiver.home);
    // No teams, so the imported ids meet no others, but one outbox event that has to outlive the
    // import.
    kvoWriteTestFile(kvoStateFileIn(receiver.home),
                     R"({"teams":[],"pellarOutbox":[{"id":"receiver-event","type":"x"}]})");
    receiver.startHost();

    const RawResponse package = get("/api/team_package");
    ASSERT_EQ(package.status, 200) << package.body.left(300).toStdString();
    EXPECT_EQ(package.header("content-type"), "application/octet-stream");
    EXPECT_EQ(package.header("x-korvanto-team-count"), "2");
    // Three files: the song and the count of Rot, and the intro of Blau from outside the library.
    EXPECT_EQ(package.header("x-korvanto-file-count"), "3");
    EXPECT_TRUE(QDir(home.filePath(QStringLiteral("local/Korvanto/outgoing"))).isEmpty(QDir::Files))
        << "the built package is removed once sent";

    // The inherited get talks to the sender, so requests to the receiver need a client on its
    // port.
    RawHttpClient client(receiver.port);
    // The source header names the sender; "Halle" turns up again in the log line checked at the
    // end.
    client.send(rawRequest("POST", "/api/team_package_import",
                           "Content-Type: application/zip\r\nx-korvanto-source: Halle\r\n", package.body));
    const std::optional<RawResponse> imported = client.read();
    ASSERT_TRUE(imported.has_value());
    EXPECT_EQ(imported->status, 200);
    EXPECT_EQ(json(*imported), (KvoJson{{"ok", true},
                                        {"teamCount", 2},
                                        {"fileCount", 3},
                                        {"teamIds", KvoJson::array({"rot", "blau"})}}))
        << imported->body.toStdString();

    EXPECT_EQ(readBytes(library(receiver.home) + QStringLiteral("/teams/Rot/main/song.mp3")), song);
    EXPECT_EQ(readBytes(library(receiver.home) + QStringLiteral("/teams/Rot/cadenzo/count.wav")), count);
    // The new place is made from the team name, the name of the extra track and the file name:
    // Blau, Intro, intro.wav.
    EXPECT_EQ(readBytes(library(receiver.home) + QStringLiteral("/teams/Blau/extra/Intro/intro.wav")), intro);

    RawHttpClient stateClient(receiver.port);
    stateClient.send(rawRequest("GET", "/api/state"));
    const std::optional<RawResponse> state = stateClient.read();
    ASSERT_TRUE(state.has_value());
    const KvoJson document = json(*state);
    QStringList names;
    for (const KvoJson& team : document["teams"]) {
        names.append(QString::fromStdString(team["name"].get<std::string>()));
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Rot"), QStringLiteral("Blau")}));

    // Reads the saved file, so this checks what a restart would find and not just the running
    // state.
    const KvoJsonResult saved = kvoParseJson(readBytes(kvoStateFileIn(receiver.home)));
    ASSERT_TRUE(saved.ok());
    QStringList outbox;
    for (const KvoJson& event : (*saved.value)["pellarOutbox"]) {
        // An event without an id becomes an empty string instead of throwing.
        outbox.append(QString::fromStdString(event.value("id", std::string())));
    }
    EXPECT_TRUE(outbox.contains(QStringLiteral("receiver-event")))
        << outbox.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(outbox.contains(QStringLiteral("sender-event")));
    EXPECT_TRUE(kvoWaitForOutput(receiver.app, receiver.output,
                                 "Team-ZIP importiert (Halle): 2 Teams, 3 Dateien", 10000))
        << receiver.output.toStdString();
}
