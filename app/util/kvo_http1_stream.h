#pragma once

#include "kvo_http_client.h"

#include <QByteArray>
#include <QFile>

#include <memory>

class QTcpSocket;
struct http_parser;

// A plain-HTTP/1.1 request over its own QTcpSocket: one connection per request ("Connection: close"),
// the answer read with http-parser (Content-Length, chunked and read-until-close bodies, interim 1xx
// answers skipped). The connect timer stops when the socket is connected; the response timer runs
// from then and starts over with every part of the request written, so it has its full time from
// the last byte of the request until the head is parsed. Internal to KvoHttpClient.
class KvoHttp1Stream final : public KvoHttpStream {
public:
    // Takes over the socket and starts connecting.
    KvoHttp1Stream(KvoClock& clock, const KvoHttpRequest& request, QTcpSocket* socket);
    ~KvoHttp1Stream() override;

    // The bytes sent for the request ("Host", "Content-Length" and "Connection: close" set here), or
    // empty with *problem set when the request cannot be written as HTTP/1.1.
    static QByteArray serialize(const KvoHttpRequest& request, QString* problem);

protected:
    void stopTransport() override;

private:
    struct Parser;
    friend struct Parser;

    void onConnected();
    void onReadable();
    void onClosed();
    void feed(const char* data, qsizetype size);
    // Hands the socket the next pieces of a body file while little of the request waits.
    void writeBodyFile();

    QTcpSocket* m_socket;
    QByteArray m_requestBytes;
    std::unique_ptr<QFile> m_bodyFile;
    std::unique_ptr<Parser> m_parser;
    bool m_stopped = false;
};
