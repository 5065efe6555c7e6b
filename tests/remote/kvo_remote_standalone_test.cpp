// The remote page's standalone copy against a fake host on 127.0.0.3 with a fake clock: the offer
// after a host edit (once; a declined one is not repeated), the download into the device's library
// and preferences, downloads one at a time, bad packages, and the upload with its failure notice.
#include "../control_center/kvo_package_test_files.h"
#include "kvo_remote_test_host.h"
#include "kvo_fake_clock.h"
#include "kvo_task_wait.h"

#include "control_center/kvo_zip_archive.h"
#include "remote/kvo_remote_identity.h"
#include "remote/kvo_remote_name_dialogs.h"
#include "remote/kvo_remote_page_state.h"
#include "remote/kvo_remote_standalone.h"
#include "remote/kvo_remote_standalone_snapshot.h"
#include "server/kvo_http_handler.h"
#include "server/kvo_http_server.h"
#include "store/kvo_dialog_outcome.h"
#include "store/kvo_preferences.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the remote page against a real HTTP server on a loopback address whose answers the tests
// set, with scripted dialogs in place of questions to the coach. A test prepares preferences and
// host data, calls start() to connect, then changes the host's state and moves the fake clock so
// that the next poll sees it. What the page did is read from the recorded requests, the dialog
// counters, the emitted messages, and the files and preferences in a temporary folder. The clock
// is fake but the network traffic is real, so the helpers wait for it to settle before a test goes
// on.
KvoJson standaloneHostTeam(const char* id, const char* name, const char* cut) {
    return KvoJson{{"id", id},
                   {"name", name},
                   {"track", std::string("teams/") + id + "/main.mp3"},
                   {"segments", {{{"name", cut}, {"start", 0}, {"end", 8}}}}};
}

// Server and handler in one: requests come back to handle() and are answered from the public
// fields, which a test may change between polls. m_server is declared last, so it is built after
// the fields that handle() reads and destroyed before them.
class StandaloneHost final : public KvoHttpHandler {
public:
    explicit StandaloneHost(KvoClock& clock) : m_server(*this, clock) {
        EXPECT_TRUE(m_server.start(QHostAddress(QStringLiteral("127.0.0.3")), 0));
        base = QStringLiteral("http://127.0.0.3:%1").arg(m_server.serverPort());
    }

    QString base;
    KvoJson state{{"server_ts", 1765700009.0},
                  {"teams_ts", 1765700000.5},
                  {"hostName", "Halle"},
                  {"teams", {standaloneHostTeam("A", "Blau", "Intro"), standaloneHostTeam("B", "Rot", "Intro")}},
                  {"currentId", "A"}};
    QByteArray package;
    int packageStatus = 200;
    int importStatus = 200;
    // While this is set, package answers are held until it is completed. A completed gate may stay
    // in place: later requests then pass through it.
    std::shared_ptr<KvoDialogOutcome<bool>> packageGate;
    QList<KvoHttpServerRequest> packageRequests;
    QList<KvoHttpServerRequest> imports;
    int packagesAnswered = 0;

    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override {
        KvoHttpBodyPlan plan;
        plan.maxBytes = 64 * 1024 * 1024;
        return plan;
    }
    // The request is taken by value, as the coroutine may be suspended at the gate and must still
    // own it afterwards. Paths without a branch of their own get the state document, which is how
    // polls are answered.
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override {
        if (request.path == "/api/team_package") {
            // Recorded before the gate, so a test can see that a request has arrived while its
            // answer is still held back.
            packageRequests.append(request);
            if (packageGate) {
                auto gate = packageGate;
                co_await kvoWaitFor(gate);
            }
            ++packagesAnswered;
            if (packageStatus != 200) {
                co_return KvoHttpServerResponse::error(packageStatus, QStringLiteral("kaputt"));
            }
            KvoHttpServerResponse response;
            response.setHeader("Content-Type", "application/octet-stream");
            response.body = package;
            co_return response;
        }
        if (request.path == "/api/team_package_import") {
            imports.append(request);
            if (importStatus != 200) {
                co_return KvoHttpServerResponse::error(importStatus, QStringLiteral("Import kaputt"));
            }
            co_return KvoHttpServerResponse::json(KvoJson{{"ok", true}});
        }
        if (request.path == "/api/remote_disconnect") {
            co_return KvoHttpServerResponse::json(KvoJson{{"ok", true}});
        }
        co_return KvoHttpServerResponse::json(state);
    }

private:
    KvoHttpServer m_server;
};

