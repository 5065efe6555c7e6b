#pragma once

#include "util/kvo_http_client.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTemporaryFile;

// One request as the host server hands it to its routes. Everything but the body is known when the
// head has arrived; the body is complete by the time a route sees the request.
struct KvoHttpServerRequest {
    QByteArray method;      // as sent, e.g. "GET"
    QByteArray target;      // the request target as sent
    QByteArray path;        // the target's path, still percent-encoded ("/" when it has none)
    QByteArray query;       // the raw query without "?", empty when there is none
    KvoHttpHeaders headers; // in the order they arrived, names and values trimmed
    QHostAddress peerAddress;

    // The body read into memory (empty when the body went to a file).
    QByteArray body;
    // The body streamed to a temporary file, for routes that take large uploads; null otherwise.
    // The file is open and removed when the last holder lets it go.
    std::shared_ptr<QTemporaryFile> bodyFile;
    // Bytes of the body, wherever it went.
    qint64 bodySize = 0;
    // A busy slot the request holds from its head on (KvoHttpBodyPlan::hold); the router keeps it
    // held until the answer has been sent.
    std::shared_ptr<void> hold;

    // The value of a header field, case-insensitive; the values of a repeated field joined by ", ".
    QByteArray header(const QByteArray& name) const { return kvoHttpHeader(headers, name); }
    bool hasHeader(const QByteArray& name) const;

    // Query values, decoded ("+" is a blank, percent escapes as UTF-8), in their order.
    QStringList queryValues(const QString& key) const;
    // The first value of a key; nullopt when the key is absent.
    std::optional<QString> queryValue(const QString& key) const;

    // Whether the connection comes from 127.0.0.0/8.
    bool isFromLoopback() const;
};

// Splits a request target into its path (still encoded) and its query; an absolute-form target
// ("http://host/p?q") gives its path too. The path is "/" when the target has none.
void kvoSplitRequestTarget(const QByteArray& target, QByteArray* path, QByteArray* query);
