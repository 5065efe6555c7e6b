// The built program as a host facing hostile input from the network, over loopback: requests under
// a rebound DNS name, floods of idle sockets, a silent half-sent head, uploads to routes that are
// not built, oversized bodies and large objects, package uploads and builds that would fill the disk,
// and packages that would overwrite other teams' music. The host must refuse what it should and
// keep answering everyone else. Other loopback addresses (127.0.0.x) stand for other devices.
#include "kvo_app_host.h"
#include "kvo_audio_fixtures.h"

#include "control_center/kvo_zip_archive.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The program's own descriptor limit in these tests: its connection cap (384 of it) is reached by
// a flood of sockets within moments.
constexpr rlim_t hostDescriptorLimit = 512;

// Runs the event loop until pred holds (or, as a guard against a hung test, guardMs pass).
bool waitUntil(const std::function<bool()>& pred, int guardMs = 60000) {
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(guardMs);
    while (!pred()) {
        if (!guard.isActive()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Idle sockets to the host from the given loopback addresses, perAddress from each.
class SocketFlood {
public:
    SocketFlood(quint16 port, int count, int firstAddress, int perAddress) {
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            const int address = firstAddress + i / perAddress;
            socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(address)));
            socket->connectToHost(QStringLiteral("127.0.0.1"), port);
            m_sockets.push_back(std::move(socket));
        }
    }
    // Waits until every socket has connected or been turned away.
    bool settle() {
        return waitUntil([this]() {
            for (const auto& socket : m_sockets) {
                const auto state = socket->state();
                if (state == QAbstractSocket::ConnectingState || state == QAbstractSocket::HostLookupState) {
                    return false;
                }
            }
            return true;
        });
    }

private:
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
};

