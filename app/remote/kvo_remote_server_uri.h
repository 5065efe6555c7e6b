#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

// The host address a user typed, as the remote connects to it: scheme, host and port only.
// Blanks anywhere are removed; without an exact "http://" or "https://" in front, "http://" is put
// there; the port is the one given unless it is the scheme's own default (80, 443), else 8000.
// Path, query and fragment are dropped. None for an empty text or one without a host.
std::optional<QUrl> normalizeServerUri(const QString& text);

// The text stored as the last host URL: the URI's text without one trailing "/".
QString remoteServerUrlText(const QUrl& serverUri);

// One query parameter; the value is percent-encoded as it is (no value is ever lost to "+", "&",
// "=" or "#").
using KvoRemoteQuery = QList<QPair<QString, QString>>;

// The host's URI with the path replaced and exactly these query parameters (none: no query).
QUrl remoteApiUrl(const QUrl& serverUri, const QString& path, const KvoRemoteQuery& query = {});

// A change marker as query text: a plain decimal with as many digits as it needs to read back the
// same value, never in exponent form ("1765700000.123", "0.5", "12").
QString remoteMarkerText(double value);
