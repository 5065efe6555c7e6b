/*
 * Pins the decisions behind the team dialogs without opening one: when saving is allowed, which
 * text a control shows, which program drafts are offered, and how wide, high and split the layout
 * is. The rules are free functions called with plain values, so the tests share no state and can
 * run in any order. Two small builders supply program drafts and teams, and tables of cases probe
 * both sides of a limit. Where a text function takes a bool, true asks for English.
 */
#include "store/kvo_team_dialog_rules.h"
#include "widgets/kvo_viewport.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// Builds a draft with a fixed id. A picked path also sets the picked name, to picked.mp3 whatever
// the path says, so a test can tell whether a text came from the picked name or from the path.
KvoMainProgramDraft program(const char* name, const char* track,
                            std::optional<QString> picked = std::nullopt) {
    KvoMainProgramDraft draft;
    draft.id = QStringLiteral("p");
    draft.name = QString::fromUtf8(name);
    draft.track = QString::fromUtf8(track);
    draft.pickedPath = picked;
    if (picked) {
        draft.pickedName = QStringLiteral("picked.mp3");
    }
    return draft;
}

// The team has its own main track whatever the count, so a count of 0 gives a team with a song but
// no stored programs. Ids run from prog0 upwards, which lets a test see which programs were kept.
KvoTeam teamWithPrograms(int count) {
    KvoMainProgramList programs;
    for (int i = 0; i < count; ++i) {
        programs.append(KvoMainProgram(KvoMainProgram::Fields{
            .id = QStringLiteral("prog%1").arg(i),
            .name = QStringLiteral("Programm %1").arg(i),
            .track = QStringLiteral("teams/t/p%1.mp3").arg(i),
        }));
    }
    return KvoTeam(KvoTeam::Fields{.id = QStringLiteral("t1"),
                                   .name = QStringLiteral("Sparkles"),
                                   .track = QStringLiteral("teams/t/main.mp3"),
                                   .mainPrograms = programs});
}

} // namespace

// The three text fields count as missing when only whitespace is left, so a lone tab fails like an
// empty category, while padded values such as \" TSV\" pass.
TEST(TeamDialogRules, CreateNeedsNameClubCategoryAndAPickedTrack) {
    const struct {
        const char* name;
        const char* club;
        const char* category;
        const char* track;
        bool canSave;
    } cases[] = {
        {"Sparkles", "TSV", "Senior", "/m/a.mp3", true}, {" Sparkles ", " TSV", "Senior ", "/m/a.mp3", true},
        {"Sparkles", "TSV", "Senior", "", false},        {"   ", "TSV", "Senior", "/m/a.mp3", false},
        {"Sparkles", "", "Senior", "/m/a.mp3", false},   {"Sparkles", "TSV", "\t", "/m/a.mp3", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvoTeamCreateCanSave(QString::fromUtf8(c.name), QString::fromUtf8(c.club),
                                       QString::fromUtf8(c.category), QString::fromUtf8(c.track)),
                  c.canSave)
            << c.name << "|" << c.club << "|" << c.category << "|" << c.track;
    }
}

// The limit is inclusive: 299 teams still give an empty text, 300 give the notice. The notice
// names the actual count beside the fixed maximum, so 305 teams read as 305 of at most 300.
TEST(TeamDialogRules, AFullLibrarySaysSoInTheCreateDialog) {
    EXPECT_EQ(kvoTeamCreateCapText(0, false), QString());
    EXPECT_EQ(kvoTeamCreateCapText(299, true), QString());
    EXPECT_EQ(kvoTeamCreateCapText(300, false),
              QStringLiteral("Die Bibliothek hält schon 300 Teams (höchstens 300). Lösche Teams, die du "
                             "nicht mehr brauchst, um ein neues anzulegen."));
    EXPECT_EQ(kvoTeamCreateCapText(305, true),
              QStringLiteral("The library already holds 305 teams (at most 300). Delete teams you no "
                             "longer need to create a new one."));
}

