// The routes of the host server: state document, address document, host name, pushed state, the
// remotes registry, remote commands and the power dialog, and the routes of Pellar and the team
// packages, which the host answers.
#include "audio/engine/kvo_audio_error.h"
#include "kvo_app_downloads.h"
#include "kvo_display_name.h"
#include "kvo_host_server.h"
#include "kvo_http_server_request.h"
#include "kvo_http_server_response.h"
#include "kvo_json_request.h"
#include "kvo_origin_rule.h"
#include "kvo_remote_apk.h"
#include "kvo_server_router.h"
#include "store/kvo_paths.h"
#include "store/kvo_store_error.h"
#include "sync/kvo_pellar_sync.h"

#include "util/kvo_lenient.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {

using ServerPointer = QPointer<KvoHostServer>;

// A peer sees no state that is not on disk yet: a save waiting for its turn is written first (on
// the worker; the page goes on meanwhile). Throws when the server is gone by then.
QCoro::Task<> kvoLocalSaveWritten(ServerPointer server) {
    if (!server) {
        throw std::runtime_error("Seite geschlossen");
    }
    QCoro::Task<> written = server->host().hostWriteWaitingLocalSave();
    co_await written;
    if (!server) {
        throw std::runtime_error("Seite geschlossen");
    }
}

// A route that reads or changes the library answers from a library whose start-up load is done:
// until then its request waits. A load given up (the program ends before it) is answered 503,
// never from the library that was not read; woken by the server's end, it ends without an answer.
QCoro::Task<KvoHttpServerResponse> afterLibraryLoad(ServerPointer server, KvoRouteHandler handler,
                                                    KvoHttpServerRequest request) {
    while (server && server->host().hostLibraryLoadPending()) {
        if (server->libraryLoadAbandoned()) {
            co_return KvoHttpServerResponse::error(503, QStringLiteral("unavailable"));
        }
        auto loaded = server->_libraryLoadWaiters().wait();
        if (!co_await loaded) {
            if (server && server->libraryLoadAbandoned()) {
                co_return KvoHttpServerResponse::error(503, QStringLiteral("unavailable"));
            }
            throw std::runtime_error("Seite geschlossen");
        }
    }
    if (!server) {
        throw std::runtime_error("Seite geschlossen");
    }
    co_return co_await handler(std::move(request));
}

KvoHttpServerResponse okAnswer() {
    return KvoHttpServerResponse::json(KvoJson{{"ok", true}});
}

// /api/state and /api/teams: the caller is registered from its query, then gets the whole document;
// a peer that asks for Pellar details waits for the song descriptors.
QCoro::Task<KvoHttpServerResponse> stateRoute(ServerPointer server, KvoHttpServerRequest request) {
    if (!server) {
        throw std::runtime_error("Seite geschlossen");
    }
    server->_registerNativeRemote(request);
    const QString cid = server->_nativeRemoteCidFrom(request);
    // A peer sees no state that is not on disk yet: a save waiting for its turn is written first.
    if (request.queryValue(QStringLiteral("pellar")) != QStringLiteral("1")) {
        co_await kvoLocalSaveWritten(server);
        co_return KvoHttpServerResponse::jsonParts(server->_nativeStateDocumentPieces(cid));
    }
    const std::vector<KvoJson> songs = co_await server->host().hostPellarSongDescriptors();
    if (!server) {
        throw std::runtime_error("Seite geschlossen");
    }
    co_await kvoLocalSaveWritten(server);
    co_return KvoHttpServerResponse::jsonParts(
        server->_nativeStateDocumentPieces(cid, true, false, KvoJson(songs)));
}

// /api/poll: the document without Pellar details, with an always empty command list.
QCoro::Task<KvoHttpServerResponse> pollRoute(ServerPointer server, KvoHttpServerRequest request) {
    co_await kvoLocalSaveWritten(server);
    server->_registerNativeRemote(request);
    co_return KvoHttpServerResponse::jsonParts(
        server->_nativeStateDocumentPieces(server->_nativeRemoteCidFrom(request), false, true));
}