// A team package as another device would post it: studio_config.json and the media entries.
QByteArray packageOf(const KvoJson& state, const QList<QPair<QString, QByteArray>>& media = {}) {
    QTemporaryDir dir;
    QList<KvoZipWriteEntry> entries{{QStringLiteral("studio_config.json"), kvoJsonIndented(state)}};
    for (const auto& [path, bytes] : media) {
        entries.append({QStringLiteral("library/") + path, bytes});
    }
    const QString zip = dir.filePath(QStringLiteral("package.zip"));
    kvoWriteZipFile(zip, entries);
    QFile file(zip);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class HostileInput : public AppServer {
protected:
    void SetUp() override {
        AppServer::SetUp();
        // This process holds more than a thousand sockets at once.
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
        if (limit.rlim_cur < 4096 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
            ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
        }
        app.setChildProcessModifier([]() {
            const rlimit lowered{hostDescriptorLimit, hostDescriptorLimit};
            setrlimit(RLIMIT_NOFILE, &lowered);
        });
    }

    // One request under the given Host header, on a fresh connection.
    RawResponse request(const QByteArray& method, const QByteArray& target, const QByteArray& host,
                        const QByteArray& extraHeaders, const QByteArray& body) {
        return exchange(method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + extraHeaders +
                        "Content-Type: application/json\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    QString library() const { return home.filePath(QStringLiteral("local/Korvanto/library")); }

    std::optional<RawResponse> postPackage(const QByteArray& package) const {
        return KvoAppProcess::request(rawRequest("POST", "/api/team_package_import",
                                                 "Content-Type: application/zip\r\n", package));
    }

    // The host's teams by id.
    QMap<QString, KvoJson> teamsById() {
        QMap<QString, KvoJson> teams;
        const KvoJson document = state();
        for (const KvoJson& team : document["teams"]) {
            teams.insert(QString::fromStdString(team["id"].get<std::string>()), team);
        }
        return teams;
    }

    void expectPingAnswered(const char* after) {
        SCOPED_TRACE(after);
        const RawResponse ping = get("/api/ping");
        EXPECT_EQ(ping.status, 200);
        EXPECT_EQ(ping.body, R"({"ok":true})");
    }
};

TEST_F(HostileInput, RequestsUnderAReboundNameAreRefusedOnEveryStateChangingRoute) {
    kvoWriteTestFile(kvoStateFileIn(home), R"({"teams":[{"id":"t1","name":"Blau"}],"currentId":"t1"})");
    startHost();
    const KvoJson before = state();
    const QByteArray port = QByteArray::number(this->port);
    const QByteArray evil = "evil.example:" + port;

    // Bodies that would change the host if they were taken.
    struct Target {
        const char* path;
        const char* body;
    };
    const Target targets[] = {
        {"/api/push_state", R"({"teams":[{"id":"x","name":"EVIL"}],"currentId":"x"})"},
        {"/api/remote_profile?cid=EVIL", R"({"cid":"EVIL","cname":"EVIL","role":"master"})"},
        {"/api/cmd", R"({"action":"select_team","id":"x","cid":"EVIL"})"},
        {"/api/host_name", R"({"name":"EVIL"})"},
        {"/api/power_dialog", R"({"action":"open","cname":"EVIL"})"},
        {"/api/remote_disconnect", R"({"cid":"EVIL"})"},
        {"/api/team_package_import", "PK"},
        {"/api/pellar/events", R"({"events":[]})"},
    };
    struct Sender {
        const char* name;
        QByteArray host;
        QByteArray headers;
    };
    const Sender senders[] = {
        {"rebound name with its own origin", evil, "Origin: http://" + evil + "\r\n"},
        {"rebound name without an origin", evil, {}},
    };
    for (const Target& target : targets) {
        for (const Sender& sender : senders) {
            SCOPED_TRACE(std::string(target.path) + " from " + sender.name);
            const RawResponse response =
                request("POST", target.path, sender.host, sender.headers, target.body);
            EXPECT_EQ(response.status, 403);
            EXPECT_EQ(response.body, R"({"ok":false,"error":"origin_not_allowed"})");
        }
    }
    const KvoJson after = state();
    for (const char* key :
         {"teams", "currentId", "hostName", "masterRemoteId", "remotes", "powerDialogOpen"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(after[key], before[key]);
    }

    // The same routes under an IP literal or localhost still work.
    const QByteArray ownHosts[] = {"127.0.0.1:" + port, "localhost:" + port};
    for (const QByteArray& host : ownHosts) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_EQ(json(request("POST", "/api/push_state", host, {}, R"({"currentId":"t1"})")),
                  KvoJson::parse(R"({"status":"ok"})"));
        EXPECT_EQ(request("POST", "/api/cmd", host, {}, R"({"action":"kein_befehl"})").status, 200);
        EXPECT_EQ(request("POST", "/api/power_dialog", host, {}, R"({"action":"cancel"})").status, 200);
        EXPECT_EQ(request("POST", "/api/remote_profile", host, {}, "{}").status, 200);
    }
    const RawResponse named = request("POST", "/api/host_name", "localhost:" + port,
                                      "Origin: http://localhost:" + port + "\r\n", R"({"name":"Buehne"})");
    EXPECT_EQ(json(named)["hostName"], "Buehne");
    EXPECT_EQ(state()["hostName"], "Buehne");
}

// A device put a file with a script into the library (a package may bring one); opened in a
// browser on the player PC, under the host's own origin, it must neither run nor gain the
// privileges of the host's own programs.
TEST_F(HostileInput, ALibraryFileOpenedInABrowserOnThePlayerPcGainsNothing) {
    kvoWriteTestFile(kvoStateFileIn(home), R"({"teams":[{"id":"t1","name":"Blau"}],"currentId":"t1"})");
    kvoWriteTestFile(home.filePath(QStringLiteral("local/Korvanto/library/TeamIcons/evil.svg")),
                     R"(<svg xmlns="http://www.w3.org/2000/svg"><script>fetch('/api/push_state',)"
                     R"({method:'POST',body:'{"teams":[]}'})</script></svg>)");
    startHost();
    const KvoJson before = state();
    ASSERT_EQ(before["teams"].size(), 1u);

    for (const QByteArray& path :
         {QByteArray("/TeamIcons/evil.svg"), QByteArray("/library/TeamIcons/evil.svg"),
          QByteArray("/static/js/remote_page.js"), QByteArray("/static/media/logo.png")}) {
        SCOPED_TRACE(path.toStdString());
        const RawResponse file = get(path);
        EXPECT_EQ(file.status, 200);
        EXPECT_EQ(file.header("content-security-policy"), "sandbox; default-src 'none'");
        EXPECT_EQ(file.header("x-content-type-options"), "nosniff");
    }
    EXPECT_EQ(get("/TeamIcons/evil.svg").header("content-type"), "image/svg+xml");

    // What the script sends from a browser on this PC: the host's own origin, from 127.0.0.1.
    const QByteArray own = "127.0.0.1:" + QByteArray::number(port);
    const QByteArray origin = "Origin: http://" + own + "\r\n";
    EXPECT_EQ(request("POST", "/api/push_state", own, origin, R"({"teams":[]})").status, 404);
    EXPECT_EQ(request("POST", "/api/remote_profile?cid=EVIL&cname=EVIL", own, origin,
                      R"({"cid":"EVIL","cname":"EVIL","role":"master"})")
                  .status,
              200);
    EXPECT_EQ(request("GET", "/api/sync_debug", own, origin, {}).status, 403);
    const KvoJson after = state();
    EXPECT_EQ(after["teams"], before["teams"]);
    EXPECT_EQ(after["masterRemoteId"], before["masterRemoteId"]);

    // The host's own programs send no Origin and keep their privileges.
    EXPECT_EQ(json(request("POST", "/api/push_state", own, {}, R"({"currentId":"t1"})")),
              KvoJson::parse(R"({"status":"ok"})"));
    EXPECT_EQ(request("GET", "/api/sync_debug", own, {}, {}).status, 200);
}

// No answer lets a page of another site read it: the library, the songs, the file list and the
// debug look are for programs and the host's own page only.
TEST_F(HostileInput, NoAnswerGrantsAPageOfAnotherSiteTheRightToReadIt) {
    kvoWriteTestFile(kvoStateFileIn(home), R"({"teams":[{"id":"t1","name":"Blau"}],"currentId":"t1"})");
    startHost();
    const QByteArray own = "127.0.0.1:" + QByteArray::number(port);
    const QByteArray foreign = "Origin: http://evil.example\r\n";
    struct Read {
        const char* method;
        const char* target;
        QByteArray headers;
    };
    const Read reads[] = {
        {"GET", "/api/team_package", foreign},
        {"GET", "/api/state", foreign},
        {"GET", "/api/files", foreign},
        {"GET", "/api/sync_debug", {}},
        {"GET", "/api/pellar/events", foreign},
        {"GET", "/api/pellar/song?teamId=t1&slot=main", foreign},
        {"GET", "/api/ping", foreign},
        {"OPTIONS", "/api/team_package", foreign + "Access-Control-Request-Method: GET\r\n"},
        {"OPTIONS", "/api/cmd",
         foreign + "Access-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: content-type\r\n"},
    };
    for (const Read& read : reads) {
        SCOPED_TRACE(std::string(read.method) + " " + read.target);
        const RawResponse response = request(read.method, read.target, own, read.headers, {});
        EXPECT_NE(response.status, 0);
        EXPECT_FALSE(response.head.toLower().contains("access-control-")) << response.head.toStdString();
        if (QByteArray(read.method) == "OPTIONS") {
            EXPECT_EQ(response.status, 204);
            EXPECT_EQ(response.header("allow"), "GET, POST, OPTIONS");
        }
    }
}

TEST_F(HostileInput, TheHostKeepsAnsweringThroughFloodsAndOversizedRequests) {
    startHost();
    // A half-sent head from another device, left silent; it must not hold anything up, and the
    // host closes it once its time is up (10 s, while the rows below run).
    RawHttpClient halfSent(port, QHostAddress(QStringLiteral("127.0.0.2")));
    halfSent.send("GET /api/ping HTTP/1.1\r\nHo");

    struct Row {
        const char* name;
        std::function<void()> act;
    };
    const Row rows[] = {
        {"1,100 idle sockets from one device",
         [this]() {
             SocketFlood flood(port, 1100, 3, 1100);
             ASSERT_TRUE(flood.settle());
             expectPingAnswered("while they are open");
         }},
        {"1,100 idle sockets from many devices, beyond the connection cap",
         [this]() {
             SocketFlood flood(port, 1100, 10, 30);
             ASSERT_TRUE(flood.settle());
             expectPingAnswered("while they are open");
         }},
        {"a package upload declared above the 2 GiB file cap",
         [this]() {
             RawHttpClient client(port);
             client.send(
                 "POST /api/team_package_import HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3221225472\r\n"
                 "\r\n" +
                 QByteArray(256 * 1024, 'z'));
             const auto response = client.read();
             ASSERT_TRUE(response);
             EXPECT_EQ(response->status, 413);
             EXPECT_EQ(response->header("connection"), "close");
             EXPECT_TRUE(client.waitClosed());
         }},
        {"a package upload of 1 GiB that stalls after 256 KiB",
         [this]() {
             RawHttpClient client(port);
             client.send(
                 "POST /api/team_package_import HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1073741824\r\n"
                 "\r\n" +
                 QByteArray(256 * 1024, 'z'));
             client.socket.flush();
             expectPingAnswered("while the upload hangs");
         }},
        {"a command body over 64 KiB",
         [this]() {
             const QByteArray body =
                 R"({"action":"kein_befehl","pad":")" + QByteArray(64 * 1024, 'p') + "\"}";
             const RawResponse response = post("/api/cmd", body);
             EXPECT_EQ(response.status, 413);
             EXPECT_EQ(response.body, R"({"ok":false,"error":"payload_too_large"})");
         }},
        {"an object of 40,000 keys pushed while a ping comes in",
         [this]() {
             QByteArray body = "{";
             for (int i = 0; i < 40000; ++i) {
                 body += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
             }
             body += "}";
             RawHttpClient push(port);
             push.send(rawRequest("POST", "/api/push_state", "Content-Type: application/json\r\n", body));
             push.socket.flush();
             // No time limit is asserted: the ping waits at most for the one object being read.
             RawHttpClient ping(port);
             ping.send(rawRequest("GET", "/api/ping"));
             const auto answered = [](const RawHttpClient& client) {
                 return client.received.contains("\r\n\r\n{") || !client.isConnected();
             };
             ASSERT_TRUE(waitUntil([&]() { return answered(ping); }, 240000));
             const auto pong = ping.read();
             ASSERT_TRUE(pong);
             EXPECT_EQ(pong->body, R"({"ok":true})");
             ASSERT_TRUE(waitUntil([&]() { return answered(push); }, 240000));
             const auto pushed = push.read();
             ASSERT_TRUE(pushed);
             EXPECT_EQ(pushed->status, 200);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.act();
        expectPingAnswered("afterwards");
    }
    EXPECT_TRUE(halfSent.waitClosed()) << "the half-sent head is still open";
    EXPECT_FALSE(halfSent.received.contains("HTTP/1.1 200"));
    EXPECT_EQ(state()["hostName"].is_string(), true) << "the host still builds its state";
    output += app.readAll();
    EXPECT_FALSE(output.contains("Nativer Serverfehler")) << output.toStdString();
}

// Unfinished package uploads and builds must not fill the disk: one upload at a time (a second is
// refused before its body), at most two builds until their answers are sent.
TEST_F(HostileInput, PackageUploadsAndBuildsTakeTurnsSoTheyCannotFillTheDisk) {
    // A package larger than the sockets buffer, so an answer nobody reads stays in flight.
    kvoWriteTestFile(library() + QStringLiteral("/teams/Blau/big.mp3"), QByteArray(32 * 1024 * 1024, 'm'));
    kvoWriteTestFile(kvoStateFileIn(home),
                     R"({"teams":[{"id":"t1","name":"Rot"},)"
                     R"({"id":"t2","name":"Blau","track":"teams/Blau/big.mp3"}],"currentId":"t1"})");
    startHost();
    const QByteArray gelb = packageOf(KvoJson::parse(R"({"teams":[{"id":"t3","name":"Gelb"}]})"));

    // Another device sends the head and a part of a large package, then nothing.
    RawHttpClient stalled(port, QHostAddress(QStringLiteral("127.0.0.2")));
    stalled.send("POST /api/team_package_import HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\n"
                 "Content-Length: 8388608\r\n\r\n");
    ASSERT_TRUE(kvoPollAppsUntil(60000, [&]() { return stalled.received.contains("HTTP/1.1 100 Continue"); }))
        << "the host takes its head";
    stalled.send(QByteArray(64 * 1024, 'z'));
    stalled.socket.flush();
    const std::optional<RawResponse> refused = postPackage(gelb);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 409);
    EXPECT_EQ(refused->body, R"({"ok":false,"error":"import_running"})");
    EXPECT_FALSE(teamsById().contains(QStringLiteral("t3")));

    // Once that device has gone, the next import is taken.
    stalled.socket.abort();
    std::optional<RawResponse> imported;
    ASSERT_TRUE(kvoPollAppsUntil(60000, [&]() {
        imported = postPackage(gelb);
        return imported && imported->status != 409;
    }));
    EXPECT_EQ(imported->status, 200) << imported->body.toStdString();
    EXPECT_TRUE(teamsById().contains(QStringLiteral("t3")));

    // Two devices ask for the package and read nothing of it: a third build must wait its turn.
    RawSilentClient first(port, rawRequest("GET", "/api/team_package"));
    RawSilentClient second(port, rawRequest("GET", "/api/team_package?teamId=t2"));
    ASSERT_TRUE(first.connected() && second.connected());
    ASSERT_TRUE(kvoPollAppsUntil(60000, [&]() { return first.answerStarted() && second.answerStarted(); }));
    const RawResponse busy = get("/api/team_package");
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body, R"({"ok":false,"error":"package_builds_busy"})");
    expectPingAnswered("while two package answers hang");

    first.close();
    std::optional<RawResponse> package;
    ASSERT_TRUE(kvoPollAppsUntil(60000, [&]() {
        package = KvoAppProcess::request(rawRequest("GET", "/api/team_package"));
        return package && package->status != 503;
    }));
    EXPECT_EQ(package->status, 200);
    EXPECT_GT(package->body.size(), 32 * 1024 * 1024);
}

// A package posted by another device never replaces another team's music: a different file of the
// same name goes beside it under a free name and the imported team points there; the same bytes
// are taken as they are.
TEST_F(HostileInput, AnImportedPackageNeverReplacesAnotherTeamsMusic) {
    const QString blauSong = library() + QStringLiteral("/song.wav");
    QDir().mkpath(library());
    const QString made = kvoWriteAudioFile(blauSong, *kvoSinePcm({44100, 2}, 44100, 440, 0.4));
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    const QByteArray blau = fileBytes(blauSong);
    kvoWriteTestFile(kvoStateFileIn(home),
                     R"({"teams":[{"id":"blau","name":"Blau","track":"song.wav"}],"currentId":"blau"})");
    startHost();

    // Another song of the same name (the host decodes the imported teams' music: real audio).
    QTemporaryDir elsewhere;
    const QString otherSong = elsewhere.filePath(QStringLiteral("song.wav"));
    ASSERT_TRUE(kvoWriteAudioFile(otherSong, *kvoSinePcm({44100, 2}, 22050, 880, 0.4)).isEmpty());
    const QByteArray other = fileBytes(otherSong);
    ASSERT_NE(other, blau);
    const QByteArray gruen = packageOf(
        KvoJson::parse(R"({"teams":[{"id":"gruen","name":"Gruen","track":"song.wav"}]})"),
        {{QStringLiteral("song.wav"), other}});
    for (const char* round : {"first post", "the same package again"}) {
        SCOPED_TRACE(round);
        const std::optional<RawResponse> imported = postPackage(gruen);
        ASSERT_TRUE(imported);
        EXPECT_EQ(json(*imported), (KvoJson{{"ok", true},
                                            {"teamCount", 1},
                                            {"fileCount", 1},
                                            {"teamIds", KvoJson::array({"gruen"})}}))
            << imported->body.toStdString();
        EXPECT_EQ(fileBytes(blauSong), blau) << "Blau's music is untouched";
        EXPECT_EQ(fileBytes(library() + QStringLiteral("/song-1.wav")), other);
        const QMap<QString, KvoJson> teams = teamsById();
        EXPECT_EQ(teams.value(QStringLiteral("blau"))["track"], "song.wav");
        EXPECT_EQ(teams.value(QStringLiteral("gruen"))["track"], "song-1.wav");
    }

    const std::optional<RawResponse> same = postPackage(
        packageOf(KvoJson::parse(R"({"teams":[{"id":"gelb","name":"Gelb","track":"song.wav"}]})"),
                  {{QStringLiteral("song.wav"), blau}}));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->status, 200);
    EXPECT_EQ(teamsById().value(QStringLiteral("gelb"))["track"], "song.wav");
    EXPECT_EQ(QDir(library()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("song-1.wav"), QStringLiteral("song.wav")}));
    EXPECT_EQ(fileBytes(blauSong), blau);
}

