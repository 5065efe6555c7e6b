// The remote's standalone copy against the built host on loopback, on the real clock.
// (a) Download of one team with 200 MB of media (seeded random bytes: ten 18 MB "MP3", four 5 MB
//     WAV), from the request to the stored keys, beside `curl -o` plus `unzip -q` of the same route
//     in the same run. Target: at most 1.5 times the tools, peak extra memory under 64 MiB.
// (b) Upload of the downloaded copy with the same media, beside `zip -q` plus `curl --data-binary`
//     to the same route. Same targets.
// (c) The snapshot of 200 teams with 30 cuts each (preferences written once) beside one
//     kvoWriteFileAtomic of its bytes, as the download takes it (argument 0) and as the mirror does
//     (1). Target: at most 3 times.
#include "kvo_app_environment.h"
#include "kvo_bench_main.h"
#include "kvo_bench_memory.h"
#include "kvo_task_wait.h"

#include "remote/kvo_remote_identity.h"
#include "remote/kvo_remote_name_dialogs.h"
#include "remote/kvo_remote_page_state.h"
#include "remote/kvo_remote_standalone.h"
#include "remote/kvo_remote_standalone_package.h"
#include "remote/kvo_remote_standalone_snapshot.h"
#include "store/kvo_local_state_files.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

namespace {

// The suffix list for zip's -n option, separated by colons: files ending in one of these are
// stored without compression. The MP3 tracks match it; the WAV sounds do not, so zip deflates
// them.
const QString storedSuffixes = QStringLiteral(".mp3:.m4a:.aac:.ogg:.opus:.flac:.jpg:.jpeg:.png");

// Runs the tool in the given folder and returns its wall time in seconds, process start included,
// since the timer starts first. A crash or a nonzero exit code gives -1, so callers look at the
// sign before they add or divide.
double runStandaloneTool(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(600'000);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
               ? static_cast<double>(timer.nsecsElapsed()) / 1e9
               : -1;
}

// Fills the file from the caller's generator, which moves on with each call, so files written one
// after the other differ while a fixed seed repeats the whole set. Random bytes hardly shrink
// under deflate, so compression cannot make the transfer smaller.
void writeRandomFile(const QString& path, std::int64_t size, std::mt19937_64& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    // One buffer of 1 MiB is refilled for each round, which keeps the memory use independent of
    // the file size.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (std::int64_t done = 0; done < size; done += chunk.size()) {
        // Each draw yields 8 bytes, copied with memcpy so that the char buffer needs no cast. 1
        // MiB is a multiple of 8, so no tail stays unset.
        for (qsizetype i = 0; i + 8 <= chunk.size(); i += 8) {
            const std::uint64_t value = bytes();
            std::memcpy(chunk.data() + i, &value, 8);
        }
        // The last write is cut to what is left: a size of 1.5 MiB would write 1 MiB and then 512
        // KiB.
        file.write(chunk.constData(), std::min<std::int64_t>(chunk.size(), size - done));
    }
}

// The documents of the upload for the tools' package, as the remote packs them, and a link
// "library" to the device's library, so that zip stores the same entry names.
bool writeStandaloneToolDocuments(const KvoJson& copy, const QString& library, const QString& folder) {
    // The folder is cleared first because QFile::link does not replace an existing name, and a
    // second iteration would find the link of the first. The link itself is removed, not the
    // library it points to.
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder) || !QFile::link(library, folder + QStringLiteral("/library"))) {
        return false;
    }
    // The same planning call gives the manifest, the state and the teams, so the three documents
    // agree with each other. The manifest takes a fixed timestamp.
    const KvoTeamPackagePlan plan = kvoPlanStandalonePackage(copy, library);
    const QList<QPair<QString, QByteArray>> documents{
        {QStringLiteral("manifest.json"),
         kvoJsonIndented(kvoStandalonePackageManifest(plan, QStringLiteral("2026-01-01T00:00:00.000")))},
        {QStringLiteral("studio_config.json"), kvoJsonIndented(plan.state)},
        {QStringLiteral("teams.json"), kvoJsonIndented(plan.teams)}};
    for (const auto& [name, bytes] : documents) {
        QFile file(folder + QLatin1Char('/') + name);
        // A short write counts as a failure too, so the bench stops instead of posting a truncated
        // document.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            return false;
        }
    }
    return true;
}

