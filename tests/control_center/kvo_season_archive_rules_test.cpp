/*
 * Checks the season rules on fixed inputs: labels from a date, the confirmation word, folder and
 * file names, resetting and restoring a team, the history list and the plan of an archive. Teams
 * are built from JSON literals and the rule functions return new values, so the tests share no
 * state and can run in any order. Tables of cases hold the borders, and SCOPED_TRACE names the row
 * that failed.
 */
#include "control_center/kvo_season_archive_rules.h"
#include "model/kvo_team.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// The parse result is dereferenced as it is, so a literal passed here must be valid JSON.
KvoTeam seasonRulesTeam(const char* json) {
    return KvoTeam::fromJson(*kvoParseJson(QByteArray(json)).value);
}

} // namespace

TEST(SeasonArchiveRules, LabelsFollowTheSeasonThatStartsInJuly) {
    struct Case {
        QDate day;
        const char* current;
        const char* previous;
    };
    // The start year is the calendar year from July on and the year before until June. 30 June
    // 2026 still gives 2025/2026, 1 July gives 2026/2027, and 1 January 2027 stays there; the
    // previous label is one year lower in both parts.
    const Case cases[] = {
        {QDate(2026, 3, 5), "Saison 2025/2026", "Saison 2024/2025"},
        {QDate(2026, 6, 30), "Saison 2025/2026", "Saison 2024/2025"},
        {QDate(2026, 7, 1), "Saison 2026/2027", "Saison 2025/2026"},
        {QDate(2026, 12, 31), "Saison 2026/2027", "Saison 2025/2026"},
        {QDate(2027, 1, 1), "Saison 2026/2027", "Saison 2025/2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(kvoSuggestedSeasonLabel(c.day), QString::fromUtf8(c.current));
        EXPECT_EQ(kvoSuggestedPreviousSeasonLabel(c.day), QString::fromUtf8(c.previous));
    }
}

TEST(SeasonArchiveRules, ConfirmationNeedsBothLabelsAndTheExactWordOfTheLanguage) {
    struct Case {
        const char* archive;
        const char* next;
        const char* word;
        bool english;
        bool confirmed;
    };
    // Blanks and tabs around the word are dropped but its case must match, and the language flag
    // picks the one word that counts. A label of blanks alone is as good as an empty one and
    // refuses the change.
    const Case cases[] = {
        {"Saison 2024/2025", "Saison 2025/2026", "Archivieren", false, true},
        {"Saison 2024/2025", "Saison 2025/2026", "  Archivieren\t", false, true},
        {"Saison 2024/2025", "Saison 2025/2026", "archivieren", false, false},
        {"Saison 2024/2025", "Saison 2025/2026", "ARCHIVIEREN", false, false},
        {"Saison 2024/2025", "Saison 2025/2026", "Archive", false, false},
        {"Saison 2024/2025", "Saison 2025/2026", "Archive", true, true},
        {"Saison 2024/2025", "Saison 2025/2026", "Archivieren", true, false},
        {"", "Saison 2025/2026", "Archivieren", false, false},
        {"Saison 2024/2025", "   ", "Archivieren", false, false},
        {"Saison 2024/2025", "Saison 2025/2026", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " | " + c.next + " | " + c.word);
        EXPECT_EQ(kvoSeasonChangeConfirmed(QString::fromUtf8(c.archive), QString::fromUtf8(c.next),
                                           QString::fromUtf8(c.word), c.english),
                  c.confirmed);
    }
}

TEST(SeasonArchiveRules, ArchiveFolderNeverLeavesTheArchivesFolder) {
    const QString root = QStringLiteral("/data/season_archives");
    struct Case {
        const char* id;
        const char* folder;
    };
    // Slashes and backslashes turn into underscores, so ../../x becomes the single name .._.._x.
    // The names . and .. have no separator to replace and become _ as a whole; an empty id becomes
    // team.
    const Case cases[] = {
        {"team-1", "team-1"}, {"../../x", ".._.._x"}, {"..", "_"},
        {".", "_"},           {"", "team"},           {"a\\..\\b", "a_.._b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QString folder = kvoSeasonArchiveTeamFolder(root, QString::fromUtf8(c.id));
        EXPECT_EQ(folder, root + QLatin1Char('/') + QString::fromUtf8(c.folder));
        // cleanPath resolves any .. left in the path, and the trailing slash in the prefix demands
        // a folder below the root, not the root itself.
        EXPECT_TRUE(QDir::cleanPath(folder).startsWith(root + QLatin1Char('/')));
    }
}

TEST(SeasonArchiveRules, IdAndFileNameShareOneInstant) {
    const std::int64_t micros = 1'772'700'000'123'456; // 2026-03-05, a quarter past eight UTC
    EXPECT_EQ(kvoSeasonArchiveId(QStringLiteral("t1"), micros),
              QStringLiteral("t1_") + QString::number(micros, 36));
    // The id uses all microseconds in base 36, the file name the same instant cut to milliseconds
    // and shown as local time to the second. Two archives of one team within a second thus differ
    // in id but share a file name stamp.
    const QString stamp = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime)
                              .toString(QStringLiteral("yyyyMMdd_HHmmss"));
    // Outer blanks go and the colon and slash become underscores, which leaves the blank after the
    // colon: Jets_ Senior.
    EXPECT_EQ(kvoSeasonArchiveFileName(QStringLiteral(" Jets: Senior "), QStringLiteral("Saison 2024/2025"),
                                       micros),
              QStringLiteral("Korvanto_Jets_ Senior_Saison 2024_2025_") + stamp + QStringLiteral(".zip"));
}

TEST(SeasonArchiveRules, ResetClearsMusicAndCutsAndKeepsTheRest) {
    const KvoTeam team = seasonRulesTeam(R"({"id":"t","name":"Jets","category":"Senior","club":"SV",
        "czTrack":"count.mp3","volMain":70,"volCz":40,"pauseResetMode":true,"teamModified":5.0,
        "extraTracks":[{"id":"e1","name":"Intro","track":"intro.mp3"}],
        "mainPrograms":[{"id":"p1","name":"Kür","track":"a.mp3","segments":[{"name":"A","start":1,"end":2}]},
                        {"id":"p2","name":"Show","track":"b.mp3"}],"activeProgramId":"p2"})");
    // The last argument is the new teamModified. Without one, as in the final check, the team's
    // own 5.0 stays, so a caller can reset a team without marking it as changed.
    const KvoTeam reset = kvoSeasonResetTeam(team, 1234.5, QStringLiteral("Saison 2026/2027"), 99.0);
    EXPECT_EQ(reset.id(), QStringLiteral("t"));
    EXPECT_EQ(reset.name(), QStringLiteral("Jets"));
    EXPECT_EQ(reset.category(), QStringLiteral("Senior"));
    EXPECT_EQ(reset.czTrack(), QStringLiteral("count.mp3"));
    EXPECT_EQ(reset.volMain(), 70);
    EXPECT_EQ(reset.volCz(), 40);
    EXPECT_TRUE(reset.pauseResetMode());
    EXPECT_EQ(reset.track(), QString());
    EXPECT_TRUE(reset.extraTracks().isEmpty());
    EXPECT_TRUE(reset.segments().isEmpty());
    ASSERT_EQ(reset.mainPrograms().size(), 2);
    // The programs themselves survive with their names and the active choice; just their tracks
    // and cuts are emptied.
    for (const KvoMainProgram& program : reset.mainPrograms()) {
        EXPECT_EQ(program.track(), QString());
        EXPECT_TRUE(program.segments().isEmpty());
    }
    EXPECT_EQ(reset.mainPrograms()[0].name(), QStringLiteral("Kür"));
    EXPECT_EQ(reset.activeProgramId(), QStringLiteral("p2"));
    EXPECT_EQ(reset.seasonEpoch(), 1234.5);
    EXPECT_EQ(reset.seasonLabel(), QStringLiteral("Saison 2026/2027"));
    EXPECT_EQ(reset.teamModified(), 99.0);
    EXPECT_EQ(kvoSeasonResetTeam(team, 1.0, QStringLiteral("x"), std::nullopt).teamModified(), 5.0);
}

