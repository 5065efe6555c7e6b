/*
 * Serves a local socket on which tests steer the window: each line is one JSON object with an
 * "op", and each answer is one line of JSON. readFrom() splits the input into requests and
 * handle() carries them out, first the ops that need no item, then those that look one up by
 * object name. Pointer and key input is made as Qt events and sent straight to the window.
 * "timer", "hold" and "drag" answer later from a timer, so they carry their own copy of the
 * request's id and a guarded pointer to the socket. m_pressedAt is the one held press that
 * "press", "hold", "drag" and "release" share.
 */
#include "kvo_input_driver.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonValue>
#include <QKeyEvent>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// A request line longer than this ends the connection: the tests send short objects.
constexpr qsizetype kvoInputDriverLineLimit = 64 * 1024;

QJsonObject kvoInputDriverError(const QString& why) {
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}};
}

QJsonObject kvoInputDriverOk() {
    return QJsonObject{{QStringLiteral("ok"), true}};
}

// Walks the item tree depth first, parent before children, and also descends into hidden items.
// Both lists keep that order.
void kvoCollectItems(QQuickItem* item, const QString& name, QList<QQuickItem*>& visible,
                     QList<QQuickItem*>& hidden) {
    if (item->objectName() == name) {
        (item->isVisible() ? visible : hidden).append(item);
    }
    for (QQuickItem* child : item->childItems()) {
        kvoCollectItems(child, name, visible, hidden);
    }
}

// Who took a press: the grabbing item or handler with its nearest named item, so a test that
// finds its tap lost can tell what was on top.
QString kvoInputDriverTaker(QObject* grabber) {
    if (!grabber) {
        return QStringLiteral("nobody");
    }
    QString text = QString::fromLatin1(grabber->metaObject()->className());
    // Follows the QObject parents, because a grabber may be a handler, which is not an item and
    // has no parent item.
    for (QObject* object = grabber; object; object = object->parent()) {
        if (!object->objectName().isEmpty()) {
            return text + QStringLiteral(" in ") + object->objectName();
        }
    }
    return text;
}

// Whether the scene point lies outside an ancestor that clips the item (a list's box, a panel that
// grows open): a finger there touches whatever lies below, not the item.
bool kvoClippedAt(const QQuickItem* item, QPointF scenePoint) {
    // Starts at the parent: the item's own clip cuts its children, not itself. Each ancestor tests
    // the point in its own coordinates, so scaling and rotation are taken into account.
    for (const QQuickItem* ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor->clip() && !ancestor->contains(ancestor->mapFromScene(scenePoint))) {
            return true;
        }
    }
    return false;
}

// The time a real pointer's event carries: Qt Quick tells a second tap from a double tap (and a
// tap from a long press) by it, and an event made here would carry 0 otherwise.
quint64 kvoInputDriverNow() {
    return static_cast<quint64>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The named keys a request may ask for; other names give nothing and are refused by the caller.
std::optional<int> kvoDriverKey(const QString& name) {
    if (name == QLatin1String("Return")) {
        return Qt::Key_Return;
    }
    if (name == QLatin1String("Escape")) {
        return Qt::Key_Escape;
    }
    if (name == QLatin1String("Tab")) {
        return Qt::Key_Tab;
    }
    if (name == QLatin1String("Backspace")) {
        return Qt::Key_Backspace;
    }
    if (name == QLatin1String("End")) {
        return Qt::Key_End;
    }
    return std::nullopt;
}

} // namespace

KvoInputDriver::KvoInputDriver(QQuickWindow& window, QString socketPath, QObject* parent)
    : QObject(parent), m_window(window), m_socketPath(std::move(socketPath)) {
    connect(&m_server, &QLocalServer::newConnection, this, &KvoInputDriver::accept);
}

KvoInputDriver::~KvoInputDriver() {
    m_server.close();
}

