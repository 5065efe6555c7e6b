/*
 * Sends one request over a socket and turns the bytes that come back into a head, body pieces and
 * an end for the base stream. The constructor serializes the request and opens a body file before
 * connecting, so a bad request fails without a connection. Once connected, the head goes out and
 * the file follows in pieces, driven by the socket's bytesWritten(). Incoming bytes pass through
 * feed() into the parser, whose callbacks call headArrived() and bodyArrived(); feed() itself then
 * decides between complete() and fail().
 */
#include "kvo_http1_stream.h"

#include <QFileInfo>

#include <QTcpSocket>

#include <http_parser.h>

namespace {

bool hasLineBreak(const QByteArray& text) {
    return text.contains('\r') || text.contains('\n');
}

bool isOneOf(const QByteArray& name, std::initializer_list<const char*> names) {
    for (const char* candidate : names) {
        if (name.compare(candidate, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// The parser state of one answer. Its callbacks only hand results to the stream, which emits its
// signals later from the event loop, so a slot deleting the stream cannot pull the parser away.
struct KvoHttp1Stream::Parser {
    explicit Parser(KvoHttp1Stream* owner) : owner(owner) {
        http_parser_init(&parser, HTTP_RESPONSE);
        parser.data = this;
    }

    KvoHttp1Stream* owner;
    http_parser parser;
    KvoHttpHeaders headers;
    // Tells a further piece of the same name from the start of a new field, as the parser may
    // deliver names and values in pieces.
    bool inValue = false;
    bool interim = false; // reading a 1xx answer that a final one follows
    bool messageComplete = false;

    static Parser& of(http_parser* p) { return *static_cast<Parser*>(p->data); }

    // A callback returning non-zero stops the parser; the stream has finished then.
    static int onHeaderField(http_parser* p, const char* at, size_t length) {
        Parser& self = of(p);
        // A name after a value opens a new pair, otherwise the piece continues the last name:
        // "Con", "tent-Type", then a value give one pair. Repeated fields stay separate pairs.
        if (self.inValue || self.headers.isEmpty()) {
            self.headers.append(QPair<QByteArray, QByteArray>());
            self.inValue = false;
        }
        self.headers.last().first.append(at, static_cast<qsizetype>(length));
        return 0;
    }

    static int onHeaderValue(http_parser* p, const char* at, size_t length) {
        Parser& self = of(p);
        if (self.headers.isEmpty()) {
            self.headers.append(QPair<QByteArray, QByteArray>());
        }
        self.inValue = true;
        self.headers.last().second.append(at, static_cast<qsizetype>(length));
        return 0;
    }

    static int onHeadersComplete(http_parser* p) {
        Parser& self = of(p);
        KvoHttpHeaders headers = std::exchange(self.headers, {});
        self.inValue = false;
        const int status = static_cast<int>(p->status_code);
        // With 100 followed by 200, the fields of the 100 are dropped and only the 200 reaches
        // headArrived(). 101 counts as final, because no further HTTP/1.1 answer follows it.
        if (status >= 100 && status < 200 && status != 101) {
            self.interim = true;
            return 0;
        }
        for (auto& [name, value] : headers) {
            name = name.trimmed();
            value = value.trimmed();
        }
        self.owner->headArrived(status, std::move(headers));
        // headArrived() may already have failed the stream over a declared length above the limit;
        // no body is parsed then.
        if (self.owner->isFinished()) {
            return -1;
        }
        // The answer to HEAD declares a body that does not follow.
        return self.owner->method() == "HEAD" ? 1 : 0;
    }

    static int onBody(http_parser* p, const char* at, size_t length) {
        Parser& self = of(p);
        return self.owner->bodyArrived(QByteArray(at, static_cast<qsizetype>(length))) ? 0 : -1;
    }

    static int onMessageComplete(http_parser* p) {
        Parser& self = of(p);
        if (self.interim) {
            self.interim = false;
            return 0;
        }
        self.messageComplete = true;
        // Anything after the answer is not read.
        http_parser_pause(p, 1);
        return 0;
    }

    static const http_parser_settings& settings() {
        // One table serves all streams: the callbacks are static and find their own state through
        // the parser's data pointer.
        static const http_parser_settings value = []() {
            http_parser_settings s;
            http_parser_settings_init(&s);
            s.on_header_field = &Parser::onHeaderField;
            s.on_header_value = &Parser::onHeaderValue;
            s.on_headers_complete = &Parser::onHeadersComplete;
            s.on_body = &Parser::onBody;
            s.on_message_complete = &Parser::onMessageComplete;
            return s;
        }();
        return value;
    }
};

QByteArray KvoHttp1Stream::serialize(const KvoHttpRequest& request, QString* problem) {
    const auto refuse = [problem](const QString& why) {
        if (problem) {
            *problem = why;
        }
        return QByteArray();
    };
    const QByteArray method = request.method.isEmpty() ? QByteArray("GET") : request.method;
    if (method.contains(' ') || hasLineBreak(method)) {
        return refuse(QStringLiteral("Ungültige Methode: ") + QString::fromLatin1(method));
    }
    QByteArray target =
        request.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/')) {
        target.prepend('/');
    }
    QByteArray host = request.url.host(QUrl::FullyEncoded).toLatin1();
    // Only an IPv6 literal has a colon here; QUrl returns it without brackets, so ::1 with port
    // 8080 becomes [::1]:8080.
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    if (const int port = request.url.port(); port != -1 && port != 80) {
        host += ':' + QByteArray::number(port);
    }

    QByteArray fields;
    bool hasHost = false;
    for (const auto& [name, value] : request.headers) {
        // A line break would end the field early and turn the rest into a line of its own, so the
        // whole request is refused.
        if (name.isEmpty() || name.contains(':') || name.contains(' ') || hasLineBreak(name) ||
            hasLineBreak(value)) {
            return refuse(QStringLiteral("Ungültiges Header-Feld: ") + QString::fromLatin1(name));
        }
        // Framing is this client's business.
        if (isOneOf(name, {"content-length", "transfer-encoding", "connection"})) {
            continue;
        }
        // A Host field from the caller is kept as given and suppresses the one derived from the
        // URL.
        hasHost = hasHost || isOneOf(name, {"host"});
        fields += name + ": " + value + "\r\n";
    }

    QByteArray bytes = method + ' ' + target + " HTTP/1.1\r\n";
    if (!hasHost) {
        bytes += "Host: " + host + "\r\n";
    }
    bytes += fields;
    // A body file takes precedence over request.body, which is then ignored. Its size is announced
    // here but its content is read later, so the file must keep that size until it is sent.
    if (!request.bodyFile.isEmpty()) {
        const QFileInfo file(request.bodyFile);
        if (!file.isFile()) {
            return refuse(QStringLiteral("Datei nicht gefunden: ") + request.bodyFile);
        }
        bytes += "Content-Length: " + QByteArray::number(file.size()) + "\r\n";
    } else if (!request.body.isEmpty() || isOneOf(method, {"POST", "PUT", "PATCH"})) {
        bytes += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    }
    bytes += "Connection: close\r\n\r\n";
    if (request.bodyFile.isEmpty()) {
        bytes += request.body;
    }
    return bytes;
}

KvoHttp1Stream::KvoHttp1Stream(KvoClock& clock, const KvoHttpRequest& request, QTcpSocket* socket)
    : KvoHttpStream(clock, request), m_socket(socket ? socket : new QTcpSocket),
      m_parser(std::make_unique<Parser>(this)) {
    m_socket->setParent(this);
    QString problem;
    m_requestBytes = serialize(request, &problem);
    // A valid request has at least a request line, so empty bytes always mean refusal. Failing
    // inside the constructor still reaches the caller, as finished() is queued.
    if (m_requestBytes.isEmpty()) {
        fail(QStringLiteral("network"), problem);
        return;
    }
    if (!request.bodyFile.isEmpty()) {
        m_bodyFile = std::make_unique<QFile>(request.bodyFile);
        if (!m_bodyFile->open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("network"), QStringLiteral("Datei konnte nicht gelesen werden: ") +
                                                m_bodyFile->errorString());
            return;
        }
    }
    connect(m_socket, &QTcpSocket::connected, this, &KvoHttp1Stream::onConnected);
    // Each write that gets out restarts the response timer and makes room for the next piece of
    // the file.
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this]() {
        requestProgress();
        writeBodyFile();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &KvoHttp1Stream::onReadable);
    connect(m_socket, &QTcpSocket::disconnected, this, &KvoHttp1Stream::onClosed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The peer closing is the normal end of a body without a declared length, so the parser
        // decides whether the answer was whole. If disconnected() follows, onClosed() finds the
        // stream finished and returns.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            onClosed();
        } else {
            fail(QStringLiteral("network"), m_socket->errorString());
        }
    });
    m_socket->connectToHost(request.url.host(), static_cast<quint16>(request.url.port(80)));
}

