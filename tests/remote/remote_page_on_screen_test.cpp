// The remote page as a person sees it: the real page view with its own state, connected to a host
// on 127.0.0.6, on an exposed window that is turned between upright and landscape. The chosen
// portrait panel survives the turns; a hold on the stage's play button across a turn ends with
// exactly one cue end at the host.
#include "kvo_deck_settle.h"
#include "kvo_fake_clock.h"
#include "kvo_remote_test_host.h"
#include "kvo_task_wait.h"

#include "remote/kvo_remote_identity.h"
#include "remote/kvo_remote_page_host.h"
#include "store/kvo_preferences.h"
#include "util/kvo_http_client.h"
#include "widgets/kvo_ui_clock.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

const char* const remotePageQml = R"(
import QtQuick
import Korvanto
Item {
    id: root
    property KvoRemotePageServices services: null
    property KvoUiClock uiClock: null
    KorvantoAndroidNativeRemotePage {
        objectName: "page"
        anchors.fill: parent
        services: root.services
        uiClock: root.uiClock
    }
}
)";

// A visible item of that name: on screen means every ancestor is visible too.
QQuickItem* remotePageShown(QQuickItem* from, const QString& name) {
    if (!from->isVisible()) {
        return nullptr;
    }
    if (from->objectName() == name) {
        return from;
    }
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = remotePageShown(child, name)) {
            return found;
        }
    }
    return nullptr;
}

struct RemotePageWindow {
    explicit RemotePageWindow(const KvoJson& changes) : host(clock, "127.0.0.6") {
        host.state = KvoJson{{"server_ts", 1765700000.0},
                             {"teams_ts", 1765700000.5},
                             {"hostName", "Halle"},
                             {"hostPlatform", "windows"},
                             {"teams",
                              {{{"id", "A"},
                                {"name", "Blau"},
                                {"track", "Blau/main.mp3"},
                                {"segments", {{{"name", "c1"}, {"start", 10}, {"end", 80}, {"syncId", "s1"}}}}}}},
                             {"currentId", "A"},
                             {"duration", 180}};
        host.state.update(changes);
        preferences.setString(QString::fromLatin1(kvoRemoteIdKey), QStringLiteral("linux-onscreen"));
        preferences.setString(QString::fromLatin1(kvoRemoteNameKey), QStringLiteral("Bank 2"));
        preferences.setString(QString::fromLatin1(kvoRemoteLastServerUrlKey), host.base);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(remotePageQml, QUrl());
        root.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("services"), QVariant::fromValue(&services)},
                                                   {QStringLiteral("uiClock"), QVariant::fromValue(&uiClock)},
                                                   {QStringLiteral("width"), 390},
                                                   {QStringLiteral("height"), 844}})));
        if (!root) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        window.resize(390, 844);
        root->setParentItem(window.contentItem());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~RemotePageWindow() {
        root.reset();
        http.abortAll();
    }

    KvoRemotePageState* state() const {
        QObject* page = root ? root->findChild<QObject*>(QStringLiteral("page")) : nullptr;
        return page ? page->property("pageState").value<KvoRemotePageState*>() : nullptr;
    }
    QQuickItem* shown(const char* name) const {
        return root ? remotePageShown(root.get(), QString::fromLatin1(name)) : nullptr;
    }
    void turn(int width, int height) {
        window.resize(width, height);
        root->setSize(QSizeF(width, height));
        window.grabWindow();
    }
    bool settledUntil(const std::function<bool()>& condition) {
        return kvoRunUntil(
            [this, &condition] {
                KvoRemotePageState* s = state();
                return s && !s->connection().polling && !s->connection().heartbeatInFlight && condition();
            },
            30000);
    }
    // The first connect offers the standalone checklist; "Später" closes it.
    void dismissStandaloneChecklist() {
        ASSERT_TRUE(kvoRunUntil([this] { return shown("remoteStandaloneTeamsPopup") != nullptr; }, 30000));
        QObject* dialogState = shown("remoteStandaloneTeamsPopup")->property("dialogState").value<QObject*>();
        ASSERT_NE(dialogState, nullptr);
        QMetaObject::invokeMethod(dialogState, "dismiss");
        ASSERT_TRUE(kvoRunUntil([this] { return shown("remoteStandaloneTeamsPopup") == nullptr; }, 30000));
    }
    QPoint centreOf(QQuickItem* item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    KvoFakeClock clock;
    KvoRemoteTestHost host;
    QTemporaryDir dir;
    KvoPreferences preferences{dir.filePath(QStringLiteral("kvo_preferences.json"))};
    KvoHttpClient http{clock};
    KvoRemotePageServices services{clock, preferences, http};
    KvoUiClock uiClock{clock};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

} // namespace

