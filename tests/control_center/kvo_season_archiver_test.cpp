/*
 * Runs the season archiver on real zip files in a temporary folder, with fakes in place of the
 * page and the dialogs that answer as set and record what they were asked. A test fills the
 * library and the host's team list, waits for one of the archiver's coroutines, then compares
 * files on disk, the index and the recorded calls. Hooks in the fakes change files or teams in the
 * middle of a run, and a held thread pool decides when the writer runs. The clock moves just when
 * a test advances it, so ids and labels are predictable.
 */
#include "control_center/kvo_season_archive_rules.h"
#include "control_center/kvo_season_archiver.h"
#include "control_center/kvo_zip_archive.h"
#include "kvo_fake_clock.h"
#include "kvo_package_test_files.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "store/kvo_preferences.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

std::string sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// The page as the archiver sees it: teams, a library folder, and everything it was asked to do.
class SeasonFakeHost final : public KvoSeasonArchiveHost {
public:
    SeasonFakeHost(QString data, QString library)
        : dataDir(std::move(data)), libraryRoot(std::move(library)) {}

    bool seasonMounted() const override { return mounted; }
    bool seasonEnglish() const override { return english; }
    const KvoTeamList& seasonTeams() const override { return teams; }
    bool seasonPlaybackBusy() const override { return busy; }
    void seasonMarkHostInteraction() override { ++interactions; }
    QString seasonDataDir() const override { return dataDir; }
    QString seasonLibraryRoot() const override { return libraryRoot; }
    // QDir::filePath returns an absolute reference unchanged, so a path outside the library
    // resolves here too. Just regular files count: an empty reference would lead to the library
    // folder itself and gives nullopt.
    std::optional<QString> seasonResolveLibraryFile(const QString& reference) override {
        const QString file = QDir(libraryRoot).filePath(reference);
        return QFileInfo(file).isFile() ? std::optional<QString>(file) : std::nullopt;
    }
    void seasonReplaceTeam(const QString& teamId,
                           const std::function<KvoTeam(const KvoTeam&)>& transform) override {
        // The call is counted before the search, so a count of zero proves that the archiver did
        // not even try, while an unknown id would still count.
        ++replacements;
        for (KvoTeam& team : teams) {
            if (team.id() == teamId) {
                // The transform gets the entry as it stands in the list now, not the copy the
                // archiver was started with.
                team = transform(team);
            }
        }
    }
    void seasonQueuePellarEvent(const QString& type, const KvoJson& payload, const QString& teamId) override {
        // Type, team id and compact payload form one line, so a test compares an event as one
        // string and the order of the payload's keys matters.
        events.append(type + QLatin1Char(' ') + teamId + QLatin1Char(' ') +
                      QString::fromUtf8(kvoJsonCompact(payload)));
    }
    void seasonQueueCutUpsert(const KvoTeam& team, const KvoSegment& cut, int index) override {
        cutUpserts.append(team.id() + QLatin1Char(' ') + cut.name() + QLatin1Char(' ') +
                          QString::number(index));
    }
    void seasonAddPellarInfoNotice(const KvoJson& notice) override { infoNotices.push_back(notice); }
    void seasonMarkTeamsChanged() override { ++teamsMarked; }
    QCoro::Task<> seasonPushTeams() override {
        // This coroutine and the save below finish without suspending, so they add no waiting
        // point of their own to a run.
        ++teamsPushed;
        co_return;
    }
    QCoro::Task<> seasonSaveLocalState() override {
        ++saves;
        co_return;
    }
    void seasonAppendLog(const QString& text) override { logs.append(text); }
    void seasonShowSuccessNotice(const QString& text) override { notices.append(text); }
    void seasonShowSnackBar(const QString& text) override { snackBars.append(text); }
    void seasonShowProgress(const QString& text, double) override {
        progress.append(text);
        // The hook is moved out and the member emptied before it runs. A progress report made from
        // within the hook then cannot run it again, and the hook may set a successor without
        // having it wiped.
        if (onProgress) {
            auto hook = std::move(onProgress);
            onProgress = nullptr;
            hook();
        }
    }
    void seasonClearProgress() override { ++progressCleared; }

    QString dataDir;
    QString libraryRoot;
    KvoTeamList teams;
    bool mounted = true;
    bool english = false;
    bool busy = false;
    int interactions = 0;
    int replacements = 0;
    int teamsMarked = 0;
    int teamsPushed = 0;
    int saves = 0;
    int progressCleared = 0;
    QStringList events;
    QStringList cutUpserts;
    std::vector<KvoJson> infoNotices;
    QStringList logs;
    QStringList notices;
    QStringList snackBars;
    QStringList progress;
    // Runs once, at the next progress report (while the archive is about to be written).
    std::function<void()> onProgress;
};

// Answers the season dialogs as the test set them and records what they were shown.
class SeasonFakeDialogs final : public KvoSeasonDialogs {
public:
    // A test that goes through the dialog twice must set this again, because returning it hands
    // its contents over.
    std::optional<KvoSeasonChangeResult> change;
    QStringList changeOffered; // archive label, new label
    bool restoreAnswer = true;
    bool deleteAnswer = true;
    std::optional<QString> historyPick; // id of the entry to restore
    QStringList historyDeletes;         // ids deleted from the history before it closes
    QList<QStringList> historyShown;
    QList<bool> historyDeleteResults;
    std::function<void()> onRestoreAsked;

    QCoro::Task<std::optional<KvoSeasonChangeResult>> confirmNewSeason(KvoTeam, QString archiveLabel,
                                                                       QString newLabel) override {
        changeOffered = {archiveLabel, newLabel};
        co_return change;
    }
    // Plays a user who deletes the listed rows first and then picks an entry or closes. The
    // entries are this coroutine's own copy, so they stay valid while a delete changes the
    // archiver's index, and a row deleted here could still be picked afterwards.
    QCoro::Task<std::optional<KvoSeasonArchive>> showHistory(KvoTeam, QList<KvoSeasonArchive> entries,
                                                             KvoSeasonArchiveDelete deleteArchive) override {
        QStringList ids;
        for (const KvoSeasonArchive& entry : entries) {
            ids.append(entry.id());
        }
        historyShown.append(ids);
        for (const QString& id : historyDeletes) {
            for (const KvoSeasonArchive& entry : entries) {
                if (entry.id() == id) {
                    // Awaited one after another, so the results stand in the order of
                    // historyDeletes; an id that is not among the entries adds no result.
                    historyDeleteResults.append(co_await deleteArchive(entry, nullptr));
                }
            }
        }
        for (const KvoSeasonArchive& entry : entries) {
            if (historyPick && entry.id() == *historyPick) {
                co_return entry;
            }
        }
        co_return std::nullopt;
    }
    QCoro::Task<bool> confirmRestore(KvoSeasonArchive) override {
        // Runs before the answer, which puts a change between the question and the restore. Unlike
        // the host's progress hook it stays set and runs at each question.
        if (onRestoreAsked) {
            onRestoreAsked();
        }
        co_return restoreAnswer;
    }
    QCoro::Task<bool> confirmDelete(KvoSeasonArchive, QObject*) override { co_return deleteAnswer; }
};

