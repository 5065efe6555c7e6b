#pragma once

// The input driver of the end-to-end tests: a local socket over which a test process taps, holds,
// drags and types into this program's window as a user would, reads a property of an item and
// saves a grab of the window. Built only into test builds, and off unless the environment names
// its socket (KVO_TEST_INPUT_SOCKET). It never calls into a state object: everything it does goes
// through the window's own event delivery.
//
// Requests and answers are one JSON object per line. Items are found by objectName in the
// window's item tree (the first visible match, or the index-th visible match with "index").
//   {"op":"find","name":N}                      → {"ok":true,"visible":b,"clipped":b,"x","y",
//                                               "width","height"} ("clipped": its centre lies outside
//                                               an ancestor that clips it; the pointer ops below
//                                               refuse such a point)
//   {"op":"tap","name":N}                       press and release at the item's centre
//                                               → {"ok":true,"takenBy":who grabbed the press}
//   {"op":"press","name":N} / {"op":"release"}  a press held across other requests, released
//                                               where it went down (the finger stays put)
//   {"op":"hold","name":N,"ms":M}               press, M ms, release; answers after the release
//   {"op":"drag","name":N,"dx":X,"dy":Y,"ms":M} press at the centre, move in steps, release
//   {"op":"wheel","name":N,"dy":D}              a wheel turn of D (120 a notch; negative: down)
//                                               over the item's centre
//   {"op":"type","text":T}                      key events for each character to the focus item
//   {"op":"key","key":"Return"|"Escape"|"Tab"|"Backspace"|"End"}
//   {"op":"read","name":N,"property":P}         → {"ok":true,"value":V}
//   {"op":"timer"}                              → {"ok":true,"waitedMs":how long a 0 ms timer took}
//   {"op":"clipboard"}                          → {"ok":true,"value":the clipboard's text}
//   {"op":"grab","path":P}                      the window's frame as PNG
//   {"op":"resize","width":W,"height":H}        the window's size, out of fullscreen (its minimum
//                                               size is lifted)
//   {"op":"close"}                              closes the window as its close button does
//                                               (answered before it closes)
// A failed request answers {"ok":false,"error":text}. A request's "id", when it has one, comes
// back in its answer: a client that gave up waiting for one answer can tell it from the next.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocalServer>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <memory>
#include <optional>

class QLocalSocket;
class QQuickItem;
class QQuickWindow;

class KvoInputDriver : public QObject {
    Q_OBJECT
public:
    KvoInputDriver(QQuickWindow& window, QString socketPath, QObject* parent = nullptr);
    ~KvoInputDriver() override;

    // Listens on the socket (owner-only); false with the reason otherwise.
    bool listen(QString* why);

    // The items with this objectName in the window's tree, visible ones first, in tree order.
    static QList<QQuickItem*> findItems(QQuickItem* root, const QString& name);

private:
    void accept();
    void readFrom(QLocalSocket* socket);
    // Answers now, or later (hold, drag) through replyTo().
    void handle(QLocalSocket* socket, const QJsonObject& request);
    // The answer to the request being handled.
    void reply(QLocalSocket* socket, const QJsonObject& answer) { replyTo(socket, m_requestId, answer); }
    void replyTo(QLocalSocket* socket, const QJsonValue& id, QJsonObject answer);
    QQuickItem* itemFor(const QJsonObject& request, QString* why) const;
    // Delivers one mouse event; answers who holds the pointer afterwards.
    QString sendMouse(int type, QPointF scenePoint, bool leftDown);
    void sendKey(int key, const QString& text);

    QQuickWindow& m_window;
    QString m_socketPath;
    QLocalServer m_server;
    // Where a held press went down.
    std::optional<QPointF> m_pressedAt;
    // The "id" of the request being handled (undefined when it has none).
    QJsonValue m_requestId;
};

// Starts the driver when KVO_TEST_INPUT_SOCKET names a socket; none otherwise or when it cannot
// listen (logged).
std::unique_ptr<KvoInputDriver> kvoStartInputDriverFromEnvironment(QQuickWindow& window);
