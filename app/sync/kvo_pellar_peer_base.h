#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The port of a peer's server when an address names none.
inline constexpr int kvoPellarDefaultPort = 8000;

// A typed or scanned peer address as a base URI (scheme, host and port, the port always set;
// no path, query or fragment), or none when the text names no host. A JSON object's "url" (else
// "target") stands in for the text when it is not blank; white space anywhere is dropped; a text
// without "http://" or "https://" is taken as http.
std::optional<QUrl> kvoNormalizePellarPeerBase(const QString& text);

// The base URI's text form: "http://10.0.0.7:9000", no trailing "/".
QString kvoPellarPeerBaseText(const QUrl& base);

// The address of a path on the peer: the base's scheme, host and port (8000 when it has none).
QUrl kvoPellarPeerUri(const QUrl& base, const QString& path);

// The host of a base address as the journal and the log name it (an IPv6 host without brackets);
// the text itself when it does not parse.
QString kvoPellarPeerHost(const QString& baseAddress);