// Members are built from top to bottom and destroyed in reverse: the folder exists before the
// paths made from it, and the archiver goes before the clock, preferences, host and dialogs it
// works with.
struct SeasonArchiver : ::testing::Test {
    QTemporaryDir root;
    KvoFakeClock clock{1'772'700'000'123'456};
    KvoPreferences preferences{root.filePath(QStringLiteral("prefs.json"))};
    SeasonFakeHost host{root.filePath(QStringLiteral("data")), root.filePath(QStringLiteral("data/library"))};
    SeasonFakeDialogs dialogs;
    KvoSeasonArchiver archiver{{clock, preferences, host}};

    void SetUp() override { archiver.setDialogs(&dialogs); }

    QString library(const QString& path) const { return QDir(host.libraryRoot).filePath(path); }
    QString archivesDir() const { return QDir(host.dataDir).filePath(QStringLiteral("season_archives")); }
    void media(const QString& path, const QByteArray& bytes) { kvoWriteFileBytes(library(path), bytes); }

    // The returned copy stays as it was at this point, which is why tests can hold it against the
    // list later with isSameRecord.
    KvoTeam addTeam(const char* json) {
        const KvoTeam team = KvoTeam::fromJson(*kvoParseJson(QByteArray(json)).value);
        host.teams.append(team);
        return team;
    }
    // An unknown id gives a default team instead of a failure, so an expectation of empty music
    // alone would not prove that the team exists.
    KvoTeam team(const QString& id) const {
        for (const KvoTeam& entry : host.teams) {
            if (entry.id() == id) {
                return entry;
            }
        }
        return KvoTeam();
    }
    // The team with two programs of one name whose tracks share the file name, an extra track, a
    // count track and cuts.
    KvoTeam addFullTeam() {
        media(QStringLiteral("a/song.mp3"), QByteArray(4000, 'a'));
        media(QStringLiteral("b/song.mp3"), QByteArray(5000, 'b'));
        media(QStringLiteral("intro.wav"), QByteArray(300, 'i'));
        media(QStringLiteral("count.mp3"), QByteArray(200, 'c'));
        // Both programs would put song.mp3 under main/Kür, which forces a second name in the
        // archive. There are three cuts, two and one, and three files to archive, since count.mp3
        // stays with the team. Each file has its own letter and length, so mixed-up bytes are
        // noticed.
        return addTeam(R"({"id":"t1","name":"Jets","category":"Senior","czTrack":"count.mp3","volMain":80,
            "seasonLabel":"Saison 2024/2025","seasonEpoch":100.0,"teamModified":50.0,
            "extraTracks":[{"id":"e1","name":"Intro","track":"intro.wav"}],
            "mainPrograms":[{"id":"p1","name":"Kür","track":"a/song.mp3",
                             "segments":[{"name":"Start","start":0,"end":8},{"name":"Pyramide","start":30,"end":45}],
                             "eightCountAnchors":[1000,4200]},
                            {"id":"p2","name":"Kür","track":"b/song.mp3","segments":[{"name":"Ende","start":60,"end":70}]}],
            "activeProgramId":"p1"})");
    }
    QString onlyZip() const {
        QStringList zips;
        // Hidden files are counted as well, so a temporary file left beside the zip also makes the
        // result empty.
        for (const QString& file : kvoFilesBelow(archivesDir())) {
            zips.append(QDir(archivesDir()).filePath(file));
        }
        return zips.size() == 1 ? zips.first() : QString();
    }
    KvoJson zipJson(const QString& zip, const QString& entry) const {
        return *kvoParseJson(kvoUnzipOutput({QStringLiteral("-p"), zip, entry})).value;
    }
    void archiveLocally(const KvoTeam& which) {
        // The true marks a change made on this host, as opposed to one from a peer. The old label
        // has blanks around it that must be trimmed: the manifest is expected to show it without
        // them.
        kvoWait(archiver._archiveAndResetSeason(which, true, QStringLiteral("Saison 2025/2026"), 2000.5,
                                                QStringLiteral(" Saison 2024/2025 ")));
    }
    // The SHA-256 of the file a reference resolves to in the library; empty when there is none.
    std::string hashAt(const QString& reference) {
        const std::optional<QString> file = host.seasonResolveLibraryFile(reference);
        // An empty hash cannot equal a real one, which has 64 digits, so a lost file fails the
        // comparison.
        return file ? sha256(kvoReadFileBytes(*file)) : std::string();
    }
    // A file outside the library (a USB stick), with its hash.
    std::string outside(const QString& path, const QByteArray& bytes) {
        kvoWriteFileBytes(root.filePath(QStringLiteral("usb/") + path), bytes);
        return sha256(bytes);
    }
    QString outsidePath(const QString& path) const { return root.filePath(QStringLiteral("usb/") + path); }
    KvoSeasonArchive archiveOf(const QString& teamId) const {
        for (const KvoSeasonArchive& entry : archiver._seasonArchives) {
            if (entry.teamId() == teamId) {
                return entry;
            }
        }
        return KvoSeasonArchive();
    }
};

} // namespace