TEST(RemotePageOnScreen, TheChosenPanelSurvivesTurningTheDevice) {
    RemotePageWindow w{KvoJson::object()};
    ASSERT_TRUE(w.settledUntil([&w] { return w.shown("remoteBody") != nullptr; }));
    w.dismissStandaloneChecklist();
    EXPECT_NE(w.shown("playerPanel"), nullptr) << "upright it starts with the player";
    QQuickItem* cutsTab = w.shown("hostBottomBar-cuts");
    ASSERT_NE(cutsTab, nullptr);
    w.window.grabWindow();
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, w.centreOf(cutsTab));
    ASSERT_TRUE(kvoRunUntil([&w] { return w.shown("cutsPanel") != nullptr; }, 20000));
    EXPECT_EQ(w.shown("playerPanel"), nullptr);
    EXPECT_TRUE(w.host.commands.isEmpty()) << "the tab sends nothing";

    w.turn(844, 390);
    ASSERT_TRUE(kvoRunUntil([&w] { return w.shown("remoteLandscape") != nullptr; }, 20000));
    EXPECT_EQ(w.shown("remoteBottomBar"), nullptr) << "no bottom bar in landscape";
    EXPECT_NE(w.shown("remoteLibraryPanel"), nullptr);
    EXPECT_NE(w.shown("cutsPanel"), nullptr);
    EXPECT_NE(w.shown("playerPanel"), nullptr);

    w.turn(390, 844);
    ASSERT_TRUE(kvoRunUntil([&w] { return w.shown("remoteBottomBar") != nullptr; }, 20000));
    EXPECT_NE(w.shown("cutsPanel"), nullptr) << "turning back shows the cuts again";
    EXPECT_EQ(w.shown("playerPanel"), nullptr);
    EXPECT_EQ(w.shown("remoteBottomBar")->property("current").toString(), QStringLiteral("cuts"));
}

// An idle remote draws only when what it shows changes: its heartbeats (every second) leave the
// status dot still, since every frame of a pulse redraws the whole window.
TEST(RemotePageOnScreen, AnIdleRemotesHeartbeatsLeaveTheStatusDotStill) {
    RemotePageWindow w{KvoJson::object()};
    ASSERT_TRUE(w.settledUntil([&w] { return w.shown("remoteBody") != nullptr; }));
    w.dismissStandaloneChecklist();
    w.turn(1280, 720);
    ASSERT_TRUE(kvoRunUntil([&w] { return w.shown("remoteHostStatusBar") != nullptr; }, 20000));
    QObject* pulse = w.shown("remoteHostStatusBar")->findChild<QObject*>(QStringLiteral("heartbeatPulse"));
    ASSERT_NE(pulse, nullptr) << "online, the pill shows the heartbeat dot";
    // Untouched for 11 minutes, nothing playing; the pulse of the dot's first showing ends.
    w.clock.setWallMicros(w.clock.nowMicros() + 11LL * 60 * 1000 * 1000);
    ASSERT_TRUE(kvoRunUntil([pulse] { return !pulse->property("running").toBool(); }, 20000));
    for (int beat = 0; beat < 4; ++beat) {
        const int beats = w.state()->connection().heartbeatCount;
        for (int step = 0; step < 110 && w.state()->connection().heartbeatCount == beats; ++step) {
            w.clock.advance(10);
            ASSERT_TRUE(w.settledUntil([] { return true; }));
        }
        ASSERT_GT(w.state()->connection().heartbeatCount, beats) << "a heartbeat every second";
        EXPECT_FALSE(pulse->property("running").toBool()) << "heartbeat " << beat;
    }
    // A tap on the remote makes the heartbeats pulse again.
    w.state()->_markRemoteInteraction();
    const int beats = w.state()->connection().heartbeatCount;
    bool pulsed = false;
    for (int step = 0; step < 110 && !pulsed; ++step) {
        w.clock.advance(10);
        ASSERT_TRUE(w.settledUntil([] { return true; }));
        pulsed = pulse->property("running").toBool();
    }
    EXPECT_TRUE(pulsed) << "heartbeats since the tap: " << w.state()->connection().heartbeatCount - beats;
}

