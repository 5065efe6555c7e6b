/*
 * Turns the bytes of a connection into requests by driving http_parser, whose callbacks collect
 * one request at a time in State. Once the head is complete the handler's plan decides whether the
 * body is refused, kept in memory or written to a temporary file, and size and disk limits are
 * checked then and again as body bytes arrive. A callback that refuses leaves the answer in State
 * and stops the parser; next() picks it up, or hands out the finished request. Bytes behind a
 * finished request stay in the caller's buffer for a later call.
 */
#include "kvo_http_request_parser.h"

#include <QDir>
#include <QTemporaryFile>

#include <http_parser.h>

#include <algorithm>
#include <climits>

namespace {

KvoHttpServerResponse tooLarge(const char* what) {
    KvoHttpServerResponse response = KvoHttpServerResponse::error(413, QString::fromLatin1(what));
    // After a callback has stopped it, http_parser stays in its error state and reads no further
    // request, so the connection cannot go on.
    response.closeConnection = true;
    return response;
}

KvoHttpServerResponse insufficientStorage() {
    KvoHttpServerResponse response = KvoHttpServerResponse::error(507, QStringLiteral("insufficient_storage"));
    response.closeConnection = true;
    return response;
}

QString mebibytesText(qint64 bytes) {
    // Rounds down to whole mebibytes, so 1,572,864 bytes read as "1 MiB"; negative amounts show as
    // 0.
    return QString::number(std::max<qint64>(0, bytes) / (1024 * 1024)) + QStringLiteral(" MiB");
}

} // namespace

// The parser state of the request being read.
struct KvoHttpRequestParser::State {
    State(const KvoHttpHandler& handler, QHostAddress peerAddress, QString uploadDir, Hooks hooks)
        : handler(handler), peerAddress(std::move(peerAddress)), uploadDir(std::move(uploadDir)),
          hooks(std::move(hooks)) {
        http_parser_init(&parser, HTTP_REQUEST);
        // The static callbacks find their State through this pointer, so the object must stay at
        // its address; the parser class holds it on the heap.
        parser.data = this;
    }

    // Kept as a reference, so the handler has to outlive the parser.
    const KvoHttpHandler& handler;
    const QHostAddress peerAddress;
    const QString uploadDir;
    const Hooks hooks;
    http_parser parser;
    KvoHttpServerRequest request;
    bool inValue = false;
    // Counts the target, the header names and values and four bytes per header, but not the method
    // or version.
    qint64 headBytes = 0;
    KvoHttpBodyPlan plan;
    bool inMessage = false;    // a request has begun and is not complete yet
    bool headComplete = false; // its head is complete (its body is being read)
    bool messageComplete = false;
    bool keepAlive = true;
    std::optional<KvoHttpServerResponse> refusal;
    // A body planned as a file: the bytes its disk takes before the reserve is reached.
    std::optional<qint64> room;

    static State& of(http_parser* p) { return *static_cast<State*>(p->data); }

    // A callback returning non-zero stops the parser; refusal says what to answer then.
    bool countHead(size_t length) {
        headBytes += static_cast<qint64>(length);
        if (headBytes > kvoHttpMaxHeaderBytes) {
            refusal = tooLarge("headers_too_large");
            return false;
        }
        return true;
    }

    static int onMessageBegin(http_parser* p) {
        State& self = of(p);
        // Everything belonging to the previous request is reset here, so neither its size count
        // nor its disk room carries over to the next one on the same connection.
        self.request = KvoHttpServerRequest();
        self.inValue = false;
        self.headBytes = 0;
        self.plan = KvoHttpBodyPlan();
        self.room.reset();
        self.keepAlive = true;
        self.inMessage = true;
        self.headComplete = false;
        return 0;
    }

    static int onUrl(http_parser* p, const char* at, size_t length) {
        State& self = of(p);
        self.request.target.append(at, static_cast<qsizetype>(length));
        return self.countHead(length) ? 0 : -1;
    }

    static int onHeaderField(http_parser* p, const char* at, size_t length) {
        State& self = of(p);
        // http_parser may deliver a name or value in several pieces. A name piece opens a new
        // header only after a value piece or when there is none yet: "Ho" and "st" join into one
        // name, and the name following their value starts the next pair.
        if (self.inValue || self.request.headers.isEmpty()) {
            self.request.headers.append(QPair<QByteArray, QByteArray>());
            self.inValue = false;
            self.headBytes += 4; // ": " and the line break
        }
        self.request.headers.last().first.append(at, static_cast<qsizetype>(length));
        return self.countHead(length) ? 0 : -1;
    }

