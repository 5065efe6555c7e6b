#include "kvo_http_connection.h"

#include "util/kvo_clock.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTemporaryFile>

#include <algorithm>

#include <sys/socket.h>

namespace {

// Bytes of a streamed answer handed to the socket at once, and how much may wait in its buffer.
constexpr qint64 streamChunkBytes = 64 * 1024;
constexpr qint64 streamHighWaterBytes = 256 * 1024;
// Bytes of a streamed answer the system may hold on its side of the connection (set while one
// goes out, so a file travels at the network's pace).
constexpr int streamSendBufferBytes = 512 * 1024;
// Bytes read and dropped after the last answer before the connection is cut.
constexpr qint64 drainLimitBytes = 16 * 1024 * 1024;

// Runs unawaited, once per request: catches everything at its top. When the connection has gone
// by the time the answer is ready, the answer is dropped.
QCoro::Task<> serveRequest(QPointer<KvoHttpConnection> connection, KvoHttpHandler* handler,
                           KvoHttpServerRequest request) {
    KvoHttpServerResponse response;
    try {
        response = co_await handler->handle(std::move(request));
    } catch (const std::exception& error) {
        response = KvoHttpServerResponse::error(500, QString::fromUtf8(error.what()));
    } catch (...) {
        response = KvoHttpServerResponse::error(500, QStringLiteral("unbekannter Fehler"));
    }
    try {
        if (connection) {
            connection->answer(std::move(response));
        }
    } catch (...) {
        if (connection) {
            connection->forceClose();
        }
    }
}

} // namespace

KvoHttpConnection::KvoHttpConnection(QTcpSocket* socket, KvoHttpHandler& handler, KvoClock& clock,
                                     KvoHttpTimeouts timeouts, QString uploadDir, KvoFreeSpaceProbe freeBytes,
                                     LogSink log)
    : QObject(socket), m_socket(socket), m_handler(handler), m_clock(clock), m_uploadDir(std::move(uploadDir)),
      m_log(std::move(log)), m_timeouts(timeouts), m_timer(clock.createTimer()),
      m_parser(std::make_unique<KvoHttpRequestParser>(
          handler, socket->peerAddress(), m_uploadDir,
          KvoHttpRequestParser::Hooks{[socket]() { socket->write("HTTP/1.1 100 Continue\r\n\r\n"); },
                                      m_log, std::move(freeBytes)})) {
    m_timer->setSingleShot(true);
    // A client that keeps the server waiting too long loses its connection; nothing is answered,
    // as nothing is owed (or the answer could not be delivered).
    connect(m_timer.get(), &KvoTimer::timeout, this, &KvoHttpConnection::forceClose);
    wait(Waiting::Head);
    m_socket->setReadBufferSize(readAheadBytes);
    // The system takes only about the mark of the answers itself, so what the client does not
    // read piles up where bytesToWrite() counts it and the mark applies after a few answers, not
    // after the system's own buffer of several MB is full.
    m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, systemSendBufferBytes);
    // Answers are written whole: without this, the last piece of a larger answer waits for the
    // client's delayed acknowledgement (tens of milliseconds per request on a kept-alive connection).
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, &KvoHttpConnection::processInput);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this]() {
        const std::int64_t now = m_clock.monotonicMicros();
        m_longestWait = std::max(m_longestWait, now - m_lastProgress);
        m_lastProgress = now;
        if (m_state == State::Writing) {
            wait(Waiting::Transfer);
            pump();
        } else if (m_state == State::Sending) {
            wait(Waiting::Transfer);
            finishAnswer();
        } else if (m_state == State::Closing) {
            wait(Waiting::Transfer);
            closeWhenWritten();
        }
    });
    connect(m_socket, &QTcpSocket::disconnected, this, &KvoHttpConnection::onDisconnected);
    scheduleProcessInput();
}

KvoHttpConnection::~KvoHttpConnection() = default;

void KvoHttpConnection::forceClose() {
    if (m_state == State::Closed) {
        return;
    }
    m_state = State::Closed;
    wait(Waiting::Nothing);
    m_stream.reset();
    m_pieces.clear();
    m_hold.reset();
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    emit closed();
}

void KvoHttpConnection::onDisconnected() {
    if (m_state == State::Closed) {
        return;
    }
    m_state = State::Closed;
    wait(Waiting::Nothing);
    m_stream.reset();
    m_pieces.clear();
    m_hold.reset();
    m_socket->deleteLater();
    emit closed();
}