// Answers at once with what the test has set and records what was asked. By default teamsAnswer is
// nullopt and uploadAnswer is false, so both questions are declined unless a test says otherwise.
class AnsweringStandaloneDialogs final : public KvoRemoteStandaloneDialogs {
public:
    std::optional<QSet<QString>> teamsAnswer;
    bool uploadAnswer = false;
    int teamAsks = 0;
    int uploadAsks = 0;
    QSet<QString> preselection;
    QString uploadTitle;
    QString uploadText;
    QCoro::Task<std::optional<QSet<QString>>> askStandaloneTeams(KvoTeamList, QSet<QString> chosen,
                                                                 QString) override {
        ++teamAsks;
        preselection = chosen;
        co_return teamsAnswer;
    }
    QCoro::Task<bool> askStandaloneUpload(QString title, QString text) override {
        ++uploadAsks;
        uploadTitle = title;
        uploadText = text;
        co_return uploadAnswer;
    }
    // The questions that waited for the page's other dialogs first.
    int waits = 0;
    QCoro::Task<> untilNoDialogShows() override {
        ++waits;
        co_return;
    }
};

// Member order matters: dir comes before the preferences because their file lies in it, and state
// comes last because the page uses the clock, the HTTP client, the preferences and the dialogs and
// must be destroyed before them.
class RemoteStandalone : public ::testing::Test {
protected:
    RemoteStandalone() {
        // The device's data root (library, incoming) is inside the test's folder.
        m_oldLocalAppData = qgetenv("LOCALAPPDATA");
        // Has to happen before start() builds the page, or a download could write to the real
        // user's library. The destructor puts the old value back.
        qputenv("LOCALAPPDATA", dir.path().toUtf8());
        kvoCountOpenSockets(http, liveSockets);
        preferences.setString(QString::fromLatin1(kvoRemoteNameKey), QStringLiteral("Bank 1"));
    }
    ~RemoteStandalone() override {
        if (state) {
            state->dispose();
        }
        http.abortAll();
        qputenv("LOCALAPPDATA", m_oldLocalAppData);
    }

    QString library() const { return dir.filePath(QStringLiteral("Korvanto/library")); }
    // Team A chosen by an earlier download, with the fingerprint that download stored.
    void storeChoiceOfA() {
        preferences.setStringList(key(kvoRemoteStandaloneTeamIdsKey), {"A"});
        // Computed from the host's team as it is at this moment, so call this before changing
        // host.state and before start(). The first poll then finds no change and makes no offer.
        preferences.setString(key(kvoStandaloneFingerprintKey),
                              kvoTeamsFingerprint({KvoTeam::fromJson(host.state["teams"][0])}));
    }
    QString key(const char* name) const { return QString::fromLatin1(name); }

    void start() {
        preferences.setString(key(kvoRemoteLastServerUrlKey), host.base);
        state = std::make_unique<KvoRemotePageState>(
            KvoRemotePageDeps{clock, http, preferences, names, {}, {}, &dialogs});
        QObject::connect(state.get(), &KvoRemotePageState::standaloneMessage,
                         [this](const QString& text, bool failure) { messages.append({text, failure}); });
        state->attach();
        ASSERT_TRUE(settled());
        ASSERT_TRUE(state->connection().connected);
    }
    // Busy means an open socket, a running poll, or a running download or upload. Sockets alone
    // would not do, since a transfer may have work left without one.
    bool idle() const {
        return liveSockets == 0 && (!state || !state->connection().polling) &&
               (!state || (!state->standalone().downloadRunning() && !state->standalone().uploadRunning()));
    }
    bool settled() {
        // Lets queued work begin before idleness is judged; otherwise a request that is not yet
        // sent would look like rest. The limit of 30000 ms turns a hang into a false result.
        QCoreApplication::processEvents();
        const bool done = kvoRunUntil([this] { return idle(); }, 30000);
        QCoreApplication::processEvents();
        return done;
    }
    // The next poll: the fake time moves past the longest poll delay.
    void poll() {
        // 40 steps of 100 ms move the clock by 4000 ms in total. Small steps, with the traffic
        // finished after each, keep fake time from running ahead of a request, and 4 s also
        // outlast the 2 s hold of an edit.
        for (int step = 0; step < 40; ++step) {
            clock.advance(100);
            ASSERT_TRUE(settled());
        }
    }
    // Writes a real ZIP and reads it back, so host.package holds the bytes that go over the wire.
    // The config is the first entry; media names are given as they stand in the archive, such as
    // library/teams/B/main.mp3.
    void makePackage(const QByteArray& config, const QList<KvoZipWriteEntry>& media = {}) {
        const QString zip = dir.filePath(QStringLiteral("host-package.zip"));
        QList<KvoZipWriteEntry> entries{{QStringLiteral("studio_config.json"), config}};
        entries.append(media);
        kvoWriteZipFile(zip, entries);
        QFile file(zip);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        host.package = file.readAll();
    }

