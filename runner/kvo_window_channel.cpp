/*
 * Carries fullscreen and maximise requests from the channel "kvo/window" and the F11 key to the
 * main window. Both routes end in the same control, which remembers whether the window was
 * maximised before fullscreen. The channel object keeps its handler registered only during its own
 * lifetime, and the control must outlive it.
 */
#include "kvo_window_channel.h"

#include <QShortcut>
#include <QWindow>

bool KvoQWindowControl::isFullscreen() const {
    return m_window.windowStates().testFlag(Qt::WindowFullScreen);
}

void KvoQWindowControl::setFullscreen(bool on) {
    // Without this return, a repeated "on" would overwrite m_wasMaximized with the state of a
    // window that is already fullscreen.
    if (on == isFullscreen()) {
        return;
    }
    if (on) {
        m_wasMaximized = m_window.windowStates().testFlag(Qt::WindowMaximized);
        m_window.showFullScreen();
    } else if (m_wasMaximized) {
        m_window.showMaximized();
    } else {
        m_window.showNormal();
    }
}

void KvoQWindowControl::setMaximized(bool on) {
    // showMaximized() and showNormal() would both end fullscreen.
    if (isFullscreen()) {
        return;
    }
    if (on) {
        m_window.showMaximized();
    } else {
        m_window.showNormal();
    }
}

bool kvoWindowChannelFlag(const QVariant& argument) {
    if (argument.typeId() == QMetaType::Bool) {
        return argument.toBool();
    }
    // A missing argument, the number 0 and the text "false" therefore all mean true.
    return true;
}

void kvoHandleWindowChannelCall(KvoWindowControl& window, const QString& method, const QVariant& argument,
                                const KvoMethodReply& reply) {
    if (method == QLatin1String("toggleFullscreen")) {
        window.setFullscreen(!window.isFullscreen());
        // The state is read back from the window after the change, not assumed from the request.
        reply.success(window.isFullscreen());
    } else if (method == QLatin1String("setFullscreen")) {
        window.setFullscreen(kvoWindowChannelFlag(argument));
        reply.success(window.isFullscreen());
    } else if (method == QLatin1String("getFullscreen")) {
        reply.success(window.isFullscreen());
    } else if (method == QLatin1String("setMaximized")) {
        window.setMaximized(kvoWindowChannelFlag(argument));
        // Success is also the answer when a fullscreen window ignored the request.
        reply.success();
    } else {
        reply.notImplemented();
    }
}

KvoRunnerChannels::KvoRunnerChannels(KvoChannelHub& hub, KvoWindowControl& window) : m_hub(hub) {
    m_hub.setHandler(QStringLiteral("kvo/window"),
                     [&window](const QString& method, const QVariant& argument, KvoMethodReply reply) {
                         kvoHandleWindowChannelCall(window, method, argument, reply);
                     });
}

KvoRunnerChannels::~KvoRunnerChannels() {
    m_hub.setHandler(QStringLiteral("kvo/window"), {});
}

QShortcut* kvoInstallFullscreenShortcut(QWindow& window, KvoWindowControl& control) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F11), &window);
    shortcut->setContext(Qt::WindowShortcut);
    // Holding F11 down toggles once instead of flickering between the states.
    shortcut->setAutoRepeat(false);
    QObject::connect(shortcut, &QShortcut::activated, &window,
                     [&control]() { control.setFullscreen(!control.isFullscreen()); });
    return shortcut;
}

void kvoBringToFront(QWindow& window) {
    Qt::WindowStates states = window.windowStates();
    if (states.testFlag(Qt::WindowMinimized)) {
        states.setFlag(Qt::WindowMinimized, false);
        window.setWindowStates(states);
    }
    window.setVisible(true);
    window.raise();
    window.requestActivate();
}