void KvoHttpConnection::wait(Waiting waiting) {
    m_waiting = waiting;
    switch (waiting) {
    case Waiting::Nothing:
        m_timer->stop();
        return;
    case Waiting::Head:
        m_timer->start(m_timeouts.headMs);
        return;
    case Waiting::NextRequest:
        m_timer->start(m_timeouts.idleMs);
        return;
    case Waiting::Transfer:
        m_timer->start(m_timeouts.transferMs);
        return;
    }
}

void KvoHttpConnection::setIdle(bool idle) {
    if (m_idle != idle) {
        m_idle = idle;
        emit idleChanged(idle);
    }
}

void KvoHttpConnection::scheduleProcessInput() {
    if (m_processScheduled) {
        return;
    }
    m_processScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            m_processScheduled = false;
            processInput();
        },
        Qt::QueuedConnection);
}

void KvoHttpConnection::processInput() {
    if (m_state == State::Draining) {
        drain();
        return;
    }
    if (m_state != State::Reading) {
        return;
    }
    // At most readAheadBytes are taken from the socket beyond what the parser has read, so a
    // connection that waits to send holds little of what its client has asked next.
    bool received = false;
    while (m_state == State::Reading) {
        if (m_input.size() < readAheadBytes) {
            const QByteArray more = m_socket->read(readAheadBytes - m_input.size());
            received = received || !more.isEmpty();
            m_input += more;
        }
        if (m_input.isEmpty()) {
            break;
        }
        KvoHttpRequestParser::Step step = m_parser->next(m_input);
        if (step.refusal) {
            refuse(std::move(*step.refusal));
            return;
        }
        if (step.request) {
            dispatch(std::move(*step.request), step.keepAlive);
        } else if (!m_input.isEmpty() || m_socket->bytesAvailable() == 0) {
            break; // the parser waits for more than has arrived
        }
    }
    if (m_state == State::Reading && m_parser->inMessage()) {
        // A request has begun: its head must be complete in time (trickling does not extend
        // that), then every byte of its body restarts the wait for the next one.
        setIdle(false);
        if (m_parser->headComplete()) {
            if (received) {
                wait(Waiting::Transfer);
            }
        } else if (m_waiting != Waiting::Head) {
            wait(Waiting::Head);
        }
    }
}

void KvoHttpConnection::dispatch(KvoHttpServerRequest request, bool keepAlive) {
    m_state = State::Handling;
    setIdle(false);
    wait(Waiting::Nothing); // the handler may take as long as it needs
    m_answerKeepAlive = keepAlive;
    m_requestMethod = request.method;
    if (request.bodyFile) {
        request.bodyFile->flush();
        request.bodyFile->seek(0);
    }
    serveRequest(QPointer<KvoHttpConnection>(this), &m_handler, std::move(request));
}

void KvoHttpConnection::refuse(KvoHttpServerResponse response) {
    // The rest of the input is not read: the connection ends after this answer.
    m_input.clear();
    m_requestMethod.clear();
    startAnswer(std::move(response), false);
}

void KvoHttpConnection::answer(KvoHttpServerResponse response) {
    if (m_state != State::Handling) {
        return;
    }
    const bool keepAlive = m_answerKeepAlive && !response.closeConnection;
    startAnswer(std::move(response), keepAlive);
}

void KvoHttpConnection::startAnswer(KvoHttpServerResponse response, bool keepAlive) {
    m_answerKeepAlive = keepAlive;
    m_hold = std::move(response.hold);
    m_lastProgress = m_clock.monotonicMicros();
    const bool bodyless = m_requestMethod == "HEAD" || kvoHttpStatusHasNoBody(response.status);
    const qint64 length = response.stream ? response.streamLength : response.bodyLength();
    QByteArray head = kvoHttpResponseHead(response, length, keepAlive);
    if (!bodyless && !response.stream) {
        // Head and body in one piece, so a small answer leaves in one send; the body's further
        // parts follow as they are, not copied.
        head += response.body;
        m_pieces.append(std::move(head));
        for (QByteArray& part : response.bodyParts) {
            if (!part.isEmpty()) {
                m_pieces.append(std::move(part));
            }
        }
        m_pieceOffset = 0;
        m_state = State::Writing;
        wait(Waiting::Transfer);
        pumpPieces();
        // Out now rather than on the next turn of the event loop. Only here: the socket does not
        // report bytesWritten from within its own report, so a flush while pieces are handed on
        // from bytesWritten could empty the socket's buffer with no report left to come back with.
        if (m_state != State::Closed) {
            m_socket->flush();
        }
        if (m_state != State::Closed) {
            emit answerStarted();
        }
        return;
    }
    m_socket->write(head);
    if (!bodyless && response.stream && length > 0) {
        m_stream = std::move(response.stream);
        m_streamLeft = length;
        m_state = State::Writing;
        m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, streamSendBufferBytes);
        wait(Waiting::Transfer);
        pump();
        return;
    }
    finishAnswer();
}

