/*
 * Checks how extra tracks missing from a team's record are rebuilt from the audio files in that
 * team's folder below the library. The first tests take the steps one at a time: making an id,
 * listing folders into tracks, and merging those tracks into a team; listing runs on an in-memory
 * folder tree, so the order of entries is fixed by the test. The page tests then write real files
 * below the page's library root, set the team list, wait for the recovery and read back teams,
 * status text, log and saved state. Files must be on disk before the recovery starts, because it
 * works from what the folders hold at that moment.
 */
#include "kvo_test_page.h"
#include "store/kvo_extra_track_recovery.h"
#include "store/kvo_store_error.h"
#include "store/kvo_team_library.h"

#include <QDir>

#include <qcorotask.h>

#include <gtest/gtest.h>

namespace {

// The default seasonEpoch of 0 makes a team that the recovery looks after; a test passes a later
// epoch to get one that it must leave alone.
KvoTeam recoveryTeamNamed(const QString& id, const QString& name, double seasonEpoch = 0,
                          KvoExtraTrackList extras = {}) {
    KvoTeam::Fields fields;
    fields.id = id;
    fields.name = name;
    fields.seasonEpoch = seasonEpoch;
    fields.extraTracks = std::move(extras);
    return KvoTeam(fields);
}

// A folder tree held in memory, listed in the order entries were added.
struct FakeTree {
    // Keyed by full folder path. A key with an empty list is a readable folder without entries,
    // while a missing key is a folder that doesn't exist; the lister reports the two differently.
    QMap<QString, QList<KvoDirEntry>> folders;
    void add(const QString& folder, const QString& name, bool isDir) {
        folders[folder].append(KvoDirEntry{folder + QLatin1Char('/') + name, name, isDir, !isDir});
        if (isDir) {
            // The bare index inserts an empty list for the new folder, so listing it before
            // anything is added gives an empty folder and not nullopt.
            folders[folder + QLatin1Char('/') + name];
        }
    }
    // The lambda holds its own copy of the map, so entries added after this call don't show up in
    // a lister already handed out.
    KvoDirectoryLister lister() const {
        return [folders = folders](const QString& folder) -> std::optional<QList<KvoDirEntry>> {
            if (!folders.contains(folder)) {
                return std::nullopt;
            }
            return folders.value(folder);
        };
    }
};

// The prefix shows in the results that a track's reference came from this callback and isn't the
// raw path.
QString referenceOf(const QString& file) {
    return QStringLiteral("ref:") + file;
}

} // namespace

// An id is "extra-", the name and the reference, lowercased and with separators turned into
// dashes: " Einmarsch " loses its outer spaces, and "a.wav" ends as "a-wav". When neither part
// leaves a usable character, the id falls back to "extra-track". The "Ü" is dropped without
// leaving a dash, hence "extra-ber-x".
TEST(KvoExtraTrackRecovery, RecoveredIdsAndEquality) {
    EXPECT_EQ(kvoRecoveredExtraTrackId(QStringLiteral(" Einmarsch "),
                                       QStringLiteral("teams/A/extra/Einmarsch/a.wav")),
              QStringLiteral("extra-einmarsch-teams-a-extra-einmarsch-a-wav"));
    EXPECT_EQ(kvoRecoveredExtraTrackId(QString(), QStringLiteral("--")), QStringLiteral("extra-track"));
    EXPECT_EQ(kvoRecoveredExtraTrackId(QStringLiteral("Über"), QStringLiteral("x")),
              QStringLiteral("extra-ber-x"));

    const KvoExtraTrack a(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("a.mp3"));
    const KvoExtraTrack b(QStringLiteral("2"), QStringLiteral("B"), QStringLiteral("b.mp3"));
    EXPECT_TRUE(kvoExtraTracksEqual({a, b}, {a, b}));
    EXPECT_FALSE(kvoExtraTracksEqual({a, b}, {b, a})) << "order matters";
    EXPECT_FALSE(kvoExtraTracksEqual({a}, {a, b}));
    // Equality is exact: one trailing space in a name makes the lists differ, although the merge
    // below ignores such a space.
    EXPECT_FALSE(kvoExtraTracksEqual(
        {a}, {KvoExtraTrack(QStringLiteral("1"), QStringLiteral("A "), QStringLiteral("a.mp3"))}));
}