QByteArray standaloneFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A running host seeded with the media and a remote connected to it. The constructor cannot return
// an error, so it stops at the first failed step and leaves the text in failure; callers read that
// before they use remote, which may still be null. The clock, preferences, client and dialogs are
// declared before remote and so are destroyed after it.
struct StandaloneRig {
    KvoAppProcess host;
    QTemporaryDir remoteHome;
    KvoRealClock clock;
    std::unique_ptr<KvoPreferences> preferences;
    KvoHttpClient http{clock};
    KvoNoRemoteNameDialogs names;
    std::unique_ptr<KvoRemotePageState> remote;
    QStringList media; // library-relative paths
    QString failure;

    StandaloneRig() {
        // The fixed seed gives the same media bytes in each run, so results of different runs
        // compare the same load.
        std::mt19937_64 bytes(42);
        const QString library = host.home.filePath(QStringLiteral("local/Korvanto/library"));
        KvoJson extras = KvoJson::array();
        // Writes one media file and records its path twice: in media, from which zip's arguments
        // are built later, and in extras, which ties it to the seeded team. The file name doubles
        // as the track's id.
        const auto add = [&](const QString& name, std::int64_t size) {
            const QString path = QStringLiteral("teams/Bench/") + name;
            writeRandomFile(library + QLatin1Char('/') + path, size, bytes);
            media.append(path);
            extras.push_back({{"id", kvoToUtf8(name)}, {"name", kvoToUtf8(name)}, {"track", kvoToUtf8(path)}});
        };
        // Ten files of 18 MiB and four of 5 MiB make 180 + 20 = 200 MiB. 18 << 20 is 18874368
        // bytes, which fits an int.
        for (int i = 0; i < 10; ++i) {
            add(QStringLiteral("track-%1.mp3").arg(i), 18 << 20);
        }
        for (int i = 0; i < 4; ++i) {
            add(QStringLiteral("sound-%1.wav").arg(i), 5 << 20);
        }
        // One team refers to all 14 files as extra tracks, so a package of this team has to carry
        // the whole media set.
        const KvoJson seed{{"teams", {{{"id", "bench"}, {"name", "Bench"}, {"extraTracks", extras}}}},
                           {"currentId", "bench"}};
        QDir().mkpath(QFileInfo(kvoStateFileIn(host.home)).absolutePath());
        QDir().mkpath(QFileInfo(kvoPreferencesFileIn(host.home)).absolutePath());
        QFile state(kvoStateFileIn(host.home));
        QFile prefs(kvoPreferencesFileIn(host.home));
        if (!state.open(QIODevice::WriteOnly) || state.write(kvoJsonIndented(seed)) < 0 ||
            !prefs.open(QIODevice::WriteOnly) || prefs.write(R"({"mirel.kvo_app_mode":"player"})") < 0) {
            failure = QStringLiteral("cannot seed the host");
            return;
        }
        // Closing flushes QFile's buffer. It has to happen before startHost, or the host process
        // could read incomplete files.
        state.close();
        prefs.close();
        if (!host.startHost(&failure)) {
            return;
        }
        // Set after the host was started, so the running host process keeps its own environment,
        // and before the remote is built. remoteLibrary() relies on the same "local" folder, so
        // the two paths have to change together.
        qputenv("LOCALAPPDATA", remoteHome.filePath(QStringLiteral("local")).toUtf8());
        preferences = std::make_unique<KvoPreferences>(remoteHome.filePath(QStringLiteral("kvo_preferences.json")));
        preferences->setString(QString::fromLatin1(kvoRemoteNameKey), QStringLiteral("Bench"));
        preferences->setString(QString::fromLatin1(kvoRemoteLastServerUrlKey), base());
        remote = std::make_unique<KvoRemotePageState>(KvoRemotePageDeps{clock, http, *preferences, names});
        remote->attach();
        // Being connected is not enough: the bench downloads a team, so it also waits for the
        // first teams to reach the mirror, for at most 30 s.
        if (!kvoRunUntil([this] { return remote->connection().connected && !remote->mirror().values.teams.isEmpty(); },
                         30000)) {
            failure = QStringLiteral("the remote did not connect");
        }
    }
    ~StandaloneRig() {
        // The remote goes first, while its client and the host still exist; requests left open are
        // aborted next, and the host stops last. remote is null when the constructor gave up
        // early.
        if (remote) {
            remote->dispose();
            remote.reset();
        }
        http.abortAll();
        host.stopHost();
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(host.port); }
    QString remoteLibrary() const { return remoteHome.filePath(QStringLiteral("local/Korvanto/library")); }
};

