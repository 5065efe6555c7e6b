#pragma once

#include <QByteArray>

// The host server's routes, in the order the router tests them.
enum class KvoServerRoute {
    Ip,                // /api/ip, any method
    State,             // /api/state and /api/teams, any method
    Ping,              // /api/ping, any method
    CacheVersion,      // /api/cache_version, any method
    Files,             // /api/files, any method
    RemoteApkInfo,     // /api/remote_apk, any method
    RemoteApkDownload, // /remote.apk, any method
    LinuxDebDownload,  // /korvanto.deb, any method
    RemoteUpdatePage,  // /remote-update, any method
    TeamPackage,       // /api/team_package, GET
    TeamPackageImport, // /api/team_package_import, POST; body streamed to a file
    HostName,          // /api/host_name, any method
    PushState,         // /api/push_state, POST from a loopback address
    PellarEventsGet,   // /api/pellar/events, GET
    PellarEventsPost,  // /api/pellar/events, POST
    PellarEventsOther, // /api/pellar/events, any other method: 405
    PellarSong,        // /api/pellar/song, GET
    SyncDebug,         // /api/sync_debug, any method; answered to a GET from a loopback address only
    RemoteProfile,     // /api/remote_profile, any method
    PowerDialog,       // /api/power_dialog, any method
    Poll,              // /api/poll, any method
    Cmd,               // /api/cmd, POST
    RemoteDisconnect,  // /api/remote_disconnect, any method
    Remotes,           // /api/remotes, any method
    RootRedirect,      // / without the query value remote=1: 302 to /?remote=1
    IndexPage,         // / and /index.html: the web remote page
    StaticFiles,       // anything else: library and runtime files, else 404
};

inline constexpr int kvoServerRouteCount = static_cast<int>(KvoServerRoute::StaticFiles) + 1;

// The route's name as written above (e.g. "PellarEventsGet"), for logs and tests.
QByteArray kvoServerRouteName(KvoServerRoute route);