void KvoHttpConnection::pump() {
    if (!m_stream) {
        pumpPieces();
        return;
    }
    while (m_state == State::Writing && m_streamLeft > 0 && m_socket->bytesToWrite() < streamHighWaterBytes) {
        const QByteArray chunk = m_stream->read(qMin(streamChunkBytes, m_streamLeft));
        if (chunk.isEmpty()) {
            // The status is out already: the only way to tell the client is to end the connection.
            m_log(QStringLiteral("Datei konnte nicht vollständig gesendet werden: ") +
                  m_stream->errorString());
            forceClose();
            return;
        }
        m_socket->write(chunk);
        m_streamLeft -= chunk.size();
    }
    if (m_state == State::Writing && m_streamLeft <= 0) {
        finishAnswer();
    }
}

void KvoHttpConnection::pumpPieces() {
    while (m_state == State::Writing && !m_pieces.isEmpty() && m_socket->bytesToWrite() < answerWindowBytes) {
        const QByteArray& piece = m_pieces.first();
        const qint64 count = qMin(answerChunkBytes, piece.size() - m_pieceOffset);
        if (m_socket->write(piece.constData() + m_pieceOffset, count) != count) {
            forceClose(); // the socket has failed
            return;
        }
        m_pieceOffset += count;
        if (m_pieceOffset >= piece.size()) {
            m_pieces.removeFirst();
            m_pieceOffset = 0;
        }
    }
    if (m_state == State::Writing && m_pieces.isEmpty()) {
        finishAnswer();
    }
}

qint64 KvoHttpConnection::socketUnsentBytes() const {
    return m_state == State::Closed ? 0 : m_socket->bytesToWrite();
}

qint64 KvoHttpConnection::unsentBytes() const {
    qint64 bytes = socketUnsentBytes() - m_pieceOffset;
    for (const QByteArray& piece : m_pieces) {
        bytes += piece.size();
    }
    return bytes;
}

void KvoHttpConnection::finishAnswer() {
    if (m_state == State::Closed) {
        return; // the write failed and the socket went away meanwhile
    }
    if (m_stream) {
        m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, systemSendBufferBytes);
    }
    m_stream.reset();
    m_pieces.clear();
    m_pieceOffset = 0;
    m_hold.reset();
    m_streamLeft = 0;
    m_requestMethod.clear();
    if (!m_answerKeepAlive) {
        m_state = State::Closing;
        closeWhenWritten();
        return;
    }
    if (m_socket->bytesToWrite() > unsentMarkBytes) {
        // bytesWritten comes back here once the client has taken some.
        m_state = State::Sending;
        if (m_waiting != Waiting::Transfer) {
            wait(Waiting::Transfer);
        }
        return;
    }
    m_state = State::Reading;
    // A request that came in while this one was handled is read now; otherwise readyRead brings
    // the next one.
    if (!m_input.isEmpty() || m_socket->bytesAvailable() > 0) {
        wait(Waiting::Head);
        scheduleProcessInput();
        return;
    }
    wait(Waiting::NextRequest);
    setIdle(true);
}

qint64 KvoHttpConnection::unparsedBytes() const {
    return m_input.size() + m_socket->bytesAvailable();
}

void KvoHttpConnection::closeWhenWritten() {
    if (m_socket->bytesToWrite() > 0) {
        if (m_waiting != Waiting::Transfer) {
            wait(Waiting::Transfer);
        }
        return; // bytesWritten comes back here
    }
    m_state = State::Draining;
    wait(Waiting::Transfer);
    m_input.clear();
    m_drained = 0;
    if (::shutdown(static_cast<int>(m_socket->socketDescriptor()), SHUT_WR) != 0) {
        m_socket->disconnectFromHost();
        return;
    }
    drain();
}

void KvoHttpConnection::drain() {
    const qint64 read = m_socket->readAll().size();
    m_drained += read;
    if (m_drained > drainLimitBytes) {
        forceClose();
    } else if (read > 0) {
        wait(Waiting::Transfer);
    }
}
