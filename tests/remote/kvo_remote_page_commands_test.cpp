// The remote page's commands and edits against a recording fake host on 127.0.0.2, driven by a
// fake clock: the bytes of the bodies, the poll after each post, the master rule over every
// command name, the host's refusals, the power confirmation, and the cut and team edits with the
// delete that finds its cut again after the list changed.
#include "kvo_remote_test_host.h"
#include "kvo_fake_clock.h"
#include "kvo_task_wait.h"

#include "remote/kvo_remote_command_dialogs.h"
#include "remote/kvo_remote_commands.h"
#include "remote/kvo_remote_identity.h"
#include "remote/kvo_remote_name_dialogs.h"
#include "remote/kvo_remote_page_state.h"
#include "server/kvo_http_handler.h"
#include "server/kvo_http_server.h"
#include "server/kvo_remote_command.h"
#include "store/kvo_dialog_outcome.h"
#include "store/kvo_preferences.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>

namespace {

// Stored as the remote's id by connect() before the page state is built, and expected again as
// "cid" in the bodies from commandBody() and in the power tests. It has to be fixed, since those
// bodies are compared byte for byte.
const QString kCommandRemoteId = QStringLiteral("linux-cmdtest");

// The cut counts and the gaps matter to the tests. A has three cuts, so one delete leaves two and
// the edit mode stays; B has two, so one delete leaves one and the mode ends. c1 has start and
// end, c2 only a start, c3 neither, which is how an update of c3 comes to post start 0.0 and end
// null.
KvoJson commandHostTeams() {
    return KvoJson::array(
        {KvoJson{{"id", "A"},
                 {"name", "Blau"},
                 {"segments",
                  {{{"name", "c1"}, {"start", 10}, {"end", 80}, {"syncId", "s1"}},
                   {{"name", "c2"}, {"start", 120}, {"syncId", "s2"}},
                   {{"name", "c3"}, {"syncId", "s3"}}}},
                 {"extraTracks", {{{"id", "x1"}, {"name", "Intro"}}}}},
         KvoJson{{"id", "B"},
                 {"name", "Rot"},
                 {"segments",
                  {{{"name", "b1"}, {"start", 5}, {"syncId", "t1"}}, {{"name", "b2"}, {"syncId", "t2"}}}},
                 {"extraTracks", {{{"id", "y1"}, {"name", "Outro"}}}}}});
}

// Answers every route with its state document (commands with `commandStatus`) and records the
// requests with the fake time.
class CommandRecordingHost final : public KvoHttpHandler {
public:
    struct Seen {
        QByteArray path;
        QByteArray body;
        // Set from the query, not the path: a heartbeat goes to the same kind of route as a poll,
        // so polls() and trail() need this flag to leave it out.
        bool heartbeat = false;
        std::int64_t at = 0;
    };

