#pragma once

// The program twice on loopback, as a coach meets the remote role: host H with a seeded library
// (two teams, each with a generated track, three cuts and one extra track) and remote R with its
// own home, in remote mode with a name and H's address saved, so it reconnects silently. R is
// driven only through its window (the input driver); H is checked on its state document.
#include "kvo_app_host.h"
#include "kvo_audio_fixtures.h"
#include "kvo_input_driver_client.h"

#include "util/kvo_lenient.h"

#include <gtest/gtest.h>

inline KvoJson kvoRemoteRoleTeam(const char* id, const char* name, const QString& track, const QString& extra) {
    const auto cut = [id](const char* cutName, double start, double end, int index) {
        const std::string syncId = std::string("cut-") + id + "-" + std::to_string(index);
        return KvoJson{{"name", cutName},  {"start", start},         {"end", end},
                       {"syncId", syncId}, {"revision", "seed-" + syncId}, {"modifiedAt", 1700000000.0},
                       {"modifiedBy", "seed"}};
    };
    return KvoJson{{"id", id},
                   {"name", name},
                   {"category", "Senior"},
                   {"track", kvoToUtf8(track)},
                   {"segments", {cut("Intro", 0, 4, 0), cut("Sprung", 4, 9, 1), cut("Finale", 9, 15, 2)}},
                   {"extraTracks", {{{"id", std::string(id) + "-e1"}, {"name", "Jubel"}, {"track", kvoToUtf8(extra)}}}}};
}

// Starts the program in remote mode with a name and a host address saved, and its input driver
// on a socket in its home; the driver connected, or a test failure.
inline void kvoStartRemoteApp(KvoAppProcess& remote, KvoInputDriverClient& driver, const QString& hostBase,
                              const QString& name, int deadlineMs) {
    const KvoJson preferences{{"mirel.kvo_app_mode", "remote"},
                              {"mirel.kvo_remote_name", kvoToUtf8(name)},
                              {"mirel.kvo_remote_last_server_url", kvoToUtf8(hostBase)}};
    kvoWriteTestFile(kvoPreferencesFileIn(remote.home), kvoJsonCompact(preferences));
    remote.inputSocket = remote.home.filePath(QStringLiteral("input.sock"));
    remote.app.setProcessEnvironment(remote.environment());
    remote.app.setProcessChannelMode(QProcess::MergedChannels);
    remote.app.start(QStringLiteral(KVO_APP_PATH), {});
    ASSERT_TRUE(remote.app.waitForStarted(30000));
    ASSERT_TRUE(driver.connectTo(remote.inputSocket, deadlineMs)) << remote.app.readAll().toStdString();
}

class KvoRemoteRoleTest : public ::testing::Test {
protected:
    static constexpr int deadlineMs = 60000;
    static inline const QString remoteName = QStringLiteral("Tablet 1");

    void SetUp() override {
        ASSERT_TRUE(host.home.isValid() && remote.home.isValid());
        while (remote.port == host.port) {
            remote.port = kvoFreeLoopbackPort();
        }
        seedHost();
        host.startHost();
        if (HasFatalFailure()) {
            return;
        }
        kvoStartRemoteApp(remote, driver, hostBase(), remoteName, deadlineMs);
    }

    void TearDown() override {
        EXPECT_TRUE(remote.stopHost());
        EXPECT_TRUE(host.stopHost());
        KvoAppHost::expectNoPageFailures(host.output);
        KvoAppHost::expectNoPageFailures(remote.output);
    }

    QString hostBase() const { return QStringLiteral("http://127.0.0.1:%1").arg(host.port); }

    QByteArray remoteOutput() {
        remote.output += remote.app.readAll();
        return remote.output;
    }

    // Waits for a condition on H's state document.
    template <typename Check> bool untilHost(Check check) {
        const bool reached = kvoPollAppsUntil(deadlineMs, [&] {
            remote.output += remote.app.readAll();
            const std::optional<KvoJson> document = host.stateDocument();
            return document && check(*document);
        });
        if (!reached) {
            ADD_FAILURE() << "not reached on the host; last tap on R: " << lastTap.toStdString();
        }
        return reached;
    }

    // H's entry for R in its remote registry, or null.
    KvoJson remoteEntry() {
        const std::optional<RawResponse> answer = host.request(rawRequest("GET", "/api/remotes"));
        if (!answer || answer->status != 200) {
            return KvoJson();
        }
        const KvoJsonResult parsed = kvoParseJson(answer->body);
        if (!parsed.ok()) {
            return KvoJson();
        }
        for (const KvoJson& entry : kvoField(*parsed.value, "remotes")) {
            if (kvoReadText(kvoField(entry, "name")) == remoteName) {
                return entry;
            }
        }
        return KvoJson();
    }

    KvoAppHost host;
    KvoAppProcess remote;
    KvoInputDriverClient driver;
    // The last item a test tapped on R and what took the press, for a failure's message.
    QString lastTap;

private:
    void seedHost() {
        kvoWritePlayerModePreferences(host.home);
        const QString library = host.home.filePath(QStringLiteral("local/Korvanto/library/"));
        const QStringList files{QStringLiteral("teams/Blau/song.wav"), QStringLiteral("teams/Blau/jubel.wav"),
                                QStringLiteral("teams/Rot/song.wav"), QStringLiteral("teams/Rot/jubel.wav")};
        int tone = 330;
        for (const QString& file : files) {
            QDir().mkpath(QFileInfo(library + file).absolutePath());
            // 40 s of a quiet tone: long enough for every flow that plays.
            ASSERT_EQ(kvoWriteAudioFile(library + file, *kvoSinePcm({22050, 1}, 22050 * 40, tone, 0.2)), QString());
            tone += 110;
        }
        // Rot's pause rewinds (its pause-reset mode is on), unless a deck split keeps the position.
        KvoJson rot = kvoRemoteRoleTeam("tb", "Rot", files.at(2), files.at(3));
        rot["pauseResetMode"] = true;
        const KvoJson state{{"teams", {kvoRemoteRoleTeam("ta", "Blau", files.at(0), files.at(1)), rot}},
                            {"currentId", "ta"}};
        kvoWriteTestFile(kvoStateFileIn(host.home), kvoJsonIndented(state));
    }
};
