// The remote menu, the training modes and the control center on a real remote page state against
// a recording fake host on 127.0.0.2, driven by a fake clock; the menu and the training card also
// as real QML views in a window. With KVO_SCREENSHOT_DIR set, the views are saved there as PNG
// files.
#include "kvo_remote_test_host.h"
#include "kvo_fake_clock.h"
#include "kvo_task_wait.h"

#include "control_center/kvo_control_center.h"
#include "remote/kvo_quick_remote_dialogs.h"
#include "remote/kvo_remote_command_dialogs.h"
#include "remote/kvo_remote_control_center.h"
#include "remote/kvo_remote_control_center_dialog_state.h"
#include "remote/kvo_remote_identity.h"
#include "remote/kvo_remote_name_dialogs.h"
#include "remote/kvo_remote_page_state.h"
#include "server/kvo_http_handler.h"
#include "server/kvo_http_server.h"
#include "store/kvo_preferences.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"
#include "util/kvo_task_failure.h"

#include <QColor>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Answers every route with its state document and records what the remote sent.
class MenuRecordingHost final : public KvoHttpHandler {
public:
    // One request as it arrived. `heartbeat` is true only for the query value "1"; a missing or
    // different value leaves it false.
    struct Seen {
        QByteArray path;
        QByteArray body;
        bool heartbeat = false;
    };