// Loose files come first in listing order, so zeta stays ahead of alpha. Sub-folders follow sorted
// by name and give one track each, named after the folder: Einmarsch takes a.wav, which sorts
// before b.mp3, while 0.png is no audio and deeper/0.mp3 lies one level too far down. Empty holds
// only a picture and gives nothing. The second folder's results come after all of the first's, and
// the missing folder is skipped.
TEST(KvoExtraTrackRecovery, DiscoveryOrderLooseFilesThenSortedSubFoldersPerFolder) {
    FakeTree tree;
    const QString lower = QStringLiteral("/lib/teams/A/extra");
    const QString upper = QStringLiteral("/lib/Teams/A/extra");
    tree.add(lower, QStringLiteral("zeta.mp3"), false);
    tree.add(lower, QStringLiteral("einmarsch"), true);
    tree.add(lower, QStringLiteral("notes.txt"), false);
    tree.add(lower, QStringLiteral("Einmarsch"), true);
    tree.add(lower, QStringLiteral("alpha.WAV"), false);
    tree.add(lower, QStringLiteral("Empty"), true);
    tree.add(lower + QStringLiteral("/Einmarsch"), QStringLiteral("b.mp3"), false);
    tree.add(lower + QStringLiteral("/Einmarsch"), QStringLiteral("a.wav"), false);
    tree.add(lower + QStringLiteral("/Einmarsch"), QStringLiteral("0.png"), false);
    tree.add(lower + QStringLiteral("/Einmarsch"), QStringLiteral("deeper"), true);
    tree.add(lower + QStringLiteral("/Einmarsch/deeper"), QStringLiteral("0.mp3"), false);
    tree.add(lower + QStringLiteral("/einmarsch"), QStringLiteral("c.mp3"), false);
    tree.add(lower + QStringLiteral("/Empty"), QStringLiteral("cover.jpg"), false);
    tree.add(upper, QStringLiteral("Auszug"), true);
    tree.add(upper + QStringLiteral("/Auszug"), QStringLiteral("x.ogg"), false);

    const KvoExtraTrackList found =
        kvoDiscoverExtraTracks({lower, upper, QStringLiteral("/lib/missing")}, referenceOf, tree.lister());
    QStringList summary;
    for (const KvoExtraTrack& track : found) {
        summary << track.name() + QLatin1Char('=') + track.track();
    }
    EXPECT_EQ(summary, (QStringList{
                           "zeta=ref:/lib/teams/A/extra/zeta.mp3",
                           "alpha=ref:/lib/teams/A/extra/alpha.WAV",
                           "Einmarsch=ref:/lib/teams/A/extra/Einmarsch/a.wav",
                           "einmarsch=ref:/lib/teams/A/extra/einmarsch/c.mp3",
                           "Auszug=ref:/lib/Teams/A/extra/Auszug/x.ogg",
                       }));
    // The id is built from the reference the callback returned, not from the file path.
    EXPECT_EQ(found.at(2).id(), kvoRecoveredExtraTrackId(QStringLiteral("Einmarsch"), found.at(2).track()));

    // Unlike nullopt for a missing folder, a read error must reach the caller and not pass for an
    // empty result.
    KvoDirectoryLister failing = [](const QString&) -> std::optional<QList<KvoDirEntry>> {
        throw KvoStoreError(QStringLiteral("Ordner konnte nicht gelesen werden: /lib"));
    };
    EXPECT_THROW(kvoDiscoverExtraTracks({lower}, referenceOf, failing), KvoStoreError);
}

// d1 has a new name but e1's reference in other letter case; d2 has a new reference but e1's name
// once spaces and case are ignored. Either match is enough to drop a track. d3 is added, d4 then
// repeats d3, and d5 has a blank reference, so the team ends with e1 and d3.
TEST(KvoExtraTrackRecovery, MergeSkipsKnownReferencesAndNamesIgnoringCase) {
    const KvoTeam team = recoveryTeamNamed(QStringLiteral("a"), QStringLiteral("A"), 0,
                                           {KvoExtraTrack(QStringLiteral("e1"), QStringLiteral(" Intro "),
                                                          QStringLiteral("teams/A/extra/Intro/x.mp3"))});
    const KvoExtraTrackList discovered{
        KvoExtraTrack(QStringLiteral("d1"), QStringLiteral("Other"),
                      QStringLiteral("TEAMS/a/extra/intro/X.mp3")),
        KvoExtraTrack(QStringLiteral("d2"), QStringLiteral("intro"), QStringLiteral("teams/A/extra/y.mp3")),
        KvoExtraTrack(QStringLiteral("d3"), QStringLiteral("Auszug"),
                      QStringLiteral("teams/A/extra/Auszug/z.mp3")),
        KvoExtraTrack(QStringLiteral("d4"), QStringLiteral("Auszug"),
                      QStringLiteral("Teams/A/extra/Auszug/z.mp3")),
        KvoExtraTrack(QStringLiteral("d5"), QStringLiteral("Leer"), QStringLiteral("  ")),
    };
    const KvoTeam merged = kvoTeamWithDiscoveredExtraTracks(team, discovered);
    ASSERT_EQ(merged.extraTracks().size(), 2);
    EXPECT_EQ(merged.extraTracks().at(1).id(), QStringLiteral("d3"));
    EXPECT_EQ(merged.musicSetup(), QStringLiteral("extended"));
    // With nothing to add, the team comes back as the same record, its music setup included.
    EXPECT_TRUE(kvoTeamWithDiscoveredExtraTracks(team, {discovered.at(0)}).isSameRecord(team));
}