TEST(TeamDialogRules, ExtraTrackButtonShowsPickedNameThenStoredTrackThenNothing) {
    KvoExtraTrackDraft draft{QStringLiteral("x"), QStringLiteral("Einmarsch"),
                             QStringLiteral("teams/a/in.mp3")};
    EXPECT_EQ(kvoExtraTrackButtonText(draft, false), QStringLiteral("Lied gesetzt"));
    EXPECT_EQ(kvoExtraTrackButtonText(draft, true), QStringLiteral("Track set"));
    // With the stored track gone and nothing picked yet, the draft falls through to the
    // placeholder; the pick made below then supplies the text while the track stays empty.
    draft.track.clear();
    EXPECT_EQ(kvoExtraTrackButtonText(draft, false), QStringLiteral("Noch kein Lied gewählt"));
    EXPECT_EQ(kvoExtraTrackButtonText(draft, true), QStringLiteral("No track chosen yet"));
    draft.pickedPath = QStringLiteral("/music/in.mp3");
    draft.pickedName = QStringLiteral("in.mp3");
    EXPECT_EQ(kvoExtraTrackButtonText(draft, false), QStringLiteral("in.mp3"));
}

// A program with neither name nor song is skipped, so even two blank ones may be saved. As soon as
// one half is filled in, the other is required, and a freshly picked path counts as a song
// although the stored track is still empty. The team's own name is required as well, and spaces
// alone do not satisfy it.
TEST(TeamDialogRules, EditSaveCheckIgnoresBlankProgramsAndWantsNameAndSongOfTheOthers) {
    using P = KvoTeamEditSaveProblem;
    const struct {
        const char* what;
        QString name;
        QList<KvoMainProgramDraft> programs;
        P problem;
    } cases[] = {
        {"both complete",
         QStringLiteral("A"),
         {program("Garde", "t/a.mp3"), program("Show", "t/b.mp3")},
         P::none},
        {"second blank", QStringLiteral("A"), {program("Garde", "t/a.mp3"), program("", "")}, P::none},
        {"both blank", QStringLiteral("A"), {program(" ", ""), program("", "")}, P::none},
        {"second named without song",
         QStringLiteral("A"),
         {program("Garde", "t/a.mp3"), program("Show", "")},
         P::programIncomplete},
        {"second song without name",
         QStringLiteral("A"),
         {program("Garde", "t/a.mp3"), program("", "", QStringLiteral("/m/x.mp3"))},
         P::programIncomplete},
        {"name blank", QStringLiteral("  "), {program("Garde", "t/a.mp3")}, P::nameMissing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvoTeamEditSaveCheck(c.name, c.programs), c.problem) << c.what;
    }
    EXPECT_EQ(kvoTeamEditSaveProblemText(P::nameMissing, false),
              QStringLiteral("Bitte einen Namen eingeben."));
    EXPECT_EQ(kvoTeamEditSaveProblemText(P::nameMissing, true), QStringLiteral("Please enter a name."));
    EXPECT_EQ(kvoTeamEditSaveProblemText(P::programIncomplete, true),
              QStringLiteral("Bitte für jedes Programm Namen und Lied angeben."));
    // Two drafts go in and one comes out: the draft without name and song is dropped.
    EXPECT_EQ(kvoConfiguredProgramDrafts({program("Garde", "t/a.mp3"), program("", "")}).size(), 1);
}