TEST(RemotePageOnScreen, AHoldOnTheStagePlayButtonAcrossATurnEndsWithOneCueEnd) {
    RemotePageWindow w{KvoJson{{"competitionMode", true}}};
    ASSERT_TRUE(w.settledUntil([&w] { return w.shown("stage-play-button") != nullptr; }));
    w.dismissStandaloneChecklist();
    QQuickItem* button = w.shown("stage-play-button");
    w.window.grabWindow();
    const QPoint finger = w.centreOf(button);
    QTest::mousePress(&w.window, Qt::LeftButton, {}, finger);
    w.clock.advance(450);
    ASSERT_TRUE(w.settledUntil([&w] { return w.host.count("cue_main_start") == 1; }));

    QPointer<QQuickItem> held = button;
    w.turn(844, 390);
    ASSERT_TRUE(kvoRunUntil([&w] { return w.shown("stage-play-button") != nullptr; }, 20000));
    // The upright layout went with its play button: deleted at the next turn of the application's
    // event loop, which the test's loop turns do not stand in for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(held.isNull()) << "the turn replaced the play button";
    // The finger lifts where it went down.
    QTest::mouseRelease(&w.window, Qt::LeftButton, {}, finger);
    ASSERT_TRUE(w.settledUntil([&w] { return w.host.count("cue_main_end") >= 1; }))
        << w.host.commands.join(QLatin1Char(' ')).toStdString();
    // Anything still queued runs, then the count must stay at one.
    w.clock.advance(100);
    ASSERT_TRUE(w.settledUntil([] { return true; }));
    EXPECT_EQ(w.host.count("cue_main_start"), 1);
    EXPECT_EQ(w.host.count("cue_main_end"), 1);
}


// The host cannot play the current team's track (its file is missing): the deck shows why instead
// of the ready line and its play button is off, so a tap sends nothing. Once the host can play it,
// the ready line with the length and the play button are back.
TEST(RemotePageOnScreen, ATrackTheHostCannotPlayShowsWhyAndPlayIsOff) {
    const QString error = QStringLiteral("Main-Track nicht gefunden: Blau/main.mp3");
    RemotePageWindow w{KvoJson{{"duration", 0.0}, {"mainTrackError", kvoToUtf8(error)}}};
    ASSERT_TRUE(w.settledUntil([&w] { return w.shown("remoteBody") != nullptr; }));
    w.dismissStandaloneChecklist();
    ASSERT_TRUE(kvoRunUntil([&w] { return w.shown("mainDeckReadyLine") && w.shown("mainDeckPlayButton"); }, 20000));
    const auto lineText = [&w] { return w.shown("mainDeckReadyLine")->property("text").toString(); };
    const auto playEnabled = [&w] { return w.shown("mainDeckPlayButton")->property("playEnabled").toBool(); };
    // Polls until the page shows what the host's document says.
    const auto pollUntil = [&w](const std::function<bool()>& condition) {
        for (int step = 0; step < 200 && !condition(); ++step) {
            w.clock.advance(50);
            if (!w.settledUntil([] { return true; })) {
                return false;
            }
        }
        return condition();
    };
    ASSERT_TRUE(pollUntil([&] { return lineText() == error; })) << lineText().toStdString();
    EXPECT_FALSE(playEnabled());
    w.window.grabWindow();
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, w.centreOf(w.shown("mainDeckPlayButton")));
    w.clock.advance(100);
    ASSERT_TRUE(w.settledUntil([] { return true; }));
    EXPECT_EQ(w.host.count("play_main"), 0) << w.host.commands.join(QLatin1Char(' ')).toStdString();

    w.host.state["mainTrackError"] = "";
    w.host.state["duration"] = 180.0;
    ASSERT_TRUE(pollUntil([&] { return lineText() == QStringLiteral("Bereit · 3:00"); }))
        << lineText().toStdString();
    EXPECT_TRUE(playEnabled());
    w.window.grabWindow();
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, w.centreOf(w.shown("mainDeckPlayButton")));
    ASSERT_TRUE(w.settledUntil([&w] { return w.host.count("play_main") == 1; }))
        << w.host.commands.join(QLatin1Char(' ')).toStdString();
}

