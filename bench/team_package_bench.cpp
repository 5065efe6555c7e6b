// Team packages through the page with 200 MB of media (seeded random bytes named .mp3 and a few
// WAV files): the file export beside `zip -q -n <stored suffixes>` and the import beside
// `unzip -q -o`, on the same files in the same run. Counters: the page's time as a multiple of the
// tool's, and the page's peak extra memory (resident high-water mark after a reset through
// /proc/self/clear_refs, less the resident size before).
#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_null_audio_output.h"
#include "main/desktop_page_state.h"
#include "model/kvo_team.h"
#include "store/kvo_paths.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_random.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

template <typename Done> bool runLoop(int ms, Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::int64_t statusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(static_cast<qsizetype>(strlen(key))).trimmed().split(' ').first().toLongLong();
        }
    }
    return 0;
}

// Resets the resident high-water mark; returns the resident size now (KiB).
std::int64_t resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) {
        refs.write("5");
    }
    return statusKb("VmRSS:");
}

double runTool(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(600'000);
    return process.exitCode() == 0 ? static_cast<double>(timer.nsecsElapsed()) / 1e9 : -1;
}

struct PackageRig {
    PackageRig() {
        qputenv("LOCALAPPDATA", (dir.path() + QStringLiteral("/local")).toUtf8());
        qputenv("USERPROFILE", (dir.path() + QStringLiteral("/profile")).toUtf8());
        engine = std::make_unique<KvoAudioEngine>(std::make_unique<KvoNullAudioOutput>());
        preferences = std::make_unique<KvoPreferences>(dir.path() + QStringLiteral("/kvo_preferences.json"));
        page = std::make_unique<KorvantoDesktopPageState>(
            KorvantoDesktopPageDeps{.clock = clock,
                                    .preferences = *preferences,
                                    .random = random,
                                    .setClipboardText = [](const QString&) {},
                                    .installKeyboardHandler = false,
                                    .bootOnSetUp = false,
                                    .audioEngine = engine.get()});
        page->setUp();
        // 10 x 18 MB "MP3" and 4 x 5 MB WAV: 200 MB in the team folder of the library.
        std::mt19937_64 bytes(42);
        const QString folder = kvoDataRoot() + QStringLiteral("/library/teams/Bench");
        QDir().mkpath(folder);
        KvoJson extras = KvoJson::array();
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
            media.append(QStringLiteral("library/teams/Bench/") + name);
        };
        for (int i = 0; i < 10; ++i) {
            writeMedia(QStringLiteral("track-%1.mp3").arg(i), 18 << 20);
            extras.push_back({{"id", "e" + std::to_string(i)},
                              {"name", "E" + std::to_string(i)},
                              {"track", "teams/Bench/track-" + std::to_string(i) + ".mp3"}});
        }
        for (int i = 0; i < 4; ++i) {
            writeMedia(QStringLiteral("sound-%1.wav").arg(i), 5 << 20);
            extras.push_back({{"id", "w" + std::to_string(i)},
                              {"name", "W" + std::to_string(i)},
                              {"track", "teams/Bench/sound-" + std::to_string(i) + ".wav"}});
        }
        page->_teams = {KvoTeam::fromJson({{"id", "bench"}, {"name", "Bench"}, {"extraTracks", extras}})};
        page->_currentId = QStringLiteral("bench");
    }
    ~PackageRig() { page.reset(); }

    QString exported() const {
        const QString folder = dir.path() + QStringLiteral("/profile/Downloads");
        const QStringList zips = QDir(folder).entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Time);
        return zips.isEmpty() ? QString() : folder + QLatin1Char('/') + zips.first();
    }

    QTemporaryDir dir;
    KvoRealClock clock;
    KvoSystemRandom random;
    std::unique_ptr<KvoAudioEngine> engine;
    std::unique_ptr<KvoPreferences> preferences;
    std::unique_ptr<KorvantoDesktopPageState> page;
    QStringList media; // library-relative entry names
};

const QString storedSuffixes = QStringLiteral(".mp3:.m4a:.aac:.ogg:.opus:.flac:.jpg:.jpeg:.png");

void BM_TeamPackageExportAndImport(benchmark::State& state) {
    PackageRig rig;
    const QString dataRoot = kvoDataRoot();
    for (auto _ : state) {
        // Export: until the archive is closed (the bubble's hold afterwards is not counted).
        const std::int64_t before = resetPeak();
        QElapsedTimer timer;
        timer.start();
        auto exporting = rig.page->_exportTeamZip();
        runLoop(600'000, [&]() {
            return rig.page->_exportProgressText == QStringLiteral("Team-Paket wurde gespeichert");
        });
        const double exportSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const std::int64_t exportPeak = statusKb("VmHWM:") - before;
        runLoop(5000, [&]() { return exporting.isReady(); });
        const QString zip = rig.exported();
        if (zip.isEmpty()) {
            state.SkipWithError("no package written");
            return;
        }
        const QString toolZip = rig.dir.path() + QStringLiteral("/tool.zip");
        QFile::remove(toolZip);
        const double zipSeconds = runTool(
            QStringLiteral("zip"),
            QStringList{QStringLiteral("-q"), QStringLiteral("-n"), storedSuffixes, toolZip} + rig.media,
            dataRoot);

        // Import into the same library: every file is replaced.
        const std::int64_t importBefore = resetPeak();
        timer.restart();
        auto importing = rig.page->_importTeamZipBytes(zip, QStringLiteral("Bench"), false);
        runLoop(600'000, [&]() { return importing.isReady(); });
        const double importSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const std::int64_t importPeak = statusKb("VmHWM:") - importBefore;
        const QString unpacked = rig.dir.path() + QStringLiteral("/unzipped");
        QDir(unpacked).removeRecursively();
        QDir().mkpath(unpacked);
        const double unzipSeconds =
            runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), zip}, unpacked);

        state.SetIterationTime(exportSeconds + importSeconds);
        state.counters["export_s"] = exportSeconds;
        state.counters["zip_s"] = zipSeconds;
        state.counters["export_vs_zip"] = zipSeconds > 0 ? exportSeconds / zipSeconds : -1;
        state.counters["export_peak_MiB"] = static_cast<double>(exportPeak) / 1024.0;
        state.counters["import_s"] = importSeconds;
        state.counters["unzip_s"] = unzipSeconds;
        state.counters["import_vs_unzip"] = unzipSeconds > 0 ? importSeconds / unzipSeconds : -1;
        state.counters["import_peak_MiB"] = static_cast<double>(importPeak) / 1024.0;
        QFile::remove(zip);
    }
}
BENCHMARK(BM_TeamPackageExportAndImport)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("KVO_LAN_SCAN_HOSTS", QByteArray());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