// The result has two drafts whether the team stores none or three. Missing ones are filled in and
// surplus ones are left out, so code that saves these drafts must not take them for the team's
// complete program list.
TEST(TeamDialogRules, EditOffersExactlyTwoProgramDrafts) {
    // A team without stored programs: its main track as "Hauptlied", then an empty second one.
    const QList<KvoMainProgramDraft> legacy = kvoTeamEditProgramDrafts(teamWithPrograms(0), 1000);
    ASSERT_EQ(legacy.size(), 2);
    EXPECT_EQ(legacy[0].name, QStringLiteral("Hauptlied"));
    EXPECT_EQ(legacy[0].track, QStringLiteral("teams/t/main.mp3"));
    // The filled-in draft gets an id derived from the team's id, here t1, and starts with one
    // unused capture slot instead of an empty segment list.
    EXPECT_EQ(legacy[1].id, QStringLiteral("t1:program:rs"));
    EXPECT_TRUE(legacy[1].name.isEmpty());
    EXPECT_FALSE(legacy[1].isConfigured());
    ASSERT_EQ(legacy[1].segments.size(), 1);
    EXPECT_TRUE(legacy[1].segments[0].isUnusedCaptureSlot());

    // The first two stored programs are offered in their stored order; prog2 does not appear.
    const QList<KvoMainProgramDraft> three = kvoTeamEditProgramDrafts(teamWithPrograms(3), 1000);
    ASSERT_EQ(three.size(), 2);
    EXPECT_EQ(three[0].id, QStringLiteral("prog0"));
    EXPECT_EQ(three[1].id, QStringLiteral("prog1"));
}

// A picked file's name wins over the stored track. Otherwise the last path segment is shown,
// spaces included, and a track of nothing but spaces counts as no song.
TEST(TeamDialogRules, ProgramTrackSubtitle) {
    EXPECT_EQ(kvoMainProgramTrackSubtitle(program("A", "teams/Sparkles/Garde Mix.mp3")),
              QStringLiteral("Garde Mix.mp3"));
    EXPECT_EQ(kvoMainProgramTrackSubtitle(program("A", "teams/x.mp3", QStringLiteral("/m/new.mp3"))),
              QStringLiteral("picked.mp3"));
    EXPECT_EQ(kvoMainProgramTrackSubtitle(program("A", "  ")), QStringLiteral("Kein Lied ausgewählt"));
}

