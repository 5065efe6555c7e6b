// The remote page's state against a fake host on 127.0.0.2, driven by a fake clock: identity at
// start, the connection with its heartbeat and adaptive polls, failures, switches and disposal.
#include "kvo_dripping_server.h"
#include "kvo_fake_clock.h"
#include "kvo_remote_test_host.h"
#include "kvo_task_wait.h"

#include "remote/kvo_remote_identity.h"
#include "remote/kvo_remote_name_dialogs.h"
#include "remote/kvo_remote_page_state.h"
#include "remote/kvo_remote_standalone_snapshot.h"
#include "server/kvo_http_handler.h"
#include "server/kvo_http_server.h"
#include "store/kvo_dialog_outcome.h"
#include "store/kvo_preferences.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace {

// A host that answers the remote's routes and records what it was asked, with the fake time.
class FakeRemoteHost final : public KvoHttpHandler {
public:
    // One request as it arrived. The whole request is kept, so a test can still read its query and
    // body after the answer has gone out.
    struct Seen {
        QByteArray path;
        KvoHttpServerRequest request;
        std::int64_t at = 0;
        // Heartbeats and polls share the path /api/state; the query value heartbeat=1 is what
        // tells them apart.
        bool heartbeat() const { return request.queryValue(QStringLiteral("heartbeat")) == "1"; }
        bool poll() const { return path == "/api/state" && !heartbeat(); }
    };

    // Port 0 lets the system pick a free port, so base can be put together only after the server
    // has started.
    explicit FakeRemoteHost(KvoClock& clock, const char* address = "127.0.0.2")
        : m_clock(clock), m_server(*this, clock) {
        EXPECT_TRUE(m_server.start(QHostAddress(QString::fromLatin1(address)), 0));
        base = QStringLiteral("http://%1:%2").arg(QString::fromLatin1(address)).arg(m_server.serverPort());
    }

    QString base;
    // What polls, heartbeats and team fetches get back. It is read when the answer is made, so a
    // test changes the host by editing it between polls.
    KvoJson state{{"server_ts", 1765700000.123},
                  {"teams_ts", 1765700000.5},
                  {"hostName", "Halle"},
                  {"teams", {{{"id", "A"}, {"name", "Blau"}}, {{"id", "B"}, {"name", "Rot"}}}},
                  {"currentId", "A"}};
    // Status of polls and heartbeats.
    int status = 200;
    // Sent instead of the state to polls when set.
    QByteArray pollBody;
    // While set, polls wait for it before they are answered.
    std::shared_ptr<KvoDialogOutcome<bool>> pollGate;
    // While set, the disconnect notice waits for it before it is answered.
    std::shared_ptr<KvoDialogOutcome<bool>> disconnectGate;
    // In order of arrival. Tests clear it, or remember its size, to look at the requests from one
    // moment on.
    QList<Seen> seen;

    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    // The order of the checks matters: a request is recorded first, the disconnect notice is
    // answered whatever the status is, and the status is read after the poll gate. A test can
    // therefore set status to 503 while a poll waits, and that poll then fails.
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override {
        Seen entry{request.path, request, m_clock.nowMillis()};
        // Recorded before the first wait, so a test can see that a request has arrived while its
        // answer is still held back.
        seen.append(entry);
        if (entry.path == "/api/remote_disconnect") {
            if (disconnectGate) {
                auto waiting = kvoWaitFor(disconnectGate);
                co_await waiting;
            }
            co_return KvoHttpServerResponse::json(KvoJson{{"ok", true}});
        }
        // Heartbeats pass the gate, so a held poll does not stop them from being answered.
        if (entry.poll() && pollGate) {
            auto waiting = kvoWaitFor(pollGate);
            co_await waiting;
        }
        if (status != 200) {
            co_return KvoHttpServerResponse::error(status, QStringLiteral("down"));
        }
        // Heartbeats and team fetches still get the normal state, which lets a test break the
        // polls alone.
        if (entry.poll() && !pollBody.isEmpty()) {
            co_return KvoHttpServerResponse::jsonText(pollBody);
        }
        co_return KvoHttpServerResponse::json(state);
    }

    QList<Seen> polls() const {
        QList<Seen> result;
        for (const Seen& s : seen) {
            if (s.poll()) {
                result.append(s);
            }
        }
        return result;
    }
    // Arrival times of the heartbeats when the flag is true, of the polls when it is false. The
    // path is checked too, because a request for another path has no heartbeat value either and
    // would count as a poll.
    QList<std::int64_t> times(bool heartbeats) const {
        QList<std::int64_t> result;
        for (const Seen& s : seen) {
            if (s.path == "/api/state" && s.heartbeat() == heartbeats) {
                result.append(s.at);
            }
        }
        return result;
    }
    // Counts by path alone, so for /api/state the result is polls and heartbeats together;
    // subtracting polls().size() leaves the heartbeats.
    int count(const QByteArray& path) const {
        return static_cast<int>(
            std::count_if(seen.begin(), seen.end(), [&path](const Seen& s) { return s.path == path; }));
    }
    // Gives up the port while the object lives on, so that another server can listen at the same
    // address.
    void stop() { m_server.stop(); }

private:
    KvoClock& m_clock;
    // Declared last and so destroyed first: the handler's records and settings outlive the server
    // that calls into them.
    KvoHttpServer m_server;
};

