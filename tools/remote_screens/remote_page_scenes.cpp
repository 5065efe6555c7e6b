// The remote page's scenes: the real page with its own state, connected to a host in this process
// on 127.0.0.7 that serves a seeded state document. One row per scene; each scene is shot at the
// sizes of a phone and of a tablet, upright and sideways, and of a smaller phone sideways (or only
// the ones it is meant for).
#include "remote_page_scenes.h"

#include "control_center/kvo_control_center.h"
#include "remote/kvo_quick_remote_dialogs.h"
#include "remote/kvo_remote_control_center.h"
#include "remote/kvo_remote_identity.h"
#include "remote/kvo_remote_page_host.h"
#include "remote/kvo_remote_standalone_package.h"
#include "server/kvo_http_handler.h"
#include "server/kvo_http_server.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"
#include "util/kvo_json.h"
#include "widgets/kvo_ui_clock.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

// The teams in the order the host serves them. Scenes change entries 0 and 1 by position, and the
// document's currentId names the first, so a new team belongs at the end. The first team's data
// also covers a part without a name, a last part without an end and a second program; Minis has no
// track.
const char* kSceneTeams = R"json([
  {"id":"t-sparks","name":"Sparks","category":"Junior Level 2 (J2)","track":"Sparks/kuer.mp3","czTrack":"cz/count.mp3",
   "mainPrograms":[{"id":"p-kuer","name":"Kür 2025","track":"Sparks/kuer.mp3",
                    "segments":[{"name":"Intro","start":0,"end":14,"syncId":"s1"},
                                {"name":"Stunts","start":14,"end":38,"syncId":"s2"},
                                {"name":"Pyramide","start":38,"end":62,"syncId":"s3"},
                                {"name":"","start":62,"end":80,"syncId":"s4"},{"name":"Tanz","start":80,"syncId":"s5"}]},
                   {"id":"p-show","name":"Showprogramm","track":"Sparks/show.mp3"}],
   "activeProgramId":"p-kuer",
   "segments":[{"name":"Intro","start":0,"end":14,"syncId":"s1"},{"name":"Stunts","start":14,"end":38,"syncId":"s2"},
               {"name":"Pyramide","start":38,"end":62,"syncId":"s3"},{"name":"","start":62,"end":80,"syncId":"s4"},
               {"name":"Tanz","start":80,"syncId":"s5"}],
   "extraTracks":[{"id":"x1","name":"Einlauf","track":"Sparks/einlauf.mp3"},
                  {"id":"x2","name":"Jubel","track":"Sparks/jubel.mp3"}]},
  {"id":"t-blitz","name":"Blitz Seniors","category":"Senior Coed Level 5","track":"Blitz/main.mp3"},
  {"id":"t-minis","name":"Minis","category":"Mini","track":""},
  {"id":"t-comets","name":"Comets Youth All Girl","category":"Youth","track":"Comets/main.mp3"},
  {"id":"t-open","name":"Open Elite","category":"Senior (Coed Elite 7)","track":"Open/main.mp3"}
])json";

// Builds a new document for each shot, so one scene's changes cannot reach the next. By default
// the first team's track is playing at 14.1 s, just inside the part from 14 to 38; scenes that
// need a quiet deck set mainPlaying to false.
KvoJson sceneDocument() {
    return KvoJson{{"server_ts", 1765700000.0},
                   {"teams_ts", 1765700000.5},
                   {"hostName", "Trainingshalle Nord"},
                   {"hostPlatform", "windows"},
                   {"teams", KvoJson::parse(kSceneTeams)},
                   {"currentId", "t-sparks"},
                   {"volMain", 80},
                   {"volCz", 60},
                   {"duration", 151.0},
                   {"currentTime", 14.1},
                   {"mainPlaying", true}};
}