TEST_F(SeasonArchiver, ArchiveHoldsManifestTeamAndOneEntryPerPathThenTheTeamIsReset) {
    const KvoTeam jets = addFullTeam();
    archiveLocally(jets);

    const QString zip = onlyZip();
    ASSERT_FALSE(zip.isEmpty()) << kvoFilesBelow(archivesDir()).join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(QFileInfo(zip).absolutePath(), QDir(archivesDir()).filePath(QStringLiteral("t1")));
    // The order is part of the check: manifest and team data first, then main tracks in program
    // order, then extra tracks. count.mp3 is absent because the czTrack file is not packed.
    EXPECT_EQ(kvoUnzipNames(zip), (QStringList{QStringLiteral("manifest.json"), QStringLiteral("team.json"),
                                               QStringLiteral("library/teams/Jets/main/Kür/song.mp3"),
                                               QStringLiteral("library/teams/Jets/main/Kür/song (2).mp3"),
                                               QStringLiteral("library/teams/Jets/extra/Intro/intro.wav")}));
    // The second file of the shared path goes under a numbered name: each keeps its bytes.
    EXPECT_EQ(
        kvoUnzipOutput({QStringLiteral("-p"), zip, QStringLiteral("library/teams/Jets/main/Kür/song.mp3")}),
        QByteArray(4000, 'a'));
    EXPECT_EQ(kvoUnzipOutput(
                  {QStringLiteral("-p"), zip, QStringLiteral("library/teams/Jets/main/Kür/song (2).mp3")}),
              QByteArray(5000, 'b'));

    const KvoJson manifest = zipJson(zip, QStringLiteral("manifest.json"));
    // The expected keys are not in alphabetical order, so this pins the order they are written in
    // as well as the set.
    std::vector<std::string> keys;
    for (const auto& item : manifest.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "archiveId", "teamId", "teamName", "label",
                                              "archivedAt", "sourceSeasonEpoch", "cadenzoExcluded",
                                              "fileCount", "missing"}));
    EXPECT_EQ(manifest["format"], "korvanto-season-archive");
    EXPECT_EQ(manifest["version"], 1);
    const QString archiveId = QStringLiteral("t1_") + QString::number(clock.nowMicros(), 36);
    EXPECT_EQ(manifest["archiveId"], kvoToUtf8(archiveId));
    EXPECT_EQ(manifest["label"], "Saison 2024/2025");
    EXPECT_EQ(manifest["sourceSeasonEpoch"], 100.0);
    EXPECT_EQ(manifest["cadenzoExcluded"], true);
    // Two songs and one intro; the fourth file of the team, count.mp3, does not count.
    EXPECT_EQ(manifest["fileCount"], 3);
    EXPECT_EQ(manifest["missing"], KvoJson::array());

    const KvoJson teamJson = zipJson(zip, QStringLiteral("team.json"));
    // czTrack is blanked in the packed team, matching the excluded file, while the reset team
    // below keeps its own.
    EXPECT_EQ(teamJson["czTrack"], "");
    // References are rewritten to the entry names without the library/ prefix, so they fit a
    // library root once the entries are unpacked there.
    EXPECT_EQ(teamJson["track"], "teams/Jets/main/Kür/song.mp3");
    EXPECT_EQ(teamJson["segments"].size(), 2u);
    EXPECT_EQ(teamJson["extraTracks"][0]["track"], "teams/Jets/extra/Intro/intro.wav");
    EXPECT_EQ(teamJson["mainPrograms"][0]["track"], "teams/Jets/main/Kür/song.mp3");
    EXPECT_EQ(teamJson["mainPrograms"][1]["track"], "teams/Jets/main/Kür/song (2).mp3");

    ASSERT_EQ(archiver._seasonArchives.size(), 1);
    const KvoSeasonArchive& entry = archiver._seasonArchives.first();
    EXPECT_EQ(entry.id(), archiveId);
    EXPECT_EQ(entry.filePath(), zip);
    // Cuts are summed over the programs: two of the first and one of the second.
    EXPECT_EQ(entry.cutCount(), 3);
    EXPECT_EQ(entry.extraTrackCount(), 1);
    EXPECT_EQ(entry.mainTrackName(), QStringLiteral("Kür, Kür"));
    EXPECT_EQ(entry.createdAt().toMSecsSinceEpoch(), clock.nowMillis());
    // The preference holds exactly what the index in memory holds, as compact JSON in the same
    // order.
    EXPECT_EQ(preferences.getString(QStringLiteral("kvo_season_archives")),
              QString::fromUtf8(kvoJsonCompact(KvoJson::array({entry.toJson()}))));

    const KvoTeam reset = team(QStringLiteral("t1"));
    EXPECT_EQ(reset.track(), QString());
    EXPECT_TRUE(reset.segments().isEmpty());
    EXPECT_TRUE(reset.extraTracks().isEmpty());
    EXPECT_TRUE(reset.eightCountAnchors().isEmpty());
    EXPECT_EQ(reset.czTrack(), QStringLiteral("count.mp3"));
    EXPECT_EQ(reset.seasonLabel(), QStringLiteral("Saison 2025/2026"));
    EXPECT_EQ(reset.seasonEpoch(), 2000.5);
    // A local change stamps the team with the clock, so the old 50.0 is gone; the peer case
    // further down keeps it.
    EXPECT_EQ(reset.teamModified(), clock.nowSeconds());
    // The event carries just the new epoch and label; the exact list also shows that nothing else
    // was queued.
    EXPECT_EQ(host.events,
              QStringList{QStringLiteral(
                  R"(team.season.reset t1 {"seasonEpoch":2000.5,"seasonLabel":"Saison 2025/2026"})")});
    EXPECT_EQ(host.teamsMarked, 1);
    EXPECT_EQ(host.teamsPushed, 1);
    EXPECT_EQ(host.saves, 1);
    EXPECT_EQ(host.notices, QStringList{QStringLiteral("Saison wurde archiviert")});
    EXPECT_EQ(host.progress.first(), QStringLiteral("Saisonarchiv wird erstellt"));
}

TEST_F(SeasonArchiver, TeamWithoutContentWritesNothingButStartsTheSeason) {
    // A czTrack alone is no season content, since it stays with the team anyway. With nothing to
    // pack, the folder is not even created and the index key is not written, but label and epoch
    // still move on.
    const KvoTeam empty = addTeam(R"({"id":"t2","name":"Leer","czTrack":"count.mp3"})");
    archiveLocally(empty);
    EXPECT_FALSE(QFileInfo::exists(archivesDir()));
    EXPECT_TRUE(archiver._seasonArchives.isEmpty());
    EXPECT_FALSE(preferences.contains(QStringLiteral("kvo_season_archives")));
    EXPECT_EQ(team(QStringLiteral("t2")).seasonLabel(), QStringLiteral("Saison 2025/2026"));
    EXPECT_EQ(team(QStringLiteral("t2")).seasonEpoch(), 2000.5);
    EXPECT_EQ(host.notices, QStringList{QStringLiteral("Neue Saison wurde gestartet")});
}

TEST_F(SeasonArchiver, MissingFileStopsALocalChangeAndIsListedForAPeer) {
    addFullTeam();
    QFile::remove(library(QStringLiteral("intro.wav")));
    const KvoTeam before = team(QStringLiteral("t1"));
    archiveLocally(before);
    EXPECT_FALSE(QFileInfo::exists(archivesDir()) && !kvoFilesBelow(archivesDir()).isEmpty());
    EXPECT_TRUE(archiver._seasonArchives.isEmpty());
    EXPECT_TRUE(team(QStringLiteral("t1")).isSameRecord(before));
    EXPECT_EQ(host.replacements, 0);
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(host.snackBars, QStringList{QStringLiteral(
                                  "Saisonarchiv fehlgeschlagen: 1 Musikdatei(en) wurden nicht gefunden. "
                                  "Der Saisonwechsel wurde nicht durchgeführt.")});
    EXPECT_TRUE(host.logs.last().startsWith(QStringLiteral("Saison konnte nicht archiviert werden: 1 ")));

    // The same from a peer: the archive lists the reference, the marker stays, a Pellar notice.
    kvoWait(archiver._archiveAndResetSeason(before, false, QStringLiteral("Saison 2025/2026"), 3000.0,
                                            std::nullopt, QStringLiteral("Halle 2")));
    const QString zip = onlyZip();
    ASSERT_FALSE(zip.isEmpty());
    const KvoJson manifest = zipJson(zip, QStringLiteral("manifest.json"));
    // From a peer the season changes even without the file: the manifest names the reference as
    // the team had it, and two of the three files are packed.
    EXPECT_EQ(manifest["missing"], KvoJson::array({"intro.wav"}));
    EXPECT_EQ(manifest["fileCount"], 2);
    // No label was passed, so the team's own season label is used.
    EXPECT_EQ(manifest["label"], "Saison 2024/2025");
    const KvoTeam reset = team(QStringLiteral("t1"));
    // Neither a new stamp nor an event: the change is not presented as one made on this host.
    EXPECT_EQ(reset.teamModified(), 50.0);
    EXPECT_EQ(reset.seasonEpoch(), 3000.0);
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(host.notices, QStringList());
    ASSERT_EQ(host.infoNotices.size(), 1u);
    EXPECT_EQ(host.infoNotices[0]["kind"], "info");
    EXPECT_EQ(host.infoNotices[0]["title"], "Altes Lied archiviert");
    EXPECT_EQ(
        host.infoNotices[0]["message"],
        "Das bisherige Lied und die Cuts von „Jets“ wurden archiviert. Das Team verwendet jetzt den Stand "
        "„Saison 2025/2026“ von Halle 2.");

    // Nothing left to archive: the other message.
    kvoWait(archiver._archiveAndResetSeason(reset, false, QStringLiteral("Saison 2026/2027"), 4000.0,
                                            std::nullopt, QStringLiteral("Halle 2")));
    // The reset team passed in has no music left, so nothing is archived and the text speaks just
    // of the new season.
    ASSERT_EQ(host.infoNotices.size(), 2u);
    EXPECT_EQ(host.infoNotices[1]["message"],
              "„Jets“ verwendet jetzt den Stand „Saison 2026/2027“ von Halle 2.");
}

