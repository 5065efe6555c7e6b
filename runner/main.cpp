#include "kvo_unix_signals.h"
#include "kvo_window_channel.h"

#include "main/kvo_app_entry.h"
#include "util/kvo_method_channel.h"

#include <QGuiApplication>
#include <QQuickView>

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

    QStringList arguments = QGuiApplication::arguments();
    arguments.removeFirst();
    kvoAppStart(window, channels, arguments);
    window.show();

    const int code = QGuiApplication::exec();
    qInfo("Korvanto: beendet");
    return code;
}
