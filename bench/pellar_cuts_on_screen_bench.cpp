// Pellar's events for the team on screen, with the host's views alive on an offscreen window: a
// peer's batch of 200 new cuts for that team (from the receipt until the grid of cut cards has been
// drawn again), and 2,000 deferred events applied when playback pauses. Beside it a thread sends a
// side ping every 5 ms that the event loop answers, as it answers GET /api/ping: how long a ping
// waits for its answer is what a remote or a peer sees. Counters:
// - ping_p50_ms, ping_p99_ms: the median and the 99th percentile of the pings' waits over all rounds
//   (target for the 99th: < 100 ms in Release);
// - ping_max_ms: the longest wait;
// - done_ms: median time from the start until the events are applied, the grid holds a slot for
//   every cut of the team on screen and the window has been drawn again;
// - cut_cards: the cut cards built after the last round (what the panel costs).
#include "kvo_bench_page.h"
#include "kvo_bench_pellar_events.h"
#include "main/desktop_page_state.h"
#include "main/kvo_host_screen_model.h"
#include "model/kvo_team.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"
#include "widgets/kvo_ui_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int screenKnownCuts = 20;
constexpr const char* screenTeamIds[] = {"t1", "t2", "t3", "t4", "t5"};

const char* const screenQml = R"(
import QtQuick
import Korvanto
Item {
    id: root
    property KvoHostScreenModel model: null
    property KvoUiClock uiClock: null
    readonly property bool kvoDialogLayer: true
    KvoHostScreen { anchors.fill: parent; model: root.model; uiClock: root.uiClock; dialogLayer: root }
    KvoHostOverlays { anchors.fill: parent; model: root.model; uiClock: root.uiClock }
}
)";

// A team with 20 cuts of its own in its one program.
KvoTeam screenTeam(const QString& id) {
    return kvoBenchPellarTeam(id, QStringLiteral("Sparks ") + id, screenKnownCuts);
}

// `count` new cuts for the team from the peer, each as its own event (named by its source, as
// waiting events are), appended behind the known cuts.
KvoJson screenEvents(int round, int count, const std::string& teamId = "t1") {
    KvoJson events = kvoBenchPellarNewCutEvents(teamId + "-" + std::to_string(round) + "-", teamId, count,
                                                screenKnownCuts);
    for (KvoJson& event : events) {
        event["_sourceName"] = "Halle B";
    }
    return events;
}

QCoro::Task<> screenReceive(KvoPellarSync& pellar, KvoJson body, bool* done) {
    try {
        co_await pellar._receivePellarEvents(std::move(body), QStringLiteral("127.0.0.1"));
    } catch (...) {
    }
    *done = true;
}

QCoro::Task<> screenApplyDeferred(KvoPellarSync& pellar, bool* done) {
    try {
        co_await pellar._applyDeferredPellarEventsIfIdle();
    } catch (...) {
    }
    *done = true;
}

// The slots of the cuts panel's grid (built or not).
int screenCutSlots(QQuickItem* item) {
    int count = item->objectName().startsWith(QLatin1String("cut-card-slot-")) ? 1 : 0;
    for (QQuickItem* child : item->childItems()) {
        count += screenCutSlots(child);
    }
    return count;
}

int screenBuiltCards(QQuickItem* item) {
    int count = item->objectName() == QLatin1String("cut-name-row") ? 1 : 0;
    for (QQuickItem* child : item->childItems()) {
        count += screenBuiltCards(child);
    }
    return count;
}

