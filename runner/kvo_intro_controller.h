#pragma once

#include "main/kvo_mpv_video_item.h"

#include <QObject>

#include <memory>

class KvoClock;
class KvoTimer;

// The intro's libmpv options, set in this order before libmpv starts: no on-screen controller, no
// default key bindings, the last frame stays, safe hardware decoding, and the volume (0..100).
KvoMpvOptionList kvoIntroMpvOptions(int volume);

// What the intro window reports to its controller.
enum class KvoIntroInput { leftClick, rightClick, escape, f11, close };

// The native intro's course: it runs from the moment the video is loaded until a left click,
// Escape or closing the window, or until 8.3 s have passed on the monotonic clock. F11 toggles the
// intro's fullscreen; the intro ends with the fullscreen state the main window starts with.
class KvoIntroController : public QObject {
    Q_OBJECT
public:
    static constexpr int maxDurationMs = 8300;

    KvoIntroController(KvoClock& clock, bool startFullscreen, QObject* parent = nullptr);
    ~KvoIntroController() override;

    // The video's load was issued: the time limit starts.
    void start();
    void handle(KvoIntroInput input);

    bool fullscreen() const { return m_fullscreen; }
    bool isDone() const { return m_done; }

Q_SIGNALS:
    void fullscreenChanged(bool fullscreen);
    // Once, with the final fullscreen state.
    void finished(bool fullscreen);

private:
    void finish();

    std::unique_ptr<KvoTimer> m_limit;
    bool m_fullscreen;
    bool m_done = false;
};