TEST_F(SeasonArchiver, StartIsRefusedWhilePlaybackOrACutOrExtraTrackIsActive) {
    const KvoTeam jets = addFullTeam();
    host.busy = true;
    dialogs.change = KvoSeasonChangeResult{QStringLiteral("A"), QStringLiteral("B")};
    // The refusal comes before the dialog, as the empty changeOffered shows. Therefore the
    // prepared answer is still there for the second start.
    kvoWait(archiver._startNewSeason(jets));
    EXPECT_EQ(host.snackBars, QStringList{QStringLiteral("Bitte zuerst die laufende Wiedergabe beenden.")});
    EXPECT_TRUE(dialogs.changeOffered.isEmpty());
    EXPECT_TRUE(team(QStringLiteral("t1")).isSameRecord(jets));

    host.busy = false;
    kvoWait(archiver._startNewSeason(jets));
    // The old label is the team's own; the new one follows from the clock's date in March 2026.
    // What counts afterwards is the pair the dialog returned, A and B.
    EXPECT_EQ(dialogs.changeOffered,
              (QStringList{QStringLiteral("Saison 2024/2025"), QStringLiteral("Saison 2025/2026")}));
    EXPECT_EQ(team(QStringLiteral("t1")).seasonLabel(), QStringLiteral("B"));
    ASSERT_EQ(archiver._seasonArchives.size(), 1);
    EXPECT_EQ(archiver._seasonArchives.first().label(), QStringLiteral("A"));
    EXPECT_EQ(host.interactions, 2);
}

TEST_F(SeasonArchiver, ClimbingTeamIdStaysInsideTheArchivesFolder) {
    media(QStringLiteral("x.mp3"), QByteArray(10, 'x'));
    // Joined unchanged, this id would lead two levels above the archives folder. The rules turn it
    // into .._.._x, one folder name.
    const KvoTeam climber = addTeam(R"({"id":"../../x","name":"Kletterer","track":"x.mp3"})");
    archiveLocally(climber);
    ASSERT_EQ(archiver._seasonArchives.size(), 1);
    const QString file = archiver._seasonArchives.first().filePath();
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_TRUE(QDir::cleanPath(file).startsWith(archivesDir() + QLatin1Char('/'))) << file.toStdString();

    const KvoTeam dots = addTeam(R"({"id":"..","name":"Punkte","track":"x.mp3"})");
    archiveLocally(dots);
    ASSERT_EQ(archiver._seasonArchives.size(), 2);
    EXPECT_EQ(QFileInfo(archiver._seasonArchives.last().filePath()).absolutePath(),
              QDir(archivesDir()).filePath(QStringLiteral("_")));
}

// Whatever changed at the team while its archive was written stays; only music and cuts go.
TEST_F(SeasonArchiver, ResetStartsFromTheTeamAsItStandsInTheList) {
    const KvoTeam jets = addFullTeam();
    // Runs at the first progress report, when the archiver was already started with the copy in
    // jets. A reset built from that copy would bring back the old name and volCz.
    host.onProgress = [this]() {
        host.teams[0] = host.teams[0].copyWith({.name = QStringLiteral("Jets Senior"), .volCz = 55});
    };
    archiveLocally(jets);
    const KvoTeam reset = team(QStringLiteral("t1"));
    EXPECT_EQ(reset.name(), QStringLiteral("Jets Senior"));
    EXPECT_EQ(reset.volCz(), 55);
    EXPECT_EQ(reset.track(), QString());
    EXPECT_EQ(reset.seasonLabel(), QStringLiteral("Saison 2025/2026"));
}

TEST_F(SeasonArchiver, FailedZipWriteLeavesNoFileNoTemporaryFileAndNoEntry) {
    const KvoTeam jets = addFullTeam();
    // The file vanishes after it was found and before it is packed.
    host.onProgress = [this]() { QFile::remove(library(QStringLiteral("intro.wav"))); };
    archiveLocally(jets);
    // Hidden files would show up here, so a temporary file cannot stay behind unnoticed. An empty
    // folder is accepted.
    EXPECT_EQ(kvoFilesBelow(archivesDir()), QStringList());
    EXPECT_TRUE(archiver._seasonArchives.isEmpty());
    EXPECT_FALSE(preferences.contains(QStringLiteral("kvo_season_archives")));
    // The reset has to wait until the zip is complete; done earlier, it would have lost the music
    // with no archive to restore it from.
    EXPECT_TRUE(team(QStringLiteral("t1")).isSameRecord(jets));
    ASSERT_EQ(host.snackBars.size(), 1);
    EXPECT_TRUE(host.snackBars.first().startsWith(QStringLiteral("Saisonarchiv fehlgeschlagen: ")));
    EXPECT_GE(host.progressCleared, 1);
}