    // Port 0 lets the system choose a free port, so the address can only be put together after
    // start() has succeeded.
    explicit CommandRecordingHost(KvoClock& clock) : m_clock(clock), m_server(*this, clock) {
        EXPECT_TRUE(m_server.start(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        base = QStringLiteral("http://127.0.0.2:%1").arg(m_server.serverPort());
    }

    QString base;
    // Tests change this document directly, before connecting or between polls. The duration of 180
    // s is the limit the time edits run into. No master id and no release flag are set here, so by
    // default the remote may send everything.
    KvoJson state{{"server_ts", 1765700000.123},
                  {"teams_ts", 1765700000.5},
                  {"hostName", "Halle"},
                  {"hostPlatform", "windows"},
                  {"teams", commandHostTeams()},
                  {"currentId", "A"},
                  {"duration", 180}};
    // Applies to /api/cmd alone. The poll after a refused command still gets a normal answer,
    // which keeps "command refused" apart from "host gone".
    int commandStatus = 200;
    std::optional<QString> commandAnswerText; // a refusal answered as plain text instead of JSON
    QList<Seen> seen;

    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    // The request is recorded before an answer is chosen, so refused commands count in bodies() as
    // well. No command ever changes `state`: after an edit the next poll brings back the old
    // document, and only what the remote holds against it stays visible.
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override {
        seen.append(Seen{request.path, request.body, request.queryValue(QStringLiteral("heartbeat")) == "1",
                         m_clock.nowMillis()});
        if (request.path == "/api/cmd" && commandStatus != 200) {
            co_return commandAnswerText ? KvoHttpServerResponse::text(commandStatus, *commandAnswerText)
                                        : KvoHttpServerResponse::error(commandStatus, QStringLiteral("refused"));
        }
        if (request.path == "/api/cmd" || request.path == "/api/power_dialog" ||
            request.path == "/api/remote_disconnect") {
            co_return KvoHttpServerResponse::json(KvoJson{{"ok", true}});
        }
        // Whatever route is left, /api/state included, gets the current document, so a change a
        // test makes to `state` shows from the next request on.
        co_return KvoHttpServerResponse::json(state);
    }

    // Keeps the order of arrival; the power tests rely on "open" being first and the answer
    // second.
    QList<QByteArray> bodies(const QByteArray& path) const {
        QList<QByteArray> result;
        for (const Seen& s : seen) {
            if (s.path == path) {
                result.append(s.body);
            }
        }
        return result;
    }
    // The commands' names and arguments (the body without action, cid, cname and sentAt).
    QStringList commands() const {
        QStringList result;
        for (const QByteArray& body : bodies("/api/cmd")) {
            // A body that does not parse becomes an empty object instead of being skipped, so it
            // still yields a line and makes the comparison fail.
            KvoJson parsed = kvoParseJson(body).value.value_or(KvoJson::object());
            const QString action = kvoReadText(kvoField(parsed, "action"));
            // These four are in each command and would only blur the comparison. The remaining
            // keys keep the order they were posted in, so a delete reads as: delete_segment
            // {"teamId":"A","index":0}.
            for (const char* key : {"action", "cid", "cname", "sentAt"}) {
                parsed.erase(key);
            }
            result.append(action + QLatin1Char(' ') + QString::fromUtf8(kvoJsonCompact(parsed)));
        }
        return result;
    }
    int polls() const {
        return static_cast<int>(std::count_if(
            seen.begin(), seen.end(), [](const Seen& s) { return s.path == "/api/state" && !s.heartbeat; }));
    }
    // The requests in order as "path" or "path body".
    QStringList trail() const {
        QStringList result;
        for (const Seen& s : seen) {
            if (!s.heartbeat) {
                result.append(QString::fromUtf8(s.path) +
                              (s.body.isEmpty() ? QString() : QLatin1Char(' ') + QString::fromUtf8(s.body)));
            }
        }
        return result;
    }
    void stop() { m_server.stop(); }

private:
    KvoClock& m_clock;
    // Declared last, so it is built after the document and the list that handle() uses, and
    // destroyed before them.
    KvoHttpServer m_server;
};

// Records notices; answers the two questions from lists, or keeps them open for the test.
class RecordingCommandDialogs final : public KvoRemoteCommandDialogs {
public:
    QStringList notices;
    // Taken from the front, one per question. An entry of nullopt is a dismissed dialog, while an
    // empty queue means the question stays open until the test completes openDelete. The power
    // answers work the same way.
    std::deque<std::optional<bool>> deleteAnswers;
    std::deque<std::optional<QString>> powerAnswers;
    // Null until a question is left open, so a test can use it to tell that the dialog is showing.
    // It is shared with the waiting coroutine, and the test can complete it even after the page
    // has gone.
    std::shared_ptr<KvoDialogOutcome<bool>> openDelete;
    std::shared_ptr<KvoDialogOutcome<QString>> openPower;
    int deleteAsked = 0;
    int powerAsked = 0;

    void showRemoteNotice(const QString& text) override { notices.append(text); }
    QCoro::Task<std::optional<bool>> confirmRemoteCutDelete() override {
        ++deleteAsked;
        if (!deleteAnswers.empty()) {
            const std::optional<bool> answer = deleteAnswers.front();
            deleteAnswers.pop_front();
            co_return answer;
        }
        openDelete = std::make_shared<KvoDialogOutcome<bool>>();
        // The named task lives in this coroutine's frame, so it lasts as long as the wait does.
        auto waiting = kvoWaitFor(openDelete);
        co_return co_await waiting;
    }
    QCoro::Task<std::optional<QString>> chooseRemotePowerAction() override {
        ++powerAsked;
        if (!powerAnswers.empty()) {
            const std::optional<QString> answer = powerAnswers.front();
            powerAnswers.pop_front();
            co_return answer;
        }
        openPower = std::make_shared<KvoDialogOutcome<QString>>();
        auto waiting = kvoWaitFor(openPower);
        co_return co_await waiting;
    }
};

// The member order is part of how this works: the clock comes before the host and the client that
// are built on it, and the page state comes last, so it is destroyed before everything it was
// built from.
struct CommandFixture {
    CommandFixture() : host(clock) {
        EXPECT_TRUE(dir.isValid());
        kvoCountOpenSockets(http, liveSockets);
    }
    // The page is disposed while the client, the dialogs and the preferences still exist, and only
    // then are the remaining requests aborted. The check is needed because a test may not have
    // connected, or may have reset the state itself.
    ~CommandFixture() {
        if (state) {
            state->dispose();
        }
        http.abortAll();
    }

    KvoFakeClock clock;
    CommandRecordingHost host;
    QTemporaryDir dir;
    KvoPreferences preferences{dir.filePath(QStringLiteral("kvo_preferences.json"))};
    KvoHttpClient http{clock};
    KvoNoRemoteNameDialogs names;
    RecordingCommandDialogs dialogs;
    int liveSockets = 0;
    std::unique_ptr<KvoRemotePageState> state;

    // A named remote connected to the host, its document applied, nothing recorded yet.
    KvoRemotePageState& connect(const KvoJson& documentChanges = KvoJson::object()) {
        // Merges the keys into the standard document, replacing or adding them. It has to happen
        // before attach(), so that the first document the remote applies already has them.
        host.state.update(documentChanges);
        // The id, the name and the last server address must be in the preferences before attach(),
        // since the page finds the host and names itself without any dialog here.
        preferences.setString(QString::fromLatin1(kvoRemoteIdKey), kCommandRemoteId);
        preferences.setString(QString::fromLatin1(kvoRemoteNameKey), QStringLiteral("Bank 1"));
        preferences.setString(QString::fromLatin1(kvoRemoteLastServerUrlKey), host.base);
        state = std::make_unique<KvoRemotePageState>(KvoRemotePageDeps{clock, http, preferences, names});
        state->setCommandDialogs(&dialogs);
        state->attach();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns a reference.
        EXPECT_TRUE(settled());
        EXPECT_TRUE(state->connection().connected);
        // Drops the traffic of connecting, so the tests count posts and polls from zero.
        host.seen.clear();
        return *state;
    }
    // Also called after a test has reset the state; the pointer is null then, and only the open
    // sockets are left to wait for.
    bool settled() { return kvoRemoteSettled(state.get(), liveSockets); }
    // Waits for the command's own task and then for the page to settle, so the poll that follows
    // the post is already recorded when this returns. Without the second wait the poll counts
    // would depend on timing.
    void dispatch(const char* action, const KvoJson& args = KvoJson::object()) {
        kvoWait(state->commands()._dispatchRemoteAction(QString::fromLatin1(action), args));
        settled();
    }
    // Reads the remote's own view, local edits and holds included, not the host's document.
    // Without a current team the list is empty.
    QStringList cutNames() const {
        QStringList names;
        if (const std::optional<KvoTeam> team = state->_currentTeam()) {
            for (const KvoSegment& cut : team->segments()) {
                names.append(cut.name());
            }
        }
        return names;
    }
};

// A list as one text per line, so a failing comparison shows the texts.
std::string commandLines(const QStringList& list) {
    return list.join(QLatin1Char('\n')).toStdString();
}

// Spells out the expected bytes instead of building them with the JSON code under test. Extra
// arguments bring their own leading comma: `,"pos":83.456` ends up right behind the sentAt number,
// and an empty string leaves the body with its four standard keys.
QString commandBody(const char* action, std::int64_t sentAt, const char* arguments = "") {
    return QStringLiteral(R"({"action":"%1","cid":"%2","cname":"Bank 1","sentAt":%3%4})")
        .arg(QString::fromLatin1(action), kCommandRemoteId)
        .arg(sentAt)
        .arg(QString::fromLatin1(arguments));
}

TEST(RemotePageCommands, BodiesArriveByteForByteEachFollowedByAPoll) {
    CommandFixture f;
    KvoRemotePageState& state = f.connect();
    // The fake clock only moves when told to, so each sentAt can be given exactly: one millisecond
    // is added before each next command, giving t to t + 4.
    const std::int64_t t = f.clock.nowMillis();

    f.dispatch("play_main");
    f.clock.advance(1);
    // The position is cut to milliseconds, not rounded: 83.4567 is sent as 83.456, where rounding
    // would give 83.457.
    f.dispatch("seek_main", kvoRemoteSeekArgs(83.4567));
    f.clock.advance(1);
    f.dispatch("vol_main", KvoJson{{"val", 40}, {"teamId", "A"}});
    f.clock.advance(1);
    // A null value has to arrive as "val":null; leaving the key out would be a different body.
    f.dispatch("set_special_mode", KvoJson{{"val", nullptr}});
    f.clock.advance(1);
    // Index 2 is c3, which has neither start nor end. The edit sends the whole cut, so besides the
    // trimmed name the host gets start 0.0 and end null.
    state.teamEdits()._setRemoteSegmentName(2, QStringLiteral(" Stunt "));
    ASSERT_TRUE(f.settled());

    const QString poll = QStringLiteral("/api/state");
    // Compares the full order, not just the contents: each post must be followed by its own poll
    // before the next post goes out.
    EXPECT_EQ(commandLines(f.host.trail()),
              commandLines(QStringList{
                  QStringLiteral("/api/cmd ") + commandBody("play_main", t),
                  poll,
                  QStringLiteral("/api/cmd ") + commandBody("seek_main", t + 1, R"(,"pos":83.456)"),
                  poll,
                  QStringLiteral("/api/cmd ") + commandBody("vol_main", t + 2, R"(,"val":40,"teamId":"A")"),
                  poll,
                  QStringLiteral("/api/cmd ") + commandBody("set_special_mode", t + 3, R"(,"val":null)"),
                  poll,
                  QStringLiteral("/api/cmd ") +
                      commandBody("update_segment", t + 4,
                                  R"(,"teamId":"A","index":2,"name":"Stunt","start":0.0,"end":null)"),
                  poll,
              }));
}

// Sends each name through one connection per case and looks at the difference in posts, polls and
// notices. An accepted command gives one post and one poll, a refused one gives neither but shows
// exactly one notice.
TEST(RemotePageCommands, MasterRuleOverEveryCommandName) {
    QStringList names;
    for (const std::string_view name : kvoMasterOnlyRemoteActions) {
        names.append(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    }
    // These must go out even when the remote is not the master. A command that becomes open to all
    // belongs here and not in kvoMasterOnlyRemoteActions, or it is expected to be refused.
    const QStringList openToAll = {"toggle_pause_reset_mode", "reorder_extra_track",  "exit_brimlo",
                                   "open_control_center",     "close_control_center", "special_select",
                                   "toggle_fullscreen"};
    names.append(openToAll);
    // 7 open names and 40 master-only ones. The fixed total makes a change to the master-only list
    // fail here until the number is adapted on purpose.
    ASSERT_EQ(names.size(), 47);

    // The refusal hangs on remoteControlAllowed being false; the master id only selects the text.
    // With the id of another remote but no such key, as in the last case, everything is allowed. A
    // null notice marks that case.
    const struct {
        const char* name;
        KvoJson document;
        const char* notice;
    } cases[] = {
        {"another remote is master", KvoJson{{"masterRemoteId", "tablet-9"}, {"remoteControlAllowed", false}},
         "Nur das Master-Remote darf diese Aktion ausführen."},
        {"not released, no master id", KvoJson{{"remoteControlAllowed", false}},
         "Dieses Remote ist nicht als Master freigegeben."},
        {"the key missing: allowed", KvoJson{{"masterRemoteId", "tablet-9"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandFixture f;
        KvoRemotePageState& state = f.connect(c.document);
        for (const QString& name : names) {
            const bool refused = c.notice && !openToAll.contains(name);
            const int posts = static_cast<int>(f.host.bodies("/api/cmd").size());
            const int polls = f.host.polls();
            const qsizetype notices = f.dialogs.notices.size();
            // One millisecond more on the wall clock for each tap. With the time standing still,
            // the check of lastInteractionAt below would also pass on the value left by the tap
            // before.
            f.clock.setWallMicros(f.clock.nowMicros() + 1000); // moves no timer
            // Sent without arguments: the rule is decided by the name alone, and accepted commands
            // are posted even so.
            f.dispatch(name.toLatin1().constData());
            EXPECT_EQ(f.host.bodies("/api/cmd").size(), posts + (refused ? 0 : 1)) << name.toStdString();
            EXPECT_EQ(f.host.polls(), polls + (refused ? 0 : 1)) << name.toStdString();
            EXPECT_EQ(state.connection().lastInteractionAt, f.clock.nowMillis()) << "every tap counts";
            if (refused) {
                // ASSERT, because reading the last notice of an empty list would be invalid.
                ASSERT_EQ(f.dialogs.notices.size(), notices + 1) << name.toStdString();
                EXPECT_EQ(f.dialogs.notices.last(), QString::fromUtf8(c.notice));
            } else {
                EXPECT_EQ(f.dialogs.notices.size(), notices) << name.toStdString();
            }
        }
    }
}

// The master rule has to be checked before the local effect. A command that is sent shows as
// playing at once and holds that against the poll; a refused one must leave both the mirror and
// the hold untouched.
TEST(RemotePageCommands, ARefusedMasterOnlyTapChangesNothingHere) {
    CommandFixture f;
    KvoRemotePageState& state =
        f.connect(KvoJson{{"masterRemoteId", "tablet-9"}, {"remoteControlAllowed", false}});
    f.dispatch("play_main");
    EXPECT_FALSE(state.mirror().values.mainPlaying);
    EXPECT_EQ(state.mirror().holds.transportHoldUntil, 0);
}

// Here the remote believes it may send, and the refusal comes from outside. A 423 gives the same
// notice as the local master rule, a 500 gives none, and a host that cannot be reached gives a
// notice of its own.
TEST(RemotePageCommands, HostRefusalsAndAMissingHost) {
    const struct {
        const char* name;
        int status; // 0: nothing listens
        QStringList notices;
    } cases[] = {
        {"423", 423, {QStringLiteral("Nur das Master-Remote darf diese Aktion ausführen.")}},
        {"500: only the debug line", 500, {}},
        {"no listener", 0, {QStringLiteral("Remote-Befehl konnte nicht gesendet werden.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandFixture f;
        KvoRemotePageState& state = f.connect();
        f.host.commandStatus = c.status;
        if (c.status == 0) {
            // With the server stopped the post fails and so does the poll after it, which is why
            // this case also ends disconnected with one poll failure.
            f.host.stop();
        }
        f.dispatch("play_main");
        EXPECT_EQ(commandLines(f.dialogs.notices), commandLines(c.notices));
        // The host's document says nothing of playing, so without the hold the poll would already
        // have reset this.
        EXPECT_TRUE(state.mirror().values.mainPlaying) << "the effect stays until the poll and its hold end";
        if (c.status == 0) {
            EXPECT_FALSE(state.connection().connected) << "the poll after the post found no host";
            EXPECT_EQ(state.connection().pollFailures, 1);
        } else {
            EXPECT_EQ(f.host.bodies("/api/cmd").size(), 1);
            EXPECT_EQ(f.host.polls(), 1);
        }
    }
}

// What a host answers to a refused command reaches the debug log on one line: a host cannot write
// a line of its own into the remote's log.
TEST(RemotePageCommands, AHostsRefusalStaysOnItsOneLogLine) {
    // Static because a Qt message handler is a plain function pointer and its lambda cannot
    // capture. It outlives the test, so it is cleared first in case the test runs more than once
    // in a process.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
    CommandFixture f;
    f.connect();
    f.host.commandStatus = 500;
    // The second line imitates a log line of the remote. It must still be in the log, but within
    // the entry of the failed command.
    f.host.commandAnswerText = QStringLiteral("kaputt\nKorvanto: Remote gehackt");
    f.dispatch("play_main");
    // The handler is process-wide. It is put back before the first ASSERT, which could leave the
    // test early and keep the recording handler installed.
    qInstallMessageHandler(previous);
    const QStringList failed = logged.filter(QStringLiteral("Remote command failed"));
    // One message is one entry here even if it contains a line break, so the count alone proves
    // too little; the check for '\n' below is the one that shows the text was flattened.
    ASSERT_EQ(failed.size(), 1) << logged.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(failed.first().contains(QLatin1Char('\n'))) << failed.first().toStdString();
    EXPECT_TRUE(failed.first().contains(QStringLiteral("Korvanto: Remote gehackt")));
}

TEST(RemotePageCommands, WithoutAHostATapOnlyCountsAsInteraction) {
    CommandFixture f;
    KvoRemotePageState& state = f.connect();
    kvoWait(state._disconnectRemote());
    ASSERT_TRUE(f.settled());
    f.host.seen.clear();
    // Moves the time on so that the interaction time of this tap differs from any set while
    // connecting or disconnecting.
    f.clock.advance(50);
    f.dispatch("play_main");
    EXPECT_TRUE(f.host.seen.isEmpty());
    EXPECT_FALSE(state.mirror().values.mainPlaying);
    EXPECT_EQ(state.connection().lastInteractionAt, f.clock.nowMillis());
}

// The host is told twice: "open" before the answer is known, then the answer itself. A dismissed
// dialog must also send "cancel", since otherwise the host would never learn that the question is
// over.
TEST(RemotePagePower, EveryAnswerReachesTheHostAndNoAnswerCancels) {
    const struct {
        std::optional<QString> answer;
        const char* posted;
    } cases[] = {
        {QStringLiteral("cancel"), "cancel"},
        {QStringLiteral("reboot"), "reboot"},
        {QStringLiteral("poweroff"), "poweroff"},
        {std::nullopt, "cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.posted);
        CommandFixture f;
        KvoRemotePageState& state = f.connect();
        // Queued before the call, so the dialog answers at once and the task can be waited for
        // directly.
        f.dialogs.powerAnswers.push_back(c.answer);
        kvoWait(state.commands()._confirmPoweroff());
        ASSERT_TRUE(f.settled());
        EXPECT_EQ(f.dialogs.powerAsked, 1);
        EXPECT_EQ(f.host.bodies("/api/power_dialog"),
                  (QList<QByteArray>{QStringLiteral(R"({"cid":"%1","cname":"Bank 1","action":"open"})")
                                         .arg(kCommandRemoteId)
                                         .toUtf8(),
                                     QStringLiteral(R"({"cid":"%1","cname":"Bank 1","action":"%2"})")
                                         .arg(kCommandRemoteId, QString::fromLatin1(c.posted))
                                         .toUtf8()}));
    }
}

TEST(RemotePagePower, APageThatGoesWhileTheDialogShowsCancelsOnce) {
    CommandFixture f;
    KvoRemotePageState& state = f.connect();
    QCoro::Task<> asking = state.commands()._confirmPoweroff();
    // Runs the event loop until the question is open, so that the page is removed while the dialog
    // is showing and not before it.
    ASSERT_TRUE(kvoRunUntil([&f] { return f.dialogs.openPower != nullptr; }, 30000));
    // Destroys the state while the coroutine above is suspended in the dialog. The "cancel" has to
    // come from the page going away, as nobody has answered yet.
    f.state.reset(); // the page goes, its state with it
    ASSERT_TRUE(f.settled());
    // The coroutine resumes with "poweroff" although its page no longer exists. It must neither
    // touch the page nor post: a second body here would mean a shutdown after the cancel.
    f.dialogs.openPower->complete(QStringLiteral("poweroff")); // a late answer changes nothing
    kvoWait(std::move(asking));
    ASSERT_TRUE(f.settled());
    QStringList actions;
    for (const QByteArray& body : f.host.bodies("/api/power_dialog")) {
        actions.append(kvoReadText(kvoField(kvoParseJson(body).value.value_or(KvoJson()), "action")));
    }
    EXPECT_EQ(actions, (QStringList{"open", "cancel"}));
}

// With nobody to ask, the answer counts as "cancel". The "open" is still posted first, so two
// bodies are expected, and the size is asserted before the second is read.
TEST(RemotePagePower, WithoutDialogsTheHostsOverlayIsCancelled) {
    CommandFixture f;
    KvoRemotePageState& state = f.connect();
    state.setCommandDialogs(nullptr);
    kvoWait(state.commands()._confirmPoweroff());
    ASSERT_TRUE(f.settled());
    ASSERT_EQ(f.host.bodies("/api/power_dialog").size(), 2);
    EXPECT_TRUE(f.host.bodies("/api/power_dialog")[1].endsWith(R"("action":"cancel"})"));
}

// One edit on a fresh connection: what it shows, sends and holds.
struct EditRow {
    const char* name;
    KvoJson document; // changes of the host's document
    bool editMode;
    // Runs on a connected page with the request list cleared and the edit mode already set. It may
    // queue dialog answers through the fixture.
    std::function<void(KvoRemotePageState&, CommandFixture&)> act;
    QStringList notices;
    QStringList sent;
    QStringList cutsAfter; // the current team's cuts right after the edit
    bool held;             // the team is held against the host's document
    bool editModeAfter;
};

// Each row gets a fresh fixture, because edits, holds and the edit mode would otherwise leak into
// the next row. A blocked edit is expected to send nothing, and only some of them say why with a
// notice.
TEST(RemotePageCutEdits, EdgeCases) {
    const auto yes = [](CommandFixture& f) { f.dialogs.deleteAnswers.push_back(true); };
    const QStringList hostCuts = {"c1", "c2", "c3"};
    const std::vector<EditRow> rows = {
        {"1:30 as start against an end at 80 s",
         KvoJson::object(),
         false,
         [](KvoRemotePageState& s, CommandFixture&) {
             // 1:30 is 90 s and c1 ends at 80 s, so the start would lie behind the end.
             s.teamEdits()._setRemoteSegmentTime(0, QStringLiteral("1:30"), false);
         },
         {QStringLiteral("Der Cut-Start muss vor dem Ende liegen.")},
         {},
         hostCuts,
         false,
         false},
        {"an empty end clears it",
         KvoJson::object(),
         false,
         [](KvoRemotePageState& s, CommandFixture&) { s.teamEdits()._setRemoteSegmentTime(0, QString(), true); },
         {},
         {R"(update_segment {"teamId":"A","index":0,"name":"c1","start":10.0,"end":null})"},
         hostCuts,
         false,
         false},
        {"an empty end on a cut without end sends nothing",
         KvoJson::object(),
         false,
         [](KvoRemotePageState& s, CommandFixture&) {
             // Blank text means "no end", which c2 already has. Nothing changes, so nothing is
             // posted.
             s.teamEdits()._setRemoteSegmentTime(1, QStringLiteral(" "), true);
         },
         {},
         {},
         hostCuts,
         false,
         false},
        {"3:00 as start of a 180 s track",
         KvoJson::object(),
         false,
         [](KvoRemotePageState& s, CommandFixture&) {
             // 3:00 is exactly the duration of 180 s. A start there leaves nothing to play, so the
             // limit itself is already refused.
             s.teamEdits()._setRemoteSegmentTime(2, QStringLiteral("3:00"), false);
         },
         {QStringLiteral("Die Cut-Zeit liegt außerhalb des Liedes.")},
         {},
         hostCuts,
         false,
         false},
        {"3:00 as end of a 180 s track",
         KvoJson::object(),
         false,
         [](KvoRemotePageState& s, CommandFixture&) {
             // As an end the same 180 s is allowed: a cut may reach to the very end of the track.
             s.teamEdits()._setRemoteSegmentTime(2, QStringLiteral("3:00"), true);
         },
         {},
         {R"(update_segment {"teamId":"A","index":2,"name":"c3","start":0.0,"end":180.0})"},
         hostCuts,
         false,
         false},
        {"a time that is no time",
         KvoJson::object(),
         false,
         [](KvoRemotePageState& s, CommandFixture&) {
             // The whole text has to be a time; reading only the front part would wrongly accept
             // this as 1:3.
             s.teamEdits()._setRemoteSegmentTime(0, QStringLiteral("1:3x"), false);
         },
         {QStringLiteral("Zeit bitte als Min:Sek eingeben, zum Beispiel 1:30.")},
         {},
         hostCuts,
         false,
         false},
        {"a time while the main track plays",
         KvoJson{{"mainPlaying", true}},
         false,
         [](KvoRemotePageState& s, CommandFixture&) {
             // 0:05 would be a valid start before the end at 80 s, so only the playing track can
             // be what blocks it. It does so without a notice.
             s.teamEdits()._setRemoteSegmentTime(0, QStringLiteral("0:05"), false);
         },
         {},
         {},
         hostCuts,
         false,
         false},
        {"a rename to the same trimmed name",
         KvoJson::object(),
         false,
         [](KvoRemotePageState& s, CommandFixture&) { s.teamEdits()._setRemoteSegmentName(0, QStringLiteral("  c1 ")); },
         {},
         {},
         hostCuts,
         false,
         false},
        {"a rename, trimmed",
         KvoJson::object(),
         false,
         [](KvoRemotePageState& s, CommandFixture&) {
             // The new name shows at once but is not held: after the poll the host's unchanged
             // document brings c1 back.
             s.teamEdits()._setRemoteSegmentName(0, QStringLiteral(" Stunt "));
         },
         {},
         {R"(update_segment {"teamId":"A","index":0,"name":"Stunt","start":10.0,"end":80.0})"},
         {"Stunt", "c2", "c3"},
         false,
         false},
        {"an empty name is allowed",
         KvoJson::object(),
         false,
         [](KvoRemotePageState& s, CommandFixture&) { s.teamEdits()._setRemoteSegmentName(1, QStringLiteral("   ")); },
         {},
         {R"(update_segment {"teamId":"A","index":1,"name":"","start":120.0,"end":null})"},
         {"c1", "", "c3"},
         false,
         false},
        {"a delete that ends the edit mode",
         KvoJson{{"currentId", "B"}},
         true,
         [yes](KvoRemotePageState& s, CommandFixture& f) {
             // Team B goes from two cuts to one. With a single cut left the edit mode ends by
             // itself.
             yes(f);
             kvoWait(s.teamEdits()._deleteRemoteSegment(1));
         },
         {},
         {R"(delete_segment {"teamId":"B","index":1})"},
         {"b1"},
         true,
         false},
        {"a delete of three cuts keeps the edit mode",
         KvoJson::object(),
         true,
         [yes](KvoRemotePageState& s, CommandFixture& f) {
             yes(f);
             kvoWait(s.teamEdits()._deleteRemoteSegment(0));
         },
         {},
         {R"(delete_segment {"teamId":"A","index":0})"},
         {"c2", "c3"},
         true,
         true},
        {"a delete dismissed",
         KvoJson::object(),
         true,
         [](KvoRemotePageState& s, CommandFixture& f) {
             f.dialogs.deleteAnswers.push_back(std::nullopt);
             kvoWait(s.teamEdits()._deleteRemoteSegment(0));
         },
         {},
         {},
         hostCuts,
         false,
         true},
        {"a delete outside the edit mode asks nothing",
         KvoJson::object(),
         false,
         [](KvoRemotePageState& s, CommandFixture& f) {
             // No answer is queued, so if the question were asked, this wait would have nobody to
             // end it.
             kvoWait(s.teamEdits()._deleteRemoteSegment(0));
             EXPECT_EQ(f.dialogs.deleteAsked, 0);
         },
         {},
         {},
         hostCuts,
         false,
         false},
        {"an add appends an empty cut and ends the edit mode",
         KvoJson::object(),
         true,
         [](KvoRemotePageState& s, CommandFixture&) { s.teamEdits()._addRemoteSegment(); },
         {},
         {R"(add_segment {"teamId":"A"})"},
         {"c1", "c2", "c3", ""},
         true,
         false},
        {"an add while the count track plays",
         KvoJson{{"isCzPlaying", true}},
         false,
         [](KvoRemotePageState& s, CommandFixture&) { s.teamEdits()._addRemoteSegment(); },
         {},
         {},
         hostCuts,
         false,
         false},
        {"a move from 0 to 2",
         KvoJson::object(),
         true,
         [](KvoRemotePageState& s, CommandFixture&) { s.teamEdits()._reorderRemoteSegments(0, 2); },
         {},
         {R"(reorder_segment {"teamId":"A","oldIndex":0,"newIndex":2})"},
         {"c2", "c3", "c1"},
         true,
         true},
        {"a move while playing, outside the edit mode",
         KvoJson{{"mainPlaying", true}},
         false,
         [](KvoRemotePageState& s, CommandFixture&) { s.teamEdits()._reorderRemoteSegments(2, 0); },
         {},
         {R"(reorder_segment {"teamId":"A","oldIndex":2,"newIndex":0})"},
         {"c3", "c1", "c2"},
         true,
         false},
        {"a move out of range",
         KvoJson::object(),
         false,
         [](KvoRemotePageState& s, CommandFixture&) { s.teamEdits()._reorderRemoteSegments(0, 3); },
         {},
         {},
         hostCuts,
         false,
         false},
        {"a pick while the count track plays",
         KvoJson{{"isCzPlaying", true}},
         false,
         [](KvoRemotePageState& s, CommandFixture&) {
             kvoWait(s.teamEdits()._selectTeam(QStringLiteral("B")));
             EXPECT_EQ(s.mirror().values.currentId, "A");
         },
         {},
         {},
         hostCuts,
         false,
         false},
        {"a pick",
         KvoJson::object(),
         false,
         [](KvoRemotePageState& s, CommandFixture&) {
             kvoWait(s.teamEdits()._selectTeam(QStringLiteral("B")));
             // The pick is kept by a hold of its own and not by the held team, hence `held` is
             // false in this row although the host's document still says A after the poll.
             EXPECT_EQ(s.mirror().values.currentId, "B") << "held against the host's pick";
         },
         {},
         {R"(select_team {"id":"B"})"},
         {"b1", "b2"},
         false,
         false},
        {"the active program picked again",
         KvoJson::object(),
         false,
         [](KvoRemotePageState& s, CommandFixture&) {
             // A is already the current team, so choosing its main program must not send a
             // select_team.
             kvoWait(s.teamEdits()._selectRemoteMainProgram(QStringLiteral("A"), QStringLiteral("A:main")));
         },
         {},
         {},
         hostCuts,
         false,
         false},
    };
    for (const EditRow& row : rows) {
        SCOPED_TRACE(row.name);
        CommandFixture f;
        KvoRemotePageState& state = f.connect(row.document);
        if (row.editMode) {
            state.teamEdits()._toggleRemoteSegmentReorderMode();
            ASSERT_TRUE(state.screen().segmentEditMode);
        }
        row.act(state, f);
        // Compared before settling, so this is the local effect of the edit and not yet the
        // document from the poll.
        EXPECT_EQ(commandLines(f.cutNames()), commandLines(row.cutsAfter));
        EXPECT_EQ(state.mirror().holds.pendingTeam.has_value(), row.held);
        if (row.held) {
            // The fake clock stands still during a row, so the end of the hold is exactly 2000 ms
            // from now and cannot pass before the poll arrives.
            EXPECT_EQ(state.mirror().holds.pendingTeamUntil, f.clock.nowMillis() + 2000);
        }
        ASSERT_TRUE(f.settled());
        EXPECT_EQ(commandLines(f.dialogs.notices), commandLines(row.notices));
        EXPECT_EQ(commandLines(f.host.commands()), commandLines(row.sent));
        EXPECT_EQ(state.screen().segmentEditMode, row.editModeAfter);
        EXPECT_EQ(f.host.polls(), row.sent.size()) << "one poll after each command";
        // Held edits stay over the host's unchanged document; the others give way to it.
        const QStringList hostCutsNow =
            state.mirror().values.currentId == "B" ? QStringList{"b1", "b2"} : hostCuts;
        // Example: the rename shows "Stunt" above and c1 again here, while the delete of c1 shows
        // c2 and c3 both times.
        EXPECT_EQ(commandLines(f.cutNames()), commandLines(row.held ? row.cutsAfter : hostCutsNow));
    }
}

// The cut is chosen by index, but the list may change while the question is open. The index
// therefore has to be looked up again after the answer, and the old index 1 would hit c1 in the
// first case and c3 in the second.
TEST(RemotePageCutEdits, TheDeleteFindsItsCutAgainAfterTheListChanged) {
    const struct {
        const char* name;
        std::function<void(KvoJson& teams)> change;
        QStringList sent;
        QStringList cutsAfter;
    } cases[] = {
        {"reordered: the cut at its new index",
         [](KvoJson& teams) {
             KvoJson& cuts = teams[0]["segments"];
             // The new array is built from copies before it replaces the old one. c2 moves from
             // index 1 to 2, which is the index the delete must send.
             cuts = KvoJson::array({cuts[2], cuts[0], cuts[1]}); // c3, c1, c2
         },
         {R"(delete_segment {"teamId":"A","index":2})"},
         {"c3", "c1"}},
        {"deleted meanwhile: dropped silently",
         [](KvoJson& teams) { teams[0]["segments"].erase(1); },
         {},
         {"c1", "c3"}},
        {"renamed meanwhile: still the same cut",
         [](KvoJson& teams) { teams[0]["segments"][1]["name"] = "Pyramide"; },
         {R"(delete_segment {"teamId":"A","index":1})"},
         {"c1", "c3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandFixture f;
        KvoRemotePageState& state = f.connect();
        state.teamEdits()._toggleRemoteSegmentReorderMode();
        QCoro::Task<> deleting = state.teamEdits()._deleteRemoteSegment(1); // c2
        // The delete is expected to reach its question within the call itself, without the event
        // loop running in between.
        ASSERT_TRUE(f.dialogs.openDelete);
        c.change(f.host.state["teams"]);
        // Brings the changed list into the remote's mirror while the question is still open.
        // Without this poll the delete would decide on the old list.
        kvoWait(state._pollState());
        ASSERT_TRUE(f.settled());
        f.host.seen.clear();
        f.dialogs.openDelete->complete(true);
        kvoWait(std::move(deleting));
        ASSERT_TRUE(f.settled());
        EXPECT_EQ(commandLines(f.host.commands()), commandLines(c.sent));
        EXPECT_EQ(commandLines(f.cutNames()), commandLines(c.cutsAfter));
    }
}

// Index 0 exists in team B too, so a delete that trusted the index after the switch would remove
// b1. The answer is yes, and still nothing may be sent.
TEST(RemotePageCutEdits, TheDeleteOfAnotherTeamIsDropped) {
    CommandFixture f;
    KvoRemotePageState& state = f.connect();
    state.teamEdits()._toggleRemoteSegmentReorderMode();
    QCoro::Task<> deleting = state.teamEdits()._deleteRemoteSegment(0);
    ASSERT_TRUE(f.dialogs.openDelete);
    f.host.state["currentId"] = "B";
    kvoWait(state._pollState());
    ASSERT_TRUE(f.settled());
    // Makes sure the switch has really reached the remote; otherwise the test would pass or fail
    // for the wrong reason.
    ASSERT_EQ(state.mirror().values.currentId, "B");
    f.host.seen.clear();
    f.dialogs.openDelete->complete(true);
    kvoWait(std::move(deleting));
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(f.host.commands().isEmpty());
    EXPECT_EQ(f.cutNames(), (QStringList{"b1", "b2"}));
}

// Both toggles only change the remote's own screen and send no command. The split is refused with
// a notice while a cut capture runs, and it is the polled document that tells the remote when the
// capture has ended.
TEST(RemotePageCutEdits, DeckSplitAndEditModeToggles) {
    CommandFixture f;
    KvoRemotePageState& state = f.connect(KvoJson{{"cutCaptureActive", true}, {"cutCaptureStart", 4}});
    state.teamEdits()._toggleDeckSplitMode();
    EXPECT_FALSE(state.screen().deckSplitMode);
    EXPECT_EQ(f.dialogs.notices, QStringList{QStringLiteral("Cut-Aufnahme zuerst beenden")});
    f.host.state["cutCaptureActive"] = false;
    kvoWait(state._pollState());
    state.teamEdits()._toggleDeckSplitMode();
    EXPECT_TRUE(state.screen().deckSplitMode);
    state.teamEdits()._toggleRemoteSegmentReorderMode();
    EXPECT_TRUE(state.screen().segmentEditMode);
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(f.host.commands().isEmpty()) << "both stay on the remote";
}

} // namespace
