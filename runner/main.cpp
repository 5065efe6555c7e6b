#include "kvo_ffmpeg_analyzer_decoder.h"
#include "kvo_native_analyzer.h"
#include "kvo_unix_signals.h"
#include "kvo_window_channel.h"

#include "main/kvo_app_entry.h"
#include "util/kvo_clock.h"
#include "util/kvo_method_channel.h"

#include <QGuiApplication>
#include <QQuickView>

#include <memory>

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Korvanto"));
    QGuiApplication::setApplicationVersion(QStringLiteral(KVO_VERSION));
    kvoQuitOnTerminationSignals(application);

    KvoChannelHub channels;
    QQuickView window;
    window.setTitle(QStringLiteral("Korvanto"));
    window.setMinimumSize(QSize(1000, 650));
    window.setPosition(10, 10);
    window.resize(1280, 720);

    KvoQWindowControl windowControl(window);
    kvoRegisterRunnerChannels(channels, windowControl);
    // Declared after the channels, so it is destroyed (and its decode worker joined) before them.
    KvoRealClock realClock;
    KvoNativeAnalyzer analyzer(channels, realClock, std::make_shared<KvoFfmpegAnalyzerDecoder>());

    QStringList arguments = QGuiApplication::arguments();
    arguments.removeFirst();
    kvoAppStart(window, channels, arguments);
    window.show();

    const int code = QGuiApplication::exec();
    qInfo("Korvanto: beendet");
    return code;
}