// Answers the name question from a list; none when it is empty.
class AnsweringNames final : public KvoRemoteNameDialogs {
public:
    // Each question takes the first entry. With the list used up the answer is nullopt, the same
    // as a user who gives no name.
    std::deque<std::optional<QString>> answers;
    int asked = 0;
    QCoro::Task<std::optional<QString>> askRemoteName() override {
        ++asked;
        if (answers.empty()) {
            co_return std::nullopt;
        }
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        co_return answer;
    }
};

// What a page needs, with the page itself as the last member, so that it is destroyed before the
// clock, client, preferences and dialogs it was built with. Tests create the host after the
// fixture because it needs the clock, so the host is gone before this destructor runs.
struct RemoteFixture {
    ~RemoteFixture() {
        // The disconnect notice of a page still on screen ends here, answered or not.
        if (state) {
            // Has to come before abortAll: disposing sends the notice, and the abort then ends it.
            // The other way round the notice would start after the abort and stay open.
            state->dispose();
        }
        http.abortAll();
    }
    RemoteFixture() {
        EXPECT_TRUE(dir.isValid());
        // Counts the connections still open, so a test knows when every answer has been handled.
        kvoCountOpenSockets(http, liveSockets);
    }

    KvoFakeClock clock;
    QTemporaryDir dir;
    // Lives in the fixture's own temporary directory, so each fixture starts without stored
    // values, while a second page made in the same fixture finds what the first one stored.
    KvoPreferences preferences{dir.filePath(QStringLiteral("kvo_preferences.json"))};
    KvoHttpClient http{clock};
    AnsweringNames names;
    int liveSockets = 0;
    std::unique_ptr<KvoRemotePageState> state;

    // Replaces an earlier page but keeps the preferences, which is how a test plays a restart of
    // the program. The page does nothing with the host until attach() is called.
    KvoRemotePageState& make() {
        state = std::make_unique<KvoRemotePageState>(KvoRemotePageDeps{clock, http, preferences, names});
        return *state;
    }
    // A named remote that reconnects to the host at start.
    KvoRemotePageState& startWith(const FakeRemoteHost& host,
                                  const QString& name = QStringLiteral("Bank 1")) {
        // Name and address must be stored before attach(), which reads them and connects by
        // itself. On return the first poll has been answered.
        preferences.setString(QString::fromLatin1(kvoRemoteNameKey), name);
        preferences.setString(QString::fromLatin1(kvoRemoteLastServerUrlKey), host.base);
        make().attach();
        EXPECT_TRUE(settled());
        EXPECT_TRUE(state->connection().connected);
        return *state;
    }
    // Closed sockets alone are not enough: the flags stay set until the page has dealt with the
    // result. Without a page only the sockets count.
    bool idle() const {
        return liveSockets == 0 &&
               (!state || (!state->connection().polling && !state->connection().heartbeatInFlight));
    }
    // Lets every request under way finish (real loopback traffic, bounded in real time).
    bool settled() {
        // Queued work runs first, because a request that has not opened its socket yet would let
        // idle() hold too early. The second call delivers what the last answers have queued.
        QCoreApplication::processEvents();
        const bool done = kvoRunUntil([this] { return idle(); }, 30000);
        QCoreApplication::processEvents();
        if (!done) {
            // Reached when a request stays open for 30 s of real time, for example a poll held by
            // a gate. Tests that hold one must release it before they call this.
            ADD_FAILURE() << "still open: " << liveSockets << " sockets, polling "
                          << (state && state->connection().polling) << ", heartbeat "
                          << (state && state->connection().heartbeatInFlight);
        }
        return done;
    }
    // Moves the fake time in 10 ms steps; each request that starts finishes before the next step.
    void advance(std::int64_t ms) {
        // Time moves in whole steps, so 60 ms takes six steps and 55 ms would also take six. The
        // small step keeps recorded times close to the moment a timer was due; one large jump
        // would run many timers at the same fake time.
        for (std::int64_t passed = 0; passed < ms; passed += 10) {
            clock.advance(10);
            // A failed ASSERT leaves this method only; the calling test goes on with less time
            // passed than it asked for.
            ASSERT_TRUE(settled());
        }
    }
    // No interaction for 11 minutes and nothing played: polls every 3 s.
    void quiet() { clock.setWallMicros(clock.nowMicros() + 11LL * 60 * 1000 * 1000); }
};