// The global pool's work waits while this is held: its only thread is busy until release(), so a
// job started meanwhile runs after that, whatever went in between.
class HeldWorkerPool {
public:
    // Work already queued is let through first, so that the one thread left is taken by the
    // waiting job and by nothing else.
    HeldWorkerPool() : m_threads(QThreadPool::globalInstance()->maxThreadCount()) {
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        // The job holds its own share of the semaphore, which keeps the semaphore alive until the
        // job has ended.
        QThreadPool::globalInstance()->start([gate = m_gate]() { gate->acquire(); });
    }
    HeldWorkerPool(const HeldWorkerPool&) = delete;
    HeldWorkerPool& operator=(const HeldWorkerPool&) = delete;
    ~HeldWorkerPool() {
        // The gate must open before the wait: the blocked job would otherwise never end, and the
        // wait with it. The old thread count returns last, so other tests get the pool as it was.
        release();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
    }
    // Lets the held work run and waits until all of it has ended.
    void release() {
        // The flag makes a second call, such as the destructor's after an explicit release, just
        // wait.
        if (!m_released) {
            m_released = true;
            m_gate->release();
        }
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    int m_threads;
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    bool m_released = false;
};

// Quit while an archive is written: the archive's work ends with the archiver, at once, and the
// writer going on afterwards reaches nothing of it (the sanitizer build sees every touch).
TEST_F(SeasonArchiver, AnArchiverDestroyedWhileItsArchiveIsWrittenEndsItsWorkAtOnce) {
    const KvoTeam jets = addFullTeam();
    auto gone = std::make_unique<KvoSeasonArchiver>(KvoSeasonArchiverDeps{clock, preferences, host});
    HeldWorkerPool pool;
    // The task starts running at once and returns here when it first has to wait. The writer's job
    // is queued behind the held thread, so it has not begun.
    QCoro::Task<> archiving = gone->_archiveAndResetSeason(jets, true, QStringLiteral("Saison 2025/2026"), 2000.5,
                                                           QStringLiteral("Saison 2024/2025"));
    ASSERT_FALSE(archiving.isReady()) << "the archive waits for its writer";
    // Some progress may have been reported before the wait, so the later list is compared with
    // this state and not with an empty one.
    const QStringList progressBefore = host.progress;
    gone.reset();
    // Checked before any event is processed: the end of the archiver alone must settle the waiting
    // task.
    EXPECT_TRUE(archiving.isReady()) << "the archiver's end ends the wait for its writer";

    // The writer now runs to its end with no archiver left, and the posted events deliver whatever
    // it sent to this thread. Both are needed before the checks below mean anything.
    pool.release();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(archiving.isReady());
    EXPECT_EQ(host.progress, progressBefore) << "no progress of an archiver that is gone";
    EXPECT_TRUE(host.notices.isEmpty());
    EXPECT_TRUE(host.snackBars.isEmpty()) << host.snackBars.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(host.teamsPushed, 0);
    EXPECT_TRUE(team(QStringLiteral("t1")).isSameRecord(jets)) << "the season was not reset";
}

// A quit while an archive is written, whether its writer is still to run or has just finished
// with its completion not yet taken: no archive that the index does not list stays behind.
TEST_F(SeasonArchiver, AnArchiverDestroyedBeforeItsArchiveIsListedLeavesNoArchive) {
    const KvoTeam jets = addFullTeam();
    // Both sides of the writer's work are covered. Before it, the held pool keeps the file from
    // being written until the archiver is gone; after it, the file is on disk while the coroutine
    // still waits.
    for (const bool writerDone : {false, true}) {
        SCOPED_TRACE(writerDone ? "the writer has finished" : "the writer is still to run");
        auto gone = std::make_unique<KvoSeasonArchiver>(KvoSeasonArchiverDeps{clock, preferences, host});
        // Held in the first round alone and declared inside the loop, so the second round starts
        // with the pool's usual thread count.
        std::optional<HeldWorkerPool> pool;
        if (!writerDone) {
            pool.emplace();
        }
        QCoro::Task<> archiving = gone->_archiveAndResetSeason(
            jets, true, QStringLiteral("Saison 2025/2026"), 2000.5, QStringLiteral("Saison 2024/2025"));
        ASSERT_FALSE(archiving.isReady()) << "the archive waits for its writer";
        if (writerDone) {
            // The completion waits in the event queue; nothing delivers it before the end.
            QThreadPool::globalInstance()->waitForDone();
            // Without this the empty folder at the end could mean that nothing was ever written.
            ASSERT_FALSE(kvoFilesBelow(archivesDir()).isEmpty()) << "the writer wrote its archive";
        }
        gone.reset();
        if (pool) {
            pool->release();
        }
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(archiving.isReady());
        // In either round the index has no entry for the file, so the history could neither show
        // nor delete it later; the file has to go with the archiver.
        EXPECT_EQ(kvoFilesBelow(archivesDir()), QStringList());
        EXPECT_FALSE(preferences.contains(QStringLiteral("kvo_season_archives")));
    }
}

// A second archive of the same team, label and second fails: the first one stays untouched.
TEST_F(SeasonArchiver, FailedZipWriteKeepsAnEarlierArchiveOfTheSameName) {
    media(QStringLiteral("one.mp3"), QByteArray(100, '1'));
    media(QStringLiteral("two.mp3"), QByteArray(100, '2'));
    const KvoTeam first = addTeam(R"({"id":"t3","name":"Sterne","track":"one.mp3"})");
    archiveLocally(first);
    ASSERT_EQ(archiver._seasonArchives.size(), 1);
    const QString earlier = archiver._seasonArchives.first().filePath();
    const QStringList before = kvoFilesBelow(archivesDir());

    // Back to having music: the first run emptied the track, and without content the second run
    // would write nothing and could not fail.
    host.teams[0] = host.teams[0].copyWith({.track = QStringLiteral("two.mp3")});
    // Removed after the lookup, so the failure happens in the writer. The clock has stood still
    // and team and label are the same, so the target name equals the earlier archive's.
    host.onProgress = [this]() { QFile::remove(library(QStringLiteral("two.mp3"))); };
    archiveLocally(host.teams[0]);
    EXPECT_EQ(kvoFilesBelow(archivesDir()), before);
    // A team whose JSON names no programs gets its track packed under Hauptlied. Reading the bytes
    // shows that the zip is still whole, which its name in the list would not.
    EXPECT_EQ(kvoUnzipOutput({QStringLiteral("-p"), earlier,
                              QStringLiteral("library/teams/Sterne/main/Hauptlied/one.mp3")}),
              QByteArray(100, '1'));
    EXPECT_EQ(archiver._seasonArchives.size(), 1);
}

// A change made while the restore asked for confirmation is kept; the music comes from the archive.
TEST_F(SeasonArchiver, RestoreStartsFromTheTeamAsItStandsInTheList) {
    const KvoTeam jets = addFullTeam();
    archiveLocally(jets);
    const KvoSeasonArchive archived = archiver._seasonArchives.first();
    dialogs.onRestoreAsked = [this]() {
        host.teams[0] =
            host.teams[0].copyWith({.name = QStringLiteral("Jets Neu"), .club = QStringLiteral("TV")});
    };
    kvoWait(archiver._restoreSeasonArchive(archived));
    EXPECT_EQ(team(QStringLiteral("t1")).name(), QStringLiteral("Jets Neu"));
    EXPECT_EQ(team(QStringLiteral("t1")).club(), QStringLiteral("TV"));
    // The path keeps the name the team had when it was archived; renaming the team does not move
    // the restored file.
    EXPECT_EQ(team(QStringLiteral("t1")).track(), QStringLiteral("teams/Jets/main/Kür/song.mp3"));
}

TEST_F(SeasonArchiver, RestoreBringsBackMediaProgramsAndCutsUnderTheCurrentIdentity) {
    const KvoTeam original = addFullTeam();
    archiveLocally(original);
    ASSERT_EQ(archiver._seasonArchives.size(), 1);
    const KvoSeasonArchive archived = archiver._seasonArchives.first();
    // The season moved on: new music, and the team was renamed.
    media(QStringLiteral("new.mp3"), QByteArray(700, 'n'));
    host.teams[0] =
        host.teams[0].copyWith({.name = QStringLiteral("Jets 2027"), .track = QStringLiteral("new.mp3")});
    // The library is emptied so that the restored songs can come from the archive alone. new.mp3
    // is written again because the restore archives the current season first and would stop on a
    // missing file.
    QDir(host.libraryRoot).removeRecursively();
    media(QStringLiteral("new.mp3"), QByteArray(700, 'n'));
    clock.advance(5000);
    host.events.clear();

    kvoWait(archiver._restoreSeasonArchive(archived));

    const KvoTeam restored = team(QStringLiteral("t1"));
    EXPECT_EQ(restored.id(), QStringLiteral("t1"));
    EXPECT_EQ(restored.name(), QStringLiteral("Jets 2027"));
    // Taken from the team in the list: the archive holds an empty czTrack.
    EXPECT_EQ(restored.czTrack(), QStringLiteral("count.mp3"));
    EXPECT_EQ(restored.seasonLabel(), QStringLiteral("Saison 2024/2025 (wiederhergestellt)"));
    // A restore counts as a new season change, so the epoch is the current time and not the 100.0
    // of the archived team.
    EXPECT_EQ(restored.seasonEpoch(), clock.nowSeconds());
    ASSERT_EQ(restored.mainPrograms().size(), 2);
    EXPECT_EQ(restored.activeProgramId(), QStringLiteral("p1"));
    EXPECT_EQ(restored.segments().size(), 2);
    EXPECT_EQ(restored.mainPrograms()[1].segments().size(), 1);
    EXPECT_EQ(restored.eightCountAnchors(), original.eightCountAnchors());
    EXPECT_EQ(restored.extraTracks().size(), 1);
    QFile song(library(restored.track()));
    ASSERT_TRUE(song.open(QIODevice::ReadOnly)) << restored.track().toStdString();
    EXPECT_EQ(song.readAll(), QByteArray(4000, 'a'));
    QFile intro(library(restored.extraTracks().first().track()));
    ASSERT_TRUE(intro.open(QIODevice::ReadOnly));
    EXPECT_EQ(intro.readAll(), QByteArray(300, 'i'));

    // The current season was archived first, under its own label.
    ASSERT_EQ(archiver._seasonArchives.size(), 2);
    EXPECT_EQ(archiver._seasonArchives.last().label(), QStringLiteral("Saison 2025/2026"));
    EXPECT_TRUE(QFileInfo(archiver._seasonArchives.last().filePath()).isFile());

    ASSERT_EQ(host.events.size(), 1);
    EXPECT_TRUE(host.events.first().startsWith(QStringLiteral("team.season.reset t1 ")));
    EXPECT_TRUE(host.events.first().contains(QStringLiteral("Saison 2024/2025 (wiederhergestellt)")));
    // Just the cuts of the active program p1 are queued, each with its index; Ende of the second
    // program is not among them.
    EXPECT_EQ(host.cutUpserts, (QStringList{QStringLiteral("t1 Start 0"), QStringLiteral("t1 Pyramide 1")}));
    EXPECT_EQ(host.notices.last(), QStringLiteral("Saison 2024/2025 wurde wiederhergestellt"));
    EXPECT_EQ(host.logs.last(), QStringLiteral("Saisonarchiv wiederhergestellt: Jets / Saison 2024/2025"));
}

// An archive naming another team id must not give the slot that id.
TEST_F(SeasonArchiver, RestoreKeepsTheSlotsIdWhateverTeamJsonHolds) {
    media(QStringLiteral("song.mp3"), QByteArray(100, 's'));
    // This slot has no music, so there is no current season to archive first and the host's first
    // event is the restore's.
    addTeam(R"({"id":"slot","name":"Jets"})");
    const QString zip = root.filePath(QStringLiteral("foreign.zip"));
    // team.json is enough for a restore here; there is no manifest in this zip. Its track is
    // relative to library/, so k/song.mp3 matches the second entry.
    kvoWriteZipFile(
        zip,
        {{QStringLiteral("team.json"),
          R"({"id":"intruder","name":"X","mainPrograms":[{"id":"p","name":"K","track":"k/song.mp3"}],"activeProgramId":"p"})"},
         {QStringLiteral("library/k/song.mp3"), QByteArray(100, 'k')}});
    KvoSeasonArchive::Fields fields;
    fields.id = QStringLiteral("slot_1");
    fields.teamId = QStringLiteral("slot");
    fields.label = QStringLiteral("Alt");
    fields.filePath = zip;
    kvoWait(archiver._restoreSeasonArchive(KvoSeasonArchive(fields)));
    ASSERT_EQ(host.teams.size(), 1);
    EXPECT_EQ(host.teams[0].id(), QStringLiteral("slot"));
    EXPECT_EQ(host.teams[0].track(), QStringLiteral("k/song.mp3"));
    EXPECT_TRUE(host.events.first().startsWith(QStringLiteral("team.season.reset slot ")));
}

TEST_F(SeasonArchiver, RestoreFailuresAndRefusals) {
    addTeam(R"({"id":"t1","name":"Jets"})");
    const QString zip = root.filePath(QStringLiteral("archive.zip"));
    // The climbing entry must not be written wherever it is resolved from, so two possible landing
    // places are checked below. notes.txt would stay inside the library and is left out for not
    // being a media file.
    kvoWriteZipFile(zip, {{QStringLiteral("manifest.json"), "{}"},
                          {QStringLiteral("library/ok/song.mp3"), QByteArray(10, 'o')},
                          {QStringLiteral("library/../../escape.mp3"), QByteArray(10, 'e')},
                          {QStringLiteral("library/notes.txt"), QByteArray(10, 't')}});
    KvoSeasonArchive::Fields fields;
    fields.id = QStringLiteral("a");
    fields.teamId = QStringLiteral("t1");
    fields.teamName = QStringLiteral("Jets");
    fields.label = QStringLiteral("Alt");
    fields.filePath = zip;
    const KvoSeasonArchive archive(fields);

    // No team.json: fails after the media were written; the climbing and text entries are not.
    kvoWait(archiver._restoreSeasonArchive(archive));
    EXPECT_EQ(host.snackBars.last(),
              QStringLiteral("Wiederherstellung fehlgeschlagen: Teamdaten fehlen im Saisonarchiv"));
    // Media are unpacked before the missing team data ends the run, so the good song stays
    // although the restore fails.
    EXPECT_EQ(kvoFilesBelow(host.libraryRoot), QStringList{QStringLiteral("ok/song.mp3")});
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("escape.mp3"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(host.dataDir).filePath(QStringLiteral("escape.mp3"))));
    EXPECT_EQ(host.replacements, 0);

