#pragma once

#include "kvo_busy_slots.h"
#include "kvo_http_handler.h"
#include "kvo_server_route.h"
#include "kvo_static_files.h"

#include "util/kvo_clock.h"

#include <array>
#include <functional>

// A route's operation. It gets its own copy of the request and may wait for anything; an exception
// becomes a 500 answer {"ok": false, "error": its text}.
using KvoRouteHandler = std::function<QCoro::Task<KvoHttpServerResponse>(KvoHttpServerRequest)>;

// The host server's router. Routes are tested in the order of KvoServerRoute by exact equality of
// the still-encoded path; a route whose method (or sender) does not match falls through to the
// ones after it, and so to the static files and the final 404.
//
// Every route has a replaceable handler (setHandler). The routes that need no page state are built
// in: Ping, CacheVersion, the 405 of PellarEventsOther, RootRedirect, IndexPage and StaticFiles. All
// others answer through notImplementedRoute() until the page installs its handler; no other route
// ever answers for them.
//
// Before a body is read, the router decides how: the package import streams its body (up to
// kvoHttpMaxFileBodyBytes) to a temporary file; commands, the host name, remote profiles and the
// power dialog read at most kvoHttpMaxSmallJsonBodyBytes into memory, every other route at most
// kvoHttpMaxJsonBodyBytes. A request to a state-changing route with a foreign Host or Origin is
// refused with 403 (kvo_origin_rule.h), and a request to a route whose operation is not installed
// is answered notImplementedRoute() without reading its body.
//
// Package uploads and builds fill the disk while they run, so few run at once: one package import
// from its head until its answer is sent (another is refused before its body with 409
// {"ok": false, "error": "import_running"}), and kvoMaxPackageBuilds package builds until their
// answers are sent (another gets 503 {"ok": false, "error": "package_builds_busy"}).
inline constexpr int kvoMaxPackageBuilds = 2;

class KvoServerRouter final : public KvoHttpHandler {
public:
    using RootsProvider = std::function<KvoStaticRoots()>;

    // clock and the provider must outlive every request in flight.
    explicit KvoServerRouter(KvoClock& clock, RootsProvider roots = &kvoDefaultStaticRoots);

    void setHandler(KvoServerRoute route, KvoRouteHandler handler);

    // The route that answers a request (StaticFiles when no other does). OPTIONS is answered before
    // routing and never reaches a route.
    static KvoServerRoute routeFor(const KvoHttpServerRequest& request);

    KvoHttpBodyPlan planBody(const KvoHttpServerRequest& head) const override;
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override;

    // The answer of a route whose operation is not built yet:
    // 501 {"ok": false, "error": "not_implemented"}.
    static KvoHttpServerResponse notImplementedRoute();

private:
    std::array<KvoRouteHandler, kvoServerRouteCount> m_handlers;
    std::array<bool, kvoServerRouteCount> m_installed;
    QString m_localHostName;
    // Taken when a request's head is planned (planBody), which changes nothing else.
    mutable KvoBusySlots m_importUploads{1};
    KvoBusySlots m_packageBuilds{kvoMaxPackageBuilds};
};

// A task that is done already, for handlers that answer at once.
QCoro::Task<KvoHttpServerResponse> kvoAnswerNow(KvoHttpServerResponse response);
