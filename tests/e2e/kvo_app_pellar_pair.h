#pragma once

// Built hosts that keep one team in step over Pellar: each with its own home, port and server id,
// the others' ids listed for automatic connection and the others' loopback addresses as the only
// ones its discovery probes. All start with the same team "t1": one program with three cuts and a
// generated track in the library.
#include "kvo_app_environment.h"
#include "kvo_app_host.h"
#include "kvo_audio_fixtures.h"

#include "util/kvo_lenient.h"

#include <QList>
#include <QPair>

#include <functional>
#include <tuple>

inline bool kvoPellarPairWrite(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline const QString kvoPellarPairTrack = QStringLiteral("teams/Blau/main/song.wav");

inline KvoJson kvoPellarPairTeamState() {
    const auto cut = [](const char* name, double start, double end, const char* syncId) {
        return KvoJson{{"name", name},
                       {"start", start},
                       {"end", end},
                       {"syncId", syncId},
                       {"revision", std::string("seed-") + syncId},
                       {"modifiedAt", 1700000000.0},
                       {"modifiedBy", "seed"}};
    };
    const KvoJson program{{"id", "p1"},
                          {"name", "Kür"},
                          {"track", kvoToUtf8(kvoPellarPairTrack)},
                          {"segments",
                           {cut("Intro", 0, 4, "cut-intro"), cut("Sprung", 4, 9, "cut-sprung"),
                            cut("Finale", 9, 15, "cut-finale")}}};
    return KvoJson{{"teams",
                    {{{"id", "t1"},
                      {"name", "Blau"},
                      {"teamModified", 1700000000.0},
                      {"seasonEpoch", 1700000000.0},
                      {"activeProgramId", "p1"},
                      {"mainPrograms", {program}}}}},
                   {"currentId", "t1"}};
}

// Seeds the host's home as one of a group of hosts: every peer's id listed for automatic
// connection and every peer's port as the addresses its discovery probes. An error text, empty on
// success.
inline QString kvoSeedPellarHost(KvoAppProcess& host, const QString& ownId,
                                 const QList<QPair<QString, quint16>>& peers) {
    if (!host.home.isValid() || host.port == 0) {
        return QStringLiteral("no home or port");
    }
    host.lanScanHosts.clear();
    KvoJson autoConnect = KvoJson::array();
    for (const auto& [peerId, peerPort] : peers) {
        autoConnect.push_back(kvoToUtf8(peerId));
        if (peerPort != 0) {
            host.lanScanHosts.append(QStringLiteral("127.0.0.1:%1").arg(peerPort));
        }
    }
    const KvoJson preferences{{"mirel.kvo_app_mode", "player"},
                              {"mirel.kvo_pellar_server_id", kvoToUtf8(ownId)},
                              {"mirel.kvo_pellar_auto_connect_server_ids_v1", autoConnect}};
    const QString library = host.home.filePath(QStringLiteral("local/Korvanto/library/"));
    QDir().mkpath(QFileInfo(library + kvoPellarPairTrack).absolutePath());
    // 40 s of a quiet tone: long enough to play through every step that needs it.
    const QString audioError =
        kvoWriteAudioFile(library + kvoPellarPairTrack, *kvoSinePcm({22050, 1}, 22050 * 40, 440, 0.2));
    if (!audioError.isEmpty()) {
        return audioError;
    }
    if (!kvoPellarPairWrite(kvoPreferencesFileIn(host.home), kvoJsonCompact(preferences)) ||
        !kvoPellarPairWrite(kvoStateFileIn(host.home), kvoJsonIndented(kvoPellarPairTeamState()))) {
        return QStringLiteral("cannot write the home of ") + ownId;
    }
    return {};
}

// Seeds the host's home as one of the pair and points its discovery at the peer's port (none for
// 0). An error text, empty on success.
inline QString kvoSeedPellarPairHost(KvoAppProcess& host, const QString& ownId, const QString& peerId,
                                     quint16 peerPort) {
    return kvoSeedPellarHost(host, ownId, {{peerId, peerPort}});
}

// Seeds two hosts as a pair under the given ids (with `state` as both libraries when it is an
// object), starts B and then A, so that A's discovery finds B at A's start, and waits until A
// connected B. An error text, empty on success.
inline QString kvoStartPellarPair(KvoAppProcess& a, const QString& idOfA, KvoAppProcess& b,
                                  const QString& idOfB, const KvoJson& state = KvoJson(),
                                  int deadlineMs = 60000) {
    while (b.port == a.port) {
        b.port = kvoFreeLoopbackPort();
    }
    for (auto [host, ownId, peerId, peerPort] :
         {std::tuple{&a, idOfA, idOfB, b.port}, std::tuple{&b, idOfB, idOfA, a.port}}) {
        const QString failure = kvoSeedPellarPairHost(*host, ownId, peerId, peerPort);
        if (!failure.isEmpty()) {
            return failure;
        }
        if (state.is_object() && !kvoPellarPairWrite(kvoStateFileIn(host->home), kvoJsonIndented(state))) {
            return QStringLiteral("cannot write the library of ") + ownId;
        }
    }
    QString failure;
    if (!b.startHost(&failure) || !a.startHost(&failure)) {
        return failure;
    }
    const bool connected = kvoPollAppsUntil(deadlineMs, [&a]() {
        a.output += a.app.readAll();
        return a.output.contains("Pellar: Automatisch mit ");
    });
    return connected ? QString() : QStringLiteral("A did not connect B");
}

// Team "t1" of a state document, or null.
inline KvoJson kvoPellarPairTeamOf(const KvoJson& document) {
    for (const KvoJson& team : kvoField(document, "teams")) {
        if (team.is_object() && team.value("id", std::string()) == "t1") {
            return team;
        }
    }
    return KvoJson();
}

// The two hosts of the pair as a test fixture: A and B seeded for each other, stopped and checked
// for failure lines at the end.
class KvoPellarPairTest : public ::testing::Test {
protected:
    // A host's discovery sweeps at its start and then every 60 s.
    static constexpr int connectDeadlineMs = 90000;
    static constexpr int teamDeadlineMs = 30000;

    void SetUp() override {
        while (b.port == a.port) {
            b.port = kvoFreeLoopbackPort();
        }
        ASSERT_EQ(
            kvoSeedPellarPairHost(a, QStringLiteral("kvo-host-a"), QStringLiteral("kvo-host-b"), b.port),
            QString());
        ASSERT_EQ(
            kvoSeedPellarPairHost(b, QStringLiteral("kvo-host-b"), QStringLiteral("kvo-host-a"), a.port),
            QString());
    }
    void TearDown() override {
        // What a host logs about a peer that is down or refuses; every other failure line fails.
        const QList<QByteArray> peerLines{"Pellar-Events zu ", "Pellar fehlgeschlagen: "};
        for (KvoAppHost* host : {&a, &b}) {
            EXPECT_TRUE(host->stopHost());
            KvoAppHost::expectNoPageFailures(host->output, peerLines);
        }
    }

    // Starts the host and waits until its discovery connected the peer. The sweep at the start
    // probes a silent peer twice; a peer missed both times (a loaded machine, sanitizers) is found
    // by the next sweep a minute later, which the deadline covers.
    void startAndConnect(KvoAppHost& host) {
        const qsizetype mark = host.output.size();
        host.startHost();
        ASSERT_TRUE(waitLogged(host, mark, "Pellar: Automatisch mit ", connectDeadlineMs))
            << "no automatic connection" << hostLogs();
    }
    bool waitLogged(KvoAppHost& host, qsizetype from, const QByteArray& text, int deadlineMs) {
        return kvoPollAppsUntil(deadlineMs, [&]() {
            host.output += host.app.readAll();
            return host.output.indexOf(text, from) >= 0;
        });
    }
    // Polls the host's team "t1" until it holds; the last team seen, for the message, in `seen`.
    bool waitForTeam(KvoAppHost& host, const std::function<bool(const KvoJson&)>& holds, KvoJson& seen,
                     int deadlineMs = teamDeadlineMs) {
        return kvoPollAppsUntil(deadlineMs, [&]() {
            const std::optional<KvoJson> document = host.stateDocument();
            seen = document ? kvoPellarPairTeamOf(*document) : KvoJson();
            return document && holds(seen);
        });
    }
    void command(KvoAppHost& host, const KvoJson& body) {
        EXPECT_EQ(host.post("/api/cmd", kvoJsonCompact(body)).status, 200) << body;
    }
    void rename(KvoAppHost& host, int index, const char* name) {
        command(host, {{"action", "update_segment"}, {"teamId", "t1"}, {"index", index}, {"name", name}});
    }
    // Both programs' output so far, for a failure message.
    std::string hostLogs() {
        a.output += a.app.readAll();
        b.output += b.app.readAll();
        return "\nA:\n" + a.output.toStdString() + "\nB:\n" + b.output.toStdString();
    }

    KvoAppHost a;
    KvoAppHost b;
};
