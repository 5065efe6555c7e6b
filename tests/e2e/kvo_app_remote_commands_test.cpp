// The remote's commands and edits against the built program as its host on 127.0.0.2: each cut
// edit arrives in the host's state document (a renamed cut with a new revision, an added cut with a
// sync id, the order after a move, a deleted cut gone), team and program picks are taken, and the
// stage and control center commands are known to the host. Real clock; every wait has a deadline.
#include "kvo_app_host.h"
#include "kvo_task_wait.h"

#include "remote/kvo_remote_command_dialogs.h"
#include "remote/kvo_remote_identity.h"
#include "remote/kvo_remote_name_dialogs.h"
#include "remote/kvo_remote_page_state.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Drives a remote page state living in the test process against the real host program and checks
// what the host ends up storing. The fixture seeds the host's files, starts it, then attaches the
// remote. Edits go out through the remote's own client, while a second client polls the host's
// state document, so a change counts only once the host itself reports it. Each step waits for its
// result before the next edit, because cuts are addressed by index. One deadline, in milliseconds,
// bounds each polling wait separately, not a whole test.
constexpr int kCommandsDeadlineMs = 60000;

// The cuts sit only under p1, the active program, yet the tests read them from the team's own
// "segments", so they rely on the host to present the active program's cuts there. "Ende" has no
// end, which leaves the time edit something to add, and no cut is seeded with a revision or sync
// id. The empty p2 gives the program pick a second target.
KvoJson remoteCommandsSeedState() {
    const KvoJson cuts = KvoJson::array({KvoJson{{"name", "Anfang"}, {"start", 0}, {"end", 20}},
                                         KvoJson{{"name", "Mitte"}, {"start", 20}, {"end", 40}},
                                         KvoJson{{"name", "Ende"}, {"start", 40}}});
    return KvoJson{{"teams",
                    {{{"id", "t1"},
                      {"name", "Blau"},
                      {"mainPrograms",
                       {{{"id", "p1"}, {"name", "Kür"}, {"segments", cuts}},
                        {{"id", "p2"}, {"name", "Kurz"}, {"segments", KvoJson::array()}}}},
                      {"activeProgramId", "p1"}},
                     {{"id", "t2"}, {"name", "Rot"}}}},
                   {"currentId", "t1"}};
}

// Answers every delete question with yes and keeps the notices.
class YesRemoteDialogs final : public KvoRemoteCommandDialogs {
public:
    QStringList notices;
    void showRemoteNotice(const QString& text) override { notices.append(text); }
    QCoro::Task<std::optional<bool>> confirmRemoteCutDelete() override { co_return true; }
    QCoro::Task<std::optional<QString>> chooseRemotePowerAction() override {
        co_return QStringLiteral("cancel");
    }
};

class RemoteCommandsHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.home.isValid() && remoteHome.isValid());
        ASSERT_NE(host.port, 0);
        // Must match the address written into base(), which both the saved server URL and the
        // state polls use.
        host.bindAddress = QStringLiteral("127.0.0.2");
        kvoWritePlayerModePreferences(host.home);
        kvoWriteTestFile(kvoStateFileIn(host.home), kvoJsonIndented(remoteCommandsSeedState()));
        QString why;
        ASSERT_TRUE(host.startHost(&why)) << why.toStdString();
        // The name and server URL are stored before attach(), so the remote can connect without
        // asking for either.
        preferences.setString(QString::fromLatin1(kvoRemoteNameKey), QStringLiteral("Bank 3"));
        preferences.setString(QString::fromLatin1(kvoRemoteLastServerUrlKey), base());
        state = std::make_unique<KvoRemotePageState>(KvoRemotePageDeps{clock, http, preferences, names});
        state->setCommandDialogs(&dialogs);
        state->attach();
        // Being connected is not enough: the edits work on the mirrored teams, so both seeded
        // teams must have arrived too.
        ASSERT_TRUE(until([this] {
            return state->connection().connected && state->mirror().values.teams.size() == 2;
        })) << host.output.toStdString();
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when the page state may not have
        // been created yet.
        if (state) {
            state->dispose();
            state.reset();
        }
        // The remote is disposed and its requests are aborted while the host still runs; the host
        // is stopped after that.
        http.abortAll();
        EXPECT_TRUE(host.stopHost());
        KvoAppHost::expectNoPageFailures(host.output);
    }

    QString base() const { return QStringLiteral("http://127.0.0.2:%1").arg(host.port); }
    static bool until(const std::function<bool()>& condition) {
        return kvoRunUntil(condition, kCommandsDeadlineMs);
    }
    KvoJson hostState() {
        KvoHttpRequest request;
        request.url = QUrl(base() + QStringLiteral("/api/state"));
        // Connecting and answering may take 10 s + 30 s = 40 s at most, so one stalled request
        // still leaves part of the 60 s deadline for another poll.
        request.connectTimeoutMs = 10000;
        request.responseTimeoutMs = 30000;
        const KvoHttpResponse answer = kvoWait(otherHttp.send(request));
        const KvoJsonResult parsed = kvoParseJson(answer.body);
        // A failed request, another status or unreadable JSON gives an empty object, which the
        // polling conditions treat as "not there yet" and ask again.
        return answer.ok() && answer.status == 200 && parsed.ok() ? *parsed.value : KvoJson::object();
    }
    KvoJson hostTeam(const char* id) {
        // Kept in a local so that the document outlives the loop over its teams.
        const KvoJson document = hostState();
        for (const KvoJson& team : kvoField(document, "teams")) {
            if (kvoReadText(kvoField(team, "id")) == QLatin1String(id)) {
                return team;
            }
        }
        return KvoJson::object();
    }
    static QStringList cutNames(const KvoJson& team) {
        QStringList names;
        for (const KvoJson& cut : kvoField(team, "segments")) {
            names.append(kvoReadText(kvoField(cut, "name")));
        }
        return names;
    }
    // The host's cuts of t1 have these names, and so have the remote's once its hold is over.
    bool cutsEverywhere(const QStringList& names) {
        return until([&] {
            const std::optional<KvoTeam> team = state->_currentTeam();
            if (cutNames(hostTeam("t1")) != names || !team) {
                return false;
            }
            QStringList remote;
            for (const KvoSegment& cut : team->segments()) {
                remote.append(cut.name());
            }
            // Matching names alone could be the remote's own pending edit; with the hold gone as
            // well, the next edit starts from a settled list and its indices mean the same on both
            // sides.
            return remote == names && !state->mirror().holds.pendingTeam;
        });
    }

    KvoAppProcess host;
    QTemporaryDir remoteHome;
    KvoRealClock clock;
    KvoPreferences preferences{remoteHome.filePath(QStringLiteral("kvo_preferences.json"))};
    KvoHttpClient http{clock};
    KvoHttpClient otherHttp{clock};
    KvoNoRemoteNameDialogs names;
    YesRemoteDialogs dialogs;
    // Declared last and so destroyed first: it is built on the clock, client, preferences and name
    // dialogs above and holds a pointer to the command dialogs.
    std::unique_ptr<KvoRemotePageState> state;
};