void BM_StandaloneDownloadAndUpload(benchmark::State& state) {
    StandaloneRig rig;
    if (!rig.failure.isEmpty()) {
        state.SkipWithError(rig.failure.left(2000).toStdString().c_str());
        return;
    }
    const QString work = rig.remoteHome.filePath(QStringLiteral("tools"));
    QDir().mkpath(work);
    QStringList messages;
    // The remote reports results as messages, so they are collected here and the download below is
    // judged by them.
    QObject::connect(rig.remote.get(), &KvoRemotePageState::standaloneMessage,
                     [&messages](const QString& text, bool) { messages.append(text); });
    for (auto _ : state) {
        messages.clear();
        // Resets the peak and keeps the starting level. VmHWM is the highest resident memory of
        // this process in kB, so the later difference is the extra memory of the download alone,
        // not of the rig.
        const std::int64_t before = kvoBenchResetPeak();
        QElapsedTimer timer;
        timer.start();
        kvoWait(rig.remote->_downloadStandaloneTeamPackage({QStringLiteral("bench")}));
        const double downloadSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const std::int64_t downloadPeak = kvoBenchStatusKb("VmHWM:") - before;
        // Success means exactly this one message. A further message, another text or none at all
        // skips the bench with what was received, so a change to the wording in the remote has to
        // be repeated here.
        if (messages != QStringList{QStringLiteral("1 Team für Standalone geladen")}) {
            state.SkipWithError(messages.join(QLatin1Char('|')).toStdString().c_str());
            return;
        }
        const QString toolZip = work + QStringLiteral("/curl.zip");
        QFile::remove(toolZip);
        const QString url = rig.base() + QStringLiteral("/api/team_package?teamId=bench");
        // With -f curl exits with an error code on an HTTP error status instead of saving the
        // error page, so a refused request shows up as -1.
        const double curlSeconds = runStandaloneTool(QStringLiteral("curl"), {"-s", "-f", "-o", toolZip, url}, work);
        const QString unpacked = work + QStringLiteral("/unzipped");
        // Emptied for each iteration, so unzip creates its files anew each time rather than
        // overwriting those of the previous round.
        QDir(unpacked).removeRecursively();
        QDir().mkpath(unpacked);
        const double unzipSeconds = runStandaloneTool(QStringLiteral("unzip"), {"-q", "-o", toolZip}, unpacked);

        // The upload of the copy just stored, with the same media.
        const std::optional<KvoJson> copy = rig.remote->_loadRemoteStandaloneState();
        if (!copy) {
            state.SkipWithError("no standalone state stored");
            return;
        }
        // A second reset, so the peak of the download does not hide that of the upload.
        const std::int64_t uploadBefore = kvoBenchResetPeak();
        timer.restart();
        kvoWait(rig.remote->_uploadStandaloneTeamPackage(*copy));
        const double uploadSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const std::int64_t uploadPeak = kvoBenchStatusKb("VmHWM:") - uploadBefore;
        // The tools pack the same entries (the host refuses a package without its team data): the
        // three documents of the copy and the media through a link to the device's library.
        const QString packFolder = work + QStringLiteral("/pack");
        // Runs between the timed spans, so preparing the documents is not charged to zip or to
        // curl.
        if (!writeStandaloneToolDocuments(*copy, rig.remoteLibrary(), packFolder)) {
            state.SkipWithError("cannot write the tools' package documents");
            return;
        }
        const QString sendZip = work + QStringLiteral("/send.zip");
        // zip updates an archive that already exists, so a leftover from the previous iteration
        // would change the work being measured.
        QFile::remove(sendZip);
        QStringList zipArguments{QStringLiteral("-q"), QStringLiteral("-n"), storedSuffixes, sendZip,
                                 QStringLiteral("manifest.json"), QStringLiteral("studio_config.json"),
                                 QStringLiteral("teams.json")};
        // The entries are named through the link, for example library/teams/Bench/track-0.mp3. zip
        // follows the link and packs the contents of the files.
        for (const QString& path : rig.media) {
            zipArguments.append(QStringLiteral("library/") + path);
        }
        const double zipSeconds = runStandaloneTool(QStringLiteral("zip"), zipArguments, packFolder);
        const double postSeconds = runStandaloneTool(
            QStringLiteral("curl"),
            {"-s", "-f", "-o", "/dev/null", "-H", "Content-Type: application/octet-stream", "--data-binary",
             "@" + sendZip, rig.base() + QStringLiteral("/api/team_package_import")},
            work);
        // A failure on this side ends the bench, while a failed curl or unzip above only turns the
        // download's comparison into -1.
        if (zipSeconds < 0 || postSeconds < 0) {
            state.SkipWithError(zipSeconds < 0 ? "zip failed" : "the tools' upload was refused");
            return;
        }

        // -1 stands for "no valid comparison" and is passed on to the ratio, so a failed tool
        // cannot look like a very fast one.
        const double downloadTools = curlSeconds > 0 && unzipSeconds > 0 ? curlSeconds + unzipSeconds : -1;
        const double uploadTools = zipSeconds > 0 && postSeconds > 0 ? zipSeconds + postSeconds : -1;
        // The iteration's time covers the remote's two transfers; the tools appear in the counters
        // alone.
        state.SetIterationTime(downloadSeconds + uploadSeconds);
        // Each iteration overwrites the counters, so with two iterations the report shows the
        // values of the second.
        state.counters["download_s"] = downloadSeconds;
        state.counters["curl_unzip_s"] = downloadTools;
        state.counters["download_vs_tools"] = downloadTools > 0 ? downloadSeconds / downloadTools : -1;
        // The peak is in kB, so dividing by 1024 gives MiB.
        state.counters["download_peak_MiB"] = static_cast<double>(downloadPeak) / 1024.0;
        state.counters["upload_s"] = uploadSeconds;
        state.counters["zip_curl_s"] = uploadTools;
        state.counters["upload_vs_tools"] = uploadTools > 0 ? uploadSeconds / uploadTools : -1;
        state.counters["upload_peak_MiB"] = static_cast<double>(uploadPeak) / 1024.0;
    }
}
BENCHMARK(BM_StandaloneDownloadAndUpload)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

