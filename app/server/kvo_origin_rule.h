#pragma once

#include "kvo_http_server_request.h"

#include <QString>

// Requests from web pages of other sites, in two forms:
//
// Request forgery: a page of another site makes a browser POST to the host. Programs (remotes,
// peers, the host itself) send no Origin header, and the web remote page is served by the host
// itself, so a POST to a route that changes state and carries an Origin other than the server's
// own ("http://" followed by the request's Host) is refused.
//
// Loopback privileges: pushed state, role changes, power actions without an open dialog and the
// sync debug look belong to the host's own programs, which send no Origin. A browser on this
// machine sends one with every POST (and with every request a script makes across origins), also
// for a page of the host's own origin, so any Origin header takes the privileges away: a file of
// the library opened in that browser must not gain them.
//
// DNS rebinding: a page of another site whose name was made to resolve to this machine is, to the
// browser, its own origin; its requests carry that name as Host (and as Origin). So a route that
// changes state takes a request only when its Host names this machine: an IP literal (IPv4, or
// IPv6 in brackets), "localhost", or the machine's own name with or without ".local", in any case,
// each with an optional port.

// Whether the path (exact, still encoded) is one of the routes that change state.
bool kvoIsStateChangingPath(const QByteArray& path);

// Whether a Host header value names this machine as above; localHostName is the machine's name
// (QHostInfo::localHostName()). An empty or malformed value does not.
bool kvoIsOwnHostHeader(const QByteArray& host, const QString& localHostName);

// Whether a request comes from this machine (127.0.0.0/8) and carries no Origin header.
bool kvoHasLoopbackPrivilege(const KvoHttpServerRequest& request);

// Whether the request must be refused with 403 by the rules above. OPTIONS is never refused.
bool kvoIsForeignOriginStateChange(const KvoHttpServerRequest& head, const QString& localHostName);