    // Not confirmed.
    dialogs.restoreAnswer = false;
    kvoWait(archiver._restoreSeasonArchive(archive));
    EXPECT_EQ(host.logs.last(), QStringLiteral("Saisonarchiv-Wiederherstellung nicht bestätigt"));

    // The file is gone.
    dialogs.restoreAnswer = true;
    KvoSeasonArchive::Fields gone = fields;
    gone.filePath = root.filePath(QStringLiteral("gone.zip"));
    kvoWait(archiver._restoreSeasonArchive(KvoSeasonArchive(gone)));
    EXPECT_EQ(host.snackBars.last(),
              QStringLiteral("Wiederherstellung fehlgeschlagen: Archivdatei wurde nicht gefunden"));

    // The team was deleted since: only the log line.
    host.teams.clear();
    const int snackBars = static_cast<int>(host.snackBars.size());
    kvoWait(archiver._restoreSeasonArchive(archive));
    EXPECT_EQ(host.logs.last(), QStringLiteral("Saisonarchiv-Wiederherstellung abgebrochen: Team t1 fehlt"));
    EXPECT_EQ(host.snackBars.size(), snackBars);
    // Zero after all four attempts, so neither a failure nor a refusal reached the team.
    EXPECT_EQ(host.replacements, 0);
}

TEST_F(SeasonArchiver, RestoreStopsOnAMissingFileOfTheCurrentSeason) {
    const KvoTeam jets = addFullTeam();
    archiveLocally(jets);
    const KvoSeasonArchive archived = archiver._seasonArchives.first();
    // This reference never had a file and no restore recorded it as lacking, so it counts as a
    // real loss.
    host.teams[0] = host.teams[0].copyWith({.track = QStringLiteral("vanished.mp3")});
    const KvoTeam before = host.teams[0];
    QDir(host.libraryRoot).removeRecursively();
    kvoWait(archiver._restoreSeasonArchive(archived));
    EXPECT_TRUE(host.snackBars.last().startsWith(
        QStringLiteral("Wiederherstellung fehlgeschlagen: 1 Musikdatei(en)")));
    // The library was emptied above, so no files here means that the check of the current season
    // comes before any unpacking.
    EXPECT_EQ(kvoFilesBelow(host.libraryRoot), QStringList());
    EXPECT_TRUE(host.teams[0].isSameRecord(before));
    EXPECT_EQ(archiver._seasonArchives.size(), 1);
}