// The page side the snapshot reads: 200 teams of 30 cuts each.
class SnapshotHost final : public KvoRemoteStandaloneHost {
public:
    // Builds 6000 cuts in memory. The cuts of a team join without gaps, 8 apart: cut 0 runs from 0
    // to 8, cut 29 from 232 to 240.
    SnapshotHost() {
        for (int t = 0; t < 200; ++t) {
            KvoJson segments = KvoJson::array();
            for (int c = 0; c < 30; ++c) {
                segments.push_back({{"name", kvoToUtf8(QStringLiteral("Cut %1").arg(c))}, {"start", c * 8}, {"end", c * 8 + 8}});
            }
            values.teams.append(KvoTeam::fromJson({{"id", kvoToUtf8(QStringLiteral("team-%1").arg(t))},
                                                   {"name", kvoToUtf8(QStringLiteral("Team %1").arg(t))},
                                                   {"track", kvoToUtf8(QStringLiteral("teams/%1/main.mp3").arg(t))},
                                                   {"segments", segments}}));
        }
        values.currentId = QStringLiteral("team-0");
        connection.lastServerTs = 1765700000.5;
        connection.lastTeamsTs = 1765700000.25;
    }
    bool standaloneMounted() const override { return true; }
    const KvoRemoteValues& standaloneMirrorValues() const override { return values; }
    const KvoRemoteConnection& standaloneConnection() const override { return connection; }
    // Finishes at once without a request, so no network time enters the snapshot; the teams are
    // those already in values.
    QCoro::Task<> standaloneFetchTeams() override { co_return; }
    void setStandaloneBusy(bool) override {}
    void setStandaloneTeamIds(const QSet<QString>&) override {}
    void showStandaloneNotice(const QString&) override {}
    void showStandaloneFailure(const QString&) override {}
    KvoRemoteStandaloneDialogs& standaloneDialogs() override { return dialogs; }