    QByteArray m_oldLocalAppData;
    QTemporaryDir dir;
    KvoFakeClock clock;
    KvoPreferences preferences{dir.filePath(QStringLiteral("kvo_preferences.json"))};
    KvoHttpClient http{clock};
    KvoNoRemoteNameDialogs names;
    AnsweringStandaloneDialogs dialogs;
    StandaloneHost host{clock};
    int liveSockets = 0;
    QList<QPair<QString, bool>> messages;
    std::unique_ptr<KvoRemotePageState> state;
};

TEST_F(RemoteStandalone, AHostEditOffersTheDownloadOnceAndADeclinedOfferIsNotRepeated) {
    storeChoiceOfA();
    start();
    EXPECT_EQ(dialogs.uploadAsks, 0) << "a fresh snapshot is neither newer nor different";
    EXPECT_EQ(dialogs.teamAsks, 0);
    const std::optional<KvoJson> snapshot = state->_loadRemoteStandaloneState();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ((*snapshot)["teams"].size(), 1u);
    EXPECT_EQ((*snapshot)["teams_ts"], 1765700000.5) << "the snapshot carries its document's marker";

    // A cut of the chosen team is renamed on the host.
    host.state["teams"][0] = standaloneHostTeam("A", "Blau", "Finale");
    host.state["teams_ts"] = 1765700100.5;
    poll();
    EXPECT_EQ(dialogs.teamAsks, 1) << "the change since the last snapshot is offered";
    EXPECT_EQ(dialogs.preselection, QSet<QString>{"A"});

    // Declined; the next change of the marker brings no edit of the chosen team.
    host.state["teams"][1] = standaloneHostTeam("B", "Rot", "Anders");
    host.state["teams_ts"] = 1765700200.5;
    poll();
    host.state["teams_ts"] = 1765700300.5;
    poll();
    // Team A keeps its "Finale" cut and so still differs from the stored fingerprint; a second
    // question must stay away because this same edit was declined. The marker has moved twice
    // since, once with an edit of the unchosen B and once with no edit.
    EXPECT_EQ(dialogs.teamAsks, 1) << "a declined offer is not repeated";
    EXPECT_TRUE(host.packageRequests.isEmpty());
}

// A device without a choice connects: the first poll's check and the connect itself both find the
// host's teams new to it. A coach who declines at once is not asked a second time by that connect;
// a later change on the host asks again.
TEST_F(RemoteStandalone, AFirstConnectAsksOnceEvenWhenDeclinedAtOnce) {
    start();
    EXPECT_EQ(dialogs.teamAsks, 1) << "the connect asked again after the first offer was declined";
    // Just the marker moves; the teams stay the same. As no choice is stored, that is enough for a
    // new offer, unlike in the test above, where the declined edit stays declined.
    host.state["teams_ts"] = 1765700100.5;
    poll();
    EXPECT_EQ(dialogs.teamAsks, 2);
    EXPECT_EQ(dialogs.waits, 2) << "an offer nobody asked for waits for the page's open dialogs";
    // The control center's "Export" asks at once, above the control center itself.
    kvoWait(state->_offerStandaloneTeamDownload());
    EXPECT_EQ(dialogs.teamAsks, 3);
    EXPECT_EQ(dialogs.waits, 2);
}