// A foreign or edited archive names another team: the slot keeps its own id and settings.
TEST(SeasonArchiveRules, RestoredTeamKeepsTheSlotsIdAndSettings) {
    const KvoTeam current = seasonRulesTeam(
        R"({"id":"slot","name":"Jets 2","category":"Junior","club":"SV","czTrack":"cz.mp3","volMain":60,"volCz":30})");
    const KvoTeam archived = seasonRulesTeam(R"({"id":"other","name":"Jets","category":"Senior","czTrack":"",
        "musicSetup":"extended","extraTracks":[{"id":"e","name":"Intro","track":"teams/Jets/extra/Intro/i.mp3"}],
        "mainPrograms":[{"id":"p1","name":"Kür","track":"teams/Jets/main/Kür/a.mp3",
                         "segments":[{"name":"A","start":1,"end":2}]}],"activeProgramId":"p1"})");
    // Identity, czTrack and volumes come from the slot, even where the archive has another value
    // or, like czTrack, an empty one. Music setup, programs and extra tracks come from the
    // archive.
    const KvoTeam restored = kvoRestoredSeasonTeam(current, archived, 10.0, QStringLiteral("L"), 11.0);
    EXPECT_EQ(restored.id(), QStringLiteral("slot"));
    EXPECT_EQ(restored.name(), QStringLiteral("Jets 2"));
    EXPECT_EQ(restored.category(), QStringLiteral("Junior"));
    EXPECT_EQ(restored.czTrack(), QStringLiteral("cz.mp3"));
    EXPECT_EQ(restored.volMain(), 60);
    EXPECT_EQ(restored.volCz(), 30);
    EXPECT_EQ(restored.musicSetup(), QStringLiteral("extended"));
    // The archived JSON has no track of its own at the top, so this value comes from the active
    // program p1.
    EXPECT_EQ(restored.track(), QStringLiteral("teams/Jets/main/Kür/a.mp3"));
    EXPECT_EQ(restored.segments().size(), 1);
    EXPECT_EQ(restored.extraTracks().size(), 1);
    EXPECT_EQ(restored.seasonEpoch(), 10.0);
    EXPECT_EQ(restored.seasonLabel(), QStringLiteral("L"));
    EXPECT_EQ(restored.teamModified(), 11.0);
}