TEST_F(RemoteCommandsHost, EachCutEditArrivesAtTheHost) {
    ASSERT_TRUE(cutsEverywhere({"Anfang", "Mitte", "Ende"}));
    const QString revisionBefore = kvoReadText(kvoField(kvoField(hostTeam("t1"), "segments")[0], "revision"));

    // The surrounding spaces are deliberate: the name must arrive trimmed, as "Stunt".
    state->teamEdits()._setRemoteSegmentName(0, QStringLiteral(" Stunt "));
    ASSERT_TRUE(cutsEverywhere({"Stunt", "Mitte", "Ende"})) << host.output.toStdString();
    const QString revisionAfter = kvoReadText(kvoField(kvoField(hostTeam("t1"), "segments")[0], "revision"));
    // The seed gives this cut no revision, so the new one must be present as well as different.
    EXPECT_FALSE(revisionAfter.isEmpty());
    EXPECT_NE(revisionAfter, revisionBefore);

    // The flag selects the end rather than the start: "0:55" on the open cut that starts at 40
    // must be stored as 55.0 seconds.
    state->teamEdits()._setRemoteSegmentTime(2, QStringLiteral("0:55"), true);
    ASSERT_TRUE(
        until([&] { return kvoField(kvoField(hostTeam("t1"), "segments")[2], "end") == KvoJson(55.0); }));

    state->teamEdits()._addRemoteSegment();
    ASSERT_TRUE(cutsEverywhere({"Stunt", "Mitte", "Ende", ""}));
    const KvoJson added = kvoField(hostTeam("t1"), "segments")[3];
    EXPECT_FALSE(kvoReadText(kvoField(added, "syncId")).isEmpty()) << kvoJsonCompact(added).toStdString();

    // The target is the cut's index after the move: taking "Stunt" from 0 and placing it at 2
    // gives Mitte, Ende, Stunt, and the unnamed cut stays last.
    state->teamEdits()._reorderRemoteSegments(0, 2);
    ASSERT_TRUE(cutsEverywhere({"Mitte", "Ende", "Stunt", ""}));

    state->teamEdits()._toggleRemoteSegmentReorderMode();
    ASSERT_TRUE(state->screen().segmentEditMode);
    // Index 1 is "Ende" after the move. The deletion is a task that asks for confirmation, which
    // the dialogs answer with yes.
    kvoWait(state->teamEdits()._deleteRemoteSegment(1));
    ASSERT_TRUE(cutsEverywhere({"Mitte", "Stunt", ""}));
    EXPECT_TRUE(dialogs.notices.isEmpty()) << dialogs.notices.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RemoteCommandsHost, TeamAndProgramPicksAndTheStageCommands) {
    // The seed already has t1 current, so t2 is picked first; otherwise the check for t1 would
    // hold without any command.
    kvoWait(state->teamEdits()._selectTeam(QStringLiteral("t2")));
    ASSERT_TRUE(
        until([&] { return kvoReadText(kvoField(hostState(), "currentId")) == QStringLiteral("t2"); }));
    kvoWait(state->teamEdits()._selectTeam(QStringLiteral("t1")));
    ASSERT_TRUE(
        until([&] { return kvoReadText(kvoField(hostState(), "currentId")) == QStringLiteral("t1"); }));
    // The program check below reads the remote's current team, so the mirror has to be back on t1
    // first.
    ASSERT_TRUE(until([&] { return state->mirror().values.currentId == QStringLiteral("t1"); }));

    kvoWait(state->teamEdits()._selectRemoteMainProgram(QStringLiteral("t1"), QStringLiteral("p2")));
    ASSERT_TRUE(until(
        [&] { return kvoReadText(kvoField(hostTeam("t1"), "activeProgramId")) == QStringLiteral("p2"); }));
    ASSERT_TRUE(until([&] {
        return state->_currentTeam() &&
               state->_currentTeam()->resolvedActiveProgramId() == QStringLiteral("p2");
    }));

    // Entering comes before the cue pair and leaving after it, so the host must end with
    // competitionMode false.
    for (const char* action : {"enter_brimlo", "cue_main_start", "cue_main_end", "exit_brimlo",
                               "open_control_center", "close_control_center"}) {
        kvoWait(state->commands()._dispatchRemoteAction(QString::fromLatin1(action)));
    }
    ASSERT_TRUE(until([&] { return kvoField(hostState(), "competitionMode") == KvoJson(false); }));
    EXPECT_TRUE(dialogs.notices.isEmpty()) << dialogs.notices.join(QLatin1Char('\n')).toStdString();
    // Output still buffered in the process is appended before the search, or a late complaint
    // about an unknown command would be missed.
    host.output += host.app.readAll();
    EXPECT_FALSE(host.output.contains("Unbekannter Remote-Befehl")) << host.output.toStdString();
}

} // namespace
