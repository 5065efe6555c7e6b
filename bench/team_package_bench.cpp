// Team packages through the page with 200 MB of media (seeded random bytes named .mp3 and a few
// WAV files): the file export beside `zip -q -n <stored suffixes>` and the import beside
// `unzip -q -o`, on the same files in the same run; the same for a season archive of the team
// (creation and restore). Counters: the page's time as a multiple of the
// tool's, and the page's peak extra memory (resident high-water mark after a reset through
// /proc/self/clear_refs, less the resident size before).
#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_null_audio_output.h"
#include "control_center/kvo_season_archiver.h"
#include "control_center/kvo_team_packages.h"
#include "main/desktop_page_state.h"
#include "model/kvo_team.h"
#include "store/kvo_paths.h"
#include "store/kvo_preferences.h"
#include "store/kvo_team_library.h"
#include "util/kvo_clock.h"
#include "util/kvo_json.h"
#include "util/kvo_random.h"

#include "kvo_bench_loop.h"
#include "kvo_bench_main.h"
#include "kvo_bench_memory.h"
#include "kvo_bench_page.h"
#include <QBuffer>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Runs an external tool to its end and returns its wall time in seconds, or -1 when its exit code
// is not 0; callers turn -1 into a ratio of -1. The clock starts before the process does, so the
// cost of launching the tool is part of its time.
double runTool(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(600'000);
    return process.exitCode() == 0 ? static_cast<double>(timer.nsecsElapsed()) / 1e9 : -1;
}

// A bench page whose library holds one current team, "bench", with 14 extra tracks whose files lie
// in the team folder. The base is built first, so page is ready when this constructor fills the
// library. The fixed seed gives the same bytes in every run.
struct PackageRig : KvoBenchPage {
    PackageRig() {
        // 10 x 18 MB "MP3" and 4 x 5 MB WAV: 200 MB in the team folder of the library.
        std::mt19937_64 bytes(42);
        const QString folder = kvoDataRoot() + QStringLiteral("/library/teams/Bench");
        QDir().mkpath(folder);
        KvoJson extras = KvoJson::array();
        // Writes one file of the given size in 1 MiB chunks and notes its name in media. An 18 MiB
        // track takes 18 rounds, each filling the chunk with 131072 random 8-byte values, so the
        // uninitialized array is fully overwritten before it is written out.
        const auto writeMedia = [&](const QString& name, std::int64_t size) {
            QFile file(folder + QLatin1Char('/') + name);
            file.open(QIODevice::WriteOnly);
            QByteArray chunk(1 << 20, Qt::Uninitialized);
            for (std::int64_t done = 0; done < size; done += chunk.size()) {
                for (qsizetype i = 0; i + 8 <= chunk.size(); i += 8) {
                    const std::uint64_t value = bytes();
                    memcpy(chunk.data() + i, &value, 8);
                }
                file.write(chunk.constData(), std::min<std::int64_t>(chunk.size(), size - done));
            }
            // Relative to the data root, because zip is run there. The track paths in extras leave
            // out "library/" and start at "teams/".
            media.append(QStringLiteral("library/teams/Bench/") + name);
        };
        for (int i = 0; i < 10; ++i) {
            writeMedia(QStringLiteral("track-%1.mp3").arg(i), 18 << 20);
            extras.push_back({{"id", kvoToUtf8(QStringLiteral("e%1").arg(i))},
                              {"name", kvoToUtf8(QStringLiteral("E%1").arg(i))},
                              {"track", kvoToUtf8(QStringLiteral("teams/Bench/track-%1.mp3").arg(i))}});
        }
        // .wav is not among storedSuffixes, so zip tries to deflate these files, while it stores
        // the .mp3 files as they are.
        for (int i = 0; i < 4; ++i) {
            writeMedia(QStringLiteral("sound-%1.wav").arg(i), 5 << 20);
            extras.push_back({{"id", kvoToUtf8(QStringLiteral("w%1").arg(i))},
                              {"name", kvoToUtf8(QStringLiteral("W%1").arg(i))},
                              {"track", kvoToUtf8(QStringLiteral("teams/Bench/sound-%1.wav").arg(i))}});
        }
        page->teamLibrary().setTeams(
            {KvoTeam::fromJson({{"id", "bench"}, {"name", "Bench"}, {"extraTracks", extras}})});
        // The export is called without a team argument, so the choice of the team is made here.
        page->teamLibrary().setCurrentId(QStringLiteral("bench"));
    }

    // Path of the newest zip in the page's download folder, or an empty string when there is none.
    // QDir::Time sorts the latest first, and entryList gives bare names, so the folder is put in
    // front again.
    QString exported() const {
        const QString folder = dir.path() + QStringLiteral("/profile/Downloads");
        const QStringList zips = QDir(folder).entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Time);
        return zips.isEmpty() ? QString() : folder + QLatin1Char('/') + zips.first();
    }

    QStringList media; // library-relative entry names
};

