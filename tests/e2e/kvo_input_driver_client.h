#pragma once

// The test side of the program's input driver: taps, holds, drags, typing, property reads and
// grabs in another process's window over its local socket. Every request waits for its answer
// with a deadline while this process's event loop keeps running (a server in the test answers
// meanwhile).
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocalSocket>
#include <QTimer>

#include <optional>

class KvoInputDriverClient {
public:
    // Connects, trying again until the program listens or the deadline passes.
    bool connectTo(const QString& socketPath, int deadlineMs) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < deadlineMs) {
            m_socket.connectToServer(socketPath);
            if (m_socket.waitForConnected(1000)) {
                return true;
            }
            m_socket.abort();
            spin(50);
        }
        return false;
    }

    // One request; the answer, or an error answer when none came in time. Each request carries
    // an id the answer echoes: an answer that comes after its request gave up (a hold or drag the
    // program finished late) is dropped instead of being read as the answer to the next one.
    QJsonObject request(QJsonObject request, int deadlineMs = 30000) {
        const double id = static_cast<double>(++m_lastId);
        request.insert(QStringLiteral("id"), id);
        m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
        QElapsedTimer elapsed;
        elapsed.start();
        for (;;) {
            while (m_socket.canReadLine()) {
                const QJsonObject answer = QJsonDocument::fromJson(m_socket.readLine()).object();
                if (answer.value(QStringLiteral("id")) == QJsonValue(id)) {
                    return answer;
                }
                ++m_staleAnswers;
            }
            if (elapsed.elapsed() >= deadlineMs || m_socket.state() != QLocalSocket::ConnectedState) {
                return QJsonObject{{QStringLiteral("ok"), false},
                                   {QStringLiteral("error"), QStringLiteral("no answer from the program")}};
            }
            m_socket.waitForReadyRead(10);
            spin(0);
        }
    }
    // Answers dropped because their request had given up on them.
    int staleAnswers() const { return m_staleAnswers; }

    static bool ok(const QJsonObject& answer) { return answer.value(QStringLiteral("ok")).toBool(); }
    static QString error(const QJsonObject& answer) { return answer.value(QStringLiteral("error")).toString(); }

    // `count` taps at once (2: a double tap).
    QJsonObject tap(const QString& name, int index = 0, int count = 1) {
        return request({{QStringLiteral("op"), QStringLiteral("tap")}, {QStringLiteral("name"), name},
                        {QStringLiteral("index"), index}, {QStringLiteral("count"), count}});
    }
    QJsonObject hold(const QString& name, int ms) {
        return request({{QStringLiteral("op"), QStringLiteral("hold")}, {QStringLiteral("name"), name},
                        {QStringLiteral("ms"), ms}});
    }
    QJsonObject press(const QString& name) {
        return request({{QStringLiteral("op"), QStringLiteral("press")}, {QStringLiteral("name"), name}});
    }
    QJsonObject release() { return request({{QStringLiteral("op"), QStringLiteral("release")}}); }
    // The wheel turned over the item at the fraction `fy` of its height.
    QJsonObject wheel(const QString& name, int dy, double fy = 0.5) {
        return request({{QStringLiteral("op"), QStringLiteral("wheel")},
                        {QStringLiteral("name"), name},
                        {QStringLiteral("dy"), dy},
                        {QStringLiteral("fy"), fy}});
    }
    // The program's clipboard text, none when the driver does not answer.
    std::optional<QString> clipboard() {
        const QJsonObject answer = request({{QStringLiteral("op"), QStringLiteral("clipboard")}});
        return ok(answer) ? std::optional<QString>(answer.value(QStringLiteral("value")).toString()) : std::nullopt;
    }
    QJsonObject type(const QString& text) {
        return request({{QStringLiteral("op"), QStringLiteral("type")}, {QStringLiteral("text"), text}});
    }
    QJsonObject key(const QString& key) {
        return request({{QStringLiteral("op"), QStringLiteral("key")}, {QStringLiteral("key"), key}});
    }
    QJsonObject find(const QString& name, int index = 0) {
        return request({{QStringLiteral("op"), QStringLiteral("find")}, {QStringLiteral("name"), name},
                        {QStringLiteral("index"), index}});
    }
    // Shown, and its centre not cut off by a box around it (a list's box, a panel still growing
    // open): a finger can touch it there.
    bool canTouch(const QString& name, int index = 0) {
        const QJsonObject found = find(name, index);
        return ok(found) && found.value(QStringLiteral("visible")).toBool() &&
               !found.value(QStringLiteral("clipped")).toBool();
    }
    // The property's value, none when the item or the property is missing.
    std::optional<QJsonValue> read(const QString& name, const QString& property, int index = 0) {
        const QJsonObject answer = request({{QStringLiteral("op"), QStringLiteral("read")},
                                            {QStringLiteral("name"), name},
                                            {QStringLiteral("index"), index},
                                            {QStringLiteral("property"), property}});
        return ok(answer) ? std::optional<QJsonValue>(answer.value(QStringLiteral("value"))) : std::nullopt;
    }
    // How long a 0 ms timer took in the program (its timers still run), none without an answer.
    std::optional<double> timerDelayMs(int deadlineMs) {
        const QJsonObject answer = request({{QStringLiteral("op"), QStringLiteral("timer")}}, deadlineMs);
        return ok(answer) ? std::optional<double>(answer.value(QStringLiteral("waitedMs")).toDouble()) : std::nullopt;
    }
    QJsonObject grab(const QString& path) {
        return request({{QStringLiteral("op"), QStringLiteral("grab")}, {QStringLiteral("path"), path}});
    }
    // Closes the program's window as its close button does.
    QJsonObject closeWindow() { return request({{QStringLiteral("op"), QStringLiteral("close")}}); }
    QJsonObject resize(int width, int height) {
        return request({{QStringLiteral("op"), QStringLiteral("resize")}, {QStringLiteral("width"), width},
                        {QStringLiteral("height"), height}});
    }

private:
    static void spin(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QLocalSocket m_socket;
    qint64 m_lastId = 0;
    int m_staleAnswers = 0;
};