// GET /api/pellar/events: the outbox, once a waiting save has written it.
QCoro::Task<KvoHttpServerResponse> pellarEventsListRoute(ServerPointer server) {
    co_await kvoLocalSaveWritten(server);
    co_return KvoHttpServerResponse::json(server->host().hostPellarEventsDocument());
}

QCoro::Task<KvoHttpServerResponse> hostNameRoute(ServerPointer server, KvoHttpServerRequest request) {
    if (request.method == "POST") {
        const KvoJson body = kvoReadJsonRequest(request);
        const KvoJson& nameValue =
            kvoField(body, "name").is_null() ? kvoField(body, "hostName") : kvoField(body, "name");
        const QString name = nameValue.is_null() ? QString() : kvoSanitizedHostName(kvoReadText(nameValue));
        if (server && !name.isEmpty() && server->host().hostMounted()) {
            server->_takeHostNameFromRoute(name);
            co_await server->host().hostSaveLocalState();
        }
    }
    if (!server) {
        throw std::runtime_error("Seite geschlossen");
    }
    co_return KvoHttpServerResponse::json(KvoJson{{"ok", true}, {"hostName", kvoToUtf8(server->hostName())}});
}

QCoro::Task<KvoHttpServerResponse> pushStateRoute(ServerPointer server, KvoHttpServerRequest request) {
    KvoJson body = kvoReadJsonRequest(request);
    if (server) {
        QCoro::Task<QString> applying = server->_applyNativePushState(std::move(body));
        const QString refusal = co_await applying;
        if (!refusal.isEmpty()) {
            // Refused for its size, as a team package that would pass the cap is.
            co_return KvoHttpServerResponse::error(413, refusal);
        }
    }
    co_return KvoHttpServerResponse::json(KvoJson{{"status", "ok"}});
}

// POST /api/pellar/events: the batch of a peer; the answer waits until every event is applied or
// stored.
QCoro::Task<KvoHttpServerResponse> pellarEventsRoute(ServerPointer server, KvoHttpServerRequest request) {
    KvoJson body = kvoReadJsonRequest(request);
    std::optional<QString> peer;
    if (!request.peerAddress.isNull()) {
        bool mapped = false;
        const quint32 ipv4 = request.peerAddress.toIPv4Address(&mapped);
        peer = mapped ? QHostAddress(ipv4).toString() : request.peerAddress.toString();
    }
    if (!server) {
        co_return KvoHttpServerResponse::error(503, QStringLiteral("unavailable"));
    }
    // Senders split their events into parts of at most kvoPellarBatchMaxEvents; a larger batch
    // would hold the host up for its whole length.
    if (const KvoJson& events = kvoField(body, "events");
        events.is_array() && static_cast<qsizetype>(events.size()) > kvoPellarBatchMaxEvents) {
        co_return KvoHttpServerResponse::error(413, QStringLiteral("payload_too_large"));
    }
    // Only the peers this host syncs with change its teams; nothing else of the batch is kept.
    const bool paired = co_await server->host().hostPellarBatchSenderAccepted(
        kvoReadText(kvoField(body, "sourceServerId")), peer);
    if (!server) {
        co_return KvoHttpServerResponse::error(503, QStringLiteral("unavailable"));
    }
    if (!paired) {
        co_return KvoHttpServerResponse::error(403, QStringLiteral("peer_not_paired"));
    }
    if (server->host().hostLibraryLoadPending()) {
        // Before the boot has read the library every team is unknown: the events would be
        // acknowledged as ignored and lost. Unacknowledged, the sender keeps them for its next try.
        KvoJson answer = KvoJson::object();
        answer["ok"] = false;
        answer["error"] = "not_ready";
        answer["acked"] = KvoJson::array();
        co_return KvoHttpServerResponse::json(answer, 503);
    }
    co_return KvoHttpServerResponse::json(
        co_await server->host().hostReceivePellarEvents(std::move(body), peer));
}