// Upright the player panel fills its card: the display block takes the room the other parts leave,
// and on a tablet its content grows with it; side by side in landscape the panel keeps its parts'
// own heights.
TEST(RemotePageOnScreen, UprightThePlayerPanelFillsItsCard) {
    RemotePageWindow w{KvoJson::object()};
    ASSERT_TRUE(w.settledUntil([&w] { return w.shown("remoteBody") != nullptr; }));
    w.dismissStandaloneChecklist();
    const struct {
        int width, height;
        bool fills;
        double minScale;
    } shapes[] = {{820, 1180, true, 1.5}, {390, 844, true, 1.0}, {1180, 820, false, 1.0}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
        w.turn(shape.width, shape.height);
        ASSERT_TRUE(kvoRunUntil([&w] { return w.shown("cadenzoCard") != nullptr; }, 20000));
        w.window.grabWindow();
        QQuickItem* panel = w.shown("playerPanel");
        QQuickItem* display = w.shown("mainDeckScreen");
        QQuickItem* cadenzo = w.shown("cadenzoCard");
        ASSERT_TRUE(panel && display && cadenzo);
        const double gap =
            panel->height() - cadenzo->mapRectToItem(panel, QRectF(0, 0, 0, cadenzo->height())).bottom();
        const double padding = panel->property("padding").toReal();
        if (shape.fills) {
            EXPECT_NEAR(gap, padding, 1.0) << "the parts reach down to the card's padding";
            EXPECT_GE(display->property("contentScale").toReal(), shape.minScale);
        } else {
            EXPECT_DOUBLE_EQ(display->height(), display->implicitHeight());
            EXPECT_DOUBLE_EQ(display->property("contentScale").toReal(), 1.0);
        }
        QQuickItem* title = w.shown("mainDeckTitle");
        ASSERT_NE(title, nullptr);
        const QRectF shown = title->mapRectToItem(display, QRectF(0, 0, title->width(), title->height()));
        EXPECT_TRUE(QRectF(0, 0, display->width(), display->height()).contains(shown))
            << "the title stays inside the display";
    }
}