TEST(DesktopPageExtraTrackRecovery, RecoversFirstSeasonTeamsFromTheirFoldersAndReportsIt) {
    KvoTestPage t;
    KorvantoDesktopPageState& page = *t.page;
    const QString extra = page.teamLibrary().localLibraryRoot() + QStringLiteral("/teams/A/extra");
    kvoWriteFileBytes(extra + QStringLiteral("/intro.mp3"), "i");
    kvoWriteFileBytes(extra + QStringLiteral("/Einmarsch/b.mp3"), "b");
    kvoWriteFileBytes(extra + QStringLiteral("/Einmarsch/a.wav"), "a");
    kvoWriteFileBytes(page.teamLibrary().localLibraryRoot() + QStringLiteral("/teams/B/extra/x.mp3"), "x");
    page.teamLibrary().editTeams() = {
        recoveryTeamNamed(QStringLiteral("a"), QStringLiteral("A")),
        recoveryTeamNamed(QStringLiteral("b"), QStringLiteral("B"), 1700000000.0)};
    // Seeds a remembered lookup, so that the empty map checked below proves the recovery forgot
    // earlier results.
    page.teamLibrary().rememberResolvedFile(QStringLiteral("stale"), std::nullopt);

    // Blocks until the coroutine has finished; the checks below read its results.
    QCoro::waitFor(page.teamLibrary().recoverMissingExtraTracksFromLibrary());

    const KvoTeam a = page.teamLibrary().teams().at(0);
    ASSERT_EQ(a.extraTracks().size(), 2);
    EXPECT_EQ(a.extraTracks().at(0).name(), QStringLiteral("intro"));
    // References are stored relative to the library root, not as absolute paths.
    EXPECT_EQ(a.extraTracks().at(0).track(), QStringLiteral("teams/A/extra/intro.mp3"));
    EXPECT_EQ(a.extraTracks().at(1).name(), QStringLiteral("Einmarsch"));
    EXPECT_EQ(a.extraTracks().at(1).track(), QStringLiteral("teams/A/extra/Einmarsch/a.wav"));
    EXPECT_EQ(a.musicSetup(), QStringLiteral("extended"));
    EXPECT_FALSE(a.teamModified().has_value()) << "a recovery is no edit";
    EXPECT_TRUE(page.teamLibrary().teams().at(1).extraTracks().isEmpty()) << "a later season is left alone";
    EXPECT_TRUE(page.teamLibrary().resolvedFiles().isEmpty());
    // Two, although team A has three files: the Einmarsch folder counts as one track and b.mp3 is
    // passed over.
    EXPECT_EQ(page.teamLibrary().teamDataStatus(), QStringLiteral("2 Zusatzlieder wiederhergestellt"));
    EXPECT_TRUE(page._logs.last().endsWith(QStringLiteral(" 2 Zusatzlieder aus Dateien wiederhergestellt")));
    EXPECT_TRUE(kvoReadFileBytes(t.stateFile()).contains("teams/A/extra/Einmarsch/a.wav")) << "saved";

    // The second run finds the same files, but their references are already in the team, so it
    // must not even log.
    const QStringList logsBefore = page._logs;
    QCoro::waitFor(page.teamLibrary().recoverMissingExtraTracksFromLibrary());
    EXPECT_EQ(page._logs, logsBefore) << "nothing new: no change, no log";
}

TEST(DesktopPageExtraTrackRecovery, OneRecoveredTrackAndAnUnreadableFolderAreReported) {
    KvoTestPage t;
    KorvantoDesktopPageState& page = *t.page;
    kvoWriteFileBytes(page.teamLibrary().localLibraryRoot() + QStringLiteral("/teams/B/extra/x.mp3"), "x");
    page.teamLibrary().editTeams() = {recoveryTeamNamed(QStringLiteral("a"), QStringLiteral("A")),
                                      recoveryTeamNamed(QStringLiteral("b"), QStringLiteral("B"))};
    const QString brokenFolder = page.teamLibrary().localLibraryRoot() + QStringLiteral("/teams/A/extra");
    // Only team A's folder fails; every other path goes to the real directory listing, so team B
    // can still be recovered after the error.
    page.teamLibrary().setDirectoryLister(
        [brokenFolder](const QString& folder) -> std::optional<QList<KvoDirEntry>> {
            if (folder == brokenFolder) {
                throw KvoStoreError(QStringLiteral("Ordner konnte nicht gelesen werden: ") + folder);
            }
            return kvoListDirectory(folder);
        });

    QCoro::waitFor(page.teamLibrary().recoverMissingExtraTracksFromLibrary());

    EXPECT_EQ(page.teamLibrary().teams().at(1).extraTracks().size(), 1);
    EXPECT_EQ(page.teamLibrary().teamDataStatus(), QStringLiteral("1 Zusatzlied wiederhergestellt"));
    // Guards the index below: the read error is logged first and the summary last.
    ASSERT_GE(page._logs.size(), 2);
    EXPECT_TRUE(page._logs.at(page._logs.size() - 2)
                    .contains(QStringLiteral("Zusatzlieder konnten nicht aus Dateien gelesen werden: Ordner "
                                             "konnte nicht gelesen werden: ")));
    EXPECT_TRUE(page._logs.last().endsWith(QStringLiteral("] Zusatzlied aus Dateien wiederhergestellt")));
}

