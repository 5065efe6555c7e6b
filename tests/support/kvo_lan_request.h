#pragma once

// A request as the server hands it to a route, from a device on the LAN (not loopback).

#include "server/kvo_http_server_request.h"

#include <QHostAddress>

inline KvoHttpServerRequest kvoLanRequest(const QByteArray& method, const QByteArray& path,
                                          const QByteArray& query = {}, const QByteArray& body = {}) {
    KvoHttpServerRequest request;
    request.method = method;
    request.path = path;
    request.query = query;
    request.body = body;
    request.peerAddress = QHostAddress(QStringLiteral("192.168.1.30"));
    return request;
}