TEST(TeamDialogRules, EditColumnsAndQrBlock) {
    // Both limits belong to the wider layout: 759.9 is still one column and 760 is two, 899 is two
    // and 900 is three.
    const struct {
        double width;
        int columns;
    } cases[] = {{700, 1}, {759.9, 1}, {760, 2}, {800, 2}, {899, 2}, {900, 3}, {950, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(kvoTeamEditColumns(c.width), c.columns) << c.width;
    }
    // Blocks are named by string keys, one list per column from top to bottom, and the weights
    // line up with the columns by index. A change in the number of columns therefore needs a
    // matching change in the weights.
    const KvoTeamEditArrangement three = kvoTeamEditArrangement(950);
    EXPECT_EQ(three.columns, (QList<QStringList>{{QStringLiteral("teamData"), QStringLiteral("actions")},
                                                 {QStringLiteral("music")},
                                                 {QStringLiteral("season"), QStringLiteral("share")}}));
    EXPECT_EQ(three.weights, (QList<int>{4, 5, 4}));
    const KvoTeamEditArrangement two = kvoTeamEditArrangement(800);
    EXPECT_EQ(two.columns, (QList<QStringList>{{QStringLiteral("teamData"), QStringLiteral("actions"),
                                                QStringLiteral("season")},
                                               {QStringLiteral("music"), QStringLiteral("share")}}));
    EXPECT_EQ(two.weights, (QList<int>{5, 7}));
    // In a single column, music moves up to second place, ahead of the actions, so this is not
    // simply the wider columns joined end to end.
    EXPECT_EQ(
        kvoTeamEditArrangement(700).columns,
        (QList<QStringList>{{QStringLiteral("teamData"), QStringLiteral("music"), QStringLiteral("actions"),
                             QStringLiteral("season"), QStringLiteral("share")}}));
    // The code's side depends on the layout: 148 with three columns, 124 with two at 450, 112 with
    // one at 419. Stacking has its own limit, where 419 stacks and 420 does not.
    EXPECT_EQ(kvoTeamEditQrSize(3, 300), 148);
    EXPECT_EQ(kvoTeamEditQrSize(2, 450), 124);
    EXPECT_EQ(kvoTeamEditQrSize(1, 419), 112);
    EXPECT_TRUE(kvoTeamEditQrStacked(419));
    EXPECT_FALSE(kvoTeamEditQrStacked(420));
}

// Margins come off both sides before the limits apply. At 1280 by 800 the create dialog has 1280 -
// 80 = 1200, capped to 520, and 800 - 48 = 752; at 400 wide it gets 400 - 80 = 320.
TEST(TeamDialogRules, DialogSizes) {
    // Create: at most 520 wide; 40/24 from the window, 12/8 in a compact landscape form; at least 140 high.
    EXPECT_EQ(kvoTeamCreateDialogSize(KvoViewport::fromSize(1280, 800)), QSizeF(520, 752));
    EXPECT_EQ(kvoTeamCreateDialogSize(KvoViewport::fromSize(400, 800)), QSizeF(320, 752));
    EXPECT_EQ(kvoTeamCreateDialogSize(KvoViewport::fromSize(800, 400)), QSizeF(520, 384));
    // The inset of 300 leaves 400 - 300 - 16 = 84, which the minimum raises to 140.
    EXPECT_EQ(kvoTeamCreateDialogSize(KvoViewport::fromSize(800, 400, {}, {0, 0, 0, 300})), QSizeF(520, 140));
    // Edit: 16 from the edges (8 on a phone: a shorter side below 600), at most 960 wide, at least 180 high.
    EXPECT_EQ(kvoTeamEditDialogSize(KvoViewport::fromSize(1280, 800)), QSizeF(960, 768));
    EXPECT_EQ(kvoTeamEditDialogSize(KvoViewport::fromSize(390, 844)), QSizeF(374, 828));
    // The shorter side is 150, so the phone margin applies: 700 - 16 = 684 wide. The height of 150
    // - 16 = 134 is raised to 180, so the minimum wins even over the window's own height.
    EXPECT_EQ(kvoTeamEditDialogSize(KvoViewport::fromSize(700, 150)), QSizeF(684, 180));
}

// A trailing slash on the base address must not double up in the link. The id is form-encoded: a
// space becomes +, & and = are escaped so that they cannot end or split the parameter, and ü
// becomes its two UTF-8 bytes, %C3%BC.
TEST(TeamDialogRules, TeamLink) {
    EXPECT_EQ(kvoTeamLink(QStringLiteral("http://192.168.1.20:8000"), QStringLiteral("abc123")),
              QStringLiteral("http://192.168.1.20:8000/coach/?teamId=abc123"));
    EXPECT_EQ(kvoTeamLink(QStringLiteral("http://192.168.1.20:8000/"), QStringLiteral("abc123")),
              QStringLiteral("http://192.168.1.20:8000/coach/?teamId=abc123"));
    EXPECT_EQ(kvoTeamLink(QStringLiteral("http://h:8000/"), QStringLiteral("a b&c=ü")),
              QStringLiteral("http://h:8000/coach/?teamId=a+b%26c%3D%C3%BC"));
}

// Zero has a wording of its own and 1 alone takes the singular. An empty season label means the
// current season; a label that is set is shown as it is in either language.
TEST(TeamDialogRules, SeasonTexts) {
    const struct {
        int count;
        const char* german;
        const char* english;
    } cases[] = {{0, "Noch keine Archive", "No archives yet"},
                 {1, "1 Archiv", "1 archive"},
                 {2, "2 Archive", "2 archives"},
                 {12, "12 Archive", "12 archives"}};
    for (const auto& c : cases) {
        EXPECT_EQ(kvoSeasonArchiveCountText(c.count, false), QString::fromUtf8(c.german));
        EXPECT_EQ(kvoSeasonArchiveCountText(c.count, true), QString::fromUtf8(c.english));
    }
    EXPECT_EQ(kvoSeasonLabelText(QString(), false), QStringLiteral("Aktuelle Saison"));
    EXPECT_EQ(kvoSeasonLabelText(QString(), true), QStringLiteral("Current season"));
    EXPECT_EQ(kvoSeasonLabelText(QStringLiteral("2025/26"), true), QStringLiteral("2025/26"));
}

// The typed word is compared without regard to case or outer spaces, Ö included, but a space
// inside the word still fails. Only the word of the active language confirms: delete is refused in
// German and Löschen in English.
TEST(TeamDialogRules, DeleteWordUnderEachTable) {
    const struct {
        const char* typed;
        bool english;
        bool confirmed;
    } cases[] = {
        {"Löschen", false, true}, {"LÖSCHEN", false, true}, {" löschen ", false, true},
        {"delete", false, false}, {"", false, false},       {"Delete", true, true},
        {"dElEtE ", true, true},  {"Löschen", true, false}, {"Lösch en", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvoTeamDeleteConfirmed(QString::fromUtf8(c.typed), c.english), c.confirmed)
            << c.typed << " english=" << c.english;
    }
}

TEST(TeamDialogRules, BackupCardTexts) {
    const KvoBackupCardTexts none = kvoBackupCardTexts(std::nullopt);
    EXPECT_EQ(none.lastBackup, QStringLiteral("Letzte Sicherung: Noch keine Sicherung"));
    EXPECT_FALSE(none.lastBackupActive);
    EXPECT_EQ(none.count, QStringLiteral("0 Backup-Dateien"));
    EXPECT_FALSE(none.countActive);
    EXPECT_EQ(none.path, QStringLiteral("Wird nach dem ersten Speichern angelegt"));

    // The time is built in local time, so the expected 09:07 holds in whatever zone the test runs;
    // the 41 seconds are dropped from the text.
    const std::int64_t march5 = QDateTime(QDate(2026, 3, 5), QTime(9, 7, 41)).toMSecsSinceEpoch();
    const KvoBackupCardTexts three =
        kvoBackupCardTexts(KvoBackupInfo{QStringLiteral("/data/backups"), 3, march5});
    EXPECT_EQ(three.lastBackup, QStringLiteral("Letzte Sicherung: 05.03.2026 09:07"));
    EXPECT_TRUE(three.lastBackupActive);
    EXPECT_EQ(three.count, QStringLiteral("3 Backup-Dateien"));
    EXPECT_TRUE(three.countActive);
    EXPECT_EQ(three.path, QStringLiteral("/data/backups"));

    // The two active flags are independent: a known backup time with zero files lights the first
    // line but not the count.
    const KvoBackupCardTexts stateOnly = kvoBackupCardTexts(KvoBackupInfo{QStringLiteral("/b"), 0, march5});
    EXPECT_TRUE(stateOnly.lastBackupActive);
    EXPECT_FALSE(stateOnly.countActive);
}

// The query is trimmed and matched without regard to case against the path as well as the name:
// beat also finds x, through its folder offbeat. A blank query keeps all three entries, and one
// that matches nothing gives an empty list.
TEST(TeamDialogRules, CadenzoFilter) {
    const QList<KvoCadenzoTrackEntry> entries{
        {QStringLiteral("Cadenzo/Beat 120.mp3"), QStringLiteral("Beat 120"),
         QStringLiteral("/r/Cadenzo/Beat 120.mp3")},
        {QStringLiteral("Cadenzo/Slow.mp3"), QStringLiteral("Slow"), QStringLiteral("/r/Cadenzo/Slow.mp3")},
        {QStringLiteral("Cadenzo/offbeat/x.mp3"), QStringLiteral("x"),
         QStringLiteral("/r/Cadenzo/offbeat/x.mp3")},
    };
    const auto names = [&](const QString& query) {
        QStringList result;
        for (const KvoCadenzoTrackEntry& entry : kvoFilterCadenzoEntries(entries, query)) {
            result << entry.name;
        }
        return result;
    };
    EXPECT_EQ(names(QStringLiteral("beat")), (QStringList{QStringLiteral("Beat 120"), QStringLiteral("x")}));
    EXPECT_EQ(names(QStringLiteral("  SLOW ")), QStringList{QStringLiteral("Slow")});
    EXPECT_EQ(names(QStringLiteral("   ")).size(), 3);
    EXPECT_TRUE(names(QStringLiteral("zzz")).isEmpty());
}