// A track error of any length at any size: the deck lays it out once and rests. A text that wraps
// near the edge of a line must not make the upright deck's growth and its width chase each other.
TEST(RemotePageOnScreen, TheDeckRestsWithATrackErrorOfAnyLengthAtAnySize) {
    RemotePageWindow w{KvoJson{{"duration", 0.0}}};
    ASSERT_TRUE(w.settledUntil([&w] { return w.shown("remoteBody") != nullptr; }));
    w.dismissStandaloneChecklist();
    const QStringList errors = kvoDeckErrorTexts(40, 200);
    for (const KvoDeckWindowShape& shape : kvoDeckWindowShapes) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
        w.turn(shape.width, shape.height);
        ASSERT_TRUE(kvoRunUntil([&w] { return w.shown("mainDeckReadyLine") != nullptr; }, 20000));
        for (const QString& error : errors) {
            const KvoDeckSettling settling = kvoDeckSettleAfter(w.window, w.root.get(), [&w, &error] {
                w.host.state["mainTrackError"] = kvoToUtf8(error);
                w.state()->_applyState(w.host.state);
            });
            ASSERT_FALSE(settling.cut) << error.size() << " characters: the layout went round "
                                       << settling.widthChanges << " times: " << error.toStdString();
            ASSERT_TRUE(settling.rests) << error.size() << " characters: the window still polishes: "
                                        << error.toStdString();
            ASSERT_LE(settling.widthChanges, 8) << error.size() << " characters: " << error.toStdString();
            ASSERT_EQ(w.shown("mainDeckReadyLine")->property("text").toString(), error);
        }
    }
}