KvoHttp1Stream::~KvoHttp1Stream() {
    // Never inside one of the socket's signals (the stream's own signals come from the event loop),
    // so the socket can go right away.
    m_socket->disconnect(this);
    // Deleting the socket also takes it off this object's child list, so the QObject destructor
    // does not delete it again.
    delete m_socket;
}

void KvoHttp1Stream::stopTransport() {
    // This may run inside one of the socket's signals: close it, delete it with the stream.
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    // Disconnected before abort(), which can emit disconnected() at once and would call back into
    // the stream while it is finishing.
    m_socket->disconnect(this);
    m_socket->abort();
}

void KvoHttp1Stream::onConnected() {
    // Comes before the first write, because requestProgress() has no effect until this has moved
    // the stream on to awaiting the head.
    connectionMade();
    m_socket->write(m_requestBytes);
    writeBodyFile();
}

void KvoHttp1Stream::writeBodyFile() {
    constexpr qint64 pieceBytes = 256 * 1024;
    if (!m_bodyFile || m_stopped || isFinished()) {
        return;
    }
    // Tops up to less than two pieces, so a large file never sits in memory whole. With 200 bytes
    // of head waiting, one piece of 262144 is added and the loop stops at 262344, until
    // bytesWritten() calls again.
    while (!m_bodyFile->atEnd() && m_socket->bytesToWrite() < pieceBytes) {
        const QByteArray piece = m_bodyFile->read(pieceBytes);
        // Not at the end and yet nothing read means a read error; going on would loop without
        // progress.
        if (piece.isEmpty()) {
            fail(QStringLiteral("network"), QStringLiteral("Datei konnte nicht gelesen werden: ") +
                                                m_bodyFile->errorString());
            return;
        }
        m_socket->write(piece);
    }
    if (m_bodyFile->atEnd()) {
        // Closes the file and makes later bytesWritten() calls return at the top. An empty file
        // gets here without writing anything.
        m_bodyFile.reset();
    }
}