// The colon-separated list that zip takes after -n: files with these endings are stored without an
// attempt to compress them.
const QString storedSuffixes = QStringLiteral(".mp3:.m4a:.aac:.ogg:.opus:.flac:.jpg:.jpeg:.png");

void BM_TeamPackageExportAndImport(benchmark::State& state) {
    PackageRig rig;
    const QString dataRoot = kvoDataRoot();
    for (auto _ : state) {
        // Export: until the archive is closed (the bubble's hold afterwards is not counted).
        const std::int64_t before = kvoBenchResetPeak();
        QElapsedTimer timer;
        timer.start();
        auto exporting = rig.page->_teamPackages->_exportTeamZip();
        // The wait ends on the page's progress text and not on the end of the task, so this
        // literal must match the page's wording exactly. With a different text the loop would run
        // its full 600 s and that time would count as the export.
        kvoBenchRunLoop(
            600'000,
            [&]() { return rig.page->_exportProgressText == QStringLiteral("Team-Paket wurde gespeichert"); },
            5);
        const double exportSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        // Read before the next wait, so that nothing after the closing of the archive adds to the
        // peak. Both values are in KiB; the counters divide by 1024 for MiB.
        const std::int64_t exportPeak = kvoBenchStatusKb("VmHWM:") - before;
        // Gives the export task up to 5 s to finish, so that it does not run on into the import
        // measured below.
        kvoBenchRunLoop(
            5000, [&]() { return exporting.isReady(); }, 5);
        const QString zip = rig.exported();
        if (zip.isEmpty()) {
            state.SkipWithError("no package written");
            return;
        }
        const QString toolZip = rig.dir.path() + QStringLiteral("/tool.zip");
        // zip updates an archive that already exists; without the removal, later iterations would
        // time an update instead of a fresh creation.
        QFile::remove(toolZip);
        const double zipSeconds = runTool(
            QStringLiteral("zip"),
            QStringList{QStringLiteral("-q"), QStringLiteral("-n"), storedSuffixes, toolZip} + rig.media,
            dataRoot);

        // Import into the same library: every file is replaced.
        const std::int64_t importBefore = kvoBenchResetPeak();
        timer.restart();
        // The first argument is the path of the package just exported, not its content. Here the
        // end of the task itself stops the clock, unlike in the export.
        auto importing = rig.page->_teamPackages->_importTeamZipBytes(zip, QStringLiteral("Bench"), false);
        kvoBenchRunLoop(
            600'000, [&]() { return importing.isReady(); }, 5);
        const double importSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const std::int64_t importPeak = kvoBenchStatusKb("VmHWM:") - importBefore;
        const QString unpacked = rig.dir.path() + QStringLiteral("/unzipped");
        // Each run of unzip starts with an empty folder. It unpacks the page's own package, so
        // both sides of the comparison read the same archive.
        QDir(unpacked).removeRecursively();
        QDir().mkpath(unpacked);
        const double unzipSeconds =
            runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), zip}, unpacked);

        // Only the page's two operations count as the iteration's time; the runs of zip and unzip
        // go into the counters alone. The counters are overwritten in each iteration, so the
        // report shows the values of the last one.
        state.SetIterationTime(exportSeconds + importSeconds);
        state.counters["export_s"] = exportSeconds;
        state.counters["zip_s"] = zipSeconds;
        // An export of 1.2 s beside a zip of 0.8 s gives 1.5. A failed tool has a time of -1 and
        // yields -1 here instead of a misleading ratio.
        state.counters["export_vs_zip"] = zipSeconds > 0 ? exportSeconds / zipSeconds : -1;
        state.counters["export_peak_MiB"] = static_cast<double>(exportPeak) / 1024.0;
        state.counters["import_s"] = importSeconds;
        state.counters["unzip_s"] = unzipSeconds;
        state.counters["import_vs_unzip"] = unzipSeconds > 0 ? importSeconds / unzipSeconds : -1;
        state.counters["import_peak_MiB"] = static_cast<double>(importPeak) / 1024.0;
        // Leaves no package behind, so that an export that writes nothing in the next iteration is
        // reported and does not pick up this one.
        QFile::remove(zip);
    }
}
BENCHMARK(BM_TeamPackageExportAndImport)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

