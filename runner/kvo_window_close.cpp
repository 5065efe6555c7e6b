#include "kvo_window_close.h"

#include <QEvent>
#include <QObject>
#include <QWindow>

#include <utility>

namespace {

// Watches the window's close events; lets each one close it, then asks to quit.
class KvoWindowCloseWatch final : public QObject {
public:
    KvoWindowCloseWatch(QWindow& window, std::function<void()> quit)
        : QObject(&window), m_window(window), m_quit(std::move(quit)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Also the close of every window with which the application's own quit begins: the
        // application ends once, whatever asked for it first.
        if (watched == &m_window && event->type() == QEvent::Close) {
            m_quit();
        }
        return false;
    }

private:
    QWindow& m_window;
    std::function<void()> m_quit;
};

} // namespace

void kvoQuitOnWindowClose(QWindow& window, std::function<void()> quit) {
    window.installEventFilter(new KvoWindowCloseWatch(window, std::move(quit)));
}
