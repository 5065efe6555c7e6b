#pragma once

#include "util/kvo_method_channel.h"

#include <QVariant>

class QShortcut;
class QWindow;

// What the window channel needs of the main window.
class KvoWindowControl {
public:
    virtual ~KvoWindowControl() = default;
    virtual bool isFullscreen() const = 0;
    virtual void setFullscreen(bool on) = 0;
    virtual void setMaximized(bool on) = 0;
};

// The main window as a KvoWindowControl: fullscreen covers the whole screen; leaving it returns to
// the state the window had before (maximised or normal). Maximise and restore act only while the
// window is not fullscreen.
class KvoQWindowControl final : public KvoWindowControl {
public:
    explicit KvoQWindowControl(QWindow& window) : m_window(window) {}
    bool isFullscreen() const override;
    void setFullscreen(bool on) override;
    void setMaximized(bool on) override;

private:
    QWindow& m_window;
    bool m_wasMaximized = false;
};

// The argument of "setFullscreen" and "setMaximized": only a boolean false means false.
bool kvoWindowChannelFlag(const QVariant& argument);

// Answers one call on the channel "kvo/window". Names are compared exactly; unknown names are
// answered as not implemented; no method answers with an error.
void kvoHandleWindowChannelCall(KvoWindowControl& window, const QString& method, const QVariant& argument,
                                const KvoMethodReply& reply);

// The handler of "kvo/window" on the hub for as long as this object lives; declared right after
// the control, it goes before it. A call that is still queued then (a page's last request, which
// the window's end delivers) is answered as not implemented and never reaches the control.
// "kvo/native_audio" is answered by KvoNativeAnalyzer, which registers itself the same way; while
// none exists the hub answers not implemented.
class KvoRunnerChannels {
public:
    KvoRunnerChannels(KvoChannelHub& hub, KvoWindowControl& window);
    ~KvoRunnerChannels();
    KvoRunnerChannels(const KvoRunnerChannels&) = delete;
    KvoRunnerChannels& operator=(const KvoRunnerChannels&) = delete;

private:
    KvoChannelHub& m_hub;
};

// F11 as a shortcut of the window, active only while the window is active: toggles fullscreen
// through the control. The shortcut belongs to the window.
QShortcut* kvoInstallFullscreenShortcut(QWindow& window, KvoWindowControl& control);

// Brings a window to the user: shown normal when minimised (fullscreen and maximised kept),
// raised and activated (the window system may refuse activation, e.g. on Wayland).
void kvoBringToFront(QWindow& window);