TEST(SeasonArchiveRules, HistoryLineAndOrder) {
    const auto entry = [](const char* id, QDate day, int cuts, int extras) {
        KvoSeasonArchive::Fields fields;
        fields.id = QString::fromUtf8(id);
        fields.teamId = QStringLiteral("t");
        fields.createdAt = QDateTime(day, QTime(10, 0));
        fields.cutCount = cuts;
        fields.extraTrackCount = extras;
        return KvoSeasonArchive(fields);
    };
    const KvoSeasonArchive march = entry("a", QDate(2026, 3, 5), 4, 2);
    EXPECT_EQ(kvoSeasonHistoryLine(march, false), QStringLiteral("05.03.2026 · 4 Cuts · 2 Einspieler"));
    EXPECT_EQ(kvoSeasonHistoryLine(march, true), QStringLiteral("05.03.2026 · 4 cuts · 2 extra tracks"));

    KvoSeasonArchive::Fields foreign;
    foreign.id = QStringLiteral("x");
    foreign.teamId = QStringLiteral("other");
    // The list is neither sorted nor limited to one team. Filtering drops x and the newest day
    // comes first: July 2026, March 2026, January 2025.
    const QList<KvoSeasonArchive> all{march, entry("b", QDate(2026, 7, 1), 0, 0), KvoSeasonArchive(foreign),
                                      entry("c", QDate(2025, 1, 1), 0, 0)};
    QStringList ids;
    for (const KvoSeasonArchive& archive : kvoSeasonArchivesForTeam(all, QStringLiteral("t"))) {
        ids.append(archive.id());
    }
    EXPECT_EQ(ids, (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    // The border itself belongs to the upper side: 520 is enough, half a unit less is not.
    EXPECT_TRUE(kvoSeasonHistoryControlsBeside(520));
    EXPECT_FALSE(kvoSeasonHistoryControlsBeside(519.5));
}

TEST(SeasonArchiveRules, APlanListsAMissingFileOnceHoweverOftenItIsNamed) {
    const KvoTeam team = seasonRulesTeam(R"({"id":"t1","name":"Jets",
        "mainPrograms":[{"id":"p1","name":"Kür","track":"weg/lied.mp3"},{"id":"p2","name":"Kür 2","track":"weg/lied.mp3"}],
        "extraTracks":[{"id":"e1","name":"Intro","track":"weg/intro.wav"},{"id":"e2","name":"Outro","track":"weg/lied.mp3"}]})");
    // A lookup that finds nothing makes each reference missing. weg/lied.mp3 is named by both
    // programs and one extra track but listed once, ahead of the intro because programs are walked
    // before extra tracks.
    const KvoSeasonArchivePlan plan =
        kvoPlanSeasonArchive(team, [](const QString&) { return std::optional<QString>(); });
    EXPECT_EQ(plan.missing, (QStringList{QStringLiteral("weg/lied.mp3"), QStringLiteral("weg/intro.wav")}));
    EXPECT_EQ(plan.fileCount(), 0);
}
