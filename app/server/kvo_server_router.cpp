/*
 * Maps a request's path and method to a route, limits what may be read of its body and runs the
 * route's handler. planBody works on the head of a request and can refuse it before its body is
 * read; handle then answers the whole request. Both find the route through routeFor, so they agree
 * on it. Handlers sit in an array indexed by route, beside an array that tells whether a real one
 * is installed. Limited work takes a slot, kept in the `hold` of the plan, the request and finally
 * the response.
 */
#include "kvo_server_router.h"

#include "kvo_origin_rule.h"

#include <QHostInfo>

#include <stdexcept>

namespace {

// A rule that does not match refuses nothing; the search just goes on. A GET on /api/cmd therefore
// ends at StaticFiles.
enum class MethodRule { Any, Get, Post, PostFromLoopback, NotGetOrPost };

struct RouteEntry {
    const char* path;
    MethodRule method;
    KvoServerRoute route;
};

// Part of the table before the two routes of "/"; the order is the routing order.
constexpr RouteEntry routeTable[] = {
    {"/api/ip", MethodRule::Any, KvoServerRoute::Ip},
    {"/api/state", MethodRule::Any, KvoServerRoute::State},
    {"/api/teams", MethodRule::Any, KvoServerRoute::State},
    {"/api/ping", MethodRule::Any, KvoServerRoute::Ping},
    {"/api/cache_version", MethodRule::Any, KvoServerRoute::CacheVersion},
    {"/api/files", MethodRule::Any, KvoServerRoute::Files},
    {"/api/remote_apk", MethodRule::Any, KvoServerRoute::RemoteApkInfo},
    {"/remote.apk", MethodRule::Any, KvoServerRoute::RemoteApkDownload},
    {"/korvanto.deb", MethodRule::Any, KvoServerRoute::LinuxDebDownload},
    {"/remote-update", MethodRule::Any, KvoServerRoute::RemoteUpdatePage},
    {"/api/team_package", MethodRule::Get, KvoServerRoute::TeamPackage},
    {"/api/team_package_import", MethodRule::Post, KvoServerRoute::TeamPackageImport},
    {"/api/host_name", MethodRule::Any, KvoServerRoute::HostName},
    {"/api/push_state", MethodRule::PostFromLoopback, KvoServerRoute::PushState},
    {"/api/pellar/events", MethodRule::Get, KvoServerRoute::PellarEventsGet},
    {"/api/pellar/events", MethodRule::Post, KvoServerRoute::PellarEventsPost},
    {"/api/pellar/events", MethodRule::NotGetOrPost, KvoServerRoute::PellarEventsOther},
    {"/api/pellar/song", MethodRule::Get, KvoServerRoute::PellarSong},
    {"/api/sync_debug", MethodRule::Any, KvoServerRoute::SyncDebug},
    {"/api/remote_profile", MethodRule::Any, KvoServerRoute::RemoteProfile},
    {"/api/power_dialog", MethodRule::Any, KvoServerRoute::PowerDialog},
    {"/api/poll", MethodRule::Any, KvoServerRoute::Poll},
    {"/api/cmd", MethodRule::Post, KvoServerRoute::Cmd},
    {"/api/remote_disconnect", MethodRule::Any, KvoServerRoute::RemoteDisconnect},
    {"/api/remotes", MethodRule::Any, KvoServerRoute::Remotes},
};

bool methodMatches(MethodRule rule, const KvoHttpServerRequest& request) {
    switch (rule) {
    case MethodRule::Any:
        return true;
    case MethodRule::Get:
        return request.method == "GET";
    case MethodRule::Post:
        return request.method == "POST";
    case MethodRule::PostFromLoopback:
        // The privilege is part of the match, so a POST from elsewhere is not routed to PushState
        // at all.
        return request.method == "POST" && kvoHasLoopbackPrivilege(request);
    case MethodRule::NotGetOrPost:
        return request.method != "GET" && request.method != "POST";
    }
    return false;
}

QCoro::Task<KvoHttpServerResponse> notImplemented(KvoHttpServerRequest) {
    co_return KvoServerRouter::notImplementedRoute();
}

// The most a route reads of a body: the package import streams large uploads to a file, pushed
// state may be large, the small commands and settings of remotes are small.
qint64 bodyCapFor(KvoServerRoute route) {
    // Routes not named here, PushState among them, get the general JSON limit. A new route with
    // small bodies needs its own case.
    switch (route) {
    case KvoServerRoute::TeamPackageImport:
        return kvoHttpMaxFileBodyBytes;
    case KvoServerRoute::Cmd:
    case KvoServerRoute::HostName:
    case KvoServerRoute::RemoteProfile:
    case KvoServerRoute::PowerDialog:
        return kvoHttpMaxSmallJsonBodyBytes;
    case KvoServerRoute::PellarEventsPost:
        return kvoHttpMaxPellarBatchBodyBytes;
    default:
        return kvoHttpMaxJsonBodyBytes;
    }
}

KvoJson cacheVersion(std::int64_t nowMillis) {
    KvoJson body = KvoJson::object();
    // The version is the current time, so it changes from one millisecond to the next and does not
    // reflect the content of any file.
    body["version"] = nowMillis;
    body["serverKind"] = "sarn-native";
    return body;
}

KvoHttpServerResponse notFound() {
    return KvoHttpServerResponse::error(404, QStringLiteral("Not found"));
}

KvoHttpServerResponse indexPage(const KvoStaticRoots& roots) {
    const QString key = QStringLiteral("templates/index.html");
    const std::optional<QString> file = kvoRuntimeAssetFile(roots.runtimeDir, key);
    std::optional<KvoHttpServerResponse> response;
    if (file) {
        response = KvoHttpServerResponse::file(*file, kvoContentTypeForAsset(key));
    }
    if (!response) {
        // Thrown and not returned: the handler is called inside the try of runRoute, which turns
        // this text into the 500 answer. A file that is found but cannot be opened as a response
        // ends here as well.
        throw std::runtime_error("Asset nicht gefunden: korvanto_runtime/templates/index.html");
    }
    // The value inside the optional is not a local variable, so without the explicit move it would
    // be copied.
    return std::move(*response);
}

KvoHttpServerResponse staticFile(const QByteArray& path, const KvoStaticRoots& roots) {
    const std::optional<QString> file = kvoStaticFileFor(path, roots);
    if (!file) {
        return notFound();
    }
    // The content type follows the name that was asked for.
    std::optional<KvoHttpServerResponse> response = KvoHttpServerResponse::file(
        *file, kvoContentTypeForAsset(kvoDecodeUrlPath(kvoNormalizeUrlPath(path))));
    // A path that resolves to a file can still give no response; both cases answer 404 alike.
    if (!response) {
        return notFound();
    }
    kvoAddStaticFileHeaders(*response);
    return std::move(*response);
}

// Runs one route; an exception becomes the 500 answer. What the request holds stays held while
// the route works and until its answer has been sent.
QCoro::Task<KvoHttpServerResponse> runRoute(KvoRouteHandler handler, KvoHttpServerRequest request) {
    // Copied before the request is moved into the handler. Handler and request are taken by value,
    // so they live as long as this coroutine does, even if the caller has gone on or the route has
    // been given another handler.
    std::shared_ptr<void> hold = request.hold;
    KvoHttpServerResponse response;
    try {
        response = co_await handler(std::move(request));
    } catch (const std::exception& error) {
        response = KvoHttpServerResponse::error(500, QString::fromUtf8(error.what()));
    } catch (...) {
        response = KvoHttpServerResponse::error(500, QStringLiteral("unbekannter Fehler"));
    }
    // Set only when the request held something, so a hold that the handler put into its response
    // is not overwritten by an empty one. Without this step the slot could be free again before
    // the answer has been sent.
    if (hold) {
        response.hold = std::move(hold);
    }
    co_return response;
}

} // namespace