// Distances between neighbouring times: 100, 600, 2600 gives 500, 2000. There is one gap fewer
// than times, and none for an empty list or a single time.
QList<std::int64_t> gaps(const QList<std::int64_t>& times) {
    QList<std::int64_t> result;
    for (qsizetype i = 1; i < times.size(); ++i) {
        result.append(times[i] - times[i - 1]);
    }
    return result;
}

TEST(RemotePageIdentity, MakesTheIdOnceAndReadsThePreferences) {
    RemoteFixture f;
    f.preferences.setString(QString::fromLatin1(kvoRemoteNameKey), QStringLiteral("  Bank 2  "));
    f.preferences.setString(QString::fromLatin1(kvoRemoteLastServerUrlKey), QStringLiteral("   "));
    // The blank entry is dropped and the other is trimmed, so three stored entries give the set of
    // a and b.
    f.preferences.setStringList(QString::fromLatin1(kvoRemoteStandaloneTeamIdsKey), {"a", " ", " b "});
    f.make().attach();
    const QString id = f.state->connection().remoteId;
    // The id starts with the system's kernel name in lower case, for example "linux-" on Linux.
    EXPECT_TRUE(id.startsWith(QSysInfo::kernelType().toLower() + "-")) << id.toStdString();
    EXPECT_EQ(f.preferences.getString(QString::fromLatin1(kvoRemoteIdKey)), id);
    EXPECT_EQ(f.state->connection().remoteName, "Bank 2");
    EXPECT_EQ(f.state->connection().addressText, "   ") << "a blank URL fills the field";
    EXPECT_FALSE(f.state->connection().serverUri) << "and connects nothing";
    EXPECT_EQ(f.state->screen().standaloneTeamIds, (QSet<QString>{"a", "b"}));
    f.state->dispose();

    // Five seconds later, an id made anew from the time would come out different, so the
    // comparison below shows that the stored one is used.
    f.clock.advance(5000);
    f.make().attach();
    EXPECT_EQ(f.state->connection().remoteId, id) << "the id is made once";
}