TEST_F(HostileInput, APackageOfThousandsOfTeamsIsRefusedAndPackagesCannotGrowTheLibraryPastTheCap) {
    kvoWriteTestFile(kvoStateFileIn(home), R"({"teams":[{"id":"blau","name":"Blau"}],"currentId":"blau"})");
    startHost();
    const auto teamsNamed = [](const char* prefix, int from, int count) {
        KvoJson teams = KvoJson::array();
        for (int i = from; i < from + count; ++i) {
            const std::string id = prefix + std::to_string(i);
            teams.push_back({{"id", id}, {"name", "Team " + id}, {"segments", KvoJson::array()}});
        }
        return KvoJson{{"teams", teams}};
    };

    const std::optional<RawResponse> flood = postPackage(packageOf(teamsNamed("m", 0, 10000)));
    ASSERT_TRUE(flood);
    EXPECT_EQ(flood->status, 413) << flood->body.toStdString();
    EXPECT_NE(flood->body.indexOf("zu viele Teams (10000"), -1) << flood->body.toStdString();
    EXPECT_EQ(teamsById().keys(), QStringList{QStringLiteral("blau")});
    expectPingAnswered("the refused flood");

    // Under the cap one package at a time, until the library would pass it.
    const std::optional<RawResponse> first = postPackage(packageOf(teamsNamed("a", 0, 250)));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200) << first->body.toStdString();
    EXPECT_EQ(teamsById().size(), 251);
    const std::optional<RawResponse> second = postPackage(packageOf(teamsNamed("b", 0, 250)));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 413) << second->body.toStdString();
    EXPECT_NE(second->body.indexOf("zu viele Teams (501"), -1) << second->body.toStdString();
    EXPECT_EQ(teamsById().size(), 251);
    // Teams it already has are updated, not added: that package still passes.
    const std::optional<RawResponse> again = postPackage(packageOf(teamsNamed("a", 0, 250)));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200) << again->body.toStdString();
    EXPECT_EQ(teamsById().size(), 251);
}

