#pragma once

#include "kvo_http_handler.h"
#include "kvo_http_request_parser.h"

#include "util/kvo_free_space.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class KvoClock;
class KvoTimer;
class QIODevice;
class QTcpSocket;

// How long the server waits for a client. A connection that waits longer is closed.
struct KvoHttpTimeouts {
    // The head of a request, from the connection's start or from the first byte of a later request
    // on it until the head is complete; trickling bytes does not extend it.
    int headMs = 10'000;
    // A kept-alive connection waiting for its next request.
    int idleMs = 30'000;
    // Without a byte moving: of a body being received, of an answer being sent, of what the client
    // still sends after the last answer.
    int transferMs = 30'000;
};

// One client connection of the host server. Requests are read by KvoHttpRequestParser and served
// one at a time: while a request is being answered, and after it while more than unsentMarkBytes
// of its answer waits to be sent, the bytes of the next ones (keep-alive or pipelined) wait
// unparsed, at most readAheadBytes of them read from the system, so a client is slowed down rather
// than buffered, whether it sends faster than it is answered or reads its answers slower than it
// asks. The system's send buffer of the connection is kept small (systemSendBufferBytes; larger
// while a file is streamed), so the answers a client does not read soon wait where the mark counts
// them. Answers go out in request order.
//
// An answer's body is handed to the socket in pieces of answerChunkBytes as the client takes them,
// never more than answerWindowBytes ahead: the rest waits in the answer's own bytes, which a body
// part shared with a cache does not copy, so a client that does not read costs the host its window
// and not a copy of its answer.
//
// A request the parser refuses (caps, the handler's plan, malformed input) is answered with the
// refusal and the connection ends.
//
// Ending a connection: once the last answer is written, the sending side is shut (the client
// sees the end of the answer) and whatever the client still sends - the rest of a refused upload -
// is read and dropped until it closes, up to a limit; closing with unread input at once would make
// the system reset the connection and the client could lose the answer.
//
// Time-outs (KvoHttpTimeouts) run on the clock's timers; none runs while the handler works.
//
// The connection is a child of its socket and ends with it; the socket is deleted (later) once it
// has disconnected or been closed by force.
class KvoHttpConnection final : public QObject {
    Q_OBJECT
public:
    using LogSink = std::function<void(const QString&)>;

    // The next request is read only once less than this of the answers so far waits to be taken
    // by the system, so a client that sends and never reads holds about one answer, not all of them.
    static constexpr qint64 unsentMarkBytes = 64 * 1024;
    // The most of a client's next requests read ahead and kept unparsed.
    static constexpr qint64 readAheadBytes = 32 * 1024;
    // The send buffer asked of the system for the connection (it reserves twice as much, part of
    // it for its own bookkeeping): about the mark of answer bytes.
    static constexpr int systemSendBufferBytes = 32 * 1024;
    // What an answer hands to its socket at once, and how much of it may wait there.
    static constexpr qint64 answerChunkBytes = 32 * 1024;
    static constexpr qint64 answerWindowBytes = 64 * 1024;

    // handler and clock must outlive the connection. uploadDir is where streamed bodies are kept;
    // freeBytes (when set) tells how much its disk still takes.
    KvoHttpConnection(QTcpSocket* socket, KvoHttpHandler& handler, KvoClock& clock, KvoHttpTimeouts timeouts,
                      QString uploadDir, KvoFreeSpaceProbe freeBytes, LogSink log);
    ~KvoHttpConnection() override;

    // Ends the connection at once; an answer still being prepared or streamed is dropped.
    void forceClose();
    bool isClosed() const { return m_state == State::Closed; }
    // Waiting for a request of which nothing has arrived yet (a new or kept-alive connection).
    bool isIdle() const { return m_idle; }
    // What the client has sent that is not parsed yet, in this connection and in its socket's
    // buffer.
    qint64 unparsedBytes() const;

    // The answer to the request being handled (called once per request by the serving task).
    void answer(KvoHttpServerResponse response);

    // The bytes of answers its client has not taken yet: those waiting in the socket and those of
    // the answer being sent not handed to the socket yet.
    qint64 unsentBytes() const;
    // The bytes waiting in the socket alone.
    qint64 socketUnsentBytes() const;
    // The pieces of the answer being sent that are not wholly handed to the socket: each is held
    // until its last byte is, and a piece shared with a cache or another answer is the same bytes.
    const QList<QByteArray>& unsentPieces() const { return m_pieces; }
    // When the client last took a byte of an answer, or the current answer began (the clock's
    // monotonic microseconds).
    std::int64_t lastProgressMicros() const { return m_lastProgress; }
    // The longest its client has made it wait between two bytes taken (or from an answer's start to
    // its first byte taken), over all its answers: a client reading slowly over a large TCP window
    // takes its bytes in steps seconds apart (microseconds).
    std::int64_t longestWaitMicros() const { return m_longestWait; }

Q_SIGNALS:
    // The connection has ended, by either side.
    void closed();
    // isIdle() has changed.
    void idleChanged(bool idle);
    // An answer has begun to go out: what the connection holds has grown.
    void answerStarted();

private:
    enum class State {
        Reading,  // parsing the next request
        Handling, // a handler works on the current request
        Writing,  // an answer's body is going out in pieces, or a streamed one
        Sending,  // an answer is out of our hands but more than unsentMarkBytes of it waits to be
                  // taken by the system: the next request is read once it has gone
        Closing,  // the last answer is going out
        Draining, // the last answer is out and our side is shut: what the client still sends is
                  // read and dropped until it closes, so the answer is not lost to a reset
        Closed,
    };

    void processInput();
    void scheduleProcessInput();
    void dispatch(KvoHttpServerRequest request, bool keepAlive);
    void refuse(KvoHttpServerResponse response);
    void startAnswer(KvoHttpServerResponse response, bool keepAlive);
    void pump();
    void pumpPieces();
    void finishAnswer();
    void closeWhenWritten();
    void drain();
    void onDisconnected();
    // What the connection waits for, and so which time-out runs.
    enum class Waiting { Nothing, Head, NextRequest, Transfer };
    // Starts (or restarts) the time-out of what the connection waits for now.
    void wait(Waiting waiting);
    void setIdle(bool idle);

    QTcpSocket* m_socket;
    KvoHttpHandler& m_handler;
    KvoClock& m_clock;
    QString m_uploadDir;
    LogSink m_log;
    KvoHttpTimeouts m_timeouts;
    std::unique_ptr<KvoTimer> m_timer;
    Waiting m_waiting = Waiting::Nothing;
    bool m_idle = true;
    std::unique_ptr<KvoHttpRequestParser> m_parser;
    QByteArray m_input; // read from the socket, not parsed yet
    State m_state = State::Reading;
    bool m_processScheduled = false;
    bool m_answerKeepAlive = true;
    QByteArray m_requestMethod;
    std::shared_ptr<QIODevice> m_stream;
    qint64 m_streamLeft = 0;
    // The answer's bytes not handed to the socket yet, and how much of the first is handed.
    QList<QByteArray> m_pieces;
    qint64 m_pieceOffset = 0;
    std::int64_t m_lastProgress = 0;
    std::int64_t m_longestWait = 0;
    // What the answer being sent holds (KvoHttpServerResponse::hold).
    std::shared_ptr<void> m_hold;
    qint64 m_drained = 0;
};
