#pragma once

#include "kvo_http_handler.h"

#include "util/kvo_free_space.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Turns the bytes one client sends into requests, with http-parser, one request at a time: after a
// complete request it stops, and the bytes of the next ones (keep-alive or pipelined) stay unread
// until it is asked again. It owns no socket, so it can be fed any bytes.
//
// Caps: a head larger than kvoHttpMaxHeaderBytes, or a body larger than the plan's maxBytes, is
// refused with 413 {"ok": false, "error": ...}; a body planned as a file that would leave less than
// kvoDiskReserveBytes free on the upload folder's disk with 507 "insufficient_storage" (a declared
// Content-Length before any of the body is read); a request the handler refuses in its plan is
// refused with that refusal; malformed input with 400 "bad_request". After a refusal the
// connection is to end: the parser reads nothing more.
class KvoHttpRequestParser {
public:
    struct Hooks {
        // The client waits for "100 Continue" before it sends its body.
        std::function<void()> sendContinue;
        std::function<void(const QString&)> log;
        // The free bytes of the upload folder's disk; unset: not checked.
        KvoFreeSpaceProbe freeBytes;
    };

    // What one call to next() found; at most one of request and refusal is set, neither when the
    // bytes so far do not finish a request.
    struct Step {
        std::optional<KvoHttpServerRequest> request;
        bool keepAlive = true; // whether the connection may stay open after the answer
        std::optional<KvoHttpServerResponse> refusal;
    };

    // handler must outlive the parser. Bodies planned as files go to temporary files in uploadDir.
    KvoHttpRequestParser(const KvoHttpHandler& handler, QHostAddress peerAddress, QString uploadDir,
                         Hooks hooks);
    ~KvoHttpRequestParser();
    KvoHttpRequestParser(const KvoHttpRequestParser&) = delete;
    KvoHttpRequestParser& operator=(const KvoHttpRequestParser&) = delete;

    // Parses from the front of input and removes what it has read.
    Step next(QByteArray& input);

    // A request has begun and is not complete yet.
    bool inMessage() const;
    // The head of that request is complete (its body is being read).
    bool headComplete() const;

private:
    struct State;
    std::unique_ptr<State> d;
};