void KvoHttp1Stream::onReadable() {
    const QByteArray data = m_socket->readAll();
    feed(data.constData(), data.size());
}

void KvoHttp1Stream::onClosed() {
    if (isFinished()) {
        return;
    }
    // Bytes that came just before the close may still be buffered and may complete the answer, so
    // they are parsed before the end is signalled.
    onReadable();
    feed(nullptr, 0); // the end of the connection: ends a body that runs until the close
    // Still unfinished when the connection closed before an answer began, which the parser does
    // not report as an error.
    if (!isFinished()) {
        fail(QStringLiteral("network"),
             QStringLiteral("Verbindung beendet, bevor die Antwort vollständig war"));
    }
}

void KvoHttp1Stream::feed(const char* data, qsizetype size) {
    // An empty read has a non-null pointer and is dropped here, since length 0 tells the parser
    // that the connection has ended. Only the null pointer from onClosed() passes with size 0.
    if (isFinished() || (size == 0 && data)) {
        return;
    }
    http_parser_execute(&m_parser->parser, &Parser::settings(), data, static_cast<size_t>(size));
    if (isFinished()) {
        return; // a callback ended it, e.g. the body grew too large
    }
    // Checked before the error code: onMessageComplete() pauses the parser, which sets an error
    // code even though the answer is whole.
    if (m_parser->messageComplete) {
        complete();
        return;
    }
    if (const auto error = static_cast<http_errno>(m_parser->parser.http_errno); error != HPE_OK) {
        fail(QStringLiteral("network"),
             QStringLiteral("Ungültige Antwort: ") + QString::fromLatin1(http_errno_description(error)));
    }
}
