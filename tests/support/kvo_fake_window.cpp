/*
 * Registers one handler for the window channel, which notes each call and then answers from the
 * fullscreen flag or with the error a test has set. The handler captures this object's address, so
 * the object must stay in place for as long as the hub can call it.
 */
#include "kvo_fake_window.h"

KvoFakeWindow::KvoFakeWindow(KvoChannelHub& hub) {
    hub.setHandler(QStringLiteral("kvo/window"), [this](const QString& method, const QVariant& argument,
                                                        KvoMethodReply reply) {
        // An argument that is no bool counts as true: setFullscreen without one is noted as
        // "setFullscreen(true)".
        const bool flag = argument.typeId() == QMetaType::Bool ? argument.toBool() : true;
        const bool hasFlag =
            method == QLatin1String("setFullscreen") || method == QLatin1String("setMaximized");
        calls << (hasFlag ? method + (flag ? QStringLiteral("(true)") : QStringLiteral("(false)")) : method);
        if (!failWith.isEmpty()) {
            reply.error(failWith, QStringLiteral("Fenster weg"));
        } else if (method == QLatin1String("setFullscreen")) {
            fullscreen = flag;
            reply.success(fullscreen);
        } else if (method == QLatin1String("toggleFullscreen")) {
            fullscreen = !fullscreen;
            reply.success(fullscreen);
        } else if (method == QLatin1String("getFullscreen")) {
            reply.success(fullscreen);
        } else if (method == QLatin1String("setMaximized")) {
            reply.success();
        } else {
            reply.notImplemented();
        }
    });
}
