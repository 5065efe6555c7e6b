#include "kvo_app_links.h"
#ifdef KVO_INPUT_DRIVER
#include "kvo_input_driver.h"
#endif
#include "kvo_ffmpeg_analyzer_decoder.h"
#include "kvo_native_analyzer.h"
#include "kvo_native_intro.h"
#include "kvo_renderer_switch.h"
#include "kvo_session_bus.h"
#include "kvo_single_instance.h"
#include "kvo_unix_signals.h"
#include "kvo_window_channel.h"
#include "kvo_window_close.h"

#include "main/kvo_app_entry.h"
#include "store/kvo_paths.h"
#include "util/kvo_clock.h"
#include "util/kvo_method_channel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickView>
#include <QThreadPool>

#include <memory>

#include <unistd.h>

namespace {

// How long a later start waits for the running instance to take its arguments.
constexpr int kvoHandOverTimeoutMs = 2000;

// A later start: hands its arguments to the running instance with a core application only (no
// display needed) and ends; with 1 when the running instance did not take them.
int kvoHandOverAndEnd(int argc, char* argv[], const QString& socketPath) {
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (!kvoHandOverArguments(socketPath, arguments, kvoHandOverTimeoutMs)) {
        qWarning("Korvanto: laufende Instanz hat die Uebergabe nicht bestaetigt");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setOrganizationName(QStringLiteral("trelmon"));
    QCoreApplication::setApplicationName(QStringLiteral("kvo_app"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KVO_VERSION));

    // 1. One instance per user and preferences file, decided before any application object: a
    // later start hands over without the GUI application, which needs a display.
    KvoSingleInstance instance(kvoSingleInstanceName(::getuid(), kvoPreferencesFilePath()),
                               kvoSingleInstanceFolders());
    switch (instance.claim()) {
    case KvoSingleInstance::Role::failed:
        qWarning("Korvanto: keine Sperre fuer die Einzelinstanz moeglich");
        return 1;
    case KvoSingleInstance::Role::secondary:
        return kvoHandOverAndEnd(argc, argv, instance.socketPath());
    case KvoSingleInstance::Role::primary:
        break;
    }

    // No message bus of the program's own: the intro's window must not wait for one to start.
    kvoApplySessionBusAddress();
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Korvanto"));
    // Qt's global pool runs Qt's own work (QtGui's scaled image drawing, from the intro's frames
    // on) and the program's worker jobs (kvoRunOnWorker, KvoJsonParseJob). Qt names the threads
    // it starts after the pool (debuggers, `top -H`), so it is named before anything uses it. (A
    // later start that hands over and ends never comes here.)
    QThreadPool::globalInstance()->setObjectName(QStringLiteral("qt-global-pool"));
    QStringList arguments = QGuiApplication::arguments();
    arguments.removeFirst();
    // Listening for later starts from here on, so a link handed over while the intro shows is kept.
    instance.listen();

    KvoChannelHub channels;
    KvoAppLinks links(channels);
    links.add(arguments);
    // The window a later start brings to the front: the intro's while it shows, then the main one.
    QPointer<QWindow> frontWindow;
    QObject::connect(&instance, &KvoSingleInstance::argumentsReceived, &links,
                     [&links, &frontWindow](const QStringList& handedOver) {
                         links.add(handedOver);
                         if (frontWindow) {
                             kvoBringToFront(*frontWindow);
                         }
                     });

    // 2. Software rendering on request, before any window exists.
    if (kvoApplyRendererSwitch()) {
        qInfo("Korvanto: Software-Rendering eingeschaltet");
    }

    // 3. The intro; it says whether the main window starts fullscreen.
    const bool startFullscreen = kvoPlayNativeIntro(true, frontWindow);

    // 4. The application skips its own intro.
    qputenv("KVO_NATIVE_INTRO_PLAYED", "1");

    // 5. The main window with the application. Until here a termination signal ends the process
    // at once (nothing is to be saved yet, and the next start takes over the lock). From here on a
    // signal ends it through the application, which may first tell other devices that it leaves.
    QQuickView window;
    kvoQuitOnTerminationSignals(application, [quitWindow = QPointer<QQuickView>(&window)] {
        if (quitWindow) {
            kvoAppQuit(*quitWindow);
        }
    });
    // Closing the main window (the usual way to quit on a desktop) ends the program the same way.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    kvoQuitOnWindowClose(window, [quitWindow = QPointer<QQuickView>(&window)] {
        if (quitWindow) {
            kvoAppQuit(*quitWindow);
        }
    });
    window.setTitle(QStringLiteral("Korvanto"));
    window.setMinimumSize(QSize(1000, 650));
    window.setPosition(10, 10);
    window.resize(1280, 720);

    KvoQWindowControl windowControl(window);
    const KvoRunnerChannels runnerChannels(channels, windowControl);
    kvoInstallFullscreenShortcut(window, windowControl);
    // Declared after the channels, so it is destroyed (and its decode worker joined) before them.
    KvoRealClock realClock;
    KvoNativeAnalyzer analyzer(channels, realClock, std::make_shared<KvoFfmpegAnalyzerDecoder>());

    kvoAppStart(window, channels, arguments);
#ifdef KVO_INPUT_DRIVER
    const std::unique_ptr<KvoInputDriver> inputDriver = kvoStartInputDriverFromEnvironment(window);
#endif
    window.show();
    if (startFullscreen) {
        windowControl.setFullscreen(true);
    }
    frontWindow = &window;

    const int code = QGuiApplication::exec();
    qInfo("Korvanto: beendet");
    return code;
}