    // Port 0 lets the system pick a free port, so `base` can only be put together after start()
    // has returned. Each fixture thus gets a server of its own.
    explicit MenuRecordingHost(KvoClock& clock) : m_server(*this, clock) {
        EXPECT_TRUE(m_server.start(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        base = QStringLiteral("http://127.0.0.2:%1").arg(m_server.serverPort());
    }

    QString base;
    // The document that both state routes return. Tests edit it between two polls to play a change
    // on the host; a posted command never changes it.
    KvoJson state{{"server_ts", 1765700000.123},
                  {"teams_ts", 1765700000.5},
                  {"hostName", "Halle"},
                  {"hostPlatform", "windows"},
                  {"teams", KvoJson::array({KvoJson{{"id", "A"}, {"name", "Blau"}},
                                            KvoJson{{"id", "B"}, {"name", "Rot"}}})},
                  {"currentId", "A"}};
    QList<Seen> seen;

    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    // Every request is recorded before its route is looked at, so polls land in `seen` as well as
    // commands. Any route other than the two state routes is answered with a bare ok and has no
    // effect on `state`, so a test that wants the host to follow a command must edit `state`
    // itself.
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override {
        seen.append(Seen{request.path, request.body, request.queryValue(QStringLiteral("heartbeat")) == "1"});
        if (request.path != "/api/state" && request.path != "/api/teams") {
            co_return KvoHttpServerResponse::json(KvoJson{{"ok", true}});
        }
        co_return KvoHttpServerResponse::json(state);
    }

    // The commands as "name {arguments}" (without action, cid, cname and sentAt).
    QStringList commands() const {
        QStringList result;
        for (const Seen& s : seen) {
            if (s.path != "/api/cmd") {
                continue;
            }
            // A body that does not parse becomes an empty object, so the request still yields an
            // entry and upsets the comparison instead of going unnoticed.
            KvoJson parsed = kvoParseJson(s.body).value.value_or(KvoJson::object());
            const QString action = kvoReadText(kvoField(parsed, "action"));
            // The action already stands in front, and the other three depend on the remote and the
            // moment. A body with action "special_play" and only those fields becomes
            // "special_play {}". The action has to be read before this loop, because the loop
            // erases it.
            for (const char* key : {"action", "cid", "cname", "sentAt"}) {
                parsed.erase(key);
            }
            result.append(action + QLatin1Char(' ') + QString::fromUtf8(kvoJsonCompact(parsed)));
        }
        return result;
    }
    // Raw bodies of one route in order of arrival; the path has to match exactly.
    QList<QByteArray> bodies(const QByteArray& path) const {
        QList<QByteArray> result;
        for (const Seen& s : seen) {
            if (s.path == path) {
                result.append(s.body);
            }
        }
        return result;
    }

private:
    // Declared last, so it is destroyed first: the server is gone before `state` and `seen`, which
    // handle() uses.
    KvoHttpServer m_server;
};

// Records notices and answers both questions at once with nullopt, so nothing that asks here waits
// for a user.
class MenuNoticeDialogs final : public KvoRemoteCommandDialogs {
public:
    QStringList notices;
    void showRemoteNotice(const QString& text) override { notices.append(text); }
    QCoro::Task<std::optional<bool>> confirmRemoteCutDelete() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> chooseRemotePowerAction() override { co_return std::nullopt; }
};

// Shows nothing: fails, or stays "open" until the sheet closes.
class FakeControlCenterView final : public KvoRemoteControlCenterView {
public:
    bool fail = false;
    int shown = 0;
    // `shown` is counted before the failure, so a failed attempt counts too. The exception is
    // thrown inside a coroutine and therefore reaches the caller through the awaited task.
    QCoro::Task<> showControlCenter(KvoControlCenter* sheet) override {
        ++shown;
        if (fail) {
            throw std::runtime_error("kein Fenster");
        }
        // Lives in the coroutine's frame and so stays alive for the whole wait. Its outcome
        // arrives when the sheet closes, which ends this task.
        KvoRemoteControlCenterDialogState following(sheet);
        auto waiting = kvoWaitFor(following.outcome());
        co_await waiting;
    }
};

// The order of the members matters: the clock comes before the host and the HTTP client that refer
// to it, the directory before the preferences file in it, and the page state last, so that it is
// destroyed before everything it was given.
struct MenuFixture {
    MenuFixture() : host(clock) {
        EXPECT_TRUE(dir.isValid());
        // Installed before connect() causes the first request, so that its sockets are part of the
        // count that settled() passes on.
        kvoCountOpenSockets(http, liveSockets);
    }
    // The page is disposed first, then whatever the disposal still sends gets its chance to
    // finish, and only then are remaining requests aborted. `state` is null when a test never
    // called connect().
    ~MenuFixture() {
        if (state) {
            state->dispose();
        }
        settled();
        http.abortAll();
    }

    KvoFakeClock clock;
    MenuRecordingHost host;
    QTemporaryDir dir;
    KvoPreferences preferences{dir.filePath(QStringLiteral("kvo_preferences.json"))};
    KvoHttpClient http{clock};
    KvoNoRemoteNameDialogs names;
    MenuNoticeDialogs dialogs;
    FakeControlCenterView view;
    QStringList modesSelected;
    QStringList clipboard;
    int liveSockets = 0;
    std::unique_ptr<KvoRemotePageState> state;

    // A named remote connected to the host, its document applied, nothing recorded yet.
    KvoRemotePageState& connect(const KvoJson& documentChanges = KvoJson::object()) {
        // Replaces only the top-level keys given: a change of "hostPlatform" leaves the teams in
        // place. It comes before attach(), so that the very first document already carries the
        // change.
        host.state.update(documentChanges);
        // The id, the name and the last server address are stored up front, so attach() reaches
        // the host without a name being asked for or a server being picked.
        preferences.setString(QString::fromLatin1(kvoRemoteIdKey), QStringLiteral("linux-menutest"));
        preferences.setString(QString::fromLatin1(kvoRemoteNameKey), QStringLiteral("Bank 2"));
        preferences.setString(QString::fromLatin1(kvoRemoteLastServerUrlKey), host.base);
        KvoRemotePageDeps deps{clock, http, preferences, names};
        // Both arguments go into one string, so a single comparison covers the mode and whether it
        // is to be remembered.
        deps.selectMode = [this](const QString& mode, bool remember) {
            modesSelected.append(mode + (remember ? QStringLiteral(" remembered") : QString()));
        };
        state = std::make_unique<KvoRemotePageState>(std::move(deps));
        // The dialogs, the view and the clipboard are in place before attach() starts the page.
        // They are handed over as plain pointers or through `this`, which holds because the page
        // state goes before them.
        state->setCommandDialogs(&dialogs);
        state->setControlCenterView(&view);
        state->menu()->remoteControlCenter().setClipboard([this](const QString& text) { clipboard.append(text); });
        state->attach();
        EXPECT_TRUE(settled());
        EXPECT_TRUE(state->connection().connected);
        host.seen.clear();
        return *state;
    }
    bool settled() { return kvoRemoteSettled(state.get(), liveSockets); }
    // Fetches and applies one document on demand, so the test decides when a change on the host
    // arrives here. The settling afterwards lets follow-up work of that poll end before anything
    // is checked.
    void poll() {
        kvoWait(state->_pollState());
        settled();
    }
};

// One string per list makes a single comparison check content, order and count, and gives a line
// by line difference on failure.
std::string menuLines(const QStringList& list) {
    return list.join(QLatin1Char('\n')).toStdString();
}

TEST(RemoteMenu, TrainingModeShowsAtOnceHoldsAgainstTheHostAndClosesWithNull) {
    MenuFixture f;
    KvoRemotePageState& state = f.connect();

    kvoWait(state.menu()->_openSpecialMode(QStringLiteral("sally")));
    // No poll has happened since the call and the host's document has no overlay, so this value
    // was set by the remote itself.
    EXPECT_EQ(state.mirror().values.activeOverlay, QStringLiteral("sally"));
    EXPECT_EQ(state.menu()->activeOverlay(), "sally");
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(menuLines(f.host.commands()), menuLines({R"(set_special_mode {"val":"sally"})"}));

    // The host has not opened it yet: the card stays for the 1200 ms hold, then follows the host.
    f.clock.advance(1199);
    f.poll();
    EXPECT_EQ(state.menu()->activeOverlay(), "sally");
    // The end belongs to the host: at 1199 ms its document without an overlay is ignored, at 1200
    // ms the same unchanged document clears the card.
    f.clock.advance(1);
    f.poll();
    EXPECT_EQ(state.menu()->activeOverlay(), "");

    // Opened on the host: shown here with the next document.
    f.host.state["activeOverlay"] = "tabata";
    f.host.state["specialPlaying"] = true;
    f.poll();
    EXPECT_EQ(state.menu()->activeOverlay(), "tabata");
    EXPECT_TRUE(state.menu()->specialPlaying());

    // Closing is not refused while the track plays; the command carries the JSON null.
    f.host.seen.clear();
    // The host still reports the overlay and the playing track here, so both values checked next
    // can only have been reset by the remote.
    kvoWait(state.menu()->_closeSpecialMode());
    EXPECT_EQ(state.menu()->activeOverlay(), "");
    EXPECT_FALSE(state.menu()->specialPlaying());
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(menuLines(f.host.commands()), menuLines({R"(set_special_mode {"val":null})"}));
    // The clock has not moved since the closing, so this poll falls into the new hold and "tabata"
    // from the document must not come back.
    f.poll();
    EXPECT_EQ(state.menu()->activeOverlay(), "") << "held against the host's value";
}

TEST(RemoteMenu, TrainingModeDoesNotOpenWhileSomethingPlays) {
    // Each flag alone is enough to block the training modes. A fresh fixture per flag keeps one
    // case from hiding another.
    for (const char* flag : {"mainPlaying", "isCzPlaying", "specialPlaying"}) {
        SCOPED_TRACE(flag);
        MenuFixture f;
        KvoRemotePageState& state = f.connect(KvoJson{{flag, true}});
        // The menu has not been opened here, so the entries are asked for as of now;
        // trainingEnabled() would give those of the last opening.
        EXPECT_FALSE(state.menu()->currentEntries().trainingEnabled);
        // Called directly, past the dimmed row: the refusal sits in the model itself, and neither
        // the overlay nor a command may result from it.
        kvoWait(state.menu()->_openSpecialMode(QStringLiteral("tabata")));
        ASSERT_TRUE(f.settled());
        EXPECT_EQ(state.menu()->activeOverlay(), "");
        EXPECT_TRUE(f.host.commands().isEmpty());
    }
}

TEST(RemoteMenu, MenuEntriesAreThoseOfTheMomentItOpens) {
    // The power entry is missing for a host on Android or iPadOS, also with a version behind the
    // name as in "Android 14". An empty platform keeps it.
    const struct {
        const char* platform;
        bool power;
    } cases[] = {{"windows", true}, {"", true}, {"Android 14", false}, {"iPadOS", false}, {"linux", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        MenuFixture f;
        KvoRemotePageState& state = f.connect(KvoJson{{"hostPlatform", c.platform}});
        QSignalSpy shown(state.menu(), &KvoRemoteMenuModel::shown);
        state.menu()->_openRemoteMenu();
        EXPECT_EQ(shown.count(), 1);
        EXPECT_EQ(state.menu()->powerShown(), c.power);
        EXPECT_TRUE(state.menu()->trainingEnabled());
        EXPECT_TRUE(state.menu()->welcomeScreenEnabled());

        // Something starts playing while the menu shows: its rows stay as they were.
        f.host.state["mainPlaying"] = true;
        f.poll();
        // The mirror did take the new value, so the row that is still enabled below shows a kept
        // snapshot and not a poll that was missed.
        EXPECT_TRUE(state.mirror().values.mainPlaying);
        EXPECT_TRUE(state.menu()->trainingEnabled());
        // Each opening takes the entries anew; only now does the playing track reach the training
        // rows.
        state.menu()->_openRemoteMenu();
        EXPECT_FALSE(state.menu()->trainingEnabled());

        // The switch changes the page's own screen state at once; the menu's copy is read again
        // after the next opening.
        state.menu()->toggleWelcomeScreen();
        EXPECT_FALSE(state.screen().welcomeScreenEnabled);
        state.menu()->_openRemoteMenu();
        EXPECT_FALSE(state.menu()->welcomeScreenEnabled());
        EXPECT_TRUE(f.host.commands().isEmpty()) << "the welcome switch sends nothing";
    }
}

TEST(RemoteMenu, ControlCenterPostsOpenAndCloseOnceEach) {
    // Three ways for the control center to end: closed normally, a view that throws, and no view
    // at all. The host has to hear the same two commands in each.
    const struct {
        const char* what;
        bool viewFails;
        bool withView;
    } cases[] = {
        {"closed by its close button", false, true},
        {"the view fails", true, true},
        {"no view", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MenuFixture f;
        KvoRemotePageState& state = f.connect();
        f.view.fail = c.viewFails;
        if (!c.withView) {
            // connect() has set the fixture's view, so the case without one has to take it away
            // again.
            state.setControlCenterView(nullptr);
        }
        KvoControlCenter* sheet = state.menu()->remoteControlCenter().sheet();
        bool finished = false;
        QString failure;
        // The lambda stays in a named variable because its captures belong to the closure and not
        // to the coroutine's frame; a temporary closure would be gone when the coroutine resumes
        // after its first wait.
        auto watch = [&]() -> QCoro::Task<> {
            failure = co_await kvoTaskFailure(state.menu()->_openRemoteControlCenter());
            finished = true;
        };
        auto watcher = watch();
        ASSERT_TRUE(f.settled());
        // Only a working view leaves the sheet open long enough to look at it halfway. At that
        // point the host knows of the opening and not yet of a closing.
        if (!c.viewFails && c.withView) {
            EXPECT_FALSE(finished);
            EXPECT_TRUE(sheet->isOpen());
            EXPECT_EQ(f.view.shown, 1);
            EXPECT_EQ(menuLines(f.host.commands()), menuLines({"open_control_center {}"}));
            sheet->close();
            ASSERT_TRUE(f.settled());
        }
        // The two failing cases come to their end without anybody closing the sheet; the limit
        // keeps a task that hangs from blocking the run.
        ASSERT_TRUE(kvoRunUntil([&] { return finished; }, 30000));
        ASSERT_TRUE(f.settled());
        // A null text means the task ended without a failure. A missing view counts as a failure
        // just as a throwing one does.
        EXPECT_EQ(failure.isNull(), !c.viewFails && c.withView) << failure.toStdString();
        EXPECT_FALSE(sheet->isOpen());
        // The closing is posted even where nothing was ever shown, so the host does not stay with
        // an open control center.
        EXPECT_EQ(menuLines(f.host.commands()), menuLines({"open_control_center {}", "close_control_center {}"}));
    }
}

TEST(RemoteMenu, ControlCenterClosesWithThePageAndTheHostHearsIt) {
    MenuFixture f;
    KvoRemotePageState& state = f.connect();
    auto opening = state.menu()->_openRemoteControlCenter();
    ASSERT_TRUE(f.settled());
    ASSERT_TRUE(state.menu()->remoteControlCenter().sheet()->isOpen());
    // The page is disposed while the sheet is open, but the object itself still belongs to the
    // fixture, so its menu can be read afterwards. The fixture's destructor disposes it a second
    // time, which dispose() therefore has to bear.
    state.dispose();
    ASSERT_TRUE(f.settled());
    EXPECT_FALSE(state.menu()->remoteControlCenter().sheet()->isOpen());
    // The opening task must end by itself once the page is gone; a task still waiting for the
    // sheet would show up here.
    kvoWait(std::move(opening));
    EXPECT_EQ(menuLines(f.host.commands()), menuLines({"open_control_center {}", "close_control_center {}"}));
}

TEST(RemoteMenu, ControlCenterShowsTheRemotesValues) {
    MenuFixture f;
    KvoRemotePageState& state = f.connect();
    auto opening = state.menu()->_openRemoteControlCenter();
    ASSERT_TRUE(f.settled());
    KvoControlCenter* sheet = state.menu()->remoteControlCenter().sheet();
    ASSERT_TRUE(sheet->isOpen());

    EXPECT_EQ(sheet->appMode(), "remote");
    EXPECT_FALSE(sheet->serverStarting());
    EXPECT_TRUE(sheet->serverRunning());
    // The sheet's field for the runtime directory carries the address of the connected host.
    EXPECT_EQ(sheet->runtimeDir(), QVariant(f.host.base));
    EXPECT_EQ(sheet->logLines(), QStringList{QStringLiteral("Remote verbunden mit ") + f.host.base});
    EXPECT_EQ(sheet->teams().size(), 2);
    EXPECT_EQ(sheet->seasonArchiveCount(QStringLiteral("A")), 0);
    // The fixture's document has no startup, audio, sync or backup fields, so this block fixes
    // what the sheet shows without any such values.
    EXPECT_FALSE(sheet->startupBrimlo());
    EXPECT_TRUE(sheet->startupFullscreenEnabled());
    EXPECT_TRUE(sheet->startupIntroEnabled());
    EXPECT_EQ(sheet->startupIntroVolume(), 45);
    EXPECT_TRUE(sheet->brimloForceMaxVolume());
    EXPECT_FALSE(sheet->desktopAutostartEnabled());
    EXPECT_EQ(sheet->audioOutputDevice(), "");
    EXPECT_EQ(sheet->hostName(), "Halle");
    EXPECT_EQ(sheet->pellarStatus(), "Nur am Server einstellbar");
    EXPECT_EQ(sheet->pellarPeerCount(), 0);
    // An invalid value stands for "nothing known", for the last sync as for the backup below.
    EXPECT_FALSE(sheet->pellarLastSyncAt().isValid());
    EXPECT_FALSE(sheet->backupInfo().isValid());
    EXPECT_EQ(sheet->tabataFolder(), "");

    // What only the host does answers with a notice.
    sheet->onCreateTeam();
    sheet->onEditTeam(QStringLiteral("A"));
    sheet->onDeleteTeam(QStringLiteral("A"));
    sheet->onStartNewSeason(QStringLiteral("A"));
    sheet->onShowSeasonHistory(QStringLiteral("A"));
    sheet->onStartServer();
    sheet->onStopServer();
    sheet->onOpenSyncDebug();
    sheet->onImportLegacyFolder();
    // Nine calls give nine notices in the same order; a call that stayed silent or answered twice
    // would shift the comparison.
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(menuLines(f.dialogs.notices),
              menuLines({"Teams werden am Server angelegt.", "Team-Bearbeitung läuft über den Server.",
                         "Team-Löschen läuft über den Server.", "Der Saisonwechsel wird direkt am Server gestartet.",
                         "Das Saisonarchiv ist direkt am Server verfügbar.", "Server ist verbunden",
                         "Server-Stop ist auf Remote deaktiviert.", "Sync Debug öffnet am Server.",
                         "Legacy-Import ist am Server verfügbar."}));

    // The host's settings are shown, never changed from here.
    f.host.seen.clear();
    sheet->onStartupFullscreenChanged(false);
    sheet->onAnalyzerDelayChanged(120);
    sheet->onPellarPeerAddressChanged(QStringLiteral("10.0.0.9"));
    sheet->onRunAllPellarSync();
    sheet->onPickSpecialFolder(QStringLiteral("tabata"));
    ASSERT_TRUE(f.settled());
    // `seen` is checked and not commands(), so a post to any other route would fail the test too.
    EXPECT_TRUE(f.host.seen.isEmpty());

    // "Logs kopieren" copies the host's address.
    sheet->onCopyLogs();
    EXPECT_EQ(f.clipboard, QStringList{QStringLiteral("Remote: ") + f.host.base});

    // The mode buttons switch the app mode; the sheet closes first.
    sheet->onSelectMode(QStringLiteral("player"), true);
    EXPECT_EQ(f.modesSelected, QStringList{QStringLiteral("player remembered")});
    // Nobody calls close() here: the task can only end because choosing a mode has closed the
    // sheet.
    kvoWait(std::move(opening));
    ASSERT_TRUE(f.settled());

    // Without a host there is nothing to copy.
    kvoWait(state._disconnectRemote());
    // The sheet belongs to the page's control center and outlives both its closing and the
    // disconnect, so it can still be asked to copy.
    ASSERT_TRUE(f.settled());
    sheet->onCopyLogs();
    EXPECT_EQ(f.clipboard.last(), "Remote: -");
}

TEST(RemoteMenu, RenameShowsAtOnceAndABlankNameSendsNothing) {
    MenuFixture f;
    KvoRemotePageState& state = f.connect();
    auto opening = state.menu()->_openRemoteControlCenter();
    ASSERT_TRUE(f.settled());
    KvoControlCenter* sheet = state.menu()->remoteControlCenter().sheet();
    f.host.seen.clear();

    // Blanks are trimmed first; what is left here is empty, so there is no post and the old name
    // stays.
    sheet->onHostNameChanged(QStringLiteral("   "));
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(f.host.bodies("/api/host_name").isEmpty());
    EXPECT_EQ(sheet->hostName(), "Halle");

    // The spy is set up right before the rename, so the signal it sees comes from the rename and
    // not from the opening.
    QSignalSpy changed(sheet, &KvoControlCenter::changed);
    sheet->onHostNameChanged(QStringLiteral("  Halle Süd "));
    EXPECT_EQ(sheet->hostName(), "Halle Süd");
    // At least one signal is needed for the view to follow; how many there are is left open.
    EXPECT_GE(changed.count(), 1);
    ASSERT_TRUE(f.settled());
    const QList<QByteArray> posts = f.host.bodies("/api/host_name");
    // Stops the test when no post arrived, because first() on an empty list is not allowed.
    ASSERT_EQ(posts.size(), 1);
    const KvoJson body = kvoParseJson(posts.first()).value.value_or(KvoJson::object());
    EXPECT_EQ(kvoReadText(kvoField(body, "hostName")), "Halle Süd");
    // The post names its sender with the id that connect() stored in the preferences.
    EXPECT_EQ(kvoReadText(kvoField(body, "cid")), "linux-menutest");
    // The page's host name follows only the next document.
    EXPECT_EQ(state.hostName(), "Halle");
    // The fake host only answers ok and its document still says "Halle". The sheet keeps the new
    // name across this poll all the same.
    f.poll();
    EXPECT_EQ(sheet->hostName(), "Halle Süd");

    // The sheet has to be closed before the wait, since the fake view ends only with it.
    sheet->close();
    kvoWait(std::move(opening));
}

// ---- On screen ----

// A window with the menu layer over a page-sized item and a dialog layer above both.
struct MenuScreen {
    // A constructor cannot use the ASSERT macros, so a QML error is recorded as a failure and
    // `layer` stays null. Each test checks `layer` first and stops there.
    MenuScreen(int width, int height) {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The two aliases make the inner items readable as properties of the root, which is how
        // they are fetched below.
        component.setData("import QtQuick\nimport Korvanto\n"
                          "Rectangle { color: \"#03060D\"\n"
                          "  property alias menuLayer: menuLayer\n  property alias dialogLayer: dialogLayer\n"
                          "  RemoteMenuLayer { id: menuLayer; anchors.fill: parent }\n"
                          "  Item { id: dialogLayer; anchors.fill: parent; z: 10 }\n}",
                          QUrl());
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        window.resize(width, height);
        root->setSize(QSizeF(width, height));
        // Sets only the visual parent; the root item stays owned by the unique_ptr.
        root->setParentItem(window.contentItem());
        window.show();
        // Frames can be grabbed and clicks delivered only once the window is exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        layer = root->property("menuLayer").value<QQuickItem*>();
        dialogLayer = root->property("dialogLayer").value<QQuickItem*>();
    }
    // The tests create the fixture before the screen, so the page state is still alive here. It is
    // taken from the layer before the QML items go, so that no binding reads it during their
    // destruction.
    ~MenuScreen() {
        if (layer) {
            layer->setProperty("pageState", QVariant::fromValue<QObject*>(nullptr));
        }
    }

    // Also finds the items a Repeater made, which have no object parent.
    static QQuickItem* below(QQuickItem* item, const QString& name) {
        // Depth first over the visual children, with a child checked before its own subtree. The
        // first match wins and the starting item itself is never returned; null means there is no
        // such item at the moment.
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == name) {
                return child;
            }
            if (QQuickItem* found = below(child, name)) {
                return found;
            }
        }
        return nullptr;
    }
    QQuickItem* item(const char* name) const { return below(root.get(), QString::fromLatin1(name)); }
    // Clicks the middle of the item. The root item sits at the window's origin, so scene and
    // window coordinates are the same. The target must not be null.
    void click(QQuickItem* target) {
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, at.toPoint());
    }
    void openMenu() {
        QMetaObject::invokeMethod(layer, "openMenu");
        QQuickItem* card = item("remote-menu-card");
        ASSERT_NE(card, nullptr);
        // Waits for the end of the fade-in. A failed ASSERT leaves only this helper, not the test
        // that called it.
        ASSERT_TRUE(QTest::qWaitFor([card] { return card->opacity() == 1.0; }));
    }
    void closeMenu() {
        QTest::keyClick(&window, Qt::Key_Escape);
        QQuickItem* menu = item("remoteMenu");
        // The menu stays visible while it fades out, so the key press alone does not mean that it
        // is gone.
        ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }));
    }
    // Saved once two frames in a row are the same, so that no animation is caught half way.
    void shot(const char* name) {
        const QString folder = qEnvironmentVariable("KVO_SCREENSHOT_DIR");
        if (folder.isEmpty()) {
            return;
        }
        QImage frame = window.grabWindow();
        QImage previous;
        // Each pass compares a new grab with the one before it. If the picture never comes to
        // rest, the test fails after 30 seconds, but the last frame is still saved for a look.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                previous = frame;
                frame = window.grabWindow();
                return frame == previous;
            },
            30000));
        EXPECT_TRUE(frame.save(QDir(folder).filePath(QString::fromLatin1(name))));
    }

    // Declared before the root item and the window, so it is destroyed after them and no item
    // outlives its engine.
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;
    QQuickWindow window;
    QQuickItem* layer = nullptr;
    QQuickItem* dialogLayer = nullptr;
};

