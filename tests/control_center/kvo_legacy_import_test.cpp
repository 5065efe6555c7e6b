// Taking over an old program folder: which state file and library are found, which media are
// copied or missing, the failures with their texts, and this host's Pellar lists kept.
#include "control_center/kvo_legacy_folder.h"
#include "control_center/kvo_team_packages.h"
#include "kvo_fake_file_picker.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "main/desktop_page_state.h"
#include "model/kvo_team.h"
#include "store/kvo_team_library.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The fake picker answers with the temporary folder, so an import runs on files a test wrote
// beforehand and no dialog opens. Each snack bar text is collected in order, which lets a test
// demand exactly one message, or none.
struct LegacyImportPage : ::testing::Test {
    KvoTestPage t;
    KvoFakeFilePicker picker;
    QTemporaryDir old;
    QStringList snackbars;

    void SetUp() override {
        t.page->setFilePicker(&picker);
        picker.answer = old.path();
        QObject::connect(t.page.get(), &KorvantoDesktopPageState::snackBarRequested,
                         [this](const QString& text, int) { snackbars.append(text); });
    }
    void writeOld(const QString& relative, const QByteArray& bytes) {
        kvoWriteFileBytes(old.filePath(relative), bytes);
    }
    // The import is a coroutine that is waited for here, and the callback moves the page's clock
    // on by 50 each time it is called. A delay measured on that clock would not end if nothing
    // advanced it.
    void importOld() {
        kvoWaitWhileIdling(t.page->_teamPackages->_importLegacyKorvantoFolder(),
                           [this]() { t.clock.advance(50); });
    }
    QStringList teamNames() const {
        QStringList names;
        for (const KvoTeam& team : t.page->teamLibrary().teams()) {
            names.append(team.name());
        }
        return names;
    }
    // A file that cannot be opened gives the same empty result as an empty one. Checks that a file
    // was not copied therefore need a source with bytes in it, such as the 100 bytes of a.mp3 in
    // the team cap test.
    QByteArray libraryBytes(const QString& relative) const {
        QFile file(t.page->teamLibrary().localLibraryRoot() + QLatin1Char('/') + relative);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

// Files are added from the weakest candidate to the strongest and stay in place, so each later
// expectation shows the new file winning over those already there.
TEST_F(LegacyImportPage, theStateFileIsTheFirstOfTheNineCandidates) {
    writeOld(QStringLiteral("data/studio_config.json.bak2"), R"({"teams":[{"id":"b2","name":"Backup"}]})");
    EXPECT_EQ(kvoFindLegacyConfigFile(old.path()),
              old.filePath(QStringLiteral("data/studio_config.json.bak2")));
    // This backup holds an empty object while the one in the data folder holds a team, yet it
    // wins: the choice goes by place and existence, not by content.
    writeOld(QStringLiteral("studio_config.json.bak1"), "{}");
    EXPECT_EQ(kvoFindLegacyConfigFile(old.path()), old.filePath(QStringLiteral("studio_config.json.bak1")));
    writeOld(QStringLiteral("studio_config.json"), "{}");
    writeOld(QStringLiteral("data/studio_config.json"), "{}");
    EXPECT_EQ(kvoFindLegacyConfigFile(old.path()), old.filePath(QStringLiteral("data/studio_config.json")));
    writeOld(QStringLiteral("korvanto_runtime/data/studio_config.json"), "{}");
    EXPECT_EQ(kvoFindLegacyConfigFile(old.path()),
              old.filePath(QStringLiteral("korvanto_runtime/data/studio_config.json")));
}

TEST_F(LegacyImportPage, onlyABackupOfTheDataFolderImportsFromIt) {
    writeOld(QStringLiteral("data/studio_config.json.bak2"), R"({"teams":[{"id":"b2","name":"Backup"}]})");
    importOld();
    EXPECT_EQ(teamNames(), QStringList{QStringLiteral("Backup")});
    EXPECT_EQ(picker.lastTitle, QStringLiteral("Alten Korvanto-Ordner auswählen"));
    EXPECT_TRUE(snackbars.isEmpty()) << snackbars.join(QLatin1Char('|')).toStdString();
}

// Both states are usable, so the single name in the result shows that the first candidate is taken
// alone and the second is not merged in.
TEST_F(LegacyImportPage, theDataFolderBeatsTheRoot) {
    writeOld(QStringLiteral("studio_config.json"), R"({"teams":[{"id":"r","name":"Root"}]})");
    writeOld(QStringLiteral("data/studio_config.json"), R"({"teams":[{"id":"d","name":"Data"}]})");
    importOld();
    EXPECT_EQ(teamNames(), QStringList{QStringLiteral("Data")});
}

TEST_F(LegacyImportPage, unusableStatesFailWithTheirTextsAndChangeNothing) {
    struct Case {
        const char* state; // null: no state file at all
        const char* text;
    };
    // An empty list and an object without teams share one text; a list that has entries but no
    // object among them gets another, since there was something to read and none of it was a team.
    const Case cases[] = {
        {nullptr, "Keine studio_config.json im gewählten Ordner gefunden."},
        {R"({"teams":[]})", "Keine Teams in der alten Config gefunden."},
        {R"({"name":"x"})", "Keine Teams in der alten Config gefunden."},
        {R"({"teams":[1,"zwei",null]})", "Keine lesbaren Teams gefunden."},
    };
    // A local team is the witness: an import that cleared or replaced the list before it failed
    // would lose this name.
    t.page->teamLibrary().setTeams({KvoTeam::fromJson(KvoJson{{"id", "mine"}, {"name", "Meins"}})});
    for (const Case& c : cases) {
        snackbars.clear();
        QFile::remove(old.filePath(QStringLiteral("studio_config.json")));
        if (c.state) {
            writeOld(QStringLiteral("studio_config.json"), c.state);
        }
        importOld();
        const QString expected = QStringLiteral("Legacy-Import fehlgeschlagen: ") + QString::fromUtf8(c.text);
        EXPECT_EQ(snackbars, QStringList{expected}) << c.text;
        EXPECT_EQ(teamNames(), QStringList{QStringLiteral("Meins")}) << c.text;
    }
}

TEST_F(LegacyImportPage, mediaAreCopiedByTheirReferencesAndMissingOnesAreCounted) {
    const QByteArray song(2000, 's');
    const QByteArray intro(300, 'i');
    writeOld(QStringLiteral("library/Teams/A/song.mp3"), song);
    writeOld(QStringLiteral("intro.mp3"), intro);
    // Four references come out of this state: track, czTrack, the entry in notes and the second
    // team's name, which is itself a file name. song.mp3 and intro.mp3 exist, gone.wav and
    // ../outside.mp3 do not, hence two copied and two missing.
    writeOld(
        QStringLiteral("data/studio_config.json"),
        R"({"teams":[{"id":"a","name":"A","track":"Teams/A/song.mp3","czTrack":"Teams/A/gone.wav",)"
        R"("notes":["../outside.mp3"]},{"id":"i","name":"intro.mp3"}],"pellarOutbox":[{"id":"old-event"}]})");
    QList<double> copyProgress;
    QObject::connect(t.page.get(), &KorvantoDesktopPageState::stateChanged, [this, &copyProgress]() {
        // State changes can come from other steps too, so a value is taken just while the copy
        // text is on show. With four references the steps are 1/4, 2/4, 3/4 and 4/4, missing files
        // included, and the exact list also rules out a step reported twice.
        if (t.page->_exportProgressShown &&
            t.page->_exportProgressText == QStringLiteral("Musikdateien werden kopiert")) {
            copyProgress.append(t.page->_exportProgressValue);
        }
    });
    importOld();
    EXPECT_EQ(copyProgress, (QList<double>{0.25, 0.5, 0.75, 1.0})) << "the bubble counts the files";
    EXPECT_FALSE(t.page->_exportProgressShown);
    EXPECT_EQ(teamNames(), (QStringList{QStringLiteral("A"), QStringLiteral("intro.mp3")}));
    EXPECT_EQ(libraryBytes(QStringLiteral("Teams/A/song.mp3")), song);
    EXPECT_EQ(libraryBytes(QStringLiteral("intro.mp3")), intro);
    EXPECT_EQ(t.page->teamLibrary().teams().first().toJson()["track"], "Teams/A/song.mp3");
    EXPECT_EQ(snackbars,
              QStringList{QStringLiteral("2 Musikdateien wurden im alten Ordner nicht gefunden.")});
    bool logged = false;
    for (const QString& line : t.page->_logs) {
        logged =
            logged || line.endsWith(QStringLiteral("] Legacy-Import: 2 Teams, 2 Dateien kopiert, 2 fehlen"));
    }
    EXPECT_TRUE(logged) << t.page->_logs.join(QLatin1Char('\n')).toStdString();
    // The old host's Pellar outbox stays behind.
    QFile saved(t.stateFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_FALSE(saved.readAll().contains("old-event"));
}

TEST_F(LegacyImportPage, anOldFolderThatWouldPassTheTeamCapCopiesAndChangesNothing) {
    KvoTeamList full;
    // 299 teams leave one free place below the limit of 300. Their ids run from t0 to t298, so t0
    // in the old folder meets a known team and takes no new place, while the two others would make
    // 301.
    for (int i = 0; i < 299; ++i) {
        KvoTeam::Fields fields;
        fields.id = QStringLiteral("t%1").arg(i);
        fields.name = QStringLiteral("T%1").arg(i);
        full.append(KvoTeam(fields));
    }
    t.page->teamLibrary().setTeams(full);
    writeOld(QStringLiteral("library/a.mp3"), QByteArray(100, 'a'));
    // One known team and two new ones, one of them without id and name.
    writeOld(QStringLiteral("studio_config.json"),
             R"({"teams":[{"id":"t0","name":"Alt","track":"a.mp3"},{"id":"neu","name":"Neu"},{"name":""}]})");
    importOld();
    EXPECT_EQ(snackbars,
              QStringList{QStringLiteral(
                  "Legacy-Import fehlgeschlagen: die Bibliothek hätte zu viele Teams (301, höchstens 300)")});
    EXPECT_EQ(t.page->teamLibrary().teams().size(), 299);
    // T0 rather than Alt: not even the known team is updated when the import is refused.
    EXPECT_EQ(t.page->teamLibrary().teams().first().name(), QStringLiteral("T0"));
    EXPECT_TRUE(libraryBytes(QStringLiteral("a.mp3")).isEmpty()) << "no music copied";
    EXPECT_FALSE(QFile::exists(t.stateFile()));

    // Without the new one without id and name the library ends at the cap: taken.
    writeOld(QStringLiteral("studio_config.json"),
             R"({"teams":[{"id":"t0","name":"Alt","track":"a.mp3"},{"id":"neu","name":"Neu"}]})");
    snackbars.clear();
    importOld();
    // 299 and one new team make exactly 300, which is still allowed.
    EXPECT_EQ(t.page->teamLibrary().teams().size(), 300);
    EXPECT_EQ(libraryBytes(QStringLiteral("a.mp3")), QByteArray(100, 'a'));
}

// An old team of a local team's name but another id: its music goes into a folder of its own and the
// local team's song keeps its bytes. The local team's own old version then finds its folder shared
// by two teams of one name and goes beside it too: no file of either team is written over.
TEST_F(LegacyImportPage, anOldTeamOfALocalTeamsNameKeepsItsMusicApart) {
    // Length and letter differ between the three songs of this test, so a swapped or overwritten
    // file cannot pass for another.
    const QByteArray mine(600, 'm');
    const QByteArray theirs(700, 'o');
    kvoWriteFileBytes(t.page->teamLibrary().localLibraryRoot() + QStringLiteral("/teams/Rot/main/song.mp3"), mine);
    t.page->teamLibrary().setTeams(
        {KvoTeam::fromJson(KvoJson{{"id", "mine"}, {"name", "Rot"}, {"track", "teams/Rot/main/song.mp3"}})});
    writeOld(QStringLiteral("library/teams/Rot/main/song.mp3"), theirs);
    writeOld(QStringLiteral("data/studio_config.json"),
             R"({"teams":[{"id":"old","name":"Rot","track":"teams/Rot/main/song.mp3"}]})");
    importOld();
    const KvoTeamList teams = t.page->teamLibrary().teams();
    ASSERT_EQ(teams.size(), 2) << t.page->_logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(libraryBytes(teams[0].track()), mine) << teams[0].track().toStdString();
    EXPECT_EQ(libraryBytes(teams[1].track()), theirs) << teams[1].track().toStdString();

    EXPECT_NE(teams[1].track(), QStringLiteral("teams/Rot/main/song.mp3"));

    const QByteArray newer(650, 'n');
    writeOld(QStringLiteral("library/teams/Rot/main/song.mp3"), newer);
    // This time the id is the local team's own, and teamModified is 9e12 while the local team was
    // set without one, so the old version replaces the first entry instead of adding a third.
    writeOld(QStringLiteral("data/studio_config.json"),
             R"({"teams":[{"id":"mine","name":"Rot","track":"teams/Rot/main/song.mp3","teamModified":9e12}]})");
    importOld();
    const KvoTeamList after = t.page->teamLibrary().teams();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(libraryBytes(after[0].track()), newer) << after[0].track().toStdString();
    EXPECT_EQ(libraryBytes(after[1].track()), theirs) << after[1].track().toStdString();
    // The first path keeps its 600 bytes, so the newer song must have gone to another path and the
    // team's reference moved with it.
    EXPECT_EQ(libraryBytes(QStringLiteral("teams/Rot/main/song.mp3")), mine);
}