// GET /api/pellar/song: one slot's file for a peer.
QCoro::Task<KvoHttpServerResponse> pellarSongRoute(ServerPointer server, KvoHttpServerRequest request) {
    const auto query = [&request](const char* key) {
        return request.queryValue(QString::fromLatin1(key)).value_or(QString()).trimmed();
    };
    if (!server) {
        throw std::runtime_error("Seite geschlossen");
    }
    co_return co_await server->host().hostPellarSongResponse(
        query("teamId"), query("slot"), query("expectedHash").toLower(), query("expectedRevision"));
}

// /api/remote_profile: every caller is registered from its query; only the host itself (a
// loopback sender without an Origin, the devices dialog) may change a role.
KvoHttpServerResponse remoteProfileRoute(KvoHostServer& server, const KvoHttpServerRequest& request) {
    server._registerNativeRemote(request);
    if (request.method == "POST" && kvoHasLoopbackPrivilege(request)) {
        const KvoJson body = kvoReadJsonRequest(request);
        server._registerNativeRemote(request, &body);
        server._setNativeRemoteRole(body);
    }
    return okAnswer();
}

KvoHttpServerResponse remoteDisconnectRoute(KvoHostServer& server, const KvoHttpServerRequest& request) {
    const KvoJson body = request.method == "POST" ? kvoReadJsonRequest(request) : KvoJson::object();
    server._unregisterNativeRemote(request, body);
    return okAnswer();
}

// /api/cmd: the caller is registered from the body, the master rule decides, and the answer waits
// until the action's operation is done.
QCoro::Task<KvoHttpServerResponse> commandRoute(ServerPointer server, KvoHttpServerRequest request) {
    KvoJson command = kvoReadJsonRequest(request);
    if (!server) {
        throw std::runtime_error("Seite geschlossen");
    }
    server->_registerNativeRemote(request, &command);
    if (!server->_nativeRemoteCommandAllowed(command)) {
        co_return KvoHttpServerResponse::json(KvoJson{{"ok", false}, {"error", "master_remote_required"}},
                                              423);
    }
    std::optional<KvoAudioError> failure;
    try {
        co_await server->_executeRemoteCommand(std::move(command));
    } catch (const KvoAudioError& error) {
        failure = error;
    }
    if (failure && failure->kind() == KvoAudioErrorKind::cancelled) {
        // A newer command replaced the load this one waited for: nothing failed.
        co_return KvoHttpServerResponse::json(
            KvoJson{{"ok", true}, {"replaced", true}, {"serverKind", "sarn-native"}});
    }
    if (failure) {
        // The remote learns which file failed, not the host's folders.
        co_return KvoHttpServerResponse::error(500, failure->publicMessage());
    }
    co_return KvoHttpServerResponse::json(KvoJson{{"ok", true}, {"serverKind", "sarn-native"}});
}

// /api/team_package: the caller is registered from its query, then gets the package of the asked
// teams, built into a temporary file and streamed; the file is removed once the answer is sent or
// the client has gone.
QCoro::Task<KvoHttpServerResponse> teamPackageRoute(ServerPointer server, KvoHttpServerRequest request) {
    QStringList ids = request.queryValues(QStringLiteral("teamId"));
    for (const QString& value : request.queryValues(QStringLiteral("teamIds"))) {
        for (const QString& id : value.split(QLatin1Char(','))) {
            if (!id.trimmed().isEmpty()) {
                ids.append(id.trimmed());
            }
        }
    }
    if (!server) {
        throw std::runtime_error("Seite geschlossen");
    }
    // A remote that fetches a package is a live remote like one that polls.
    server->_registerNativeRemote(request);
    const std::optional<QStringList> teamIds = ids.isEmpty() ? std::nullopt : std::optional<QStringList>(ids);
    QCoro::Task<KvoBuiltTeamPackage> building = server->host().hostBuildTeamPackage(teamIds);
    KvoBuiltTeamPackage package = co_await building;
    KvoHttpServerResponse response;
    response.setHeader("Content-Type", "application/octet-stream");
    response.setHeader("x-korvanto-team-count", QByteArray::number(package.teamCount));
    response.setHeader("x-korvanto-file-count", QByteArray::number(package.fileCount));
    response.streamLength = package.file->size();
    response.stream = std::move(package.file);
    co_return response;
}