// Wraps a finished response as a task, so that handlers with nothing to wait for fit the same
// signature.
QCoro::Task<KvoHttpServerResponse> kvoAnswerNow(KvoHttpServerResponse response) {
    co_return response;
}

KvoServerRouter::KvoServerRouter(KvoClock& clock, RootsProvider roots)
    : m_localHostName(QHostInfo::localHostName()) {
    // Every route starts with the 501 handler but counts as not installed; the calls below replace
    // it for the routes that need nothing but the clock and the file roots.
    m_handlers.fill(&notImplemented);
    m_installed.fill(false);
    setHandler(KvoServerRoute::Ping, [](KvoHttpServerRequest) {
        return kvoAnswerNow(KvoHttpServerResponse::json(KvoJson{{"ok", true}}));
    });
    // The clock is captured by reference and must outlive the router.
    setHandler(KvoServerRoute::CacheVersion, [&clock](KvoHttpServerRequest) {
        return kvoAnswerNow(KvoHttpServerResponse::json(cacheVersion(clock.nowMillis())));
    });
    setHandler(KvoServerRoute::PellarEventsOther, [](KvoHttpServerRequest) {
        return kvoAnswerNow(KvoHttpServerResponse::error(405, QStringLiteral("method_not_allowed")));
    });
    setHandler(KvoServerRoute::RootRedirect, [](KvoHttpServerRequest) {
        return kvoAnswerNow(KvoHttpServerResponse::redirect("/?remote=1"));
    });
    // The roots are asked for on each request, so a changed directory takes effect without
    // installing the handler again.
    setHandler(KvoServerRoute::IndexPage,
               [roots](KvoHttpServerRequest) { return kvoAnswerNow(indexPage(roots())); });
    setHandler(KvoServerRoute::StaticFiles, [roots](KvoHttpServerRequest request) {
        return kvoAnswerNow(staticFile(request.path, roots()));
    });
}