// An archive whose team data names a file it does not hold (a peer's reset writes such archives):
// the restore names the file and keeps the reference; neither the team's next restore nor its new
// season (after a restart too) is stopped by that file, and a file that was there is still checked.
TEST_F(SeasonArchiver, ARestoreThatLacksAFileNamesItAndStopsNothingLater) {
    archiveLocally(addFullTeam());
    ASSERT_EQ(archiver._seasonArchives.size(), 1);
    const KvoSeasonArchive whole = archiver._seasonArchives.first();
    const QString zip = root.filePath(QStringLiteral("lacking.zip"));
    // The extra track is in the zip and the main song is not, which separates a file known to be
    // lacking from one that is merely gone later.
    kvoWriteZipFile(zip, {{QStringLiteral("team.json"),
                           R"({"id":"t1","name":"Jets","activeProgramId":"p1",
                               "mainPrograms":[{"id":"p1","name":"Kür","track":"teams/Hx/not_in_zip.mp3"}],
                               "extraTracks":[{"id":"e1","name":"Intro","track":"teams/Hx/intro.wav"}]})"},
                          {QStringLiteral("library/teams/Hx/intro.wav"), QByteArray(300, 'h')}});
    KvoSeasonArchive::Fields fields;
    fields.id = QStringLiteral("lacking");
    fields.teamId = QStringLiteral("t1");
    fields.teamName = QStringLiteral("Jets");
    fields.label = QStringLiteral("Saison 2023/2024");
    fields.filePath = zip;
    const KvoSeasonArchive lacking(fields);
    const QString missingLine =
        QStringLiteral("Saisonarchiv: 1 Musikdatei(en) fehlen im Archiv: teams/Hx/not_in_zip.mp3");

    kvoWait(archiver._restoreSeasonArchive(lacking));
    EXPECT_EQ(host.snackBars, QStringList());
    // The reference is kept though nothing stands behind it; emptying it would lose what the
    // program was meant to play.
    EXPECT_EQ(team(QStringLiteral("t1")).track(), QStringLiteral("teams/Hx/not_in_zip.mp3"));
    EXPECT_EQ(host.notices.last(),
              QStringLiteral("Saison 2023/2024 wurde wiederhergestellt (1 Musikdatei(en) "
                             "fehlen im Archiv: teams/Hx/not_in_zip.mp3)"));
    EXPECT_TRUE(host.logs.contains(missingLine)) << host.logs.join(QLatin1Char('\n')).toStdString();

    // A whole archive of the team: the lacking season is archived first with the file under
    // "missing", then the whole one is back.
    clock.advance(1000);
    kvoWait(archiver._restoreSeasonArchive(whole));
    EXPECT_EQ(host.snackBars, QStringList());
    EXPECT_EQ(host.notices.last(), QStringLiteral("Saison 2024/2025 wurde wiederhergestellt"));
    EXPECT_EQ(team(QStringLiteral("t1")).track(), QStringLiteral("teams/Jets/main/Kür/song.mp3"));
    // The original archive and the one just made of the lacking season. The first restore added
    // none, since the team was empty then.
    ASSERT_EQ(archiver._seasonArchives.size(), 2);
    const KvoJson preArchive =
        zipJson(archiver._seasonArchives.last().filePath(), QStringLiteral("manifest.json"));
    EXPECT_EQ(preArchive["missing"], KvoJson::array({"teams/Hx/not_in_zip.mp3"}));
    EXPECT_EQ(preArchive["fileCount"], 1);

    // The lacking season again, then a new season after a restart: a file that was there when it
    // was restored and is gone now still stops it; back in place, the season is closed.
    clock.advance(1000);
    kvoWait(archiver._restoreSeasonArchive(lacking));
    ASSERT_EQ(team(QStringLiteral("t1")).track(), QStringLiteral("teams/Hx/not_in_zip.mp3"));
    // A new archiver on the same preferences and host has nothing from the old one's memory, so
    // what it knows about the lacking file must come from those two.
    KvoSeasonArchiver restarted{{clock, preferences, host}};
    restarted.setDialogs(&dialogs);
    const KvoSeasonChangeResult change{QStringLiteral("Saison 2023/2024"),
                                       QStringLiteral("Saison 2026/2027")};
    dialogs.change = change;
    const QByteArray intro = kvoReadFileBytes(library(QStringLiteral("teams/Hx/intro.wav")));
    ASSERT_TRUE(QFile::remove(library(QStringLiteral("teams/Hx/intro.wav"))));
    kvoWait(restarted._startNewSeason(team(QStringLiteral("t1"))));
    // Two files are absent but the count is 1: not_in_zip.mp3 is known to be lacking and is passed
    // over, intro.wav is not.
    EXPECT_EQ(host.snackBars,
              QStringList{QStringLiteral("Saisonarchiv fehlgeschlagen: 1 Musikdatei(en) wurden "
                                         "nicht gefunden. Der Saisonwechsel wurde nicht durchgeführt.")});
    EXPECT_EQ(team(QStringLiteral("t1")).track(), QStringLiteral("teams/Hx/not_in_zip.mp3"));

    media(QStringLiteral("teams/Hx/intro.wav"), intro);
    dialogs.change = change; // the dialog's answer is handed over, not copied
    kvoWait(restarted._startNewSeason(team(QStringLiteral("t1"))));
    EXPECT_EQ(host.snackBars.size(), 1);
    EXPECT_EQ(host.notices.last(), QStringLiteral("Saison wurde archiviert"));
    EXPECT_EQ(team(QStringLiteral("t1")).seasonLabel(), QStringLiteral("Saison 2026/2027"));
    EXPECT_TRUE(team(QStringLiteral("t1")).track().isEmpty());
    // The saved index was not loaded into this archiver, so its list holds the new archive alone.
    ASSERT_EQ(restarted._seasonArchives.size(), 1);
    const KvoJson closed =
        zipJson(restarted._seasonArchives.first().filePath(), QStringLiteral("manifest.json"));
    EXPECT_EQ(closed["missing"], KvoJson::array({"teams/Hx/not_in_zip.mp3"}));
    EXPECT_EQ(closed["fileCount"], 1);
}