TEST(RemoteMenuOnScreen, TrainingRowsDimmedWhilePlayingAndEnabledAtTheNextOpening) {
    MenuFixture f;
    KvoRemotePageState& state = f.connect(KvoJson{{"mainPlaying", true}});
    MenuScreen screen(390, 844);
    ASSERT_NE(screen.layer, nullptr);
    screen.layer->setProperty("pageState", QVariant::fromValue<QObject*>(&state));

    screen.openMenu();
    QQuickItem* tabata = screen.item("remote-menu-tabata");
    QQuickItem* sally = screen.item("remote-menu-sally");
    ASSERT_NE(tabata, nullptr);
    ASSERT_NE(sally, nullptr);
    EXPECT_FALSE(tabata->property("interactive").toBool());
    EXPECT_FALSE(sally->property("interactive").toBool());
    EXPECT_LT(tabata->opacity(), 1.0);
    EXPECT_NE(screen.item("remote-menu-chip-power"), nullptr);
    EXPECT_EQ(screen.item("remote-menu-footer")->property("text"), "Korvanto v3.9");
    // The tap on the dimmed row must have no effect at all: no command to the host and no closing
    // of the menu.
    screen.click(sally);
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(f.host.commands().isEmpty());
    EXPECT_TRUE(screen.item("remoteMenu")->isVisible()) << "a dimmed row does not close the menu";

    // The track stops while the menu is open: the rows keep the state of the opening.
    f.host.state["mainPlaying"] = false;
    f.poll();
    EXPECT_FALSE(state.mirror().values.mainPlaying);
    // The mirror already says that nothing plays, yet the row waits for the next opening, just as
    // in the test of the model without a window.
    EXPECT_FALSE(sally->property("interactive").toBool());
    screen.closeMenu();

    screen.openMenu();
    EXPECT_TRUE(sally->property("interactive").toBool());
    EXPECT_EQ(sally->opacity(), 1.0);
    screen.shot("remote_menu_power_390x844.png");
    screen.click(sally);
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(menuLines(f.host.commands()), menuLines({R"(set_special_mode {"val":"sally"})"}));

    // The training card shows at once: ready, no chooser, inputs working.
    QQuickItem* card = nullptr;
    // The card is looked up anew in each pass because it does not exist until the mode opens. The
    // wait also covers the menu's fade-out, so that the screenshot and the next clicks meet the
    // card alone.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        card = screen.item("remoteSpecialOverlay");
        return card && card->isVisible() && !screen.item("remoteMenu")->isVisible();
    }));
    EXPECT_EQ(screen.item("training-title")->property("text"), "KRAFT AUSDAUER");
    EXPECT_EQ(screen.item("training-status")->property("text"), "BEREIT");
    EXPECT_FALSE(screen.item("training-chooser")->isVisible());
    EXPECT_FALSE(screen.item("training-no-files")->isVisible());
    screen.shot("remote_training_sally_390x844.png");

    f.host.seen.clear();
    screen.click(screen.item("training-play"));
    ASSERT_TRUE(f.settled());
    // The host's document says nothing about a playing special and no poll was made, so the status
    // changed through the remote itself.
    EXPECT_EQ(screen.item("training-status")->property("text"), "TRAINING LÄUFT...");
    EXPECT_EQ(menuLines(f.host.commands()), menuLines({"special_play {}"}));

    f.host.seen.clear();
    screen.click(screen.item("training-close"));
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(menuLines(f.host.commands()), menuLines({R"(set_special_mode {"val":null})"}));
    // The card is removed and not just hidden, hence the wait until the lookup finds nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.item("remoteSpecialOverlay") == nullptr; }));
}