TEST_F(HostileInput, TeamsWithoutIdAndNameCountAgainstTheCapAsEveryOtherTeam) {
    kvoWriteTestFile(kvoStateFileIn(home), R"({"teams":[{"id":"blau","name":"Blau"}],"currentId":"blau"})");
    startHost();
    const auto anonymous = [](int count) {
        return KvoJson{
            {"teams", std::vector<KvoJson>(count, KvoJson{{"name", ""}, {"segments", KvoJson::array()}})}};
    };

    const std::optional<RawResponse> first = postPackage(packageOf(anonymous(1)));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200) << first->body.toStdString();
    const std::optional<RawResponse> flood = postPackage(packageOf(anonymous(300)));
    ASSERT_TRUE(flood);
    EXPECT_EQ(flood->status, 413) << flood->body.toStdString();
    EXPECT_NE(flood->body.indexOf("zu viele Teams (302"), -1) << flood->body.toStdString();
    EXPECT_EQ(state()["teams"].size(), 2u);

    // Up to the cap each gets an id of its own; one more is refused.
    const std::optional<RawResponse> fill = postPackage(packageOf(anonymous(298)));
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->status, 200) << fill->body.toStdString();
    const QMap<QString, KvoJson> teams = teamsById();
    EXPECT_EQ(teams.size(), 300);
    EXPECT_FALSE(teams.contains(QString()));
    const std::optional<RawResponse> more = postPackage(packageOf(anonymous(1)));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->status, 413) << more->body.toStdString();
    EXPECT_NE(more->body.indexOf("zu viele Teams (301"), -1) << more->body.toStdString();
    EXPECT_EQ(state()["teams"].size(), 300u);
    expectPingAnswered("the refused packages");
}

} // namespace
