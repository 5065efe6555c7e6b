#pragma once

#include "kvo_fake_clock.h"
#include "kvo_test_page.h"
#include "server/kvo_http_handler.h"
#include "server/kvo_http_server.h"
#include "sync/kvo_pellar_sync.h"
#include "util/kvo_lenient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// The page as Pellar sees it, recorded.
class KvoFakePellarHost final : public KvoPellarHost {
public:
    bool mounted = true;
    int rebuilds = 0;
    int saves = 0;
    bool busy = false;
    KvoTeamList teams;
    QString dataDir;
    QStringList logs;
    QStringList notices;

    bool pellarMounted() const override { return mounted; }
    void pellarRebuild() override { ++rebuilds; }
    const KvoTeamList& pellarTeams() const override { return teams; }
    std::optional<QString> currentTeamId;
    std::optional<QString> pellarCurrentTeamId() const override { return currentTeamId; }
    bool pellarPlaybackBusy() const override { return busy; }
    bool startupDone = true;
    bool pellarStartupDone() const override { return startupDone; }
    bool serverRunning = true;
    // Called when Pellar starts the server (which then runs); may start what the page's start does.
    std::function<void()> onStartServer;
    int serverStarts = 0;
    bool pellarServerRunning() const override { return serverRunning; }
    QCoro::Task<> pellarStartServer() override {
        ++serverStarts;
        serverRunning = true;
        if (onStartServer) {
            onStartServer();
        }
        co_return;
    }
    QString pellarHostName() const override { return QStringLiteral("Halle A"); }
    QString pellarDataDir() const override { return dataDir; }
    QCoro::Task<> pellarSaveLocalState() override {
        ++saves;
        co_return;
    }
    void pellarAppendLog(const QString& text) override { logs.append(text); }
    void pellarShowNotice(const QString& text) override { notices.append(text); }
    void pellarReplaceTeam(const QString& teamId,
                           const std::function<KvoTeam(const KvoTeam&)>& transform) override {
        for (KvoTeam& team : teams) {
            if (team.id() == teamId) {
                team = transform(team);
            }
        }
    }
    void pellarSetTeams(KvoTeamList next) override { teams = std::move(next); }
    void pellarMarkTeamsChanged() override { ++teamsChanges; }
    QCoro::Task<> pellarSaveLocalStateWithBackup() override {
        ++backupSaves;
        if (saveClock && backupSaveDelayMs > 0) {
            co_await saveClock->delay(backupSaveDelayMs);
        }
    }
    void pellarReloadCurrentTrack() override { ++trackReloads; }
    // Records the archive; takes the new season unless archiveFails.
    QCoro::Task<> pellarArchiveAndResetSeason(KvoTeam team, QString label, double epoch,
                                              QString source) override {
        archives.append(team.id() + QLatin1Char('|') + label + QLatin1Char('|') + source);
        if (!archiveFails) {
            pellarReplaceTeam(team.id(), [&](const KvoTeam& t) {
                KvoTeam::Changes changes;
                changes.seasonEpoch = epoch;
                changes.seasonLabel = label;
                return t.copyWith(changes);
            });
        }
        co_return;
    }

    // ---- Song download ----
    QString libraryRoot;
    int libraryAudioDrops = 0;
    QString pellarLibraryRoot() const override { return libraryRoot; }
    // A relative reference is looked up under libraryRoot, an absolute one as it is.
    std::optional<QString> pellarResolveLibraryFile(const QString& reference) override {
        const QString trimmed = reference.trimmed();
        if (trimmed.isEmpty()) {
            return std::nullopt;
        }
        const QString path = QDir::cleanPath(
            QDir::isAbsolutePath(trimmed) ? trimmed : libraryRoot + QLatin1Char('/') + trimmed);
        return QFileInfo(path).isFile() ? std::optional<QString>(path) : std::nullopt;
    }
    void pellarDropLibraryAudio() override { ++libraryAudioDrops; }

    // A clock to hold each save with a backup for backupSaveDelayMs (none: they end at once).
    KvoClock* saveClock = nullptr;
    int backupSaveDelayMs = 0;
    int teamsChanges = 0;
    int backupSaves = 0;
    int trackReloads = 0;
    bool archiveFails = false;
    QStringList archives;
};

// A Pellar object on a fake clock and a fake page, with its own data folder and preferences.
struct KvoPellarFixture {
    KvoPellarFixture() {
        host.dataDir = dir.path() + QStringLiteral("/data");
        host.libraryRoot = dir.path() + QStringLiteral("/library");
        sync._pellarServerId = QStringLiteral("kvo-self");
    }
    QTemporaryDir dir;
    KvoFakeClock clock;
    KvoPreferences preferences{dir.path() + QStringLiteral("/kvo_preferences.json")};
    KvoCountingRandom random;
    KvoFakePellarHost host;
    // The addresses a sweep probes (the candidate source; none by default).
    QList<QUrl> discoveryAddresses;
    KvoPellarSync sync{KvoPellarSyncDeps{
        .clock = clock,
        .preferences = preferences,
        .random = random,
        .host = host,
        .discoveryCandidates = [this](const KvoPellarCandidateInputs&) { return discoveryAddresses; }}};

    QString journalDir() const { return host.dataDir + QStringLiteral("/pellar_logs"); }
};

// The keys of a JSON object in their order.
inline QStringList kvoJsonKeys(const KvoJson& map) {
    QStringList keys;
    for (const auto& item : map.items()) {
        keys << QString::fromStdString(item.key());
    }
    return keys;
}

// Runs the event loop (waiting for events, never sleeping) until done() holds, at most ~10 s.
inline bool kvoPellarDrain(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    if (done()) {
        return true;
    }
    // Saves write their files on a worker: its answers come in real time, polled with a deadline
    // that holds on a busy machine.
    return kvoPollUntilDone(done);
}
