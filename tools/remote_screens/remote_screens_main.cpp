// Renders the remote's server switch page, name dialog and address page with made-up hosts at the
// sizes of a phone held upright and of a tablet, then the remote page's scenes against a host in
// this process (remote_page_scenes.cpp). A review tool: it waits for real frames.
#include "remote_page_scenes.h"

#include "kvo_qml_warning_watch.h"
#include "remote/kvo_quick_remote_dialogs.h"
#include "remote/kvo_server_selection_page_state.h"
#include "store/kvo_dialog_outcome.h"

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// One row per picture. The name serves as the picture's file name, as the line --list prints and
// as what the command line asks for; the size in it is never parsed, only width and height count.
// main() tests variant for "name" and "scanner", and any other value opens the switch page. Only
// that page is given english.
struct RemoteShot {
    const char* name;
    int width;
    int height;
    bool english;
    // "searching", "hosts", "error", "name", "scanner" (the address page of the QR connect)
    const char* variant;
};

// The order here is the order of rendering and of --list. A row such as "switch-hosts-1180x820"
// ends up as switch-hosts-1180x820.png in the output folder, so two rows must not share a name.
const RemoteShot kRemoteShots[] = {
    {"switch-searching-390x844", 390, 844, false, "searching"},
    {"switch-searching-390x844-en", 390, 844, true, "searching"},
    {"switch-searching-1180x820", 1180, 820, false, "searching"},
    {"switch-hosts-390x844", 390, 844, false, "hosts"},
    {"switch-hosts-390x844-en", 390, 844, true, "hosts"},
    {"switch-hosts-1180x820", 1180, 820, false, "hosts"},
    {"switch-hosts-1180x820-en", 1180, 820, true, "hosts"},
    {"switch-error-390x844", 390, 844, false, "error"},
    {"switch-error-1180x820-en", 1180, 820, true, "error"},
    {"name-dialog-390x844", 390, 844, false, "name"},
    {"name-dialog-1180x820", 1180, 820, false, "name"},
    {"scanner-320x568", 320, 568, false, "scanner"},
    {"scanner-390x844", 390, 844, false, "scanner"},
    {"scanner-1180x820", 1180, 820, false, "scanner"},
};

// Runs a nested event loop instead of sleeping, so frames, animations and coroutines go on during
// the wait.
void waitRemoteMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The name is read as UTF-8 because some hosts have umlauts; read as Latin-1, the "ü" of "Aula
// Süd" would become two characters.
KvoRemoteServer madeUpServer(const char* uri, const char* name, const char* id) {
    return {QUrl(QString::fromLatin1(uri)), QString::fromUtf8(name), QString::fromLatin1(id)};
}

// Every shot's name, in the order they are rendered: the switch page's, the name dialog's and the
// address page's, then the remote page's scenes.
QStringList remoteShotNames() {
    // Both --list and the check of the asked names use this list, so whatever is listed is also
    // accepted.
    QStringList names;
    for (const RemoteShot& shot : kRemoteShots) {
        names.append(QString::fromLatin1(shot.name));
    }
    return names + remotePageShotNames();
}

} // namespace