// Confirms every restore the season archive asks about.
class BenchSeasonDialogs final : public KvoSeasonDialogs {
public:
    QCoro::Task<std::optional<KvoSeasonChangeResult>> confirmNewSeason(KvoTeam, QString, QString) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<KvoSeasonArchive>> showHistory(KvoTeam, QList<KvoSeasonArchive>,
                                                             KvoSeasonArchiveDelete) override {
        co_return std::nullopt;
    }
    QCoro::Task<bool> confirmRestore(KvoSeasonArchive) override { co_return true; }
    QCoro::Task<bool> confirmDelete(KvoSeasonArchive, QObject*) override { co_return false; }
};

// The season archive of the same team (creation, then its restore into a team without content)
// beside `zip` and `unzip` on the same files.
void BM_SeasonArchiveCreateAndRestore(benchmark::State& state) {
    PackageRig rig;
    BenchSeasonDialogs dialogs;
    rig.page->setSeasonDialogs(&dialogs);
    const QString dataRoot = kvoDataRoot();
    // A copy of the full team, kept as the reference for the number of tracks and for putting the
    // library back after each restore.
    const KvoTeam team = rig.page->teamLibrary().teams().first();
    KvoSeasonArchiver& archiver = *rig.page->_seasonArchiver;
    for (auto _ : state) {
        const std::int64_t before = kvoBenchResetPeak();
        QElapsedTimer timer;
        timer.start();
        auto creating = archiver._createSeasonArchive(team, QStringLiteral("Saison 2025/2026"));
        kvoBenchRunLoop(
            600'000, [&]() { return creating.isReady(); }, 5);
        const double createSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const std::int64_t createPeak = kvoBenchStatusKb("VmHWM:") - before;
        // Checked before last(), which needs a list that is not empty. The list is cleared at the
        // end of each iteration, so an entry here comes from the creation just timed.
        if (archiver._seasonArchives.isEmpty()) {
            state.SkipWithError("no season archive written");
            return;
        }
        const KvoSeasonArchive archive = archiver._seasonArchives.last();
        const QString toolZip = rig.dir.path() + QStringLiteral("/season-tool.zip");
        QFile::remove(toolZip);
        const double zipSeconds = runTool(
            QStringLiteral("zip"),
            QStringList{QStringLiteral("-q"), QStringLiteral("-n"), storedSuffixes, toolZip} + rig.media,
            dataRoot);

        // Restore into the team without content, so nothing is archived first.
        rig.page->teamLibrary().setTeams({team.copyWith({.extraTracks = KvoExtraTrackList{}})});
        // The peak and the clock are reset only after the team has been emptied, so that this
        // preparation is not part of the restore's figures.
        const std::int64_t restoreBefore = kvoBenchResetPeak();
        timer.restart();
        auto restoring = rig.page->_seasonArchiver->_restoreSeasonArchive(archive);
        kvoBenchRunLoop(
            600'000, [&]() { return restoring.isReady(); }, 5);
        const double restoreSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const std::int64_t restorePeak = kvoBenchStatusKb("VmHWM:") - restoreBefore;
        // The restore counts as successful when the emptied team has as many extra tracks as
        // before: 10 + 4 = 14.
        const bool restored =
            rig.page->teamLibrary().teams().first().extraTracks().size() == team.extraTracks().size();
        const QString unpacked = rig.dir.path() + QStringLiteral("/season-unzipped");
        QDir(unpacked).removeRecursively();
        QDir().mkpath(unpacked);
        const double unzipSeconds =
            runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), archive.filePath()},
                    unpacked);
        // Puts the full team back and drops the archive before the result is judged, so the
        // cleanup also happens when the restore failed. The next iteration must again archive a
        // team with all its tracks.
        rig.page->teamLibrary().setTeams({team});
        QFile::remove(archive.filePath());
        archiver._seasonArchives.clear();
        if (!restored) {
            state.SkipWithError("season archive not restored");
            return;
        }

        state.SetIterationTime(createSeconds + restoreSeconds);
        state.counters["create_s"] = createSeconds;
        state.counters["zip_s"] = zipSeconds;
        state.counters["create_vs_zip"] = zipSeconds > 0 ? createSeconds / zipSeconds : -1;
        state.counters["create_peak_MiB"] = static_cast<double>(createPeak) / 1024.0;
        state.counters["restore_s"] = restoreSeconds;
        state.counters["unzip_s"] = unzipSeconds;
        state.counters["restore_vs_unzip"] = unzipSeconds > 0 ? restoreSeconds / unzipSeconds : -1;
        state.counters["restore_peak_MiB"] = static_cast<double>(restorePeak) / 1024.0;
    }
}
BENCHMARK(BM_SeasonArchiveCreateAndRestore)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