TEST(RemotePageIdentity, StandaloneSetAndLegacyName) {
    // The two cases differ in whether the key exists: a missing list means that nothing was ever
    // chosen, an empty list is a choice of no teams. The page has to keep them apart.
    const struct {
        const char* name;
        std::optional<QStringList> stored;
        std::optional<QSet<QString>> expected;
    } cases[] = {
        {"missing: none", std::nullopt, std::nullopt},
        {"empty: an empty set", QStringList(), QSet<QString>()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteFixture f;
        // For the missing case the key is not written at all; writing an empty list would turn it
        // into the other case.
        if (c.stored) {
            f.preferences.setStringList(QString::fromLatin1(kvoRemoteStandaloneTeamIdsKey), *c.stored);
        }
        f.preferences.setString(QString::fromLatin1(kvoRemoteNameKey), QStringLiteral("Android Remote"));
        f.make().attach();
        // Compares optionals, so an empty set does not pass for the missing one.
        EXPECT_EQ(f.state->screen().standaloneTeamIds, c.expected);
        EXPECT_EQ(f.state->connection().remoteName, "");
        EXPECT_FALSE(f.preferences.contains(QString::fromLatin1(kvoRemoteNameKey)))
            << "the old default is removed";
    }
}

TEST(RemotePageIdentity, ConnectAsksForTheMissingName) {
    RemoteFixture f;
    FakeRemoteHost host(f.clock);
    KvoRemotePageState& state = f.make();
    state.attach();
    // The list of answers is empty, so the question comes back without a name and the attempt ends
    // there.
    kvoWait(state._connect(host.base));
    EXPECT_EQ(f.names.asked, 1);
    EXPECT_EQ(state.connection().connectionError, "Remote-Name fehlt");
    EXPECT_TRUE(host.seen.isEmpty()) << "nothing is sent without a name";

    // The name is still missing at this point, yet the error is about the address: a blank address
    // is reported ahead of the missing name.
    kvoWait(state._connect(QStringLiteral("  ")));
    EXPECT_EQ(state.connection().connectionError, "Serveradresse ungültig");

    // The spaces at the ends are to be trimmed. The rest must survive the query string, where a
    // bare & would end the value and a bare + would be read as a space.
    f.names.answers.push_back(QStringLiteral(" Jürgen & Co + 1 "));
    kvoWait(state._connect(host.base));
    EXPECT_EQ(f.preferences.getString(QString::fromLatin1(kvoRemoteNameKey)), "Jürgen & Co + 1");
    EXPECT_EQ(f.preferences.getString(QString::fromLatin1(kvoRemoteLastServerUrlKey)), host.base);
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(state.connection().connected);
    ASSERT_FALSE(host.polls().isEmpty());
    EXPECT_EQ(host.polls().first().request.queryValue(QStringLiteral("cname")), "Jürgen & Co + 1");
    EXPECT_EQ(host.polls().first().request.queryValue(QStringLiteral("cid")), state.connection().remoteId);
}

TEST(RemotePageConnection, FirstPollHasNoMarkerAndTheNextOneHasIt) {
    RemoteFixture f;
    FakeRemoteHost host(f.clock);
    // Both teams are kept for standalone and unchanged since: the connect offers no transfer,
    // which would fetch the teams again.
    f.preferences.setStringList(QString::fromLatin1(kvoRemoteStandaloneTeamIdsKey), {"A", "B"});
    // Made from the same two teams the host serves, so the stored fingerprint matches what the
    // connect fetches.
    f.preferences.setString(QString::fromLatin1(kvoStandaloneFingerprintKey),
                            kvoTeamsFingerprint({KvoTeam::fromJson(host.state["teams"][0]),
                                                 KvoTeam::fromJson(host.state["teams"][1])}));
    KvoRemotePageState& state = f.startWith(host);
    EXPECT_EQ(state.mirror().values.hostName, "Halle");
    EXPECT_EQ(state.mirror().values.currentId, "A");
    EXPECT_EQ(state._visibleTeams().size(), 2);
    EXPECT_EQ(host.count("/api/teams"), 1) << "the connect fetches the teams once";
    // Polls are 50 ms apart while the remote is in use, so 100 ms is enough for the second one.
    f.advance(100);
    const QList<FakeRemoteHost::Seen> polls = host.polls();
    ASSERT_GE(polls.size(), 2);
    // The value is absent rather than empty, since no document has been received yet.
    EXPECT_FALSE(polls[0].request.queryValue(QStringLiteral("last_ts")).has_value());
    // The server_ts of the first answer comes back with its three decimals unchanged; a rounded
    // marker would no longer match the host's time.
    EXPECT_EQ(polls[1].request.queryValue(QStringLiteral("last_ts")), "1765700000.123");
    EXPECT_EQ(polls[1].request.queryValue(QStringLiteral("native")), "1");
}

TEST(RemotePageConnection, HeartbeatsEverySecondWhilePollsAreThreeSecondsApart) {
    RemoteFixture f;
    FakeRemoteHost host(f.clock);
    KvoRemotePageState& state = f.startWith(host);
    // Shifts the clock by 11 minutes at once instead of stepping through them, which would send a
    // long run of requests.
    f.quiet();
    f.advance(100); // the poll due now plans the next one by the quiet time
    host.seen.clear();
    // Nine seconds hold three polls, which makes two gaps, and about nine heartbeats. The limits
    // below allow for one heartbeat fewer at the edges.
    f.advance(9000);
    const QList<std::int64_t> polls = gaps(host.times(false));
    const QList<std::int64_t> beats = gaps(host.times(true));
    ASSERT_GE(polls.size(), 2);
    ASSERT_GE(beats.size(), 7);
    for (const std::int64_t gap : polls) {
        // The tolerance of 20 ms is two steps of the fake clock.
        EXPECT_NEAR(static_cast<double>(gap), 3000, 20);
    }
    for (const std::int64_t gap : beats) {
        EXPECT_NEAR(static_cast<double>(gap), 1000, 20);
    }
    // The page's own count runs since the connect, so it also includes heartbeats from before the
    // list was cleared.
    EXPECT_GE(state.connection().heartbeatCount, 9);
}

TEST(RemotePageConnection, FailedPollsRetryEvery500msThenEvery2s) {
    RemoteFixture f;
    FakeRemoteHost host(f.clock);
    KvoRemotePageState& state = f.startWith(host);
    QSignalSpy changes(&state, &KvoRemotePageState::connectionChanged);
    // Applies to heartbeats as well, so nothing the host sends from here on is a success.
    host.status = 503;
    host.seen.clear();
    // Nine gaps of 500 ms take 4.5 s, and three of 2 s bring it to 10.5 s. That makes the twelve
    // gaps asked for below, with the next poll due after the 12 s are over.
    f.advance(12000);
    EXPECT_FALSE(state.connection().connected);
    EXPECT_EQ(state.connection().connectionError, "Keine Verbindung zum Server");
    EXPECT_EQ(state.connector().lastPollFailure(), "HTTP 503");
    const QList<std::int64_t> polls = gaps(host.times(false));
    ASSERT_GE(polls.size(), 12);
    // 500 ms after each of the first nine failures in a row, 2 s once ten have failed.
    for (qsizetype i = 0; i < 9; ++i) {
        EXPECT_NEAR(static_cast<double>(polls[i]), 500, 20) << i;
    }
    // Gap 9 follows the tenth failure, since gap 0 follows the first; from here the longer wait
    // applies.
    for (qsizetype i = 9; i < polls.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(polls[i]), 2000, 20) << i;
    }
    EXPECT_GT(changes.count(), 0);

    host.status = 200;
    // Slightly more than the 2 s wait, so the next retry falls within it wherever the last one
    // was.
    f.advance(2100);
    EXPECT_TRUE(state.connection().connected);
    EXPECT_FALSE(state.connection().connectionError);
    EXPECT_EQ(state.connection().pollFailures, 0);
}