int main(int argc, char* argv[]) {
    // --list names every shot, one a line, and renders nothing.
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        // Answered before the QGuiApplication exists, so listing needs no display.
        for (const QString& name : remoteShotNames()) {
            std::printf("%s\n", qPrintable(name));
        }
        return 0;
    }
    QGuiApplication application(argc, argv);
    // A QML warning about one of Korvanto's own files fails the run, listed at its end.
    KvoQmlWarningWatch warnings;
    // Has to start before the first engine loads any QML, or early warnings would not count.
    warnings.watchLog();
    const QStringList args = QGuiApplication::arguments();
    // An argument that looks like an option is not taken for a folder: "--list" followed by a shot
    // has argc 3, misses the branch above and ends here with exit code 2.
    if (args.size() < 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: kvo_remote_screens <output folder> [shot ...]\n"
                             "       kvo_remote_screens --list\n");
        return 2;
    }
    const QString outDir = args.at(1);
    // Empty when only the folder is given, which means every shot.
    const QStringList only = args.mid(2);
    // A shot name this program does not know is named, and nothing is written. A scene's name picks
    // all of its shots.
    const QStringList known = remoteShotNames();
    // All unknown names are gathered first, so one run reports every mistyped name.
    QStringList unknown;
    for (const QString& asked : only) {
        if (!known.contains(asked) && !remotePageScenesKnow(asked)) {
            unknown.append(asked);
        }
    }
    if (!unknown.isEmpty()) {
        std::fprintf(stderr, "unknown shot: %s\n", qPrintable(unknown.join(QStringLiteral(", "))));
        return 1;
    }
    // Comes after the name check, so a mistyped shot leaves no new folder behind.
    QDir().mkpath(outDir);
    // Qt Quick Controls takes its style before the first QML that imports it is loaded, so this
    // stands ahead of the loop.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    int failures = 0;
    for (const RemoteShot& shot : kRemoteShots) {
        const QString name = QString::fromLatin1(shot.name);
        // A scene's name passes the check above but equals no row here, so asking for a scene
        // alone skips this whole loop.
        if (!only.isEmpty() && !only.contains(name)) {
            continue;
        }
        const QString variant = QString::fromLatin1(shot.variant);
        // Each shot gets its own engine, window and dialogs, so nothing carries over from the one
        // before. The engine is declared first and therefore destroyed last, after the items made
        // with it.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent layerComponent(&engine);
        layerComponent.setData("import QtQuick\nRectangle { color: \"#03060D\" }", QUrl());
        std::unique_ptr<QQuickItem> layer(qobject_cast<QQuickItem*>(layerComponent.create()));
        if (!layer) {
            std::fprintf(stderr, "%s\n", qPrintable(layerComponent.errorString()));
            return 1;
        }
        QQuickWindow window;
        window.resize(shot.width, shot.height);
        // create() gives an item without a visual parent; it is drawn only once it hangs in the
        // window's content item. No anchors tie it to the window, so its size is set as well.
        layer->setParentItem(window.contentItem());
        layer->setSize(QSizeF(shot.width, shot.height));
        window.show();

        KvoQuickRemoteDialogs dialogs;
        dialogs.setDialogLayer(layer.get());
        // One of these three tasks is started per shot, chosen by the variant. They are declared
        // out here so that the task outlives its branch and is still held when the window is
        // grabbed.
        std::optional<QCoro::Task<std::optional<QString>>> naming;
        std::optional<QCoro::Task<std::optional<QString>>> scanning;
        std::optional<QCoro::Task<std::optional<KvoRemoteServerConnection>>> showing;
        std::function<void(const KvoRemoteServer&)> report;
        // Keeps the made-up search pending until complete() is called. It is shared because the
        // search callback holds it too.
        const auto searchDone = std::make_shared<KvoDialogOutcome<bool>>();
        QPointer<KvoServerSelectionPageState> page;
        if (variant == QLatin1String("name")) {
            naming.emplace(dialogs.askRemoteName());
        } else if (variant == QLatin1String("scanner")) {
            scanning.emplace(dialogs.scanServerAddress());
        } else {
            KvoServerSelectionCalls calls;
            // Stands in for the network search: it hands the page's onFound out through report,
            // then suspends on searchDone. The page is thus fed from the code below, at moments
            // that code picks.
            calls.search =
                [&report, searchDone](std::function<void(const KvoRemoteServer&)> onFound) -> QCoro::Task<> {
                report = std::move(onFound);
                auto waiting = kvoWaitFor(searchDone);
                co_await waiting;
            };
            calls.connect = [](QUrl) -> QCoro::Task<KvoRemoteServerConnection> {
                // The co_return after the throw is never reached, but it makes the lambda a
                // coroutine. The exception therefore travels in the task and surfaces where that
                // is awaited, not at the call.
                throw std::runtime_error("HTTP 500");
                co_return KvoRemoteServerConnection{};
            };
            calls.scanQr = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
            page = new KvoServerSelectionPageState(
                madeUpServer("http://192.168.178.101:8000", "Trainingshalle Nord", "srv-nord"), true,
                shot.english, std::move(calls));
            showing.emplace(dialogs.showServerSelection(page));
            // Must precede the reports: calls.search is what fills report, and calling an empty
            // std::function throws std::bad_function_call.
            page->search();
            if (variant != QLatin1String("searching")) {
                // The hosts cover different cases: two plain ones with ids, the server the page
                // was created with, and one with an empty id. For "searching" none is reported and
                // the search stays pending.
                report(madeUpServer("http://192.168.178.23:8000", "Wettkampf-Laptop", "srv-wk"));
                report(madeUpServer("http://192.168.178.57:8000", "Aula Süd", "srv-aula"));
                report(madeUpServer("http://192.168.178.101:8000", "Trainingshalle Nord", "srv-nord"));
                report(madeUpServer("http://192.168.178.88:8000", "Bühne", ""));
                searchDone->complete(true);
            }
            if (variant == QLatin1String("error")) {
                // Picks "Aula Süd" by its address; connect then fails with "HTTP 500", the error
                // this shot shows.
                page->choose(QStringLiteral("http://192.168.178.57:8000"));
            }
        }
        waitRemoteMs(900);
        const QImage image = window.grabWindow();
        const QString path = outDir + QLatin1Char('/') + name + QStringLiteral(".png");
        // A picture that can't be grabbed or saved is counted and the next shot still runs.
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
        if (page) {
            // The QPointer is null for the name and scanner shots, and also if the page has been
            // deleted meanwhile.
            page->back();
        }
        // For "searching" this is what lets the waiting search coroutine end. The events are then
        // processed while this shot's engine, window and dialogs still exist.
        searchDone->complete(true);
        QCoreApplication::processEvents();
    }
    failures += renderRemotePageScenes(outDir, only);
    // Any number of failures becomes exit code 1; the watch gets the last word, since QML warnings
    // can fail the run as well.
    return warnings.verdict(failures == 0 ? 0 : 1);
}