// Serves the seeded document on every state and teams request and {"ok":true} on everything else.
class RemoteSceneHost final : public KvoHttpHandler {
public:
    explicit RemoteSceneHost(KvoClock& clock) : m_server(*this, clock) {
        // Port 0 lets the system choose a free port, so the address can be put together only after
        // the start.
        m_server.start(QHostAddress(QStringLiteral("127.0.0.7")), 0);
        base = QStringLiteral("http://127.0.0.7:%1").arg(m_server.serverPort());
    }
    QString base;
    // Read anew for each request; it has to be filled before the page connects.
    KvoJson state;
    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    // The request is taken by value, so it lives as long as the coroutine does.
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override {
        if (request.path == "/api/state" || request.path == "/api/teams") {
            co_return KvoHttpServerResponse::json(state);
        }
        co_return KvoHttpServerResponse::json(KvoJson{{"ok", true}});
    }
    // Lets a scene take the host away while the page is connected to it.
    void stop() { m_server.stop(); }

private:
    // Declared last, so it is destroyed first, while the document it serves still exists.
    KvoHttpServer m_server;
};

// Waits in a nested event loop instead of sleeping, so animations, timers and network traffic go
// on meanwhile.
void waitSceneMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs events between checks until the condition holds or the time is up. The condition is tested
// before the deadline, so one that already holds succeeds at once. On a timeout it returns false,
// and the caller decides whether that matters.
bool waitSceneUntil(const std::function<bool()>& condition, int boundMs = 15000) {
    QDeadlineTimer deadline(boundMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Searches depth first and returns the first match, or null. It follows the visual children and
// not the QObject children, so it also finds items whose QObject owner lies elsewhere, such as
// those a popup or delegate places in the view. The starting item must not be null.
QQuickItem* sceneItem(QQuickItem* from, const QString& name) {
    if (from->objectName() == name) {
        return from;
    }
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = sceneItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// What a scene works with once its page is on screen.
struct RemoteScene {
    // Host, state and dialogs are only referred to; they belong to the render loop and have to
    // outlive the scene's context.
    RemoteSceneHost& host;
    KvoRemotePageState& state;
    // Null when the page has no item of that name.
    QQuickItem* dialogLayer = nullptr;
    KvoQuickRemoteDialogs& dialogs;
    // Questions the scene opened; they stay open for the shot.
    std::optional<QCoro::Task<bool>> upload;
    // The control center the scene opened; it stays open for the shot.
    std::optional<QCoro::Task<>> controlCenter;
};

// The table fills these fields by position, so a new field belongs at the end with a default. A
// row ending in "true" after the two functions is unreachable; one ending in "false, true" keeps
// its checklist.
struct RemotePageScene {
    // Part of the picture's file name, and also a name by which the scene can be asked for alone.
    const char* name;
    // "all", "portrait" or "landscape": the sizes the scene is shot at.
    const char* shapes;
    // The host's document before the page connects; an empty function keeps the seeded one.
    std::function<void(KvoJson&)> document;
    // After the page connected (and the standalone checklist of the first connect was dismissed).
    std::function<void(RemoteScene&)> act;
    // The page never reaches a host: the connect view with its error.
    bool unreachable = false;
    // The standalone checklist of the first connect stays open.
    bool keepChecklist = false;
};

// The host in Brimlo, nothing playing, another remote the master.
void lockedStage(KvoJson& d) {
    d["competitionMode"] = true;
    d["mainPlaying"] = false;
    // Must differ from the remote id that renderRemotePageScenes stores for the page, or the page
    // itself would be the master.
    d["masterRemoteId"] = "tablet-9";
    d["remoteControlAllowed"] = false;
}

// Built on the first call and kept for the whole run, so references to the scenes stay valid. The
// order of the rows is the order of the shots.
const std::vector<RemotePageScene>& remotePageScenes() {
    static const std::vector<RemotePageScene> scenes = {
        {"connect", "all", {}, {}, true},
        {"library", "portrait", {}, [](RemoteScene& s) { s.state._setRemotePanel(QStringLiteral("library")); }},
        {"player", "portrait", {}, {}},
        // The host cannot play the current team's track: the deck says why and play is off.
        {"player-track-error", "portrait",
         [](KvoJson& d) {
             d["mainPlaying"] = false;
             d["currentTime"] = 0.0;
             d["duration"] = 0.0;
             d["mainTrackError"] = "Main-Track nicht gefunden: Sparks/kuer.mp3";
         },
         {}},
        {"cuts", "portrait",
         [](KvoJson& d) {
             // Index and time have to agree: 22 s lies in the part from 14 to 38, which is entry 1
             // counted from zero.
             d["activeSegment"] = 1;
             d["currentTime"] = 22.0;
         },
         [](RemoteScene& s) { s.state._setRemotePanel(QStringLiteral("cuts")); }},
        {"row", "landscape", {}, {}},
        {"row-split", "landscape", [](KvoJson& d) { d["mainPlaying"] = false; },
         [](RemoteScene& s) { s.state.teamEdits()._toggleDeckSplitMode(); }},
        {"offline", "landscape", {},
         [](RemoteScene& s) {
             // The page is already connected and has its teams when the host stops, so the shot
             // shows a lost connection and not a failed first one. The wait is needed because the
             // page notices the loss only through later events.
             s.host.stop();
             waitSceneUntil([&s] { return !s.state.connection().connected; });
         }},
        {"nooutput", "all", [](KvoJson& d) { d["volMain"] = 0; }, {}},
        {"brimlo-ready", "all",
         [](KvoJson& d) {
             d["competitionMode"] = true;
             d["mainPlaying"] = false;
             d["currentTime"] = 0.0;
         },
         {}},
        {"brimlo-cue", "all",
         [](KvoJson& d) {
             // mainPlaying stays true from the seeded document here.
             d["competitionMode"] = true;
             d["competitionCueActive"] = true;
             d["currentTime"] = 4.3;
         },
         {}},
        {"brimlo-locked", "all", lockedStage, {}},
        // A long team name and three extra tracks under the lock badge.
        {"brimlo-crowded", "all",
         [](KvoJson& d) {
             // Starts from the locked stage and then changes the team, so both scenes share one
             // definition of the lock.
             lockedStage(d);
             // A reference, so the changes land in the document that is served.
             KvoJson& team = d["teams"][0];
             team["name"] = "Sparks Junior Coed Allstars";
             team["extraTracks"].push_back({{"id", "x3"}, {"name", "Siegerehrung"}, {"track", "Sparks/sieg.mp3"}});
         },
         {}},
        // A long host name under the cuts and long team names in the library.
        {"long-names", "landscape",
         [](KvoJson& d) {
             d["hostName"] = "Sporthalle am Stadtpark Nord, Trainingsraum 3 mit Spiegelwand";
             d["teams"][0]["name"] = "Sparks Junior Coed Allstars Level 4 Elite";
             d["teams"][1]["name"] = "Blitz Seniors Coed Premier Worlds Team";
         },
         {}},
        {"upload-offer", "all", [](KvoJson& d) { d["mainPlaying"] = false; },
         [](RemoteScene& s) {
             // The task starts at once and then waits for an answer. It is stored instead of
             // awaited, as nobody answers during a shot and awaiting it would never get to the
             // picture.
             s.upload.emplace(s.dialogs.askStandaloneUpload(QStringLiteral("Standalone-Änderungen gefunden"),
                                                            kvoStandaloneUploadQuestion(true, 3)));
         }},
        // The control center's settings tab at its Pellar section, which only the host sets up.
        {"control-center-pellar", "all", [](KvoJson& d) { d["mainPlaying"] = false; },
         [](RemoteScene& s) {
             // Kept as a task for the same reason: it would finish only after the control center
             // is closed.
             s.controlCenter.emplace(s.state.menu()->_openRemoteControlCenter());
             s.state.menu()->remoteControlCenter().sheet()->setSelectedTab(1);
             QQuickItem* root = s.dialogLayer;
             // The tab's items may appear only after some events have run, so the editor is
             // awaited before it is looked up.
             waitSceneUntil([root] { return sceneItem(root, QStringLiteral("pellarPeerEditor")) != nullptr; });
             QQuickItem* tab = sceneItem(root, QStringLiteral("controlCenterSettingsTab"));
             QQuickItem* editor = sceneItem(root, QStringLiteral("pellarPeerEditor"));
             // The tab is reached through its property names, without its C++ type. If the tab,
             // its content or the editor is not found, scrolling is skipped and the shot shows the
             // tab's top.
             auto* content = tab ? tab->property("contentItem").value<QQuickItem*>() : nullptr;
             if (content && editor) {
                 // Measured within the scrolled content, so the result does not depend on the
                 // current scroll position; 12 pixels stay free above the editor.
                 const double top = editor->mapToItem(content, QPointF()).y() - 12;
                 const double bottom = tab->property("contentHeight").toReal() - tab->height();
                 // The smaller value keeps the view from scrolling past its end. With the editor
                 // at 700, content 1000 high and a view of 400, top is 688 and bottom 600, so it
                 // scrolls to 600.
                 tab->setProperty("contentY", std::min(top, bottom));
             }
         }},
        {"standalone-teams", "all", [](KvoJson& d) { d["mainPlaying"] = false; }, {}, false, true},
    };
    return scenes;
}

// The window's size in Qt's device-independent pixels; on a scaled display the saved picture has
// more pixels than its name says.
struct SceneSize {
    int width;
    int height;
};
// A phone and a tablet, upright and sideways, and a smaller phone sideways.
const SceneSize kSceneSizes[] = {{390, 844}, {844, 390}, {820, 1180}, {1180, 820}, {740, 360}};

// Of the five sizes, "portrait" takes two and "landscape" three. A square would count as portrait,
// and a shape with another name takes all sizes.
bool sceneWantsSize(const RemotePageScene& scene, const SceneSize& size) {
    const QLatin1String shapes(scene.shapes);
    if (shapes == QLatin1String("portrait")) {
        return size.width <= size.height;
    }
    if (shapes == QLatin1String("landscape")) {
        return size.width > size.height;
    }
    return true;
}

// The scene "row" at 844 by 390 becomes page-row-844x390. The list of names and the renderer both
// use this, so a listed name always matches its file.
QString sceneShotName(const RemotePageScene& scene, const SceneSize& size) {
    return QStringLiteral("page-%1-%2x%3").arg(QLatin1String(scene.name)).arg(size.width).arg(size.height);
}

// A small wrapper around the page. The root declares services and uiClock so that they can be
// given as initial properties and passed on by binding, and the objectName is how the renderer
// finds the page.
const char* const kScenePageQml = R"(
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

// Closes the standalone checklist that the first connect offers, as "Später" does.
void dismissFirstChecklist(QQuickItem* root) {
    const bool shown = waitSceneUntil(
        [root] { return sceneItem(root, QStringLiteral("remoteStandaloneTeamsPopup")) != nullptr; }, 5000);
    // A page that shows no checklist within the five seconds has nothing to close, and the shot
    // goes on.
    if (!shown) {
        return;
    }
    QQuickItem* popup = sceneItem(root, QStringLiteral("remoteStandaloneTeamsPopup"));
    // The popup's state object is called by method name, as its type is not known here.
    if (QObject* dialogState = popup->property("dialogState").value<QObject*>()) {
        QMetaObject::invokeMethod(dialogState, "dismiss");
    }
    // Waits until the popup has left the item tree, so that it is not in the picture.
    waitSceneUntil([root] { return sceneItem(root, QStringLiteral("remoteStandaloneTeamsPopup")) == nullptr; },
                   5000);
}

} // namespace

// Goes through scenes and sizes in the same order and with the same test as the renderer.
QStringList remotePageShotNames() {
    QStringList names;
    for (const RemotePageScene& scene : remotePageScenes()) {
        for (const SceneSize& size : kSceneSizes) {
            if (sceneWantsSize(scene, size)) {
                names.append(sceneShotName(scene, size));
            }
        }
    }
    return names;
}

// Accepts the two forms that the renderer's filter takes: one shot, as page-row-844x390, or a
// scene with all its sizes, as row.
bool remotePageScenesKnow(const QString& name) {
    const std::vector<RemotePageScene>& scenes = remotePageScenes();
    return remotePageShotNames().contains(name) ||
           std::any_of(scenes.begin(), scenes.end(),
                       [&name](const RemotePageScene& scene) { return name == QLatin1String(scene.name); });
}

// Renders the shots named in the list, or all of them when it is empty, and returns how many
// failed. Each shot gets its own folder, preferences, host, engine and window, so nothing carries
// over from one to the next. A failure is printed and counted, and the loop goes on with the next
// shot.
int renderRemotePageScenes(const QString& outDir, const QStringList& only) {
    int failures = 0;
    KvoRealClock clock;
    for (const RemotePageScene& scene : remotePageScenes()) {
        for (const SceneSize& size : kSceneSizes) {
            if (!sceneWantsSize(scene, size)) {
                continue;
            }
            const QString name = sceneShotName(scene, size);
            if (!only.isEmpty() && !only.contains(name) && !only.contains(QLatin1String(scene.name))) {
                continue;
            }
            // Deleted with its contents at the end of the turn; the preferences kept in it are
            // declared later and so are gone by then.
            QTemporaryDir home;
            KvoPreferences preferences(home.filePath(QStringLiteral("kvo_preferences.json")));
            KvoHttpClient http(clock);
            RemoteSceneHost host(clock);
            host.state = sceneDocument();
            if (scene.document) {
                // Applied before the page exists, so its first answer from the host already has
                // the scene's changes.
                scene.document(host.state);
            }
            // Identity and last address are stored before the services and the page are made, so
            // both find them from the start.
            preferences.setString(QString::fromLatin1(kvoRemoteIdKey), QStringLiteral("linux-screens"));
            preferences.setString(QString::fromLatin1(kvoRemoteNameKey), QStringLiteral("Tablet Trainer 1"));
            // The unreachable scene gets a port other than the one the system chose for this host,
            // so its connection attempt fails.
            preferences.setString(QString::fromLatin1(kvoRemoteLastServerUrlKey),
                                  scene.unreachable ? QStringLiteral("http://127.0.0.7:8000") : host.base);
            // Services and clock are declared before the engine and the page, which hold plain
            // pointers to them, and so are destroyed after both.
            KvoRemotePageServices services(clock, preferences, http);
            KvoUiClock uiClock(clock);

            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/"));
            QQmlComponent component(&engine);
            component.setData(kScenePageQml, QUrl());
            // Initial properties are set before the bindings are first evaluated, so the page
            // never starts without its services or size.
            std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
                {{QStringLiteral("services"), QVariant::fromValue(&services)},
                 {QStringLiteral("uiClock"), QVariant::fromValue(&uiClock)},
                 {QStringLiteral("width"), size.width},
                 {QStringLiteral("height"), size.height}})));
            // Null when the QML does not compile or an object cannot be created; the component
            // then holds the reason.
            if (!root) {
                std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
                ++failures;
                continue;
            }
            QQuickWindow window;
            window.setColor(QColor(QStringLiteral("#03060D")));
            window.resize(size.width, size.height);
            // This sets only the visual parent. The unique_ptr still owns the root item.
            root->setParentItem(window.contentItem());
            window.show();

            QObject* pageItem = root->findChild<QObject*>(QStringLiteral("page"));
            KvoRemotePageState* state =
                pageItem ? pageItem->property("pageState").value<KvoRemotePageState*>() : nullptr;
            if (!state) {
                std::fprintf(stderr, "%s: no page state\n", qPrintable(name));
                ++failures;
                continue;
            }
            if (scene.unreachable) {
                // A wait that runs out is not counted as a failure: the shot then shows the page
                // as it is at that moment.
                waitSceneUntil([state] { return !state->connectionErrorText().isEmpty(); });
            } else {
                // Being connected is not enough, as the teams may arrive later than the
                // connection.
                waitSceneUntil([state] { return state->connected() && state->teamCount() > 0; });
                if (!scene.keepChecklist) {
                    dismissFirstChecklist(root.get());
                } else {
                    waitSceneUntil([&root] {
                        return sceneItem(root.get(), QStringLiteral("remoteStandaloneTeamsPopup")) != nullptr;
                    });
                }
            }
            KvoQuickRemoteDialogs dialogs;
            QQuickItem* layer = sceneItem(root.get(), QStringLiteral("remoteDialogLayer"));
            dialogs.setDialogLayer(layer);
            // Holds the tasks of the questions a scene opened, and lives to the end of the turn,
            // past the taking of the picture.
            RemoteScene context{host, *state, layer, dialogs, std::nullopt, std::nullopt};
            if (scene.act) {
                scene.act(context);
            }
            // Gives what the scene changed time to be laid out, animated and drawn.
            waitSceneMs(900);
            const QImage image = window.grabWindow();
            const QString path = outDir + QLatin1Char('/') + name + QStringLiteral(".png");
            // A window that could not be grabbed and a file that could not be written count alike
            // as one failure.
            if (image.isNull() || !image.save(path)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(path));
                ++failures;
            } else {
                std::printf("%s\n", qPrintable(path));
            }
            // The page goes first, while everything it points to still exists. Then open requests
            // are aborted, and one round of events lets their ends be handled before the client
            // and the host are destroyed.
            root.reset();
            http.abortAll();
            QCoreApplication::processEvents();
        }
    }
    return failures;
}