    // Public because the bench edits teams between snapshots. standaloneMirrorValues() returns a
    // reference to this member, so an edit is visible through the interface at once.
    KvoRemoteValues values;
    KvoRemoteConnection connection;
    KvoNoRemoteStandaloneDialogs dialogs;
};

void BM_StandaloneSnapshot(benchmark::State& state) {
    QTemporaryDir dir;
    KvoRealClock clock;
    KvoHttpClient http{clock};
    KvoPreferences preferences(dir.filePath(QStringLiteral("kvo_preferences.json")));
    QStringList ids;
    SnapshotHost host;
    for (const KvoTeam& team : host.values.teams) {
        ids.append(team.id());
    }
    // All 200 ids are stored before the copy object is constructed.
    preferences.setStringList(QString::fromLatin1(kvoRemoteStandaloneTeamIdsKey), ids);
    KvoRemoteStandalone copy(host, preferences, http, clock);
    const QString anchorFile = dir.filePath(QStringLiteral("anchor.json"));
    // 0: the download's snapshot; 1: the mirror's, which first reads the stored copy to keep edits
    // made on this device.
    const std::int64_t automatic = state.range(0);
    // Medians over the iterations: one slow write of the shared disk does not decide the ratio.
    std::vector<double> snapshots;
    std::vector<double> writes;
    // Takes the vector by value, so sorting leaves the caller's order alone. For an even count it
    // picks the upper of the two middle values: index 10 of 20. The vector must not be empty.
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    // The host edits one team between two snapshots, as a coach does: that team comes as a new
    // record, the mirror keeps the records of the others. The first snapshot writes every team.
    int edits = 0;
    // Holds the first snapshot's milliseconds and also serves as the flag for it: while it is
    // empty, no team is edited.
    std::optional<double> firstSnapshot;
    for (auto _ : state) {
        if (firstSnapshot) {
            // The index is taken before edits is raised: the second iteration renames team 0 to
            // "Team edit 1", the third renames team 1 to "Team edit 2". Twenty iterations make 19
            // edits, each on a different team.
            KvoTeam& edited = host.values.teams[edits % host.values.teams.size()];
            edited = edited.copyWith({.name = QStringLiteral("Team edit %1").arg(++edits)});
        }
        QElapsedTimer timer;
        timer.start();
        copy.saveSnapshot(automatic == 0);
        const double snapshotSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        // Read after the snapshot's time was taken and before the timer restarts, so reading
        // counts for neither side. The anchor then writes exactly the bytes the preferences file
        // holds at this point.
        const QByteArray bytes = standaloneFileBytes(preferences.filePath());
        timer.restart();
        kvoWriteFileAtomic(anchorFile, bytes);
        const double writeSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        // Reports the snapshot alone; the edit, the read and the anchor write stay out of the
        // iteration's time.
        state.SetIterationTime(snapshotSeconds);
        if (!firstSnapshot) {
            firstSnapshot = snapshotSeconds * 1000;
        }
        snapshots.push_back(snapshotSeconds * 1000);
        writes.push_back(writeSeconds * 1000);
        state.counters["bytes"] = static_cast<double>(bytes.size());
    }
    state.counters["snapshot_ms"] = median(snapshots);
    state.counters["atomic_write_ms"] = median(writes);
    // A ratio of two medians, not the median of the ratios of single iterations.
    state.counters["snapshot_vs_write"] = median(snapshots) / median(writes);
    state.counters["first_snapshot_ms"] = firstSnapshot.value_or(0);
    // The first snapshot is set against the same median write, which shows its cost apart from the
    // later ones that follow a single edit.
    state.counters["first_vs_write"] = firstSnapshot.value_or(0) / median(writes);
}
// Each argument is a separate run with its own temporary folder and preferences, so the second
// variant does not start from the stored copy of the first.
BENCHMARK(BM_StandaloneSnapshot)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    return kvoBenchMain(argc, argv);
}