bool KvoInputDriver::listen(QString* why) {
    // Clears a socket file left behind by a run that ended without closing, which would otherwise
    // make listen() fail with the address in use.
    QLocalServer::removeServer(m_socketPath);
    // Limits access to the user running the program; it takes effect only if set before listen().
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_socketPath)) {
        *why = m_server.errorString();
        return false;
    }
    return true;
}

QList<QQuickItem*> KvoInputDriver::findItems(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> visible;
    QList<QQuickItem*> hidden;
    if (root) {
        kvoCollectItems(root, name, visible, hidden);
    }
    // Visible items come first, so index 0 means a visible one if there is any: with a hidden A
    // before a visible B of the same name, index 0 is B and index 1 is A.
    return visible + hidden;
}

void KvoInputDriver::accept() {
    // One signal may stand for several waiting connections, so the loop takes them all.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // Deletion is deferred because the socket itself is still emitting the signal at this
        // point.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    }
}

void KvoInputDriver::readFrom(QLocalSocket* socket) {
    // One signal may bring several requests or half of one; an unfinished line stays in the
    // socket's buffer until its end arrives.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(kvoInputDriverLineLimit).trimmed();
        if (line.isEmpty()) {
            continue;
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        // Set before handling, since the ops that answer later copy it; the next request
        // overwrites it. A request without an id leaves it undefined, and its answer carries none.
        m_requestId = document.isObject() ? document.object().value(QStringLiteral("id")) : QJsonValue::Undefined;
        if (!document.isObject()) {
            reply(socket, kvoInputDriverError(QStringLiteral("not a JSON object")));
            continue;
        }
        handle(socket, document.object());
    }
    // What is left here has no line end yet. Beyond 65,536 bytes the connection is dropped, so
    // that an endless line can't fill the memory.
    if (socket->bytesAvailable() > kvoInputDriverLineLimit) {
        socket->abort();
    }
}

void KvoInputDriver::replyTo(QLocalSocket* socket, const QJsonValue& id, QJsonObject answer) {
    if (!id.isUndefined()) {
        answer.insert(QStringLiteral("id"), id);
    }
    // A late answer may find its socket gone (a null pointer here) or disconnected; it is then
    // dropped.
    if (socket && socket->state() == QLocalSocket::ConnectedState) {
        // Compact JSON holds no raw line break, so the one added marks the end of the answer.
        socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
    }
}

QQuickItem* KvoInputDriver::itemFor(const QJsonObject& request, QString* why) const {
    const QString name = request.value(QStringLiteral("name")).toString();
    const QList<QQuickItem*> items = findItems(m_window.contentItem(), name);
    const int index = request.value(QStringLiteral("index")).toInt(0);
    // Covers both a name that matches nothing and an index past the last match; both are answered
    // with the same text.
    if (index < 0 || index >= items.size()) {
        *why = QStringLiteral("no item named ") + name;
        return nullptr;
    }
    return items.at(index);
}

QString KvoInputDriver::sendMouse(int type, QPointF scenePoint, bool leftDown) {
    const auto eventType = static_cast<QEvent::Type>(type);
    // The button that caused the event, none for a move, as opposed to the buttons held after it,
    // which leftDown gives: a release has the left button as its cause and no button down.
    const Qt::MouseButton button = eventType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(eventType, scenePoint, scenePoint, m_window.mapToGlobal(scenePoint), button,
                      leftDown ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier,
                      QPointingDevice::primaryPointingDevice());
    event.setTimestamp(kvoInputDriverNow());
    QCoreApplication::sendEvent(&m_window, &event);
    // The delivery is synchronous, so the event already knows its grabber when sendEvent()
    // returns.
    return kvoInputDriverTaker(event.exclusiveGrabber(event.point(0)));
}

void KvoInputDriver::sendKey(int key, const QString& text) {
    // Press and release go to the window, which passes them on to the item with the focus.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&m_window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&m_window, &release);
}

