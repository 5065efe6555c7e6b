/*
 * Plays the start-up video in a window of its own and holds the caller until it is over. The
 * window decides nothing itself: it passes keys, clicks and close requests to the controller as
 * inputs. The controller answers with fullscreenChanged, which the window applies, and with
 * finished, which ends the local event loop. When the settings, the file or the video support rule
 * the intro out, no window is made.
 */
#include "kvo_native_intro.h"

#include "kvo_intro_controller.h"
#include "kvo_startup_preferences.h"

#include "main/kvo_mpv_video_item.h"
#include "util/kvo_clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The intro's window: black, the video filling it, its input going to the controller.
class KvoIntroWindow final : public QQuickWindow {
public:
    explicit KvoIntroWindow(KvoIntroController& controller) : m_controller(controller) {
        setTitle(QStringLiteral("Korvanto"));
        setColor(Qt::black);
        resize(1280, 720);
        video = new KvoMpvVideoItem(contentItem());
        const auto fit = [this]() { video->setSize(contentItem()->size()); };
        connect(contentItem(), &QQuickItem::widthChanged, video, fit);
        connect(contentItem(), &QQuickItem::heightChanged, video, fit);
        // The two signals tell only of later size changes, so the size the window already has is
        // applied by hand once.
        fit();
        connect(&controller, &KvoIntroController::fullscreenChanged, this, &KvoIntroWindow::applyFullscreen);
    }

    void applyFullscreen(bool on) {
        if (on) {
            showFullScreen();
        } else {
            showNormal();
        }
    }

    KvoMpvVideoItem* video = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            m_controller.handle(KvoIntroInput::escape);
        } else if (event->key() == Qt::Key_F11 && !event->isAutoRepeat()) {
            // Repeats of a held key are left out, since each one would toggle the fullscreen
            // again.
            m_controller.handle(KvoIntroInput::f11);
        }
        QQuickWindow::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            m_controller.handle(KvoIntroInput::leftClick);
        } else if (event->button() == Qt::RightButton) {
            m_controller.handle(KvoIntroInput::rightClick);
        }
        QQuickWindow::mousePressEvent(event);
    }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::Close) {
            // The window stays until the intro is over; closing only ends it.
            m_controller.handle(KvoIntroInput::close);
            // Ignoring the event and returning before the base class sees it keeps the window
            // open; the controller's finished signal is what ends the loop.
            event->ignore();
            return true;
        }
        return QQuickWindow::event(event);
    }

private:
    KvoIntroController& m_controller;
};

} // namespace

QString kvoNativeIntroVideoPath(const QString& programDir) {
    return programDir + QStringLiteral("/data/mirel_assets/korvanto_runtime/static/media/intro.mp4");
}

bool kvoPlayNativeIntro(bool defaultFullscreen, QPointer<QWindow>& frontWindow) {
    const KvoStartupPreferences preferences = kvoReadStartupPreferences(defaultFullscreen);
    if (!preferences.introEnabled) {
        return preferences.startFullscreen;
    }
    const QString video = kvoNativeIntroVideoPath(QCoreApplication::applicationDirPath());
    if (!QFileInfo(video).isFile() || !KvoMpvVideoItem::videoAvailable()) {
        return preferences.startFullscreen;
    }

    // Locals are destroyed in reverse order: the window goes before the controller it refers to,
    // and the controller before its clock. Keep this order.
    KvoRealClock clock;
    KvoIntroController controller(clock, preferences.startFullscreen);
    KvoIntroWindow window(controller);
    window.video->setMpvOptions(kvoIntroMpvOptions(preferences.introVolume));
    window.video->setSource(video);
    window.applyFullscreen(preferences.startFullscreen);
    window.requestActivate();
    // The QPointer turns null by itself when the window is destroyed on return, so the caller
    // keeps no dangling pointer.
    frontWindow = &window;

    QEventLoop loop;
    QObject::connect(&controller, &KvoIntroController::finished, &loop, &QEventLoop::quit);
    window.video->play();
    controller.start();
    qInfo("Korvanto: Intro gestartet");
    loop.exec();
    qInfo("Korvanto: Intro beendet");
    return controller.fullscreen();
}