// /api/team_package_import: the body arrived as a temporary file; imported without a preview.
QCoro::Task<KvoHttpServerResponse> teamPackageImportRoute(ServerPointer server,
                                                          KvoHttpServerRequest request) {
    const QString header = QString::fromUtf8(request.header("x-korvanto-source")).trimmed();
    const QString label = header.isEmpty() ? QStringLiteral("Direkttransfer") : header;
    std::shared_ptr<QTemporaryFile> body = request.bodyFile;
    if (!body) {
        // A body that stayed in memory (or none): the import reads files only. It waits where a
        // streamed body and a downloaded package wait, on the library's disk.
        const QString folder = kvoIncomingDir();
        QDir().mkpath(folder);
        body = std::make_shared<QTemporaryFile>(folder + QStringLiteral("/upload-XXXXXX"));
        if (!body->open() || body->write(request.body) != request.body.size() || !body->flush()) {
            throw std::runtime_error("Temporäre Datei konnte nicht geschrieben werden");
        }
    }
    if (!server) {
        throw std::runtime_error("Seite geschlossen");
    }
    const QString file = body->fileName();
    QCoro::Task<KvoJson> importing = server->host().hostImportTeamPackage(file, label);
    std::optional<KvoJson> result;
    QString tooMany;
    try {
        result = co_await importing;
    } catch (const KvoTooManyTeamsError& error) {
        // Refused for its size, as a body over the limit is.
        tooMany = error.message();
    }
    if (!result) {
        co_return KvoHttpServerResponse::error(413, tooMany);
    }
    co_return KvoHttpServerResponse::json(*result);
}

std::optional<QString> linuxDebFile() {
    return kvoLinuxDebFile(qEnvironmentVariable("KVO_LINUX_DEB_PATH"), QDir::currentPath(),
                           qEnvironmentVariable("HOME"));
}

KvoHttpServerResponse remoteApkDownloadRoute(KvoHostServer& server) {
    const std::optional<QString> apk = server._nativeRemoteApkFile();
    if (!apk) {
        return KvoHttpServerResponse::text(404, QStringLiteral("Remote-APK nicht gefunden."));
    }
    return kvoDownloadResponse(*apk, "application/vnd.android.package-archive",
                               QStringLiteral("Korvanto-Android.apk"));
}

KvoHttpServerResponse linuxDebDownloadRoute() {
    const std::optional<QString> deb = linuxDebFile();
    if (!deb) {
        return KvoHttpServerResponse::text(404, QStringLiteral("Linux-DEB nicht gefunden."));
    }
    return kvoDownloadResponse(*deb, "application/vnd.debian.binary-package", QFileInfo(*deb).fileName());
}

KvoHttpServerResponse remoteApkInfoRoute(KvoHostServer& server) {
    const std::optional<QString> apk = server._nativeRemoteApkFile();
    if (!apk) {
        return KvoHttpServerResponse::json(KvoJson{{"ok", false}, {"error", "apk_not_found"}}, 404);
    }
    const KvoJson address = server._nativeIpPayload();
    const KvoRemoteApkFacts facts = kvoRemoteApkFacts(*apk);
    KvoJson answer = KvoJson::object();
    answer["ok"] = true;
    answer["name"] = "Korvanto-Android.apk";
    answer["url"] = address["remoteApkUrl"];
    answer["updateUrl"] = address["remoteUpdateUrl"];
    answer["size"] = facts.size;
    answer["modified"] = facts.modifiedSeconds;
    answer["build"] = facts.build;
    answer["path"] = kvoToUtf8(*apk);
    return KvoHttpServerResponse::json(answer);
}