TEST(DesktopPageExtraTrackRecovery, RunsAfterANewTeamListIsApplied) {
    KvoTestPage t;
    KorvantoDesktopPageState& page = *t.page;
    kvoWriteFileBytes(page.teamLibrary().localLibraryRoot() + QStringLiteral("/teams/t_1/extra/Jubel/j.mp3"),
                      "j");
    KvoJson teams = KvoJson::array();
    teams.push_back(kvoTeamMap(QStringLiteral("t:1"), QString()));
    // Nothing is awaited here, so the recovery has to be complete when applyStateData returns. The
    // id "t:1" maps to the folder "t_1", as the colon is replaced.
    page.teamLibrary().applyStateData(KvoJson::object({{"teams", teams}}), QStringLiteral("Lokal"));
    ASSERT_EQ(page.teamLibrary().teams().size(), 1);
    ASSERT_EQ(page.teamLibrary().teams().first().extraTracks().size(), 1)
        << "the folder of a nameless team is named after its id";
    EXPECT_EQ(page.teamLibrary().teams().first().extraTracks().first().track(),
              QStringLiteral("teams/t_1/extra/Jubel/j.mp3"));
}

// Files another team plays, or that lie in a folder two teams' names share, belong to no recovery.
TEST(DesktopPageExtraTrackRecovery, NeverAddsFilesOfAnotherTeam) {
    KvoTestPage t;
    KorvantoDesktopPageState& page = *t.page;
    const QString root = page.teamLibrary().localLibraryRoot();
    kvoWriteFileBytes(root + QStringLiteral("/teams/Rot/extra/Intro/intro.flac"), "i");
    kvoWriteFileBytes(root + QStringLiteral("/teams/Rot/extra/lose.mp3"), "l");
    kvoWriteFileBytes(root + QStringLiteral("/teams/Gelb/extra/Jubel/j.mp3"), "j");
    kvoWriteFileBytes(root + QStringLiteral("/teams/Gelb/extra/eigen.mp3"), "e");
    // "mine" and "theirs" share the folder Rot, so even lose.mp3, which no team references, can't
    // be assigned to either. In Gelb only Jubel/j.mp3 is taken, by "blau", which leaves eigen.mp3
    // for "gelb".
    page.teamLibrary().editTeams() = {
        recoveryTeamNamed(QStringLiteral("mine"), QStringLiteral("Rot")),
        recoveryTeamNamed(QStringLiteral("theirs"), QStringLiteral("Rot"), 0,
                          {KvoExtraTrack(QStringLiteral("e"), QStringLiteral("Intro"),
                                         QStringLiteral("teams/Rot/extra/Intro/intro.flac"))}),
        // Renamed since its track was copied: the file stays in the folder of its old name.
        recoveryTeamNamed(QStringLiteral("blau"), QStringLiteral("Blau"), 0,
                          {KvoExtraTrack(QStringLiteral("j"), QStringLiteral("Jubel"),
                                         QStringLiteral("teams/Gelb/extra/Jubel/j.mp3"))}),
        recoveryTeamNamed(QStringLiteral("gelb"), QStringLiteral("Gelb"))};

    QCoro::waitFor(page.teamLibrary().recoverMissingExtraTracksFromLibrary());

    const KvoTeamList teams = page.teamLibrary().teams();
    // value(0) yields a default track when the list is empty, where at(0) would assert.
    EXPECT_TRUE(teams.at(0).extraTracks().isEmpty()) << teams.at(0).extraTracks().value(0).track().toStdString();
    EXPECT_EQ(teams.at(1).extraTracks().size(), 1);
    EXPECT_EQ(teams.at(2).extraTracks().size(), 1);
    ASSERT_EQ(teams.at(3).extraTracks().size(), 1) << "its own loose file only";
    EXPECT_EQ(teams.at(3).extraTracks().at(0).track(), QStringLiteral("teams/Gelb/extra/eigen.mp3"));
}