TEST(RemotePageConnection, AnUnchangedDocumentNotifiesNothing) {
    RemoteFixture f;
    FakeRemoteHost host(f.clock);
    KvoRemotePageState& state = f.startWith(host);
    // Lets the first polls after the connect settle, so that the spies below start from a document
    // the page already has.
    f.advance(100);
    QSignalSpy mirror(&state, &KvoRemotePageState::mirrorChanged);
    QSignalSpy positions(&state, &KvoRemotePageState::positionsChanged);
    const qsizetype before = host.polls().size();
    f.advance(500);
    EXPECT_GE(host.polls().size() - before, 5) << "50 ms polls";
    EXPECT_EQ(mirror.count(), 0);
    EXPECT_EQ(positions.count(), 0);
}

// Each notification redraws what the views bind to; a heartbeat pulse animates the status dot,
// which redraws the whole window for every frame of the pulse.
TEST(RemotePageConnection, AnIdleRemotesHeartbeatsNotifyNothing) {
    RemoteFixture f;
    FakeRemoteHost host(f.clock);
    KvoRemotePageState& state = f.startWith(host);
    f.quiet();
    // A poll planned before the quiet time may still be due; it passes before the spies are set
    // up.
    f.advance(100);
    QSignalSpy connection(&state, &KvoRemotePageState::connectionChanged);
    QSignalSpy mirror(&state, &KvoRemotePageState::mirrorChanged);
    QSignalSpy positions(&state, &KvoRemotePageState::positionsChanged);
    const int beats = state.connection().heartbeatCount;
    // Six seconds cover about six heartbeats and two polls, so silence from the signals is not
    // just a lack of traffic.
    f.advance(6000);
    EXPECT_GE(state.connection().heartbeatCount - beats, 5) << "heartbeats go on every second";
    EXPECT_GE(host.polls().size(), 2);
    EXPECT_TRUE(state.connection().connected);
    EXPECT_EQ(connection.count(), 0) << "a heartbeat that pulses nothing changes nothing shown";
    EXPECT_EQ(mirror.count(), 0);
    EXPECT_EQ(positions.count(), 0);
}