TEST_F(SeasonArchiver, HistoryDeletesRowsAndRestoresTheChosenEntry) {
    const KvoTeam jets = addFullTeam();
    archiveLocally(jets);
    // Moves the clock so that the two archives differ in id and time and can be put in order.
    clock.advance(1000);
    media(QStringLiteral("second.mp3"), QByteArray(10, 's'));
    host.teams[0] = host.teams[0].copyWith({.track = QStringLiteral("second.mp3")});
    kvoWait(archiver._archiveAndResetSeason(host.teams[0], true, QStringLiteral("Saison 2026/2027"), 2100.0,
                                            QStringLiteral("Saison 2025/2026")));
    ASSERT_EQ(archiver._seasonArchives.size(), 2);
    const KvoSeasonArchive older = archiver._seasonArchives[0];
    const KvoSeasonArchive newer = archiver._seasonArchives[1];
    // Its file is gone already: deleting still succeeds.
    QFile::remove(newer.filePath());

    dialogs.historyDeletes = {newer.id()};
    kvoWait(archiver._showSeasonHistory(host.teams[0]));
    // The index keeps the order of creation, while the history shows the newest first.
    EXPECT_EQ(dialogs.historyShown.first(), (QStringList{newer.id(), older.id()}));
    EXPECT_EQ(dialogs.historyDeleteResults, QList<bool>{true});
    EXPECT_EQ(archiver._seasonArchives.size(), 1);
    EXPECT_EQ(host.notices.last(), QStringLiteral("Saison 2025/2026 wurde gelöscht"));
    EXPECT_EQ(preferences.getString(QStringLiteral("kvo_season_archives")),
              QString::fromUtf8(kvoJsonCompact(KvoJson::array({older.toJson()}))));

    // A declined delete keeps the entry and its file.
    dialogs.deleteAnswer = false;
    dialogs.historyDeletes = {older.id()};
    kvoWait(archiver._showSeasonHistory(host.teams[0]));
    EXPECT_EQ(dialogs.historyDeleteResults, (QList<bool>{true, false}));
    EXPECT_TRUE(QFileInfo(older.filePath()).isFile());

    // The last row goes: the index preference is an empty list.
    dialogs.deleteAnswer = true;
    // historyDeletes still names the older entry, so the same delete is tried again, this time
    // with consent.
    kvoWait(archiver._showSeasonHistory(host.teams[0]));
    EXPECT_TRUE(archiver._seasonArchives.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(older.filePath()));
    // The key stays with an empty list, unlike a host that never archived anything, where the key
    // is absent.
    EXPECT_EQ(preferences.getString(QStringLiteral("kvo_season_archives")), QStringLiteral("[]"));
    EXPECT_EQ(dialogs.historyShown.size(), 3);
}

// Two programs or two extra tracks of one name whose outside files share a file name: the archive
// keeps every file, and after the stick is gone each reference restores to its own bytes.
TEST_F(SeasonArchiver, EveryReferenceOfOneNameRestoresToItsOwnBytes) {
    // Files of one name differ in letter, and the songs in length too, so a restore that gave both
    // references one file would show in the hash.
    const std::string songA = outside(QStringLiteral("a/song.mp3"), QByteArray(4000, 'a'));
    const std::string songB = outside(QStringLiteral("b/song.mp3"), QByteArray(5000, 'b'));
    const std::string introA = outside(QStringLiteral("a/intro.flac"), QByteArray(300, 'x'));
    const std::string introB = outside(QStringLiteral("b/intro.flac"), QByteArray(300, 'y'));
    const auto usb = [this](const char* path) { return kvoToUtf8(outsidePath(QLatin1String(path))); };
    // The references are absolute paths to the stick. The second program is the active one, so a
    // mix-up with the first would also reach the team's own track.
    host.teams.append(KvoTeam::fromJson(KvoJson{
        {"id", "k"},
        {"name", "Kuer"},
        {"extraTracks",
         {{{"id", "e1"}, {"name", "Intro"}, {"track", usb("a/intro.flac")}},
          {{"id", "e2"}, {"name", "Intro"}, {"track", usb("b/intro.flac")}}}},
        {"mainPrograms",
         {{{"id", "p1"}, {"name", "Kür"}, {"track", usb("a/song.mp3")}},
          {{"id", "p2"}, {"name", "Kür"}, {"track", usb("b/song.mp3")}}}},
        {"activeProgramId", "p2"}}));
    archiveLocally(host.teams[0]);
    ASSERT_EQ(archiver._seasonArchives.size(), 1) << host.logs.join(QLatin1Char('\n')).toStdString();
    const QString zip = archiver._seasonArchives.first().filePath();
    EXPECT_EQ(zipJson(zip, QStringLiteral("manifest.json"))["fileCount"], 4);
    EXPECT_EQ(kvoUnzipNames(zip).size(), 6) << kvoUnzipNames(zip).join(QLatin1Char(' ')).toStdString();

    ASSERT_TRUE(QDir(root.filePath(QStringLiteral("usb"))).removeRecursively());
    kvoWait(archiver._restoreSeasonArchive(archiver._seasonArchives.first()));
    const KvoTeam restored = team(QStringLiteral("k"));
    ASSERT_EQ(restored.mainPrograms().size(), 2) << host.logs.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(restored.extraTracks().size(), 2);
    // The team's own track is a row of its own: it follows p2 and must give the second song.
    const struct {
        QString reference;
        std::string hash;
    } expected[] = {{restored.mainPrograms()[0].track(), songA},
                    {restored.mainPrograms()[1].track(), songB},
                    {restored.track(), songB},
                    {restored.extraTracks()[0].track(), introA},
                    {restored.extraTracks()[1].track(), introB}};
    for (const auto& row : expected) {
        SCOPED_TRACE(row.reference.toStdString());
        // A restored reference points into the library; an absolute one would still depend on the
        // stick.
        EXPECT_FALSE(QDir::isAbsolutePath(row.reference));
        EXPECT_EQ(hashAt(row.reference), row.hash);
    }
}

// Two teams of one name, each archived with its own outside song: restoring the second leaves the
// first team's restored song as it is, and each team plays its own.
TEST_F(SeasonArchiver, ARestoreNeverWritesOverAFileAnotherTeamPlays) {
    const std::string first = outside(QStringLiteral("1/song.mp3"), QByteArray(700, '1'));
    const std::string second = outside(QStringLiteral("2/song.mp3"), QByteArray(800, '2'));
    for (const char* id : {"1", "2"}) {
        // Both teams are called Rot and both files song.mp3, so the two archives hold their song
        // under the same path. Just one of them can have that path after the restores.
        host.teams.append(KvoTeam::fromJson(KvoJson{
            {"id", id}, {"name", "Rot"}, {"track", kvoToUtf8(outsidePath(QString::fromLatin1(id) + QStringLiteral("/song.mp3")))}}));
    }
    archiveLocally(host.teams[0]);
    archiveLocally(host.teams[1]);
    ASSERT_EQ(archiver._seasonArchives.size(), 2);
    ASSERT_TRUE(QDir(root.filePath(QStringLiteral("usb"))).removeRecursively());

    kvoWait(archiver._restoreSeasonArchive(archiveOf(QStringLiteral("1"))));
    EXPECT_EQ(hashAt(team(QStringLiteral("1")).track()), first);
    kvoWait(archiver._restoreSeasonArchive(archiveOf(QStringLiteral("2"))));
    // Checked again after the second restore, which is when an overwrite would happen.
    EXPECT_EQ(hashAt(team(QStringLiteral("1")).track()), first) << team(QStringLiteral("1")).track().toStdString();
    EXPECT_EQ(hashAt(team(QStringLiteral("2")).track()), second)
        << team(QStringLiteral("2")).track().toStdString();
    EXPECT_EQ(kvoFilesBelow(host.libraryRoot).size(), 2)
        << kvoFilesBelow(host.libraryRoot).join(QLatin1Char(' ')).toStdString();

    // The same archive once more: its song is there with the same bytes and is taken as it is.
    host.teams[1] = kvoSeasonResetTeam(host.teams[1], 3000.0, QStringLiteral("Neu"), std::nullopt);
    // The reset just before emptied the second team, so the restore has no current season to
    // archive, and archiveOf still finds that team's single archive.
    kvoWait(archiver._restoreSeasonArchive(archiveOf(QStringLiteral("2"))));
    EXPECT_EQ(hashAt(team(QStringLiteral("2")).track()), second);
    // No third copy: a file with equal bytes is reused, while different bytes get a path of their
    // own, as the two files before show.
    EXPECT_EQ(kvoFilesBelow(host.libraryRoot).size(), 2);
}