TEST_F(RemoteStandalone, DownloadWritesMediaPendingImportAndSortedIds) {
    start();
    // The package holds B alone although A and B are requested below. This shows which results
    // follow the package and which follow the request: the notice counts 1 team, while the stored
    // ids are A and B.
    makePackage(R"({"teams":[{"id":"B","name":"Rot","track":"teams/B/main.mp3"}],"currentId":"B",)"
                R"("pellarOutbox":[{"id":"e1"}]})",
                {{QStringLiteral("library/teams/B/main.mp3"), "music of B"}});
    kvoWait(state->_downloadStandaloneTeamPackage({QStringLiteral(" B "), QStringLiteral("A"), QStringLiteral(" ")}));
    ASSERT_TRUE(settled());
    ASSERT_EQ(host.packageRequests.size(), 1);
    const KvoHttpServerRequest& request = host.packageRequests[0];
    // The ids are trimmed, blanks dropped and the rest sorted: " B ", "A" and " " become A and B,
    // sent as one teamId parameter each.
    EXPECT_EQ(request.queryValues(QStringLiteral("teamId")), (QStringList{"A", "B"}));
    EXPECT_EQ(request.queryValue(QStringLiteral("native")), "1");
    EXPECT_EQ(request.queryValue(QStringLiteral("cname")), "Bank 1");
    EXPECT_EQ(request.queryValue(QStringLiteral("cid")), state->connection().remoteId);

    EXPECT_EQ(messages, (QList<QPair<QString, bool>>{{QStringLiteral("1 Team für Standalone geladen"), false}}));
    EXPECT_EQ(kvoFilesBelow(library()), QStringList{"teams/B/main.mp3"});
    EXPECT_EQ(preferences.getStringList(key(kvoRemoteStandaloneTeamIdsKey)), (QStringList{"A", "B"}));
    EXPECT_EQ(state->screen().standaloneTeamIds, (QSet<QString>{"A", "B"}));
    EXPECT_EQ(preferences.getDouble(key(kvoStandaloneTeamsTsKey)), 1765700000.5);
    const KvoJson pending = *kvoParseJson(preferences.getString(key(kvoPendingStandaloneImportKey))->toUtf8()).value;
    EXPECT_EQ(pending["teams"][0]["id"], "B");
    // The pending import carries this device's own name, not the host's "Halle".
    EXPECT_EQ(pending["hostName"], "Bank 1");
    EXPECT_FALSE(pending.contains("pellarOutbox"));
    const std::optional<KvoJson> standalone = state->_loadRemoteStandaloneState();
    ASSERT_TRUE(standalone);
    EXPECT_EQ((*standalone)["teams"].size(), 2u) << "the snapshot of the chosen host teams follows";
    EXPECT_FALSE(state->busy());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("Korvanto/incoming"))).isEmpty()) << "no package left behind";
}

TEST_F(RemoteStandalone, BadDownloadsStoreNothing) {
    start();
    // An empty body in a row means the valid ZIP without a readable team. The row with the broken
    // ZIP expects the common prefix alone, so the wording of the archive error is not fixed here.
    const struct {
        const char* name;
        int status;
        QByteArray body;
        const char* error;
    } cases[] = {
        {"status", 500, {}, "HTTP 500"},
        {"not a ZIP", 200, "PK\x03\x04 cut off", "Teams konnten nicht geladen werden: "},
        {"no teams", 200, {}, "Keine lesbaren Teams im Paket."},
    };
    makePackage(R"({"teams":[1]})");
    const QByteArray noTeams = host.package;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        host.packageStatus = c.status;
        host.package = c.body.isEmpty() ? noTeams : c.body;
        kvoWait(state->_downloadStandaloneTeamPackage({QStringLiteral("A")}));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].second);
        EXPECT_TRUE(messages[0].first.startsWith(QStringLiteral("Teams konnten nicht geladen werden: ")));
        EXPECT_TRUE(messages[0].first.contains(QString::fromUtf8(c.error))) << messages[0].first.toStdString();
        // Neither key existed before the download, so their absence shows that a failure stores no
        // import and no choice. busy() must be false again as well, or the page would stay blocked
        // after an error.
        EXPECT_FALSE(preferences.contains(key(kvoPendingStandaloneImportKey)));
        EXPECT_FALSE(preferences.contains(key(kvoRemoteStandaloneTeamIdsKey)));
        EXPECT_FALSE(state->busy());
    }
}

TEST_F(RemoteStandalone, AFailedDownloadNamesTheStatusNotTheAnswer) {
    start();
    host.packageStatus = 503;
    kvoWait(state->_downloadStandaloneTeamPackage({QStringLiteral("A")}));
    EXPECT_EQ(messages,
              (QList<QPair<QString, bool>>{{QStringLiteral("Teams konnten nicht geladen werden: HTTP 503"), true}}));
    EXPECT_FALSE(preferences.contains(key(kvoPendingStandaloneImportKey)));
}