    static int onHeaderValue(http_parser* p, const char* at, size_t length) {
        State& self = of(p);
        if (self.request.headers.isEmpty()) {
            self.request.headers.append(QPair<QByteArray, QByteArray>());
        }
        self.inValue = true;
        self.request.headers.last().second.append(at, static_cast<qsizetype>(length));
        return self.countHead(length) ? 0 : -1;
    }

    static int onHeadersComplete(http_parser* p) {
        State& self = of(p);
        KvoHttpServerRequest& request = self.request;
        for (auto& [name, value] : request.headers) {
            name = name.trimmed();
            value = value.trimmed();
        }
        request.method = http_method_str(static_cast<http_method>(p->method));
        kvoSplitRequestTarget(request.target, &request.path, &request.query);
        request.peerAddress = self.peerAddress;
        self.keepAlive = http_should_keep_alive(p) != 0;
        self.plan = self.handler.planBody(request);
        // Moved before the refusal is checked, so a refused request owns the slot too and next()
        // lets go of it when it clears the request.
        request.hold = std::move(self.plan.hold);
        if (self.plan.refusal) {
            self.refusal = std::move(self.plan.refusal);
            self.refusal->closeConnection = true;
            // Must not be 1: from this callback http_parser takes 1 to mean that no body follows
            // and would parse on.
            return -1;
        }
        const bool chunked = (p->flags & F_CHUNKED) != 0;
        // http_parser reports ULLONG_MAX when there is no Content-Length. Such a body and a
        // chunked one have no size to check yet; onBody limits them as they arrive.
        const bool declared = !chunked && p->content_length != ULLONG_MAX;
        if (declared && p->content_length > static_cast<quint64>(self.plan.maxBytes)) {
            self.refusal = tooLarge("payload_too_large");
            return -1;
        }
        if (self.plan.mode == KvoHttpBodyPlan::Mode::File) {
            QDir().mkpath(self.uploadDir);
            if (self.hooks.freeBytes) {
                const qint64 free = self.hooks.freeBytes(self.uploadDir);
                // Goes negative when less than the reserve is free. It is clamped to 0 before the
                // unsigned comparison below, since a cast of -1 would give a huge number and let
                // any declared size through.
                self.room = free - kvoDiskReserveBytes;
                if (declared && p->content_length > static_cast<quint64>(std::max<qint64>(0, *self.room))) {
                    self.hooks.log(QStringLiteral("Upload abgelehnt, nicht genug freier Speicher: ") +
                                   mebibytesText(static_cast<qint64>(p->content_length)) +
                                   QStringLiteral(" angekündigt, ") + mebibytesText(free) +
                                   QStringLiteral(" frei"));
                    self.refusal = insufficientStorage();
                    return -1;
                }
            }
            // QTemporaryFile replaces the X's with a unique name and by default deletes the file
            // when destroyed, so a request dropped halfway leaves no upload behind.
            auto file = std::make_shared<QTemporaryFile>(self.uploadDir + QStringLiteral("/upload-XXXXXX"));
            if (!file->open()) {
                self.hooks.log(QStringLiteral("Upload-Datei konnte nicht angelegt werden: ") +
                               file->errorString());
                self.refusal = KvoHttpServerResponse::error(500, QStringLiteral("upload_failed"));
                self.refusal->closeConnection = true;
                return -1;
            }
            request.bodyFile = std::move(file);
        }
        // The client is told to send its body only after all the checks above have passed; a
        // refused one gets the final answer instead of the go-ahead.
        const bool hasBody = chunked || (p->content_length != ULLONG_MAX && p->content_length > 0);
        if (hasBody && request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
            self.hooks.sendContinue();
        }
        self.headComplete = true;
        return 0;
    }

    static int onBody(http_parser* p, const char* at, size_t length) {
        State& self = of(p);
        KvoHttpServerRequest& request = self.request;
        // Added before the checks, so the piece that crosses a limit is refused without being
        // stored. With a limit of 100 bytes and 90 received, a piece of 10 still passes and one of
        // 11 does not.
        request.bodySize += static_cast<qint64>(length);
        if (request.bodySize > self.plan.maxBytes) {
            self.refusal = tooLarge("payload_too_large");
            return -1;
        }
        // The room was measured once, when the head was complete; the total received is compared
        // with it, without asking the disk again for each piece.
        if (self.room && request.bodySize > *self.room) {
            self.hooks.log(QStringLiteral("Upload abgelehnt, nicht genug freier Speicher: ") +
                           mebibytesText(request.bodySize) + QStringLiteral(" empfangen"));
            self.refusal = insufficientStorage();
            return -1;
        }
        if (request.bodyFile) {
            // A short write counts as a failure as well, since the file would lack part of the
            // body.
            if (request.bodyFile->write(at, static_cast<qint64>(length)) != static_cast<qint64>(length)) {
                self.hooks.log(QStringLiteral("Upload konnte nicht gespeichert werden: ") +
                               request.bodyFile->errorString());
                self.refusal = KvoHttpServerResponse::error(500, QStringLiteral("upload_failed"));
                self.refusal->closeConnection = true;
                return -1;
            }
        } else {
            request.body.append(at, static_cast<qsizetype>(length));
        }
        return 0;
    }

