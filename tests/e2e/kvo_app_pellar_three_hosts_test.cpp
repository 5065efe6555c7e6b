// Three built hosts on loopback, each paired with the other two, edit team "t1" at the same time
// over /api/cmd (cut renames, volumes, pause-reset toggles, reorders); one of them is killed in the
// middle and started again. In the end all three hold the same team, every outbox is empty and no
// event was applied twice.
#include "kvo_app_host.h"
#include "kvo_app_pellar_pair.h"

#include "util/kvo_lenient.h"

#include <QDir>

#include <array>
#include <map>

namespace {

// Waits that hold for a sanitizer build on a busy machine: the discovery of a host that started
// late may need its next sweep a minute later, and events to a host that was killed wait for the
// sender's backoff (12 s, then 30 s).
constexpr int threeHostsConnectMs = 90000;
constexpr int threeHostsSettleMs = 120000;

class PellarThreeHosts : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::size_t i = 1; i < hosts.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                while (hosts[i].port == hosts[j].port) {
                    hosts[i].port = kvoFreeLoopbackPort();
                }
            }
        }
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            QList<QPair<QString, quint16>> peers;
            for (std::size_t j = 0; j < hosts.size(); ++j) {
                if (j != i) {
                    peers.append({id(j), hosts[j].port});
                }
            }
            ASSERT_EQ(kvoSeedPellarHost(hosts[i], id(i), peers), QString());
        }
    }
    void TearDown() override {
        const QList<QByteArray> peerLines{"Pellar-Events zu ", "Pellar fehlgeschlagen: "};
        for (KvoAppHost& host : hosts) {
            EXPECT_TRUE(host.stopHost());
            KvoAppHost::expectNoPageFailures(host.output, peerLines);
        }
    }

    static QString id(std::size_t index) { return QStringLiteral("kvo-host-%1").arg(index + 1); }

    void command(KvoAppHost& host, const KvoJson& body) {
        EXPECT_EQ(host.post("/api/cmd", kvoJsonCompact(body)).status, 200) << body;
    }
    // The server ids of the peers a host is connected to.
    QStringList connectedIds(KvoAppHost& host) {
        QStringList ids;
        const KvoJson debug = host.json(host.get("/api/sync_debug"));
        for (const KvoJson& peer : kvoField(debug, "peers")) {
            ids << kvoReadText(kvoField(peer, "serverId"));
        }
        return ids;
    }
    bool meshComplete() {
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            const QStringList ids = connectedIds(hosts[i]);
            for (std::size_t j = 0; j < hosts.size(); ++j) {
                if (j != i && !ids.contains(id(j))) {
                    return false;
                }
            }
        }
        return true;
    }
    // What must be equal on every host: the team's names, toggles and volumes, and its cuts with
    // their order, times and revisions.
    static KvoJson comparable(const KvoJson& team) {
        KvoJson cuts = KvoJson::array();
        for (const KvoJson& cut : kvoField(team, "segments")) {
            cuts.push_back({kvoField(cut, "syncId"), kvoField(cut, "name"), kvoField(cut, "start"),
                            kvoField(cut, "end"), kvoField(cut, "revision")});
        }
        return KvoJson{{"name", kvoField(team, "name")},
                       {"pauseResetMode", kvoField(team, "pauseResetMode")},
                       {"volMain", kvoField(team, "volMain")},
                       {"volCz", kvoField(team, "volCz")},
                       {"cuts", cuts}};
    }
    std::array<KvoJson, 3> teams() {
        std::array<KvoJson, 3> seen;
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            seen[i] = comparable(kvoPellarPairTeamOf(hosts[i].state()));
        }
        return seen;
    }
    bool outboxesEmpty() {
        for (KvoAppHost& host : hosts) {
            if (!kvoField(host.json(host.get("/api/pellar/events")), "events").empty()) {
                return false;
            }
        }
        return true;
    }
    // Event ids with more than one "applied" line in the host's journal.
    static QStringList appliedTwice(KvoAppHost& host) {
        const QDir folder(QFileInfo(kvoStateFileIn(host.home)).absolutePath() + QStringLiteral("/pellar_logs"));
        std::map<std::string, int> applied;
        for (const QString& name : folder.entryList({QStringLiteral("*.jsonl")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            for (const QByteArray& line : file.readAll().split('\n')) {
                const KvoJsonResult record = kvoParseJson(line);
                if (record.ok() && kvoField(*record.value, "status") == "applied") {
                    ++applied[kvoReadText(kvoField(*record.value, "eventId")).toStdString()];
                }
            }
        }
        QStringList twice;
        for (const auto& [eventId, count] : applied) {
            if (count > 1) {
                twice << QString::fromStdString(eventId);
            }
        }
        return twice;
    }
    std::string hostLogs() {
        std::string logs;
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            hosts[i].output += hosts[i].app.readAll();
            logs += "\n" + id(i).toStdString() + ":\n" + hosts[i].output.toStdString();
        }
        return logs;
    }

    std::array<KvoAppHost, 3> hosts;
};

} // namespace