KvoHttpServerResponse remoteUpdatePageRoute(KvoHostServer& server, const KvoHttpServerRequest& request) {
    KvoHttpServerResponse response;
    response.setHeader("Content-Type", "text/html; charset=utf-8");
    response.body =
        kvoRemoteUpdatePageHtml(server._nativeRemoteApkFile(), linuxDebFile(), request.header("user-agent"));
    return response;
}

// Every file below the folder, at any depth, relative to it with "/" between the parts.
void addFilesBelow(const QString& folder, QStringList& files) {
    if (!QFileInfo(folder).isDir()) {
        return;
    }
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(root.relativeFilePath(it.next()));
    }
}

// /api/files: the track references of every team, then the files of the runtime folder's library
// and of the local library root; once each, sorted without regard to case.
KvoHttpServerResponse filesRoute(const KvoHostServer& server) {
    QStringList files;
    const auto addReference = [&files](const QString& reference) {
        const QString trimmed = reference.trimmed();
        if (!trimmed.isEmpty()) {
            files.append(trimmed);
        }
    };
    for (const KvoTeam& team : server.host().hostTeams()) {
        for (const KvoMainProgram& program : team.resolvedMainPrograms()) {
            addReference(program.track());
        }
        addReference(team.czTrack());
        for (const KvoExtraTrack& extra : team.extraTracks()) {
            addReference(extra.track());
        }
    }
    if (const std::optional<QString> runtime = server.host().hostRuntimeDir()) {
        addFilesBelow(QDir(*runtime).filePath(QStringLiteral("library")), files);
    }
    addFilesBelow(server.host().hostLibraryRoot(), files);
    files.removeDuplicates();
    std::stable_sort(files.begin(), files.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    KvoJson list = KvoJson::array();
    for (const QString& file : files) {
        list.push_back(kvoToUtf8(file));
    }
    return KvoHttpServerResponse::json(KvoJson{{"files", list}});
}

KvoHttpServerResponse remotesRoute(KvoHostServer& server) {
    server._syncNativeRemoteCount();
    KvoJson answer = KvoJson::object();
    answer["remotes"] = server._nativeRemoteSnapshot();
    answer["remoteOnlineCount"] = server.remoteOnlineCount();
    return KvoHttpServerResponse::json(answer);
}

} // namespace