void KvoServerRouter::setHandler(KvoServerRoute route, KvoRouteHandler handler) {
    const auto index = static_cast<std::size_t>(route);
    // Has to come before the next line, which may move the handler away and leave it in an
    // unspecified state.
    m_installed[index] = static_cast<bool>(handler);
    // An empty handler uninstalls the route: it answers 501 again, and planBody refuses its
    // bodies.
    m_handlers[index] = handler ? std::move(handler) : KvoRouteHandler(&notImplemented);
}

KvoServerRoute KvoServerRouter::routeFor(const KvoHttpServerRequest& request) {
    for (const RouteEntry& entry : routeTable) {
        // Paths must match exactly; "/api/ping/" is not "/api/ping". The first match wins, which
        // lets the three rules for /api/pellar/events share one path.
        if (request.path == entry.path && methodMatches(entry.method, request)) {
            return entry.route;
        }
    }
    // A missing value differs from "1" too, so a plain "/" is redirected. The target carries
    // remote=1 and goes on to the page below, so the redirect cannot loop.
    if (request.path == "/" && request.queryValue(QStringLiteral("remote")) != QStringLiteral("1")) {
        return KvoServerRoute::RootRedirect;
    }
    if (request.path == "/" || request.path == "/index.html") {
        return KvoServerRoute::IndexPage;
    }
    return KvoServerRoute::StaticFiles;
}

KvoHttpBodyPlan KvoServerRouter::planBody(const KvoHttpServerRequest& head) const {
    KvoHttpBodyPlan plan;
    // Checked before anything else, so a refused request never takes the import slot.
    if (kvoIsForeignOriginStateChange(head, m_localHostName)) {
        plan.refusal = KvoHttpServerResponse::error(403, QStringLiteral("origin_not_allowed"));
        return plan;
    }
    // The plan stays at its defaults; handle answers OPTIONS itself, without looking for a route.
    if (head.method == "OPTIONS") {
        return plan;
    }
    const KvoServerRoute route = routeFor(head);
    if (!m_installed[static_cast<std::size_t>(route)]) {
        // The answer does not depend on the body: it is not read at all.
        plan.refusal = notImplementedRoute();
        return plan;
    }
    plan.maxBytes = bodyCapFor(route);
    if (route == KvoServerRoute::TeamPackageImport) {
        // The slot is taken before the upload starts and not in handle, so a second import gets
        // 409 before its body is written to a file. Keeping the slot in the plan covers the time
        // of the upload.
        plan.hold = m_importUploads.tryTake();
        if (!plan.hold) {
            plan.refusal = KvoHttpServerResponse::error(409, QStringLiteral("import_running"));
            return plan;
        }
        plan.mode = KvoHttpBodyPlan::Mode::File;
    }
    return plan;
}

QCoro::Task<KvoHttpServerResponse> KvoServerRouter::handle(KvoHttpServerRequest request) {
    if (request.method == "OPTIONS") {
        return kvoAnswerNow(KvoHttpServerResponse::options());
    }
    const KvoServerRoute route = routeFor(request);
    // Building a package needs no body, so its slot is taken only now. It travels in the request
    // to runRoute and from there into the response, and so stays taken until the answer has been
    // sent; when none is free, the caller gets 503.
    if (route == KvoServerRoute::TeamPackage) {
        request.hold = m_packageBuilds.tryTake();
        if (!request.hold) {
            return kvoAnswerNow(KvoHttpServerResponse::error(503, QStringLiteral("package_builds_busy")));
        }
    }
    // The handler is copied out of the array, so a later setHandler does not touch a request
    // already running.
    return runRoute(m_handlers[static_cast<std::size_t>(route)], std::move(request));
}

// Used by planBody and by the default handler, so both give the same answer.
KvoHttpServerResponse KvoServerRouter::notImplementedRoute() {
    return KvoHttpServerResponse::error(501, QStringLiteral("not_implemented"));
}

QByteArray kvoServerRouteName(KvoServerRoute route) {
    // The position is the enum value: 0 is "Ip", 2 is "Ping". A route added to the enum needs its
    // name at the same place here, or the names after it shift.
    static const char* const names[kvoServerRouteCount] = {
        "Ip",
        "State",
        "Ping",
        "CacheVersion",
        "Files",
        "RemoteApkInfo",
        "RemoteApkDownload",
        "LinuxDebDownload",
        "RemoteUpdatePage",
        "TeamPackage",
        "TeamPackageImport",
        "HostName",
        "PushState",
        "PellarEventsGet",
        "PellarEventsPost",
        "PellarEventsOther",
        "PellarSong",
        "SyncDebug",
        "RemoteProfile",
        "PowerDialog",
        "Poll",
        "Cmd",
        "RemoteDisconnect",
        "Remotes",
        "RootRedirect",
        "IndexPage",
        "StaticFiles",
    };
    const int index = static_cast<int>(route);
    // A value outside the enum gives an empty name and does not read past the array.
    return index >= 0 && index < kvoServerRouteCount ? QByteArray(names[index]) : QByteArray();
}