// /proc/<pid>/status of another process, one value in KiB.
std::int64_t processKb(qint64 pid, const char* key) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            // From "VmHWM:   204800 kB" the key is cut off, the blanks are trimmed, and the part
            // before the next space gives 204800.
            return line.mid(static_cast<qsizetype>(strlen(key))).trimmed().split(' ').first().toLongLong();
        }
    }
    return 0;
}

// Sets the peak (VmHWM) of another process back to its current resident size and returns that size
// in KiB, as the base to subtract from a later peak.
std::int64_t resetProcessPeak(qint64 pid) {
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (refs.open(QIODevice::WriteOnly)) {
        // Writing 5 to clear_refs is the kernel's request to reset the peak. QFile buffers the
        // write, so it takes effect at the latest when refs is closed on return, before the caller
        // goes on.
        refs.write("5");
    }
    return processKb(pid, "VmRSS:");
}

// One request on a fresh connection; the answer's body goes to the file (when given), else is
// counted. Returns the status, 0 when no answer came.
int exchange(quint16 port, const QByteArray& head, QIODevice* body, QIODevice* answer, qint64* answerBytes) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10'000)) {
        return 0;
    }
    socket.write(head);
    if (body) {
        body->seek(0);
        while (!body->atEnd()) {
            socket.write(body->read(1 << 20));
            // Holds back further reading while more than 4 MiB wait in the socket. Without this,
            // QTcpSocket would take the whole 200 MB body into its own buffer.
            while (socket.bytesToWrite() > (4 << 20)) {
                socket.waitForBytesWritten(60'000);
            }
        }
    }
    QByteArray header;
    // -1 means that the answer's header is not complete yet; from then on the value is the
    // expected size of the body.
    qint64 length = -1;
    qint64 received = 0;
    int status = 0;
    // The second condition still fetches bytes that lie in the buffer when the wait fails, as
    // after the other side has closed the connection.
    while (socket.waitForReadyRead(120'000) || socket.bytesAvailable() > 0) {
        QByteArray chunk = socket.readAll();
        if (length < 0) {
            header += chunk;
            // The header can arrive in several pieces, so they are collected until the blank line
            // that ends it is found.
            const qsizetype end = header.indexOf("\r\n\r\n");
            if (end < 0) {
                continue;
            }
            // In "HTTP/1.1 200 OK" the three digits of the status start at index 9.
            status = header.mid(9, 3).toInt();
            for (const QByteArray& line : header.left(end).split('\n')) {
                if (line.toLower().startsWith("content-length:")) {
                    // 15 is the length of "content-length:". Trimming also removes the carriage
                    // return that splitting at the line feed leaves at the end.
                    length = line.mid(15).trimmed().toLongLong();
                }
            }
            // What follows the four bytes of the blank line already belongs to the body and is
            // counted and written like the later chunks.
            chunk = header.mid(end + 4);
            // An answer without the length field gets 0, which also ends the header phase; reading
            // then stops with the chunk that completed the header.
            length = std::max<qint64>(length, 0);
        }
        received += chunk.size();
        if (answer) {
            answer->write(chunk);
        }
        // The end is found by counting, since a connection that is kept open gives no other sign;
        // without the break the loop would wait another 120 s for data.
        if (received >= length) {
            break;
        }
    }
    *answerBytes = received;
    return status;
}

// The built host with the same 200 MB team: GET of its package, POST of it to the same host.
void BM_HostPackageRoutes(benchmark::State& state) {
    PackageRig rig;
    // The host is a process of its own and sees only what is on disk, so the library has to be
    // saved before it starts.
    auto saving = rig.page->teamLibrary().saveLocalState();
    kvoBenchRunLoop(
        10'000, [&]() { return saving.isReady(); }, 5);
    // Gives a port from 18000 to 18899 that depends on the process id, so that benches running
    // side by side rarely meet: id 12345 leaves 645 and gives 18645.
    const quint16 port = 18000 + static_cast<quint16>(QCoreApplication::applicationPid() % 900);
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These folders lie in the rig's temporary directory, so the host works with the team made
    // here and not with the user's own data.
    environment.insert(QStringLiteral("LOCALAPPDATA"), rig.dir.path() + QStringLiteral("/local"));
    environment.insert(QStringLiteral("APPDATA"), rig.dir.path() + QStringLiteral("/roaming"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), rig.dir.path() + QStringLiteral("/config"));
    // With the offscreen platform and the software renderer the host needs neither a display nor a
    // graphics card.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("KVO_LAN_SCAN_HOSTS"), QString());
    environment.insert(QStringLiteral("KVO_SERVER_BIND"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("KVO_SERVER_PORT"), QString::number(port));
    environment.insert(QStringLiteral("KVO_NATIVE_INTRO_PLAYED"), QStringLiteral("1"));
    // QFile creates the file but not its folders. The preferences must be written and closed
    // before the start, so that the host finds them complete.
    QDir().mkpath(rig.dir.path() + QStringLiteral("/roaming/trelmon/kvo_app"));
    QFile preferences(rig.dir.path() + QStringLiteral("/roaming/trelmon/kvo_app/kvo_preferences.json"));
    preferences.open(QIODevice::WriteOnly);
    preferences.write(R"({"mirel.kvo_app_mode":"player"})");
    preferences.close();
    host.setProcessEnvironment(environment);
    // Both output streams come through one channel, so the ready message is found whichever of
    // them it is written to.
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(QStringLiteral(KVO_APP_PATH), {});
    QByteArray output;
    // The output is collected because the message may arrive in pieces. The 60 s apply to each
    // wait for new output, not to the whole start; the loop also ends when the host exits.
    while (!output.contains("Korvanto ist bereit") && host.waitForReadyRead(60'000)) {
        output += host.readAll();
    }
    if (!output.contains("Korvanto ist bereit")) {
        state.SkipWithError("host did not start");
        // No explicit stop is needed here: the destructor of QProcess kills a host that is still
        // running.
        return;
    }
    const QString packagePath = rig.dir.path() + QStringLiteral("/downloaded.zip");
    for (auto _ : state) {
        QFile package(packagePath);
        package.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The peak measured is that of the host, not of this process, which only sends and
        // receives.
        std::int64_t before = resetProcessPeak(host.processId());
        QElapsedTimer timer;
        timer.start();
        qint64 bytes = 0;
        const int getStatus = exchange(port, "GET /api/team_package HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                                       nullptr, &package, &bytes);
        const double getSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const std::int64_t getPeak = processKb(host.processId(), "VmHWM:") - before;
        package.close();
        package.open(QIODevice::ReadOnly);
        // A fresh base for the POST; otherwise the peak of the GET before it would still be in the
        // figure.
        before = resetProcessPeak(host.processId());
        timer.restart();
        qint64 answered = 0;
        QBuffer answer;
        answer.open(QIODevice::WriteOnly);
        // Sends back the package just downloaded. The Content-Length comes from the same file that
        // exchange() reads, so the announced size and the bytes sent agree.
        const int postStatus = exchange(port,
                                        "POST /api/team_package_import HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                        "Content-Type: application/zip\r\nContent-Length: " +
                                            QByteArray::number(package.size()) + "\r\n\r\n",
                                        &package, &answer, &answered);
        const double postSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const std::int64_t postPeak = processKb(host.processId(), "VmHWM:") - before;
        if (getStatus != 200 || postStatus != 200) {
            state.SkipWithError("a package route failed");
            // Leaves the loop instead of the function, so that the host is still stopped below.
            break;
        }
        state.SetIterationTime(getSeconds + postSeconds);
        state.counters["get_s"] = getSeconds;
        state.counters["get_MiB"] = static_cast<double>(bytes) / (1 << 20);
        state.counters["get_peak_MiB"] = static_cast<double>(getPeak) / 1024.0;
        state.counters["post_s"] = postSeconds;
        state.counters["post_peak_MiB"] = static_cast<double>(postPeak) / 1024.0;
    }
    // Asks the host to quit and gives it up to 30 s, so that it is normally gone before the rig
    // removes the folders it works in.
    host.terminate();
    host.waitForFinished(30'000);
}
BENCHMARK(BM_HostPackageRoutes)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    return kvoBenchMain(argc, argv);
}