TEST_F(PellarThreeHosts, ConcurrentEditsAndAKilledHostEndEqualOnAll) {
    for (KvoAppHost& host : hosts) {
        host.startHost();
    }
    // Hosts started later found the earlier ones; a first edit from each of them makes the
    // earlier ones connect back (a sender listed for automatic connection is connected when it
    // posts). A host whose sweep missed a peer finds it at its next sweep.
    command(hosts[2], {{"action", "vol_cz"}, {"teamId", "t1"}, {"val", 70}});
    command(hosts[1], {{"action", "vol_cz"}, {"teamId", "t1"}, {"val", 71}});
    ASSERT_TRUE(kvoPollAppsUntil(threeHostsConnectMs, [&]() { return meshComplete(); })) << hostLogs();

    // All three edit within the same send debounce.
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const std::string suffix = " h" + std::to_string(i + 1);
        command(hosts[i], {{"action", "update_segment"}, {"teamId", "t1"}, {"index", 0}, {"name", "Intro" + suffix}});
        command(hosts[i], {{"action", "vol_main"}, {"teamId", "t1"}, {"val", 40 + static_cast<int>(i)}});
        command(hosts[i], {{"action", "toggle_pause_reset_mode"}});
    }
    command(hosts[0], {{"action", "reorder_segment"}, {"teamId", "t1"}, {"oldIndex", 2}, {"newIndex", 0}});
    command(hosts[1], {{"action", "reorder_segment"}, {"teamId", "t1"}, {"oldIndex", 0}, {"newIndex", 2}});
    command(hosts[2], {{"action", "reorder_segment"}, {"teamId", "t1"}, {"oldIndex", 1}, {"newIndex", 0}});
    command(hosts[2], {{"action", "update_segment"}, {"teamId", "t1"}, {"index", 1}, {"name", "Mitte h3"}});
    command(hosts[0], {{"action", "toggle_pause_reset_mode"}});
    // The second host dies while the events cross, and comes back.
    ASSERT_TRUE(hosts[1].killHost());
    command(hosts[0], {{"action", "vol_cz"}, {"teamId", "t1"}, {"val", 55}});
    hosts[1].startHost();

    std::array<KvoJson, 3> seen;
    const bool settled = kvoPollAppsUntil(threeHostsSettleMs, [&]() {
        seen = teams();
        return seen[0] == seen[1] && seen[1] == seen[2] && outboxesEmpty();
    });
    EXPECT_TRUE(settled) << seen[0] << "\n" << seen[1] << "\n" << seen[2] << hostLogs();
    // The last edits are in: the volume made after the others' and the rename only one host made.
    EXPECT_EQ(seen[0]["volCz"], 55) << seen[0];
    bool middleRenamed = false;
    for (const KvoJson& cut : seen[0]["cuts"]) {
        middleRenamed = middleRenamed || cut[1] == "Mitte h3";
    }
    EXPECT_TRUE(middleRenamed) << seen[0];
    for (KvoAppHost& host : hosts) {
        EXPECT_EQ(appliedTwice(host), QStringList());
    }
}