// A menu that is closing takes no more taps: the coach's next tap, while the card still fades
// out, does not run the chip that lay under the finger.
TEST(RemoteMenuOnScreen, AClosingMenuTakesNoTaps) {
    MenuFixture f;
    KvoRemotePageState& state = f.connect();
    MenuScreen screen(390, 844);
    ASSERT_NE(screen.layer, nullptr);
    screen.layer->setProperty("pageState", QVariant::fromValue<QObject*>(&state));

    screen.openMenu();
    QQuickItem* chip = screen.item("remote-menu-chip-disconnect");
    ASSERT_NE(chip, nullptr);
    QTest::keyClick(&screen.window, Qt::Key_Escape);
    // Guards the test itself: had the card already vanished, the tap below would hit nothing and
    // prove nothing. That is also why there is no wait after the Escape key.
    ASSERT_GT(screen.item("remote-menu-card")->opacity(), 0.0) << "the card fades out";
    screen.click(chip);
    ASSERT_TRUE(f.settled());
    // The chip under the tap would have disconnected the remote, so a server address that is still
    // set shows that the tap was ignored.
    EXPECT_TRUE(state.connection().serverUri) << "the fading menu's \"Remote trennen\" took the tap";
}

TEST(RemoteMenuOnScreen, MenuWithoutPowerAndTheTabataCard) {
    MenuFixture f;
    KvoRemotePageState& state = f.connect(KvoJson{{"hostPlatform", "android"}});
    MenuScreen screen(844, 390);
    ASSERT_NE(screen.layer, nullptr);
    screen.layer->setProperty("pageState", QVariant::fromValue<QObject*>(&state));

    screen.openMenu();
    // The power chip is not created at all, so the lookup gives null; the next check makes sure
    // that the other chips are there.
    EXPECT_EQ(screen.item("remote-menu-chip-power"), nullptr);
    ASSERT_NE(screen.item("remote-menu-chip-switchServer"), nullptr);
    EXPECT_EQ(screen.item("remote-menu-card")->width(), 390);
    // In a window 390 high the card may take up to 362, which leaves at least 28 free.
    EXPECT_LE(screen.item("remote-menu-card")->height(), 362);
    screen.shot("remote_menu_nopower_844x390.png");
    screen.closeMenu();

    // Opened on the host, playing.
    f.host.state["activeOverlay"] = "tabata";
    f.host.state["specialPlaying"] = true;
    f.host.state["volTabata"] = 70;
    // Nobody touched the menu here: the card appears because the mirror took the overlay over from
    // the document. Without an earlier overlay the special volume is read from tabata's value, so
    // this one poll is enough for the 70 below.
    f.poll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.item("remoteSpecialOverlay") != nullptr; }));
    EXPECT_EQ(screen.item("training-title")->property("text"), "POWER INTERVALL");
    EXPECT_EQ(screen.item("training-status")->property("text"), "TRAINING LÄUFT...");
    EXPECT_EQ(screen.item("training-volume")->property("value"), 70);
    screen.shot("remote_training_tabata_844x390.png");

    f.host.seen.clear();
    QQuickItem* volume = screen.item("training-volume");
    // A tap at a quarter of the slider's width. The exact value depends on the layout, so only the
    // parts of the command around it are compared.
    const QPointF at = volume->mapToScene(QPointF(volume->width() * 0.25, volume->height() / 2));
    QTest::mouseClick(&screen.window, Qt::LeftButton, {}, at.toPoint());
    ASSERT_TRUE(f.settled());
    ASSERT_EQ(f.host.commands().size(), 1);
    EXPECT_TRUE(f.host.commands().first().startsWith(QStringLiteral(R"(special_vol {"val":)")));
    EXPECT_TRUE(f.host.commands().first().endsWith(QStringLiteral(R"(,"mode":"tabata"})")));
}