TEST(RemotePageConnection, HeartbeatsPulseWhileTheRemoteIsInUseOrSomethingPlays) {
    RemoteFixture f;
    FakeRemoteHost host(f.clock);
    KvoRemotePageState& state = f.startWith(host);
    f.quiet();
    f.advance(1100);
    QSignalSpy connection(&state, &KvoRemotePageState::connectionChanged);
    int pulses = state.connection().heartbeatPulseKey;
    // Stands for a tap and ends the quiet time set above, so the three heartbeats of the next 3 s
    // should pulse.
    state._markRemoteInteraction();
    f.advance(3000);
    EXPECT_GE(state.connection().heartbeatPulseKey - pulses, 2) << "each heartbeat after a tap pulses";
    EXPECT_GE(connection.count(), 2);
    // A minute after the tap the dot is still again, until the host plays.
    f.advance(60'000);
    // Read again after the minute, because the heartbeats soon after the tap have raised it.
    pulses = state.connection().heartbeatPulseKey;
    f.advance(3000);
    EXPECT_EQ(state.connection().heartbeatPulseKey, pulses);
    host.state["mainPlaying"] = true;
    // The changed document carries a later time than the one the page last received, as a real
    // change would.
    host.state["server_ts"] = 1765700099.0;
    f.advance(3000);
    EXPECT_GE(state.connection().heartbeatPulseKey - pulses, 2) << "while the host plays";
}

TEST(RemotePageConnection, ASwitchDuringAPollDropsItsResult) {
    RemoteFixture f;
    FakeRemoteHost host(f.clock);
    KvoRemotePageState& state = f.startWith(host);
    host.pollGate = std::make_shared<KvoDialogOutcome<bool>>();
    const qsizetype before = host.polls().size();
    // Moves the clock directly: advance() would wait for the held poll to finish and report a
    // failure. 60 ms is just past the 50 ms between polls.
    f.clock.advance(60);
    ASSERT_TRUE(kvoRunUntil([&] { return host.polls().size() > before; }, 30000));
    ASSERT_TRUE(state.connection().polling);
    // Called while the poll is under way. The address and the teams must be gone at once, without
    // waiting for the answer.
    state._switchServer();
    EXPECT_FALSE(state.connection().serverUri);
    EXPECT_TRUE(state.mirror().values.teams.isEmpty());
    host.pollGate->complete(true);
    // Removed after it has been completed, so later polls would be answered without waiting and a
    // wrongly started one would show up in the counts.
    host.pollGate.reset();
    ASSERT_TRUE(f.settled());
    QCoreApplication::processEvents();
    EXPECT_TRUE(state.mirror().values.teams.isEmpty()) << "the late document is dropped";
    EXPECT_FALSE(state.connection().connected);
    EXPECT_EQ(state.connector().pollTimer(), nullptr) << "no new poll";
    // From here the number of requests must stay the same; 3 s would fit several polls and three
    // heartbeats.
    const qsizetype after = host.seen.size();
    f.advance(3000);
    EXPECT_EQ(host.seen.size(), after) << "neither polls nor heartbeats after the switch";
}

TEST(RemotePageConnection, ConnectingElsewhereDropsTheOldHostsPoll) {
    RemoteFixture f;
    FakeRemoteHost oldHost(f.clock, "127.0.0.2");
    FakeRemoteHost newHost(f.clock, "127.0.0.3");
    newHost.state["hostName"] = "Neu";
    newHost.state["currentId"] = "B";
    KvoRemotePageState& state = f.startWith(oldHost);
    // The old host stops answering its polls.
    oldHost.pollGate = std::make_shared<KvoDialogOutcome<bool>>();
    const qsizetype before = oldHost.polls().size();
    f.clock.advance(60);
    ASSERT_TRUE(kvoRunUntil([&] { return oldHost.polls().size() > before; }, 30000));
    // The waiting poll reads the status when its gate opens, so it will end with 503 although the
    // status was 200 when it arrived.
    oldHost.status = 503;

    // Returns after the new host's first poll has been handled, while the old poll is still held.
    // A page that waited for the old poll would get stuck here.
    kvoWait(state._connect(newHost.base));
    EXPECT_EQ(newHost.polls().size(), 1) << "the new host is polled at once";
    EXPECT_EQ(state.mirror().values.hostName, "Neu");
    EXPECT_TRUE(state.connection().connected);
    // The old poll fails late: the new connection stays as it is.
    oldHost.pollGate->complete(true);
    // The late 503 has now been delivered. Were it counted against the new connection,
    // pollFailures would be 1 and the error text would be set.
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(state.connection().connected);
    EXPECT_FALSE(state.connection().connectionError);
    EXPECT_EQ(state.connection().pollFailures, 0);
    EXPECT_EQ(state.mirror().values.currentId, "B");
}

TEST(RemotePageConnection, OversizedStateDocumentFailsThePoll) {
    RemoteFixture f;
    FakeRemoteHost host(f.clock);
    KvoRemotePageState& state = f.startWith(host);
    // Two braces around blanks are valid JSON, so it is the size that fails: the body is two bytes
    // over the limit.
    host.pollBody = "{" + QByteArray(kvoRemoteStateMaxBodyBytes, ' ') + "}";
    f.advance(60);
    ASSERT_TRUE(f.settled());
    EXPECT_FALSE(state.connection().connected);
    EXPECT_EQ(state.connector().lastPollFailure(), "state");
    EXPECT_EQ(state.connection().connectionError, "Keine Verbindung zum Server");
}

TEST(RemotePageConnection, AStateWithMoreTeamsThanTheCapFailsThePollAndKeepsTheMirror) {
    RemoteFixture f;
    FakeRemoteHost host(f.clock);
    KvoRemotePageState& state = f.startWith(host);
    // Builds a list of distinct teams, m0, m1 and so on, so no entry could be merged with another
    // as a duplicate.
    const auto teamsOf = [](int count) {
        KvoJson teams = KvoJson::array();
        for (int i = 0; i < count; ++i) {
            teams.push_back({{"id", "m" + std::to_string(i)}, {"name", "Team " + std::to_string(i)}});
        }
        return teams;
    };

    constexpr int cap = 300;
    // One team over the limit, together with a later teams_ts, so the page sees a changed list and
    // not the one it already has.
    host.state["teams"] = teamsOf(cap + 1);
    host.state["teams_ts"] = 1765700001.0;
    f.advance(60);
    ASSERT_TRUE(f.settled());
    EXPECT_FALSE(state.connection().connected);
    EXPECT_EQ(state.connector().lastPollFailure(), QStringLiteral("zu viele Teams (301, höchstens 300)"));
    EXPECT_EQ(state.mirror().values.teams.size(), 2) << "the last list the remote could take stays";

    host.state["teams"] = teamsOf(cap);
    host.state["teams_ts"] = 1765700002.0;
    // After these few failures the retry comes 500 ms later, so 600 ms is enough for the poll that
    // brings exactly 300 teams.
    f.advance(600);
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(state.connection().connected);
    EXPECT_EQ(state.mirror().values.teams.size(), cap);
}

// A host that sends the head of each answer and then a byte every 2 s: the poll gives up when its
// time is over, the page no longer shows the stale state as connected and polls again.
TEST(RemotePageConnection, AHostThatDripsItsAnswersIsNoLongerConnected) {
    RemoteFixture f;
    FakeRemoteHost host(f.clock);
    KvoRemotePageState& state = f.startWith(host);
    // The port is read before the host stops, so the dripping server can take the same address and
    // the page keeps talking to the one it knows.
    const auto port = static_cast<quint16>(QUrl(host.base).port());
    host.stop();
    KvoDrippingServer dripping(f.clock, QStringLiteral("127.0.0.2"), port);
    ASSERT_TRUE(dripping.isListening());
    // Counts the polls by their request targets, leaving out heartbeats, which use the same path.
    const auto polls = [&dripping]() {
        return static_cast<int>(
            std::count_if(dripping.targets.begin(), dripping.targets.end(), [](const QByteArray& target) {
                return target.startsWith("/api/state?") && !target.contains("heartbeat=1");
            }));
    };
    // The tests' own advance() cannot be used here, as it would wait for a poll that does not
    // finish.
    ASSERT_TRUE(kvoAdvanceUntil(f.clock, 2000, [&]() { return polls() == 1; }));
    ASSERT_TRUE(state.connection().polling);

    ASSERT_TRUE(kvoAdvanceUntil(f.clock, 30000, [&]() { return !state.connection().connected; }));
    EXPECT_EQ(state.connector().lastPollFailure(), "Antwort nicht innerhalb von 13000 ms vollständig");
    EXPECT_EQ(state.connection().connectionError, "Keine Verbindung zum Server");
    // One byte every 2 s makes six within the 13 s limit, so the limit covers the whole answer and
    // is not restarted by each byte.
    EXPECT_GE(dripping.bytesDripped, 6) << "the bytes kept coming meanwhile";
    EXPECT_TRUE(kvoAdvanceUntil(f.clock, 2000, [&]() { return polls() == 2; })) << "polls again";
}

// A heartbeat only asks whether the host answers: it ends with the head of the answer, so against
// a host whose state never ends the heartbeats still go out every second, and none holds a
// connection open.
TEST(RemotePageConnection, AHeartbeatEndsWithTheHeadOfItsAnswer) {
    RemoteFixture f;
    FakeRemoteHost host(f.clock);
    KvoRemotePageState& state = f.startWith(host);
    const auto port = static_cast<quint16>(QUrl(host.base).port());
    host.stop();
    KvoDrippingServer dripping(f.clock, QStringLiteral("127.0.0.2"), port);
    ASSERT_TRUE(dripping.isListening());
    const auto heartbeats = [&dripping]() {
        return static_cast<int>(
            std::count_if(dripping.targets.begin(), dripping.targets.end(),
                          [](const QByteArray& target) { return target.contains("heartbeat=1"); }));
    };
    const int counted = state.connection().heartbeatCount;
    ASSERT_TRUE(kvoAdvanceUntil(f.clock, 6000, [&]() { return heartbeats() >= 5; }));
    // One fewer than the five sent, because the last may have reached the host without having been
    // counted by the page yet.
    EXPECT_GE(state.connection().heartbeatCount - counted, 4) << "each one counts as answered";
    // At least five heartbeats have gone out by now, so connections they kept open would push the
    // number well above two.
    EXPECT_LE(f.liveSockets, 2) << "the heartbeats' connections are closed (the poll's may be open)";
}

// Only the poll says whether the remote is connected: a host whose state cannot be read while its
// heartbeats succeed stays shown as not connected, instead of flickering back with every heartbeat.
TEST(RemotePageConnection, HeartbeatsDoNotMarkTheRemoteConnectedWhilePollsFail) {
    RemoteFixture f;
    FakeRemoteHost host(f.clock);
    KvoRemotePageState& state = f.startWith(host);
    // Sent to polls only; the heartbeats still get a readable answer with status 200.
    host.pollBody = "kein JSON";
    int connectedSteps = 0;
    int stepsAfterFailure = 0;
    for (int step = 0; step < 100; ++step) {
        f.advance(50);
        // Steps before the first failed poll are left out, because the page is rightly shown as
        // connected then.
        if (state.connector().lastPollFailure() == QStringLiteral("state")) {
            ++stepsAfterFailure;
            connectedSteps += state.connection().connected ? 1 : 0;
        }
    }
    // Makes sure that the zero below rests on many observed steps: of the 100 steps of 50 ms, more
    // than half must come after the failure.
    EXPECT_GT(stepsAfterFailure, 50);
    EXPECT_GE(host.count("/api/state") - static_cast<int>(host.polls().size()), 4) << "heartbeats went on";
    EXPECT_EQ(connectedSteps, 0) << "shown as connected while the state could not be read";
    EXPECT_EQ(state.connection().connectionError, "Keine Verbindung zum Server");

    host.pollBody.clear();
    f.advance(2100);
    EXPECT_TRUE(state.connection().connected) << "the next readable poll connects again";
}

TEST(RemotePageConnection, DisposeSendsOneNoticeThenNothing) {
    RemoteFixture f;
    FakeRemoteHost host(f.clock);
    KvoRemotePageState& state = f.startWith(host, QStringLiteral("Jürgen & Co + 1"));
    // Copied now, because the page and the reference to it are gone after the reset below.
    const QString id = state.connection().remoteId;
    // The fake clock stands still between this line and dispose(), so sentAt in the notice can be
    // compared exactly.
    const std::int64_t leftAt = f.clock.nowMillis();
    state.dispose();
    f.state.reset(); // the page is gone; the notice still goes out
    ASSERT_TRUE(kvoRunUntil([&] { return host.count("/api/remote_disconnect") == 1; }, 30000));
    const qsizetype after = host.seen.size();
    // Three seconds in steps of 10 ms, enough for about three heartbeats if a timer had survived
    // the page.
    for (int step = 0; step < 300; ++step) {
        f.clock.advance(10);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    EXPECT_EQ(host.seen.size(), after) << "no poll or heartbeat after the disposal";
    EXPECT_EQ(host.count("/api/remote_disconnect"), 1);
    // The notice is the last request at this point, so its index is the count minus one.
    const FakeRemoteHost::Seen& notice = host.seen[after - 1];
    ASSERT_EQ(notice.path, "/api/remote_disconnect");
    const KvoJson body = *kvoParseJson(notice.request.body).value;
    EXPECT_EQ(body, (KvoJson{{"cid", kvoToUtf8(id)},
                             {"cname", "Jürgen & Co + 1"},
                             {"native", true},
                             {"sentAt", leftAt}}));
}

// The program ends: the page goes at once, and what it hands back is its disconnect notice, which
// ends when the host answered - or, from a host that holds the answer back, after 500 ms.
TEST(RemotePageConnection, LeavingEndsWithTheHostsAnswerOrAfterItsDeadline) {
    for (const bool hostAnswers : {true, false}) {
        SCOPED_TRACE(hostAnswers ? "the host answers" : "the host holds its answer back");
        RemoteFixture f;
        FakeRemoteHost host(f.clock);
        KvoRemotePageState& state = f.startWith(host);
        if (!hostAnswers) {
            host.disconnectGate = std::make_shared<KvoDialogOutcome<bool>>();
        }
        bool left = false;
        // Captures nothing and takes the notice and the flag as parameters: parameters are kept
        // with the coroutine while it is suspended, captures would live in the lambda object.
        const auto leaving = [](QCoro::Task<> notice, bool* done) -> QCoro::Task<> {
            co_await std::move(notice);
            *done = true;
        };
        QCoro::Task<> running = leaving(state.leave(), &left);
        // The page is unmounted as soon as leave() returns, before the notice has been answered.
        EXPECT_FALSE(state.mounted());
        ASSERT_TRUE(kvoRunUntil([&] { return host.count("/api/remote_disconnect") == 1; }, 30000));
        if (hostAnswers) {
            EXPECT_TRUE(kvoRunUntil([&] { return left; }, 30000));
        } else {
            // Stops 10 ms short of the 500 ms limit; the next 10 ms reach it exactly. The clock is
            // moved directly because the answer is still held back.
            f.clock.advance(490);
            QCoreApplication::processEvents();
            EXPECT_FALSE(left) << "ended before its deadline";
            f.clock.advance(10);
            EXPECT_TRUE(kvoRunUntil([&] { return left; }, 30000)) << "waits beyond its deadline";
            // Lets the host's handler finish, which is still waiting although the page has given
            // up on the answer.
            host.disconnectGate->complete(true);
        }
        EXPECT_EQ(host.count("/api/remote_disconnect"), 1);
        const qsizetype after = host.seen.size();
        f.advance(3000);
        EXPECT_EQ(host.seen.size(), after) << "no poll or heartbeat after leaving";
    }
}

} // namespace