    static int onMessageComplete(http_parser* p) {
        State& self = of(p);
        // Tells next() that the parser stopped because of the pause below and not because of
        // malformed input.
        self.messageComplete = true;
        self.inMessage = false;
        self.keepAlive = http_should_keep_alive(p) != 0;
        // One request at a time: the rest waits until this one is answered.
        http_parser_pause(p, 1);
        return 0;
    }

    static const http_parser_settings& settings() {
        // Built once and shared by all parsers; the init call clears the callbacks not set here.
        static const http_parser_settings value = []() {
            http_parser_settings s;
            http_parser_settings_init(&s);
            s.on_message_begin = &State::onMessageBegin;
            s.on_url = &State::onUrl;
            s.on_header_field = &State::onHeaderField;
            s.on_header_value = &State::onHeaderValue;
            s.on_headers_complete = &State::onHeadersComplete;
            s.on_body = &State::onBody;
            s.on_message_complete = &State::onMessageComplete;
            return s;
        }();
        return value;
    }
};

KvoHttpRequestParser::KvoHttpRequestParser(const KvoHttpHandler& handler, QHostAddress peerAddress,
                                           QString uploadDir, Hooks hooks)
    : d(std::make_unique<State>(handler, std::move(peerAddress), std::move(uploadDir), std::move(hooks))) {}

KvoHttpRequestParser::~KvoHttpRequestParser() = default;

bool KvoHttpRequestParser::inMessage() const {
    return d->inMessage;
}

bool KvoHttpRequestParser::headComplete() const {
    return d->headComplete;
}

KvoHttpRequestParser::Step KvoHttpRequestParser::next(QByteArray& input) {
    Step step;
    // http_parser takes a call with zero bytes as the end of the stream, so empty input must not
    // reach it.
    while (!input.isEmpty()) {
        const size_t parsed = http_parser_execute(&d->parser, &State::settings(), input.constData(),
                                                  static_cast<size_t>(input.size()));
        // Only the consumed bytes go. If two pipelined requests of 100 bytes each arrive together,
        // the first call leaves 100 bytes for the next.
        input.remove(0, static_cast<qsizetype>(qMin<size_t>(parsed, static_cast<size_t>(input.size()))));
        // Checked before the parser's own error: a callback that refuses also sets one, and the
        // client would get a 400 instead of the intended answer.
        if (d->refusal) {
            // The exchange empties the optional; a plain move would leave it engaged, and the next
            // call would refuse again.
            step.refusal = std::exchange(d->refusal, std::nullopt);
            // Lets go of the half-read request together with its upload file and slot.
            d->request = KvoHttpServerRequest();
            return step;
        }
        if (d->messageComplete) {
            d->messageComplete = false;
            // Lifting the pause clears HPE_PAUSED, without which the following call would stop at
            // once.
            http_parser_pause(&d->parser, 0);
            step.request = std::exchange(d->request, KvoHttpServerRequest());
            step.keepAlive = d->keepAlive;
            return step;
        }
        const auto error = static_cast<http_errno>(d->parser.http_errno);
        // http_parser has a head limit of its own, which also covers bytes that countHead does not
        // see; both limits give the same 413.
        if (error == HPE_HEADER_OVERFLOW) {
            step.refusal = tooLarge("headers_too_large");
            d->request = KvoHttpServerRequest();
            return step;
        }
        if (error != HPE_OK) {
            // The parser's description goes to the log, while the client sees just "bad_request".
            d->hooks.log(QStringLiteral("Nativer Serverfehler: ") +
                         QString::fromLatin1(http_errno_description(error)));
            step.refusal = KvoHttpServerResponse::error(400, QStringLiteral("bad_request"));
            step.refusal->closeConnection = true;
            d->request = KvoHttpServerRequest();
            return step;
        }
        // Without progress the loop would spin forever on the same bytes.
        if (parsed == 0) {
            break;
        }
    }
    // A step with neither request nor refusal means more input is needed; what was read so far
    // stays in the state.
    return step;
}
