#pragma once

#include "kvo_http_server_request.h"

// Browser request forgery: a web page of another site may make a browser POST to the host. Programs
// (remotes, peers, the host itself) send no Origin header, and the web remote page is served by the
// host itself, so a POST to a route that changes state and carries an Origin other than the
// server's own ("http://" followed by the request's Host) is refused.

// Whether the path (exact, still encoded) is one of the routes that change state.
bool kvoIsStateChangingPath(const QByteArray& path);

// Whether the request must be refused with 403 by the rule above.
bool kvoIsForeignOriginStateChange(const KvoHttpServerRequest& head);