TEST_F(RemoteStandalone, DownloadsRunOneAfterAnother) {
    start();
    makePackage(R"({"teams":[{"id":"A"}]})");
    host.packageGate = std::make_shared<KvoDialogOutcome<bool>>();
    auto first = state->_downloadStandaloneTeamPackage({QStringLiteral("A")});
    auto second = state->_downloadStandaloneTeamPackage({QStringLiteral("B")});
    ASSERT_TRUE(kvoRunUntil([this] { return !host.packageRequests.isEmpty(); }, 30000));
    // settled() cannot be used here, as the held request keeps its socket open. 50 turns of the
    // event loop, up to 5 ms each, give a second request that started too early the time to
    // arrive.
    for (int turn = 0; turn < 50; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(host.packageRequests.size(), 1) << "the second download waits for the first";
    // Completing the gate once is enough for both downloads, since it stays completed for the
    // second request.
    host.packageGate->complete(true);
    kvoWait(std::move(first));
    kvoWait(std::move(second));
    ASSERT_EQ(host.packageRequests.size(), 2);
    EXPECT_EQ(host.packageRequests[1].queryValues(QStringLiteral("teamId")), QStringList{"B"});
    // The later download replaces the stored choice; the ids are not merged to A and B.
    EXPECT_EQ(preferences.getStringList(key(kvoRemoteStandaloneTeamIdsKey)), QStringList{"B"});
}

TEST_F(RemoteStandalone, UploadOfAChangedCopyAndItsFailureNotice) {
    storeChoiceOfA();
    start();
    QDir().mkpath(library() + "/teams/A");
    QFile music(library() + "/teams/A/main.mp3");
    ASSERT_TRUE(music.open(QIODevice::WriteOnly));
    music.write("music of A");
    music.close();
    // The copy as a player left it: a renamed cut and no change marker.
    const KvoJson edited{{"teams", {KvoTeam::fromJson(standaloneHostTeam("A", "Blau", "Neu")).toJson()}},
                         {"currentId", "A"}};
    preferences.setString(key(kvoLocalPlayerStateKey), QString::fromUtf8(kvoJsonCompact(edited)));
    // A later host document does not overwrite the device's edits before they are offered.
    host.state["teams_ts"] = 1765700400.5;
    poll();
    EXPECT_EQ(state->_loadRemoteStandaloneState(), edited);
    EXPECT_EQ(dialogs.teamAsks, 0);
    dialogs.uploadAnswer = true;

    // A failed upload returns false, names the status with the host's text behind it, and clears
    // the running flag. The same copy can then be offered again at once, as the second call does.
    host.importStatus = 500;
    EXPECT_FALSE(kvoWait(state->_offerStandaloneUploadIfNewer()));
    EXPECT_EQ(dialogs.uploadTitle, "Standalone-Änderungen gefunden");
    EXPECT_EQ(dialogs.uploadText,
              "Der Standalone-Stand auf diesem Gerät unterscheidet sich vom Server. Auf den Server übertragen?");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].second);
    EXPECT_TRUE(messages[0].first.startsWith("Standalone-Stand konnte nicht übertragen werden: HTTP 500: "))
        << messages[0].first.toStdString();
    EXPECT_FALSE(state->standalone().uploadRunning());

    messages.clear();
    host.importStatus = 200;
    EXPECT_TRUE(kvoWait(state->_offerStandaloneUploadIfNewer()));
    EXPECT_EQ(messages, (QList<QPair<QString, bool>>{{QStringLiteral("Standalone-Stand auf Server übertragen"), false}}));
    ASSERT_EQ(host.imports.size(), 2);
    const KvoHttpServerRequest& upload = host.imports[1];
    EXPECT_EQ(upload.header("content-type"), "application/octet-stream");
    EXPECT_EQ(upload.header("x-korvanto-source"), "Bank 1");
    EXPECT_EQ(upload.header("x-korvanto-team-count"), "1");
    const QString zip = dir.filePath(QStringLiteral("uploaded.zip"));
    QFile out(zip);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(upload.body);
    out.close();
    // The three JSON documents come first, then the media of the uploaded team, under library/ as
    // in a downloaded package.
    EXPECT_EQ(kvoUnzipNames(zip), (QStringList{"manifest.json", "studio_config.json", "teams.json",
                                               "library/teams/A/main.mp3"}));
    EXPECT_EQ(preferences.getDouble(key(kvoStandaloneTeamsTsKey)), 1765700400.5);
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("Korvanto/incoming"))).isEmpty()) << "no package left behind";

    dialogs.uploadAnswer = false;
    EXPECT_FALSE(kvoWait(state->_offerStandaloneUploadIfNewer()));
    EXPECT_EQ(host.imports.size(), 2) << "\"Server behalten\" sends nothing";
}