void KvoInputDriver::handle(QLocalSocket* socket, const QJsonObject& request) {
    const QString op = request.value(QStringLiteral("op")).toString();
    QString why;
    // Needs no item, because the finger goes up where it went down, even if the pressed item has
    // since vanished.
    if (op == QLatin1String("release")) {
        if (!m_pressedAt) {
            reply(socket, kvoInputDriverError(QStringLiteral("nothing is pressed")));
            return;
        }
        // The held press is cleared before the event is sent, so whatever the release sets off
        // finds no press held.
        sendMouse(QEvent::MouseButtonRelease, *std::exchange(m_pressedAt, std::nullopt), false);
        reply(socket, kvoInputDriverOk());
        return;
    }
    if (op == QLatin1String("type")) {
        for (const QChar character : request.value(QStringLiteral("text")).toString()) {
            // Qt's codes for Latin letters and digits equal the upper-case character: "a" gives
            // 65, Qt::Key_A. Other characters are sent with key 0 and count through their text
            // alone.
            const int key = character.isLetterOrNumber() ? character.toUpper().unicode() : 0;
            sendKey(key, QString(character));
        }
        reply(socket, kvoInputDriverOk());
        return;
    }
    if (op == QLatin1String("key")) {
        const std::optional<int> key = kvoDriverKey(request.value(QStringLiteral("key")).toString());
        if (!key) {
            reply(socket, kvoInputDriverError(QStringLiteral("unknown key")));
            return;
        }
        // Return carries the carriage return as its text, as a real key press does; the other
        // named keys are sent without text.
        sendKey(*key, *key == Qt::Key_Return ? QStringLiteral("\r") : QString());
        reply(socket, kvoInputDriverOk());
        return;
    }
    if (op == QLatin1String("timer")) {
        // Answered from a timer: whether (and how soon) the program's timers still run.
        QElapsedTimer waited;
        waited.start();
        // A delay of 0 runs at the next turn of the event loop, so waitedMs is how long the loop
        // took to get there. The lambda holds a copy of the started clock.
        QTimer::singleShot(0, this, [this, target = QPointer<QLocalSocket>(socket), id = m_requestId, waited] {
            replyTo(target, id,
                    QJsonObject{{QStringLiteral("ok"), true},
                                {QStringLiteral("waitedMs"), static_cast<double>(waited.elapsed())}});
        });
        return;
    }
    if (op == QLatin1String("clipboard")) {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        reply(socket, QJsonObject{{QStringLiteral("ok"), true},
                                  {QStringLiteral("value"), clipboard ? clipboard->text() : QString()}});
        return;
    }
    if (op == QLatin1String("grab")) {
        const QString path = request.value(QStringLiteral("path")).toString();
        const QImage image = m_window.grabWindow();
        // The format is given explicitly, so the file is a PNG whatever its suffix. An empty grab
        // and a failed save get the same error.
        if (image.isNull() || !image.save(path, "PNG")) {
            reply(socket, kvoInputDriverError(QStringLiteral("grab not saved: ") + path));
            return;
        }
        reply(socket, kvoInputDriverOk());
        return;
    }
    if (op == QLatin1String("close")) {
        // As the window manager's close button asks: the answer goes out first, the window may end
        // the program.
        reply(socket, kvoInputDriverOk());
        socket->flush();
        m_window.close();
        return;
    }
    if (op == QLatin1String("resize")) {
        const int width = request.value(QStringLiteral("width")).toInt();
        const int height = request.value(QStringLiteral("height")).toInt();
        // A missing or non-numeric size reads as 0 and is refused here too.
        if (width <= 0 || height <= 0) {
            reply(socket, kvoInputDriverError(QStringLiteral("size must be positive")));
            return;
        }
        // A device's window: out of fullscreen, and smaller than the desktop's minimum if asked.
        if (m_window.windowStates() & (Qt::WindowFullScreen | Qt::WindowMaximized)) {
            m_window.showNormal();
        }
        m_window.setMinimumSize(QSize(1, 1));
        m_window.resize(width, height);
        reply(socket, kvoInputDriverOk());
        return;
    }

    // From here on every op needs an item, so a misspelt op without a matching name is answered
    // with the missing item, not as an unknown op.
    QQuickItem* item = itemFor(request, &why);
    if (!item) {
        reply(socket, kvoInputDriverError(why));
        return;
    }
    // Where the finger goes down: the item's centre, or the point at the fractions "fx", "fy" of its
    // size (a drag handle beside the controls a card's centre may hold).
    const double fx = std::clamp(request.value(QStringLiteral("fx")).toDouble(0.5), 0.0, 1.0);
    // Missing fractions mean 0.5, and values outside 0 to 1 are pulled to the edge. On an item of
    // 200 x 40, "fx" 0.25 alone gives the point (50, 20).
    const double fy = std::clamp(request.value(QStringLiteral("fy")).toDouble(0.5), 0.0, 1.0);
    const QPointF centre = item->mapToScene(QPointF(item->width() * fx, item->height() * fy));
    // "find" and "read" stand before the visibility tests, so that hidden and clipped items can be
    // inspected as well.
    if (op == QLatin1String("find")) {
        const QPointF topLeft = item->mapToScene(QPointF(0, 0));
        reply(socket, QJsonObject{{QStringLiteral("ok"), true},
                                  {QStringLiteral("visible"), item->isVisible()},
                                  {QStringLiteral("clipped"), kvoClippedAt(item, centre)},
                                  {QStringLiteral("x"), topLeft.x()},
                                  {QStringLiteral("y"), topLeft.y()},
                                  {QStringLiteral("width"), item->width()},
                                  {QStringLiteral("height"), item->height()}});
        return;
    }
    if (op == QLatin1String("read")) {
        const QString property = request.value(QStringLiteral("property")).toString();
        // Names neither declared nor set dynamically give an invalid value, which tells a missing
        // property from an empty one.
        const QVariant value = item->property(property.toUtf8().constData());
        if (!value.isValid()) {
            reply(socket, kvoInputDriverError(QStringLiteral("no property ") + property));
            return;
        }
        reply(socket, QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("value"), QJsonValue::fromVariant(value)}});
        return;
    }
    // From here on the ops send pointer input. The window delivers it by position, so at a hidden
    // or clipped item something else would receive it; the request fails instead.
    if (!item->isVisible()) {
        reply(socket, kvoInputDriverError(QStringLiteral("item is hidden")));
        return;
    }
    if (kvoClippedAt(item, centre)) {
        reply(socket, kvoInputDriverError(QStringLiteral("item is clipped at that point")));
        return;
    }
    if (op == QLatin1String("tap")) {
        // "count" taps in one go: a double tap that no round trip can stretch.
        const int count = std::clamp(request.value(QStringLiteral("count")).toInt(1), 1, 3);
        QString taker;
        // The pairs follow each other without returning to the event loop. With several taps the
        // answer names the taker of the last press.
        for (int i = 0; i < count; ++i) {
            taker = sendMouse(QEvent::MouseButtonPress, centre, true);
            sendMouse(QEvent::MouseButtonRelease, centre, false);
        }
        reply(socket, QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("takenBy"), taker}});
        return;
    }
    if (op == QLatin1String("wheel")) {
        // One notch of a mouse wheel is 120; a negative "dy" turns it towards the user, which
        // moves a list's content up to show what lies below.
        const QPoint angle(0, request.value(QStringLiteral("dy")).toInt(-120));
        // The empty pixel delta and the missing scroll phase make this a plain wheel rather than a
        // touchpad.
        QWheelEvent event(centre, m_window.mapToGlobal(centre), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        event.setTimestamp(kvoInputDriverNow());
        QCoreApplication::sendEvent(&m_window, &event);
        reply(socket, kvoInputDriverOk());
        return;
    }
    if (op == QLatin1String("press") || op == QLatin1String("hold")) {
        // There is one pointer, so a second press has to wait until the first is released.
        if (m_pressedAt) {
            reply(socket, kvoInputDriverError(QStringLiteral("a press is already held")));
            return;
        }
        // Noted before the event goes out, so that code run by the press already sees it as held.
        m_pressedAt = centre;
        const QString taker = sendMouse(QEvent::MouseButtonPress, centre, true);
        if (op == QLatin1String("press")) {
            reply(socket, QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("takenBy"), taker}});
            return;
        }
        // Without "ms" the release follows at the next turn of the event loop; negative times
        // count as 0.
        const int ms = std::max(0, request.value(QStringLiteral("ms")).toInt());
        QTimer::singleShot(ms, this, [this, target = QPointer<QLocalSocket>(socket), id = m_requestId] {
            // A "release" request may have ended the hold in the meantime; then no second release
            // is sent, but the hold is still answered.
            if (m_pressedAt) {
                sendMouse(QEvent::MouseButtonRelease, *std::exchange(m_pressedAt, std::nullopt), false);
            }
            replyTo(target, id, kvoInputDriverOk());
        });
        return;
    }
    if (op == QLatin1String("drag")) {
        if (m_pressedAt) {
            reply(socket, kvoInputDriverError(QStringLiteral("a press is already held")));
            return;
        }
        const QPointF delta(request.value(QStringLiteral("dx")).toDouble(), request.value(QStringLiteral("dy")).toDouble());
        const int ms = std::max(0, request.value(QStringLiteral("ms")).toInt(300));
        constexpr int stepMs = 16;
        // The default 300 ms gives 18 moves of 16 ms. At least four are made, even for 0 ms, so
        // the path has points between its ends.
        const int steps = std::max(4, ms / stepMs);
        m_pressedAt = centre;
        sendMouse(QEvent::MouseButtonPress, centre, true);
        // Owned by the driver, so an unfinished drag ends with it; a finished one deletes its
        // timer itself.
        auto* timer = new QTimer(this);
        timer->setInterval(stepMs);
        // The lambda's copies are constant, so the counter that grows from tick to tick lives
        // behind a pointer.
        auto step = std::make_shared<int>(0);
        connect(timer, &QTimer::timeout, this, [this, timer, step, steps, centre, delta,
                                                target = QPointer<QLocalSocket>(socket), id = m_requestId] {
            ++*step;
            // Computed from the starting point each time, so rounding doesn't add up and the last
            // step lands on the full distance: "dx" 180 in 18 steps moves 10 per tick.
            const QPointF point = centre + delta * (static_cast<double>(*step) / steps);
            sendMouse(QEvent::MouseMove, point, true);
            if (*step < steps) {
                return;
            }
            timer->stop();
            // Deferred, because this code is running inside the timer's own signal.
            timer->deleteLater();
            m_pressedAt.reset();
            // The release goes to the point of the last move, so the pointer doesn't jump as it is
            // let go.
            sendMouse(QEvent::MouseButtonRelease, point, false);
            replyTo(target, id, kvoInputDriverOk());
        });
        timer->start();
        return;
    }
    // Reached when the item was found, is visible and is not clipped at the point, but no op
    // matched.
    reply(socket, kvoInputDriverError(QStringLiteral("unknown op ") + op));
}

std::unique_ptr<KvoInputDriver> kvoStartInputDriverFromEnvironment(QQuickWindow& window) {
    const QString path = qEnvironmentVariable("KVO_TEST_INPUT_SOCKET");
    // An unset and an empty variable count alike: no driver is made and no socket is opened.
    if (path.isEmpty()) {
        return nullptr;
    }
    // Made without a QObject parent, so the returned pointer is the sole owner.
    auto driver = std::make_unique<KvoInputDriver>(window, path);
    QString why;
    // A socket that can't be opened is logged and gives no driver, the same result as when none
    // was asked for.
    if (!driver->listen(&why)) {
        qWarning("Korvanto: Testeingabe nicht erreichbar: %s", qPrintable(why));
        return nullptr;
    }
    qInfo("Korvanto: Testeingabe bereit");
    return driver;
}