TEST(RemoteMenuOnScreen, ControlCenterDialogShowsTheSheetUntilItCloses) {
    MenuFixture f;
    KvoRemotePageState& state = f.connect();
    MenuScreen screen(390, 844);
    ASSERT_NE(screen.layer, nullptr);
    screen.layer->setProperty("pageState", QVariant::fromValue<QObject*>(&state));
    // The real dialogs take the place of the fixture's fake view. They are given the upper layer,
    // so the dialog lies above the menu.
    KvoQuickRemoteDialogs view;
    view.setDialogLayer(screen.dialogLayer);
    state.setControlCenterView(&view);

    // The menu's row opens it.
    screen.openMenu();
    screen.click(screen.item("remote-menu-control-center"));
    QQuickItem* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Searched from the dialog layer, because the dialog is created there on demand; null
        // means that it is not open.
        dialog = MenuScreen::below(screen.dialogLayer, QStringLiteral("remoteControlCenterDialog"));
        return dialog != nullptr && !screen.item("remoteMenu")->isVisible();
    }));
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(menuLines(f.host.commands()), menuLines({"open_control_center {}"}));
    QQuickItem* sheet = MenuScreen::below(dialog, QStringLiteral("controlCenterSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_GT(sheet->width(), 300);
    screen.shot("remote_control_center_teams_390x844.png");

    // The tab is changed on the sheet's C++ object, and the dialog has to follow it.
    state.menu()->remoteControlCenter().sheet()->setSelectedTab(1);
    QQuickItem* settings = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settings = MenuScreen::below(dialog, QStringLiteral("controlCenterSettingsTab"));
        return settings != nullptr;
    }));
    // The tab selector's fill has moved over.
    QQuickItem* coachesFill = MenuScreen::below(dialog, QStringLiteral("control-center-tab-fill-0"));
    ASSERT_NE(coachesFill, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return coachesFill->property("color").value<QColor>().alpha() == 0; }));
    screen.shot("remote_control_center_settings_390x844.png");

    // A tap beside the sheet closes it, and the host hears it once.
    QTest::mouseClick(&screen.window, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return MenuScreen::below(screen.dialogLayer, QStringLiteral("remoteControlCenterDialog")) == nullptr;
    }));
    ASSERT_TRUE(f.settled());
    // `seen` was not cleared after the opening, so the list proves exactly one opening and one
    // closing.
    EXPECT_EQ(menuLines(f.host.commands()), menuLines({"open_control_center {}", "close_control_center {}"}));
    // The view is a local destroyed before the fixture, whose destructor still disposes the page.
    // Without this line the page would keep a pointer to a view that is gone.
    state.setControlCenterView(nullptr);
}

} // namespace