// The bench page's host screen on an offscreen window, and the side pings.
struct ScreenRig : KvoBenchPage {
    ScreenRig() {
        page->_bootDone = true;
        page->_pellar->_pellarServerId = QStringLiteral("kvo-bench-host");
        const QString address = QStringLiteral("http://127.0.0.1:1");
        page->_pellar->_pellarPeers.insert(address);
        page->_pellar->_pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-bench-peer"), address);
        model.setPageState(page.get());
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(screenQml, QUrl());
        root.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)},
                                                   {QStringLiteral("uiClock"), QVariant::fromValue(&uiClock)},
                                                   {QStringLiteral("width"), 1600},
                                                   {QStringLiteral("height"), 900}})));
        if (!root) {
            qFatal("%s", qPrintable(component.errorString()));
        }
        window.resize(1600, 900);
        root->setParentItem(window.contentItem());
        window.show();
        QObject::connect(&window, &QQuickWindow::frameSwapped, [this]() { ++frames; });
    }
    ~ScreenRig() { root.reset(); }

    // Shows team "t1" of five teams with their own cuts only and lets everything of earlier rounds
    // settle.
    void reset() {
        KvoTeamList teams;
        for (const char* id : screenTeamIds) {
            teams.append(screenTeam(QString::fromLatin1(id)));
        }
        page->teamLibrary().setTeams(teams);
        page->teamLibrary().setCurrentId(QStringLiteral("t1"));
        page->_requestRebuild();
        settle(300);
    }
    void settle(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    int shownCutSlots() const { return screenCutSlots(root.get()); }

    // Runs `work` with the pings going until `done` holds and a frame has been drawn after it;
    // returns that time in milliseconds. The waits of the pings are added to `waits`.
    double measure(const std::function<void()>& work, const std::function<bool()>& done,
                   std::vector<double>* waits) {
        using Clock = std::chrono::steady_clock;
        std::atomic<bool> stop{false};
        std::thread pinger([&]() {
            while (!stop.load()) {
                const Clock::time_point sent = Clock::now();
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [sent, waits]() {
                        waits->push_back(
                            std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        QElapsedTimer timer;
        timer.start();
        work();
        while (!done() && timer.elapsed() < 120'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const int framesBefore = frames;
        window.update();
        while (frames == framesBefore && timer.elapsed() < 120'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        stop = true;
        pinger.join();
        // The pings still on their way are answered before the next round starts.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return elapsed;
    }

    KvoUiClock uiClock{clock};
    KvoHostScreenModel model;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    int frames = 0;
};

void screenReport(benchmark::State& state, ScreenRig& rig, std::vector<double> waits,
                  std::vector<double> dones, bool whole) {
    if (!whole || waits.empty()) {
        state.SkipWithError("the events were not applied whole");
        return;
    }
    std::sort(waits.begin(), waits.end());
    std::sort(dones.begin(), dones.end());
    state.counters["ping_p50_ms"] = waits[waits.size() / 2];
    state.counters["ping_p99_ms"] = waits[std::min(waits.size() - 1, waits.size() * 99 / 100)];
    state.counters["ping_max_ms"] = waits.back();
    state.counters["done_ms"] = dones[dones.size() / 2];
    state.counters["cut_cards"] = screenBuiltCards(rig.root.get());
}

void BM_BatchOf200NewCutsForTheTeamOnScreen(benchmark::State& state) {
    ScreenRig rig;
    std::vector<double> waits;
    std::vector<double> dones;
    bool whole = true;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.reset();
        const KvoJson body = KvoJson::object({{"events", screenEvents(++round, 200)},
                                              {"sourceServerId", "kvo-bench-peer"},
                                              {"sourceName", "Halle B"}});
        state.ResumeTiming();
        bool done = false;
        std::optional<QCoro::Task<>> task;
        dones.push_back(rig.measure([&]() { task.emplace(screenReceive(*rig.page->_pellar, body, &done)); },
                                    [&]() { return done && rig.shownCutSlots() == screenKnownCuts + 200; },
                                    &waits));
        state.PauseTiming();
        whole = whole && rig.page->teamLibrary().teams().first().segments().size() == screenKnownCuts + 200;
        state.ResumeTiming();
    }
    screenReport(state, rig, std::move(waits), std::move(dones), whole);
}
BENCHMARK(BM_BatchOf200NewCutsForTheTeamOnScreen)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_2000DeferredEventsAppliedOnPause(benchmark::State& state) {
    constexpr int deferredOnScreen = 480;
    ScreenRig rig;
    std::vector<double> waits;
    std::vector<double> dones;
    bool whole = true;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.reset();
        // No program holds more than 500 cuts: the team on screen is filled up, the others take the
        // rest.
        ++round;
        KvoSharedJsonList deferred;
        for (const char* id : screenTeamIds) {
            const int count = id == std::string("t1") ? deferredOnScreen : (2000 - deferredOnScreen) / 4;
            for (const KvoJson& event : screenEvents(round, count, id)) {
                deferred.push_back(event);
            }
        }
        rig.page->_pellar->_pellarDeferredEvents = deferred;
        state.ResumeTiming();
        bool done = false;
        std::optional<QCoro::Task<>> task;
        dones.push_back(rig.measure(
            [&]() { task.emplace(screenApplyDeferred(*rig.page->_pellar, &done)); },
            [&]() { return done && rig.shownCutSlots() == screenKnownCuts + deferredOnScreen; }, &waits));
        state.PauseTiming();
        whole =
            whole && deferred.size() == 2000 && rig.page->_pellar->_pellarDeferredEvents.empty() &&
            rig.page->teamLibrary().teams().first().segments().size() == screenKnownCuts + deferredOnScreen;
        state.ResumeTiming();
    }
    screenReport(state, rig, std::move(waits), std::move(dones), whole);
}
BENCHMARK(BM_2000DeferredEventsAppliedOnPause)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("KVO_LAN_SCAN_HOSTS", QByteArray());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
        qputenv("QT_QUICK_BACKEND", "software");
    }
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
