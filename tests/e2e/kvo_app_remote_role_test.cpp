// The remote role end to end: the built program twice on loopback, host and remote.
#include "kvo_app_remote_role.h"

#include "kvo_remote_recording_fixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QTcpSocket>

namespace {

// R reconnects to the saved address by itself: H lists it by its name, online. In remote mode the
// program is no host: it starts no server (its configured port stays closed) and no engine.
TEST_F(KvoRemoteRoleTest, RemoteReconnectsSilentlyAndIsNoHost) {
    ASSERT_TRUE(kvoPollAppsUntil(deadlineMs, [this] {
        remote.output += remote.app.readAll();
        const KvoJson entry = remoteEntry();
        return entry.is_object() && kvoField(entry, "online") == KvoJson(true);
    })) << remoteOutput().toStdString();

    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, remote.port);
    EXPECT_FALSE(probe.waitForConnected(2000)) << "the remote listens on its configured port";
    const QByteArray output = remoteOutput();
    EXPECT_FALSE(output.contains("Nativer Sarn-Server läuft")) << output.toStdString();
    EXPECT_FALSE(output.contains("Pellar")) << output.toStdString();
}

// R asked to end (SIGTERM, as a service stop or a session's end asks) tells H that it leaves before
// it ends: H lists it offline while R's last contact is still inside H's 5 s online window, so H
// learnt it from R's notice, not from missing heartbeats. R still ends with its closing line and 0.
TEST_F(KvoRemoteRoleTest, RemoteTellsItsHostWhenItIsAskedToEnd) {
    const auto nowSeconds = [] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    // R online, and in contact within the last second (a heartbeat just went through).
    ASSERT_TRUE(kvoPollAppsUntil(deadlineMs, [&] {
        remote.output += remote.app.readAll();
        const KvoJson entry = remoteEntry();
        return entry.is_object() && kvoField(entry, "online") == KvoJson(true) &&
               nowSeconds() - kvoField(entry, "lastSeen").get<double>() < 1.0;
    })) << remoteOutput().toStdString();

    remote.app.terminate();
    KvoJson left;
    double seenOfflineAt = 0;
    ASSERT_TRUE(kvoPollAppsUntil(deadlineMs, [&] {
        remote.output += remote.app.readAll();
        left = remoteEntry();
        seenOfflineAt = nowSeconds();
        return left.is_object() && kvoField(left, "online") == KvoJson(false);
    })) << remoteOutput().toStdString();
    EXPECT_LT(seenOfflineAt - kvoField(left, "lastSeen").get<double>(), 5.0)
        << "H let R go only when its heartbeats were missing";

    ASSERT_TRUE(remote.stopHost());
    const QByteArray output = remoteOutput();
    EXPECT_EQ(remote.app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(remote.app.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("Korvanto: beendet")) << output.toStdString();
}

// R's window closed by the coach (its close button) ends R the same way: H lists it offline while
// R's last contact is still inside H's 5 s online window, and R ends with its closing line, 0 and
// nothing left behind (the sanitizer build reports a leak at its end).
TEST_F(KvoRemoteRoleTest, RemoteTellsItsHostWhenItsWindowIsClosed) {
    const auto nowSeconds = [] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    ASSERT_TRUE(kvoPollAppsUntil(deadlineMs, [&] {
        remote.output += remote.app.readAll();
        const KvoJson entry = remoteEntry();
        return entry.is_object() && kvoField(entry, "online") == KvoJson(true) &&
               nowSeconds() - kvoField(entry, "lastSeen").get<double>() < 1.0;
    })) << remoteOutput().toStdString();

    ASSERT_TRUE(KvoInputDriverClient::ok(driver.closeWindow()));
    KvoJson left;
    double seenOfflineAt = 0;
    ASSERT_TRUE(kvoPollAppsUntil(deadlineMs, [&] {
        remote.output += remote.app.readAll();
        left = remoteEntry();
        seenOfflineAt = nowSeconds();
        return left.is_object() && kvoField(left, "online") == KvoJson(false);
    })) << remoteOutput().toStdString();
    EXPECT_LT(seenOfflineAt - kvoField(left, "lastSeen").get<double>(), 5.0)
        << "H let R go only when its heartbeats were missing";

    ASSERT_TRUE(remote.app.state() == QProcess::NotRunning || remote.app.waitForFinished(deadlineMs))
        << "R ends by itself once its window is closed";
    const QByteArray output = remoteOutput();
    EXPECT_EQ(remote.app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(remote.app.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains("LeakSanitizer")) << output.toStdString();
    EXPECT_TRUE(output.contains("Korvanto: beendet")) << output.toStdString();
}

} // namespace

namespace {

// R against a recording host on 127.0.0.2: every request R sends names it by its id and name.
class RemoteAgainstRecordingHost : public KvoRemoteRecordingTest {
protected:
    RemoteAgainstRecordingHost()
        : KvoRemoteRecordingTest(KvoJson{{"teams", {{{"id", "ta"}, {"name", "Blau"}}}},
                                         {"currentId", "ta"},
                                         {"server_ts", 1.0},
                                         {"teams_ts", 1.0}}) {}
};

TEST_F(RemoteAgainstRecordingHost, EveryRequestNamesTheRemote) {
    ASSERT_TRUE(kvoPollAppsUntil(deadlineMs, [this] { return recorder.requestsTo("/api/state").size() >= 2; }))
        << remote.app.readAll().toStdString();
    QString remoteId;
    for (const KvoRecordedRequest& request : recorder.requests()) {
        KvoHttpServerRequest parsed;
        parsed.query = request.query;
        const QString cid = parsed.queryValue(QStringLiteral("cid")).value_or(
            kvoReadText(kvoField(request.json(), "cid")));
        EXPECT_FALSE(cid.isEmpty()) << request.path.toStdString();
        if (remoteId.isEmpty()) {
            remoteId = cid;
        }
        EXPECT_EQ(cid, remoteId) << request.path.toStdString();
        EXPECT_TRUE(request.hasQueryValue(QStringLiteral("cname"), QStringLiteral("Tablet 1")) ||
                    kvoReadText(kvoField(request.json(), "cname")) == QStringLiteral("Tablet 1"))
            << request.path.toStdString() << "?" << request.query.toStdString();
    }
}

} // namespace

namespace {

// The coach's flows on a phone held upright, each checked on H's state document and on R's screen.
class RemoteRoleFlows : public KvoRemoteRoleTest {
protected:
    void SetUp() override {
        KvoRemoteRoleTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(KvoInputDriverClient::ok(driver.resize(390, 844)));
        // Flow 1: the first connect offers the standalone checklist, which "Später" closes; R's
        // library lists H's teams and marks the current one.
        ASSERT_TRUE(untilRemote([this] { return driver.canTouch(QStringLiteral("standalone-teams-later")); }))
            << remoteOutput().toStdString();
        ASSERT_TRUE(KvoInputDriverClient::ok(driver.tap(QStringLiteral("standalone-teams-later"))));
        ASSERT_TRUE(untilRemote([this] { return !isShown(QStringLiteral("standalone-teams-later")); }));
        tap(QStringLiteral("hostBottomBar-library"));
        ASSERT_TRUE(untilRemote([this] {
            return driver.read(QStringLiteral("team-row-ta"), QStringLiteral("selected")) == QJsonValue(true) &&
                   isShown(QStringLiteral("team-row-tb"));
        })) << remoteOutput().toStdString();
    }

    template <typename Check> bool untilRemote(Check check) {
        const bool reached = kvoPollAppsUntil(deadlineMs, [&] {
            remote.output += remote.app.readAll();
            return check();
        });
        if (!reached) {
            ADD_FAILURE() << "not reached on R; last tap: " << lastTap.toStdString();
        }
        return reached;
    }
    bool isShown(const QString& name) {
        const QJsonObject found = driver.find(name);
        return KvoInputDriverClient::ok(found) && found.value(QStringLiteral("visible")).toBool();
    }
    void tap(const QString& name) {
        ASSERT_TRUE(untilRemote([&] { return driver.canTouch(name); })) << name.toStdString();
        const QJsonObject answer = driver.tap(name);
        lastTap = name + QStringLiteral(", taken by ") + answer.value(QStringLiteral("takenBy")).toString();
        ASSERT_TRUE(KvoInputDriverClient::ok(answer)) << KvoInputDriverClient::error(answer).toStdString();
    }
    // Types into the first field of that name as a coach would: a tap into it, the old text erased,
    // the new one typed and entered.
    void replaceText(const QString& name, const QString& value) {
        tap(name);
        const std::optional<QJsonValue> old = driver.read(name, QStringLiteral("text"));
        ASSERT_TRUE(old);
        ASSERT_TRUE(KvoInputDriverClient::ok(driver.key(QStringLiteral("End"))));
        for (qsizetype i = 0; i < old->toString().size(); ++i) {
            ASSERT_TRUE(KvoInputDriverClient::ok(driver.key(QStringLiteral("Backspace"))));
        }
        ASSERT_TRUE(KvoInputDriverClient::ok(driver.type(value)));
        ASSERT_TRUE(KvoInputDriverClient::ok(driver.key(QStringLiteral("Return"))));
    }
    // Another remote's role, set as the host's devices dialog does it: from loopback, no Origin.
    void setOtherRemoteRole(const char* role) {
        const std::string body = std::string(R"({"cid":"coach-2","name":"Tablet 2","role":")") + role + "\"}";
        const std::optional<RawResponse> answer = host.request(rawRequest(
            "POST", "/api/remote_profile?cid=coach-2&cname=Tablet%202", "Content-Type: application/json\r\n",
            QByteArray::fromStdString(body)));
        ASSERT_TRUE(answer && answer->status == 200) << (answer ? answer->body.toStdString() : "no answer");
    }
    // The other remote, as master, takes H into Brimlo; R follows with its stage view locked.
    void masterEntersBrimlo() {
        const std::optional<RawResponse> entered = host.request(
            rawRequest("POST", "/api/cmd", "Content-Type: application/json\r\n",
                       R"({"action":"enter_brimlo","cid":"coach-2","cname":"Tablet 2"})"));
        ASSERT_TRUE(entered && entered->status == 200) << (entered ? entered->body.toStdString() : "no answer");
        EXPECT_TRUE(untilHost([](const KvoJson& document) { return flag(document, "competitionMode"); }));
        EXPECT_TRUE(untilRemote([this] { return isShown(QStringLiteral("stage-locked-badge")); }))
            << remoteOutput().toStdString();
    }
    static std::string text(const KvoJson& document, const char* key) { return document.value(key, std::string()); }
    static bool flag(const KvoJson& document, const char* key) { return document.value(key, false); }
    static double number(const KvoJson& document, const char* key) {
        const KvoJson& value = kvoField(document, key);
        return value.is_number() ? value.get<double>() : -1.0;
    }
};

// A question nobody asked waits while the coach works on the page: after a change of H's teams (an
// edit of another remote), R's standalone checklist does not open while the coach keeps tapping,
// so no tap meant for the page lands on it (such a tap would untick a tile or dismiss the
// checklist); it opens once the fingers rest, with every team still chosen.
TEST_F(RemoteRoleFlows, AnUnaskedQuestionWaitsUntilTheCoachsFingersRest) {
    const std::optional<KvoJson> before = host.stateDocument();
    ASSERT_TRUE(before);
    const double teamsTsBefore = number(*before, "teams_ts");
    const std::optional<RawResponse> edited =
        host.request(rawRequest("POST", "/api/cmd", "Content-Type: application/json\r\n",
                                R"({"action":"toggle_pause_reset_mode","cid":"coach-2","cname":"Tablet 2"})"));
    ASSERT_TRUE(edited && edited->status == 200) << (edited ? edited->body.toStdString() : "no answer");
    ASSERT_TRUE(untilHost([&](const KvoJson& document) { return number(document, "teams_ts") > teamsTsBefore; }));

    // The coach taps on (the team that is current already) for a while: R polls H meanwhile and
    // learns of the change. R gets each tap after it was sent, so a checklist seen open less than
    // two seconds after the second-last tap was sent opened without two quiet seconds on R.
    QElapsedTimer clock;
    clock.start();
    QList<qint64> tapsSentAt;
    const auto expectClosedWhileTapping = [&] {
        if (tapsSentAt.size() >= 2 && isShown(QStringLiteral("standalone-teams-later"))) {
            EXPECT_GE(clock.elapsed() - tapsSentAt[tapsSentAt.size() - 2], 2000)
                << "the checklist opened while the coach tapped";
            return false;
        }
        return true;
    };
    while (clock.elapsed() < 8000 && expectClosedWhileTapping()) {
        tapsSentAt.append(clock.elapsed());
        tap(QStringLiteral("team-row-ta"));
        if (!expectClosedWhileTapping()) {
            break;
        }
    }
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(untilRemote([this] { return driver.canTouch(QStringLiteral("standalone-teams-later")); }))
        << remoteOutput().toStdString();
    EXPECT_GE(clock.elapsed() - tapsSentAt.back(), 2000) << "the checklist opened less than two seconds after the last tap";
    EXPECT_EQ(driver.read(QStringLiteral("standalone-teams-count"), QStringLiteral("text")),
              QJsonValue(QStringLiteral("2 von 2 ausgewählt")));
    tap(QStringLiteral("standalone-teams-later"));
    EXPECT_TRUE(untilRemote([this] { return !isShown(QStringLiteral("standalone-teams-later")); }));
}

// Flows 2 and 3: a team chosen in the library tab becomes H's current team and is marked on R;
// play and pause in the player tab reach H, R's position follows, and a pause in the deck split
// keeps H's position where the team's pause would rewind it.
TEST_F(RemoteRoleFlows, LibraryAndPlayerTabsDriveTheHost) {
    tap(QStringLiteral("team-row-tb"));
    EXPECT_TRUE(untilHost([](const KvoJson& document) { return text(document, "currentId") == "tb"; }));
    EXPECT_TRUE(untilRemote([this] {
        return driver.read(QStringLiteral("team-row-tb"), QStringLiteral("selected")) == QJsonValue(true);
    }));

    tap(QStringLiteral("hostBottomBar-player"));
    tap(QStringLiteral("mainDeckPlayButton"));
    EXPECT_TRUE(untilHost([](const KvoJson& document) { return flag(document, "mainPlaying"); }))
        << host.output.toStdString();
    // R's position moves with H's.
    EXPECT_TRUE(untilRemote([this] {
        const std::optional<QJsonValue> elapsed = driver.read(QStringLiteral("mainDeckElapsed"), QStringLiteral("text"));
        return elapsed && elapsed->isString() && elapsed->toString() != QStringLiteral("0:00");
    }));
    // Rot's pause rewinds on H...
    tap(QStringLiteral("mainDeckPauseButton"));
    EXPECT_TRUE(untilHost([](const KvoJson& document) {
        return !flag(document, "mainPlaying") && number(document, "currentTime") == 0.0;
    }));

    // ...but not in the deck split, which the cuts tab's mode title turns on.
    tap(QStringLiteral("hostBottomBar-cuts"));
    tap(QStringLiteral("cut-mark-mode"));
    EXPECT_TRUE(untilRemote([this] {
        return driver.read(QStringLiteral("cut-mark-mode"), QStringLiteral("cutMarkMode")) == QJsonValue(true);
    }));
    tap(QStringLiteral("hostBottomBar-player"));
    tap(QStringLiteral("mainDeckPlayButton"));
    EXPECT_TRUE(untilHost([](const KvoJson& document) {
        return flag(document, "mainPlaying") && number(document, "currentTime") >= 1.0;
    }));
    tap(QStringLiteral("mainDeckPauseButton"));
    EXPECT_TRUE(untilHost([](const KvoJson& document) { return !flag(document, "mainPlaying"); }));
    const std::optional<KvoJson> paused = host.stateDocument();
    ASSERT_TRUE(paused);
    EXPECT_GE(number(*paused, "currentTime"), 1.0) << "the deck split's pause keeps H's position";
}

// Flow 5: Brimlo from the menu; a held play button cues the show on H while held and ends it on
// release, also when R's window turns during the hold; a tap plays the show; the stage menu's exit
// leaves Brimlo on H.
TEST_F(RemoteRoleFlows, BrimloHoldAndTapReachTheHost) {
    tap(QStringLiteral("remoteLibraryMenuButton"));
    tap(QStringLiteral("remote-menu-brimlo"));
    // H has entered Brimlo and loaded the show's track (a cue before that is not taken, as on stage).
    ASSERT_TRUE(untilHost([](const KvoJson& document) {
        return flag(document, "competitionMode") && document.value("duration", 0.0) > 0.0;
    })) << remoteOutput().toStdString();
    const auto cueing = [](const KvoJson& document) {
        return flag(document, "competitionCueActive") && flag(document, "mainPlaying");
    };
    const auto cueEnded = [](const KvoJson& document) {
        return !flag(document, "competitionCueActive") && !flag(document, "mainPlaying") &&
               document.value("currentTime", -1.0) == 0.0;
    };

    // The button takes a press once the show's track is ready and the menu has faded out (until
    // then the menu's entries lie over the stage and take the press).
    const auto playable = [this] {
        return driver.read(QStringLiteral("competition-play-button-area"), QStringLiteral("enabled")) ==
                   QJsonValue(true) &&
               driver.read(QStringLiteral("remoteMenu"), QStringLiteral("visible")) != QJsonValue(true);
    };
    ASSERT_TRUE(untilRemote(playable)) << remoteOutput().toStdString();
    const QJsonObject pressed = driver.press(QStringLiteral("competition-play-button-area"));
    ASSERT_TRUE(KvoInputDriverClient::ok(pressed));
    lastTap = QStringLiteral("held play, taken by ") + pressed.value(QStringLiteral("takenBy")).toString();
    EXPECT_TRUE(untilHost(cueing)) << host.output.toStdString();
    ASSERT_TRUE(KvoInputDriverClient::ok(driver.release()));
    EXPECT_TRUE(untilHost(cueEnded));

    // The device turns while the finger is down: the upright button goes, and with it the cue.
    ASSERT_TRUE(untilRemote(playable));
    ASSERT_TRUE(KvoInputDriverClient::ok(driver.press(QStringLiteral("competition-play-button-area"))));
    EXPECT_TRUE(untilHost(cueing));
    ASSERT_TRUE(KvoInputDriverClient::ok(driver.resize(844, 390)));
    EXPECT_TRUE(untilHost(cueEnded));
    EXPECT_TRUE(KvoInputDriverClient::ok(driver.release()));

    ASSERT_TRUE(untilRemote(playable));
    tap(QStringLiteral("competition-play-button-area"));
    EXPECT_TRUE(untilHost([](const KvoJson& document) {
        return flag(document, "mainPlaying") && !flag(document, "competitionCueActive");
    }));
    tap(QStringLiteral("stage-menu-button"));
    tap(QStringLiteral("competition-menu-exit"));
    EXPECT_TRUE(untilHost([](const KvoJson& document) { return !flag(document, "competitionMode"); }));
}

// Flow 6: while another remote is the master, R's play is refused with the notice and H stays;
// the control center still opens; R follows H into Brimlo with its stage view locked and may
// still leave it. Once the master is cleared (R's stage view unlocks), R's play reaches H.
TEST_F(RemoteRoleFlows, AnotherMasterLocksRemotePlay) {
    setOtherRemoteRole("master");
    tap(QStringLiteral("hostBottomBar-player"));
    tap(QStringLiteral("mainDeckPlayButton"));
    const QString notice = QStringLiteral("Nur das Master-Remote darf diese Aktion ausführen.");
    EXPECT_TRUE(untilRemote([&] {
        return isShown(QStringLiteral("remote-notice")) &&
               driver.read(QStringLiteral("remote-notice"), QStringLiteral("text")) == QJsonValue(notice);
    })) << remoteOutput().toStdString();
    const std::optional<KvoJson> after = host.stateDocument();
    ASSERT_TRUE(after);
    EXPECT_FALSE(flag(*after, "mainPlaying"));

    tap(QStringLiteral("hostBottomBar-library"));
    tap(QStringLiteral("remoteLibraryMenuButton"));
    tap(QStringLiteral("remote-menu-control-center"));
    EXPECT_TRUE(untilRemote([this] { return isShown(QStringLiteral("remoteControlCenterDialog")); }))
        << remoteOutput().toStdString();
    tap(QStringLiteral("control-center-close"));
    EXPECT_TRUE(untilRemote([this] { return !isShown(QStringLiteral("remoteControlCenterDialog")); }));

    // The master takes H into Brimlo: R shows the stage view, locked, and may still leave it.
    masterEntersBrimlo();
    tap(QStringLiteral("stage-menu-button"));
    tap(QStringLiteral("competition-menu-exit"));
    EXPECT_TRUE(untilHost([](const KvoJson& document) { return !flag(document, "competitionMode"); }));

    masterEntersBrimlo();
    setOtherRemoteRole("follower");
    EXPECT_TRUE(untilRemote([this] { return !isShown(QStringLiteral("stage-locked-badge")); }));
    ASSERT_TRUE(untilRemote([this] {
        return driver.read(QStringLiteral("competition-play-button-area"), QStringLiteral("enabled")) ==
               QJsonValue(true);
    }));
    tap(QStringLiteral("competition-play-button-area"));
    EXPECT_TRUE(untilHost([](const KvoJson& document) { return flag(document, "mainPlaying"); }))
        << remoteOutput().toStdString();
}

// Flow 4 (first part): the second cut's play button in the cuts tab plays that cut on H; its pause
// stops it.
TEST_F(RemoteRoleFlows, CutsTabPlaysACutOnTheHost) {
    tap(QStringLiteral("hostBottomBar-cuts"));
    ASSERT_TRUE(untilRemote([this] { return driver.canTouch(QStringLiteral("cut-play"), 1); }));
    ASSERT_TRUE(KvoInputDriverClient::ok(driver.tap(QStringLiteral("cut-play"), 1)));
    EXPECT_TRUE(untilHost([](const KvoJson& document) {
        return document.value("activeSegment", -1) == 1 && flag(document, "mainPlaying");
    })) << host.output.toStdString();
    ASSERT_TRUE(KvoInputDriverClient::ok(driver.tap(QStringLiteral("cut-pause"), 1)));
    EXPECT_TRUE(untilHost([](const KvoJson& document) { return !flag(document, "mainPlaying"); }));
}

} // namespace

namespace {

// Flow 4 (the edits): cut 0 renamed in the cuts tab gets its name and a new revision on H; a start
// after its end, typed on a tablet (a phone opens the wheel picker instead), is refused on R with
// the notice, and H keeps the cut.
TEST_F(RemoteRoleFlows, CutsTabRenamesACutAndRefusesAStartAfterItsEnd) {
    tap(QStringLiteral("hostBottomBar-cuts"));
    const auto firstCut = [](const KvoJson& document) {
        for (const KvoJson& team : kvoField(document, "teams")) {
            const KvoJson& cuts = kvoField(team, "segments");
            if (kvoReadText(kvoField(team, "id")) == QStringLiteral("ta") && cuts.is_array() && !cuts.empty()) {
                return cuts.front();
            }
        }
        return KvoJson();
    };

    replaceText(QStringLiteral("cut-name-field-input"), QStringLiteral("Auftakt"));
    EXPECT_TRUE(untilHost([&](const KvoJson& document) {
        const KvoJson cut = firstCut(document);
        return cut.is_object() && text(cut, "name") == "Auftakt" && text(cut, "revision") != "seed-cut-ta-0";
    })) << host.output.toStdString();
    // The rename moved H's teams marker: a device that has chosen no standalone teams yet is offered
    // the download again, and the coach says "Später" again.
    tap(QStringLiteral("standalone-teams-later"));
    EXPECT_TRUE(untilRemote([this] { return !isShown(QStringLiteral("standalone-teams-later")); }));
    const std::optional<KvoJson> renamed = host.stateDocument();
    ASSERT_TRUE(renamed);
    const KvoJson cutBefore = firstCut(*renamed);

    ASSERT_TRUE(KvoInputDriverClient::ok(driver.resize(1180, 820)));
    replaceText(QStringLiteral("cut-start-field-inline-input"), QStringLiteral("0:10"));
    EXPECT_TRUE(untilRemote([this] {
        return isShown(QStringLiteral("remote-notice")) &&
               driver.read(QStringLiteral("remote-notice"), QStringLiteral("text")) ==
                   QJsonValue(QStringLiteral("Der Cut-Start muss vor dem Ende liegen."));
    })) << remoteOutput().toStdString();
    const std::optional<KvoJson> after = host.stateDocument();
    ASSERT_TRUE(after);
    EXPECT_EQ(firstCut(*after), cutBefore) << "the refused start reached the host";
}

} // namespace