TEST_F(RemoteStandalone, NewerCopyTextAndNoOfferWithoutChange) {
    storeChoiceOfA();
    start();
    KvoJson copy = *state->_loadRemoteStandaloneState();
    EXPECT_FALSE(kvoWait(state->_offerStandaloneUploadIfNewer()));
    EXPECT_EQ(dialogs.uploadAsks, 0) << "the snapshot itself is neither newer nor different";
    // The teams stay equal, so the later marker alone brings up the question: 1765700999.0 against
    // the host's 1765700000.5. That leads to the wording for a newer copy, not the one for a copy
    // that differs.
    copy["teams_ts"] = 1765700999.0;
    preferences.setString(key(kvoLocalPlayerStateKey), QString::fromUtf8(kvoJsonCompact(copy)));
    EXPECT_FALSE(kvoWait(state->_offerStandaloneUploadIfNewer()));
    EXPECT_EQ(dialogs.uploadText,
              "Auf diesem Gerät liegt ein neuerer Standalone-Stand mit 1 Teams. Auf den Server übertragen?");
}

// The coach edits the chosen team on the remote while the host's teams move: the snapshot of that
// poll stores the host's team, not the remote's own copy that the 2 s hold still shows (a cut the
// host has not made yet, a marker the host never had), and the next connect does not offer the
// upload of a difference only this device made.
TEST_F(RemoteStandalone, TheSnapshotStoresTheHostsTeamWhileAnEditHereIsHeld) {
    const struct {
        const char* edit;
        std::function<void(KvoRemotePageState&)> make;
    } edits[] = {
        {"a cut added", [](KvoRemotePageState& page) { page.teamEdits()._addRemoteSegment(); }},
        {"pause-reset toggled",
         [](KvoRemotePageState& page) {
             kvoWait(page.commands()._dispatchRemoteAction(QStringLiteral("toggle_pause_reset_mode")));
         }},
        {"cuts reordered",
         [](KvoRemotePageState& page) {
             // Team A comes with one cut, so a second is added first; with a single cut there
             // would be nothing to reorder between 0 and 1.
             page.teamEdits()._addRemoteSegment();
             page.teamEdits()._reorderRemoteSegments(0, 1);
         }},
    };
    storeChoiceOfA();
    start();
    // The reference for every round: team A as the host has it. The host's A is not changed in
    // this test, so the snapshot must match this each time.
    const KvoJson hostsTeam = (*state->_loadRemoteStandaloneState())["teams"][0];
    double teamsTs = 1765700100.5;
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.edit);
        // Another team changes on the host; the edit here is answered by the poll that follows it.
        teamsTs += 100;
        // Naming B's cut after the edit makes the host document differ in every round. The marker
        // rises with it, to 1765700200.5 in the first round and by 100 more in each later one.
        host.state["teams"][1] = standaloneHostTeam("B", "Rot", edit.edit);
        host.state["teams_ts"] = teamsTs;
        edit.make(*state);
        // The clock is not moved here, so the 2 s hold is still running when the snapshot is
        // checked.
        ASSERT_TRUE(settled());
        ASSERT_FALSE(state->mirror().values.teams.isEmpty());
        // Without a visible difference the checks below would prove nothing: a snapshot wrongly
        // taken from the mirror would then look just like one taken from the host.
        ASSERT_NE(kvoJsonCompact(state->mirror().values.teams.first().toJson()), kvoJsonCompact(hostsTeam))
            << "the remote shows its own edit meanwhile";
        const KvoJson snapshot = *state->_loadRemoteStandaloneState();
        EXPECT_EQ(snapshot["teams_ts"], teamsTs) << "the poll after the edit took the snapshot";
        EXPECT_EQ(kvoJsonCompact(snapshot["teams"][0]).toStdString(), kvoJsonCompact(hostsTeam).toStdString());
        EXPECT_FALSE(state->_localStandaloneDiffersFromServer(snapshot));
        EXPECT_FALSE(state->_serverTeamsChangedForStandalone());
        poll(); // the hold ends
    }
    EXPECT_EQ(dialogs.teamAsks, 0);
    EXPECT_EQ(dialogs.uploadAsks, 0);
}

} // namespace