void KvoHostServer::_installServerRoutes(KvoServerRouter& router) {
    // The router lives no longer than the server (the server owns it); the handlers of answers that
    // wait hold a QPointer, because such an answer may finish after the server has gone.
    // Every route that reads or changes the teams, their state or their files waits for the
    // library's start-up load; the address, the remotes' registration, the power dialog and the
    // downloads do not, and a peer's event batch is answered "not_ready" meanwhile.
    const auto afterLoad = [this](KvoRouteHandler handler) -> KvoRouteHandler {
        return [this, handler = std::move(handler)](KvoHttpServerRequest request) {
            return afterLibraryLoad(ServerPointer(this), handler, std::move(request));
        };
    };
    router.setHandler(KvoServerRoute::Ip, [this](KvoHttpServerRequest) {
        return kvoAnswerNow(KvoHttpServerResponse::json(_nativeIpPayload()));
    });
    router.setHandler(KvoServerRoute::State, afterLoad([this](KvoHttpServerRequest request) {
                          return stateRoute(ServerPointer(this), std::move(request));
                      }));
    router.setHandler(KvoServerRoute::HostName, afterLoad([this](KvoHttpServerRequest request) {
                          return hostNameRoute(ServerPointer(this), std::move(request));
                      }));
    router.setHandler(KvoServerRoute::PushState, afterLoad([this](KvoHttpServerRequest request) {
                          return pushStateRoute(ServerPointer(this), std::move(request));
                      }));
    router.setHandler(KvoServerRoute::RemoteProfile, [this](KvoHttpServerRequest request) {
        return kvoAnswerNow(remoteProfileRoute(*this, request));
    });
    router.setHandler(KvoServerRoute::PellarEventsGet, afterLoad([this](KvoHttpServerRequest) {
                          return pellarEventsListRoute(ServerPointer(this));
                      }));
    router.setHandler(KvoServerRoute::PellarEventsPost, [this](KvoHttpServerRequest request) {
        return pellarEventsRoute(ServerPointer(this), std::move(request));
    });
    router.setHandler(KvoServerRoute::PellarSong, afterLoad([this](KvoHttpServerRequest request) {
                          return pellarSongRoute(ServerPointer(this), std::move(request));
                      }));
    // The control center's "Sync Debug": a read-only look for this machine's own browser only.
    router.setHandler(
        KvoServerRoute::SyncDebug, afterLoad([this](KvoHttpServerRequest request) {
            if (request.method != "GET" || !kvoHasLoopbackPrivilege(request)) {
                return kvoAnswerNow(KvoHttpServerResponse::error(403, QStringLiteral("forbidden")));
            }
            return kvoAnswerNow(KvoHttpServerResponse::json(m_host->hostPellarSyncDebugDocument()));
        }));
    router.setHandler(KvoServerRoute::Poll, afterLoad([this](KvoHttpServerRequest request) {
                          return pollRoute(ServerPointer(this), std::move(request));
                      }));
    router.setHandler(KvoServerRoute::RemoteDisconnect, [this](KvoHttpServerRequest request) {
        return kvoAnswerNow(remoteDisconnectRoute(*this, request));
    });
    router.setHandler(KvoServerRoute::Cmd, afterLoad([this](KvoHttpServerRequest request) {
                          return commandRoute(ServerPointer(this), std::move(request));
                      }));
    router.setHandler(KvoServerRoute::PowerDialog, [this](KvoHttpServerRequest request) {
        return kvoAnswerNow(_applyPowerDialogRoute(request));
    });
    router.setHandler(KvoServerRoute::RemoteApkDownload,
                      [this](KvoHttpServerRequest) { return kvoAnswerNow(remoteApkDownloadRoute(*this)); });
    router.setHandler(KvoServerRoute::LinuxDebDownload,
                      [](KvoHttpServerRequest) { return kvoAnswerNow(linuxDebDownloadRoute()); });
    router.setHandler(KvoServerRoute::RemoteApkInfo,
                      [this](KvoHttpServerRequest) { return kvoAnswerNow(remoteApkInfoRoute(*this)); });
    router.setHandler(KvoServerRoute::RemoteUpdatePage, [this](KvoHttpServerRequest request) {
        return kvoAnswerNow(remoteUpdatePageRoute(*this, request));
    });
    router.setHandler(KvoServerRoute::Files,
                      afterLoad([this](KvoHttpServerRequest) { return kvoAnswerNow(filesRoute(*this)); }));
    router.setHandler(KvoServerRoute::TeamPackage, afterLoad([this](KvoHttpServerRequest request) {
                          return teamPackageRoute(ServerPointer(this), std::move(request));
                      }));
    router.setHandler(KvoServerRoute::TeamPackageImport, afterLoad([this](KvoHttpServerRequest request) {
                          return teamPackageImportRoute(ServerPointer(this), std::move(request));
                      }));
    router.setHandler(KvoServerRoute::Remotes,
                      [this](KvoHttpServerRequest) { return kvoAnswerNow(remotesRoute(*this)); });
}