// Side by side, the host's status pill under the cuts stays within their column at every size: a
// long host name elides, and the dot and "Verbunden" stay whole.
TEST(RemotePageOnScreen, TheHostStatusPillStaysWithinTheCutsColumn) {
    RemotePageWindow w{KvoJson{{"hostName", "Sporthalle am Stadtpark Nord, Trainingsraum 3 mit Spiegelwand"}}};
    ASSERT_TRUE(w.settledUntil([&w] { return w.shown("remoteBody") != nullptr; }));
    w.dismissStandaloneChecklist();
    for (const auto& [width, height] : {std::pair{844, 390}, std::pair{1180, 820}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        w.turn(width, height);
        ASSERT_TRUE(kvoRunUntil([&w] { return w.shown("remoteHostStatusBar") != nullptr; }, 20000));
        QQuickItem* pill = w.shown("remoteHostStatusBar");
        QQuickItem* label = w.shown("statusPillLabel");
        ASSERT_TRUE(pill && label);
        // The pill's width eases to its own; a pill that the column cuts never gets there.
        ASSERT_TRUE(kvoRunUntil([pill] { return qAbs(pill->width() - pill->implicitWidth()) < 0.5; }, 20000))
            << "the pill is cut at its ends: " << pill->width() << " of " << pill->implicitWidth();
        w.window.grabWindow();
        QQuickItem* column = pill->parentItem();
        const QRectF inColumn = pill->mapRectToItem(column, QRectF(0, 0, pill->width(), pill->height()));
        EXPECT_GE(inColumn.left(), -0.5);
        EXPECT_LE(inColumn.right(), column->width() + 0.5);
        const QRectF labelInPill = label->mapRectToItem(pill, QRectF(0, 0, label->width(), label->height()));
        EXPECT_GE(labelInPill.left(), 0);
        EXPECT_LE(labelInPill.right(), pill->width());
        EXPECT_TRUE(label->property("text").toString().startsWith(QStringLiteral("Verbunden mit Sporthalle")));
        EXPECT_TRUE(label->property("truncated").toBool()) << "the host name elides";
    }
}

// A phone held sideways in Brimlo, with a long team name, three extra tracks and another remote as
// the master (its badge takes height): the team card stays whole between the title row and the
// extra tracks, which show fewer rows instead.
TEST(RemotePageOnScreen, SidewaysTheStageKeepsTheTeamCardWhole) {
    KvoJson team = {{"id", "A"},
                    {"name", "Sparks Junior Coed Allstars"},
                    {"track", "Blau/main.mp3"},
                    {"mainPrograms",
                     {{{"id", "p1"}, {"name", "Kür 2025"}, {"track", "Blau/main.mp3"}},
                      {{"id", "p2"}, {"name", "Show"}, {"track", "Blau/show.mp3"}}}},
                    {"extraTracks",
                     {{{"id", "x1"}, {"name", "Einlauf"}, {"track", "e.mp3"}},
                      {{"id", "x2"}, {"name", "Jubel"}, {"track", "j.mp3"}},
                      {{"id", "x3"}, {"name", "Siegerehrung"}, {"track", "s.mp3"}}}}};
    RemotePageWindow w{KvoJson{{"competitionMode", true},
                               {"teams", {team}},
                               {"masterRemoteId", "tablet-9"},
                               {"remoteControlAllowed", false}}};
    ASSERT_TRUE(w.settledUntil([&w] { return w.shown("stage-team-select") != nullptr; }));
    w.dismissStandaloneChecklist();
    for (const auto& [width, height] : {std::pair{844, 390}, std::pair{740, 360}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        w.turn(width, height);
        ASSERT_TRUE(kvoRunUntil([&w] { return w.shown("stage-locked-badge") != nullptr; }, 20000));
        w.window.grabWindow();
        QQuickItem* column = w.shown("stage-left-column");
        QQuickItem* card = w.shown("stage-team-select");
        QQuickItem* menu = w.shown("stage-menu-button");
        QQuickItem* tracks = w.shown("competition-extra-tracks");
        ASSERT_TRUE(column && card && menu && tracks);
        const auto inColumn = [column](QQuickItem* item) {
            return item->mapRectToItem(column, QRectF(0, 0, item->width(), item->height()));
        };
        const QRectF cardRect = inColumn(card);
        EXPECT_GE(cardRect.top(), inColumn(menu).bottom()) << "the card stays below the title row";
        EXPECT_LE(cardRect.bottom(), inColumn(tracks).top()) << "the tracks leave the card's lower edge";
        EXPECT_LE(inColumn(tracks).bottom(), column->height() + 0.5);
        EXPECT_GE(tracks->property("shownRows").toInt(), 1);
    }
}

// A question that comes unasked waits for the one the coach is answering: the standalone checklist
// that a change of the host's teams brings does not open over "Cut löschen?", whose "Löschen"
// still deletes the cut; the checklist shows once the delete has been answered.
TEST(RemotePageOnScreen, TheStandaloneChecklistWaitsUntilTheCutDeleteIsAnswered) {
    RemotePageWindow w{KvoJson::object()};
    ASSERT_TRUE(w.settledUntil([&w] { return w.shown("remoteBody") != nullptr; }));
    w.dismissStandaloneChecklist();
    KvoRemotePageState& state = *w.state();
    state.teamEdits()._toggleRemoteSegmentReorderMode();
    QCoro::Task<> deleting = state.teamEdits()._deleteRemoteSegment(0);
    ASSERT_TRUE(kvoRunUntil([&w] { return w.shown("cut-delete-confirm") != nullptr; }, 20000));

    // The host's teams change; the next poll offers the checklist (no teams chosen yet).
    w.host.state["teams_ts"] = 1765700100.5;
    for (int step = 0; step < 100 && !state.standalone().downloadRunning(); ++step) {
        w.clock.advance(10);
        ASSERT_TRUE(w.settledUntil([] { return true; }));
    }
    ASSERT_TRUE(state.standalone().downloadRunning()) << "the offer has come";
    w.window.grabWindow();
    EXPECT_EQ(w.shown("remoteStandaloneTeamsPopup"), nullptr) << "the checklist opened over the question";

    QTest::mouseClick(&w.window, Qt::LeftButton, {}, w.centreOf(w.shown("cut-delete-confirm")));
    ASSERT_TRUE(w.settledUntil([&w] { return w.host.count("delete_segment") == 1; }))
        << "the tap on \"Löschen\" deleted nothing: " << w.host.commands.join(QLatin1Char(' ')).toStdString();
    // The tap on "Löschen" was a touch of the coach's: the checklist follows after two quiet seconds.
    EXPECT_TRUE(kvoRunUntil(
        [&w] {
            w.clock.advance(100);
            return w.shown("remoteStandaloneTeamsPopup") != nullptr;
        },
        20000))
        << "the checklist follows once the question is answered";
    w.dismissStandaloneChecklist();
}
