// The standalone copy's packages on the remote device: import of made-up packages into a library
// folder (unsafe names, whitelist, either JSON order, a bomb, a damaged entry, a sender's outbox),
// the reference rows of the upload and the upload archive read back with unzip.
#include "../control_center/kvo_package_test_files.h"

#include "control_center/kvo_zip_archive.h"
#include "remote/kvo_remote_standalone_package.h"
#include "util/kvo_lenient.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A file that cannot be opened reads as empty, so comparisons with non-empty bytes also prove that
// the file exists.
QByteArray standaloneRead(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders and replaces an existing file. A failed open ends this helper
// only, not the test that called it.
void standaloneWrite(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Sets the declared sizes (or the checksum) of the named entry in both of its headers.
void patchZipEntry(const QString& zip, const QByteArray& name, int centralField, int localField, char value) {
    QByteArray bytes = standaloneRead(zip);
    // The name stands once behind the local header and once in the central directory, and the loop
    // patches both so that they agree. The name must not occur inside any entry's data, or bytes
    // there would be overwritten.
    for (qsizetype at = bytes.indexOf(name); at >= 0; at = bytes.indexOf(name, at + 1)) {
        const bool central = bytes.mid(at - 46, 4) == "PK\x01\x02";
        // The name follows 46 fixed bytes in the central directory and 30 in a local header, so
        // stepping back by that much gives the start of the header. The uncompressed size lies at
        // 24 and 22 from there, the checksum at 16 and 14.
        const qsizetype field = central ? at - 46 + centralField : at - 30 + localField;
        bytes[field] = value;
        // ZIP numbers are little-endian: the value goes into the lowest byte and the other three
        // are cleared, so 100 is stored as 100, 0, 0, 0.
        bytes[field + 1] = bytes[field + 2] = bytes[field + 3] = 0;
    }
    standaloneWrite(zip, bytes);
}

// GoogleTest builds a new fixture for each test, so the folder starts empty and the made ids start
// again at 1.
class StandalonePackage : public ::testing::Test {
protected:
    // Lies two levels deep on purpose: a name that climbs out of the library by one level still
    // lands inside the temporary folder, where a test can look for it.
    QString library() const { return dir.filePath(QStringLiteral("data/library")); }
    QString zip() const { return dir.filePath(QStringLiteral("package.zip")); }
    void write(const QList<KvoZipWriteEntry>& entries) { kvoWriteZipFile(zip(), entries); }
    // The defaults are an empty current state and 2^40 bytes of free space, so lack of space plays
    // no part in these tests.
    KvoStandaloneImport import(const KvoJson& current = KvoJson::object(),
                               std::int64_t freeBytes = std::int64_t{1} << 40) {
        // The time and the id source are passed in, which makes results exact: the ids come out as
        // made-1, made-2 and so on in the order they are asked for.
        return kvoImportStandaloneTeamPackage(zip(), current, QStringLiteral("Bank 1"), library(), freeBytes,
                                              importNow,
                                              [this]() { return QStringLiteral("made-%1").arg(++madeIds); });
    }
    // Returns the error text of an import that threw, and an empty text for one that went through.
    QString importFailure(const KvoJson& current = KvoJson::object()) {
        try {
            import(current);
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    }

    QTemporaryDir dir;
    const double importNow = 1'765'000'000.0;
    int madeIds = 0;
    // The team refers to two files that the package will hold and to gone.mp3, which it will not.
    // The upper-case ending of main.MP3 checks that the whitelist ignores case.
    const QByteArray config = R"({"teams":[{"id":"A","name":"Blau","track":"teams/a/main.MP3","czTrack":"img.png",)"
                              R"("extraTracks":[{"id":"e","track":"gone.mp3"}]}],"currentId":"A","volMain":70})";
    const QByteArray teamsList = R"([{"id":"T","name":"Nur teams.json"}])";
};

TEST_F(StandalonePackage, WritesSafeWhitelistedMediaAndTakesTheConfigInEitherOrder) {
    for (const bool configFirst : {true, false}) {
        SCOPED_TRACE(configFirst ? "studio_config.json first" : "teams.json first");
        // Both rounds use the same library folder. Without clearing it, files from the first round
        // could make the second one pass.
        QDir(dir.filePath(QStringLiteral("data"))).removeRecursively();
        // Of the five entries two may be stored. One name climbs out, one turns absolute once
        // library/ is cut off, and the text file is not a permitted type.
        QList<KvoZipWriteEntry> entries{{QStringLiteral("library/../x.mp3"), "escape"},
                                        {QStringLiteral("library/teams/a/main.MP3"), "main"},
                                        {QStringLiteral("library/img.png"), "png"},
                                        {QStringLiteral("library/notes.txt"), "text"},
                                        {QStringLiteral("library//abs.mp3"), "absolute"}};
        if (configFirst) {
            // Each prepend goes to the front, so the entry added last comes first in the archive:
            // here studio_config.json, then teams.json.
            entries.prepend({QStringLiteral("teams.json"), teamsList});
            entries.prepend({QStringLiteral("studio_config.json"), config});
        } else {
            entries.prepend({QStringLiteral("studio_config.json"), config});
            entries.prepend({QStringLiteral("teams.json"), teamsList});
        }
        write(entries);
        const KvoStandaloneImport result = import();
        EXPECT_EQ(result.fileCount, 2);
        EXPECT_EQ(result.teamCount, 1);
        EXPECT_EQ(kvoFilesBelow(library()), (QStringList{"img.png", "teams/a/main.MP3"}));
        EXPECT_EQ(standaloneRead(library() + "/teams/a/main.MP3"), "main");
        // This is where library/../x.mp3 would land if its dots were followed from the library
        // folder.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("data/x.mp3"))));
        // The machine may have a file of that name already, so its presence alone is no failure;
        // the content must also be the entry's.
        EXPECT_FALSE(QFile::exists(QStringLiteral("/abs.mp3")) && standaloneRead("/abs.mp3") == "absolute");
        ASSERT_EQ(result.state["teams"].size(), 1u);
        const KvoJson& team = result.state["teams"][0];
        EXPECT_EQ(team["id"], "A") << "studio_config.json wins";
        // References are relative to the library folder, without the library/ prefix the entries
        // have in the archive.
        EXPECT_EQ(team["track"], "teams/a/main.MP3");
        EXPECT_EQ(team["czTrack"], "img.png");
        EXPECT_EQ(team["extraTracks"][0]["track"], "gone.mp3") << "a reference the package lacks stays";
        // Comes from the name passed to the import; the package has no hostName. The volume in the
        // next line does come from the package.
        EXPECT_EQ(result.state["hostName"], "Bank 1");
        EXPECT_EQ(result.state["volMain"], 70);
    }
}

TEST_F(StandalonePackage, TeamsJsonAloneAndBackslashNames) {
    // Backslashes count as separators, so this entry is recognised as lying below library/ and
    // stored as teams/t.mp3.
    write({{QStringLiteral("teams.json"), teamsList}, {QStringLiteral("library\\teams\\t.mp3"), "t"}});
    const KvoStandaloneImport result = import();
    EXPECT_EQ(result.state["teams"][0]["id"], "T");
    // A bare team list carries no current id, so the first team becomes the current one.
    EXPECT_EQ(result.state["currentId"], "T");
    EXPECT_EQ(kvoFilesBelow(library()), QStringList{"teams/t.mp3"});
}

// The copy's teams arrive as at the host's doors: an id of their own, a name, and markers from a
// clock far ahead brought back to the import's now.
TEST_F(StandalonePackage, TeamsGetIdsNamesAndMarkersWithinTheLead) {
    // The first two teams have no id, the second also has an empty name, and three markers lie far
    // beyond importNow. The third team is complete and serves as the counterpart that must stay as
    // it is.
    write({{QStringLiteral("studio_config.json"),
            R"({"teams":[{"name":"Anna","teamModified":32503680000},{"name":"","seasonEpoch":32503680000},)"
            R"({"id":"c","name":"Clara","teamModified":1765000000}],"teams_ts":32503680000})"}});
    const KvoJson state = import().state;
    ASSERT_EQ(state["teams"].size(), 3u);
    // Falls back to an empty text, so a team left without an id fails the comparison instead of
    // throwing.
    const auto idOf = [&state](std::size_t index) {
        return state["teams"][index].value("id", std::string());
    };
    EXPECT_EQ(idOf(0), "made-1");
    EXPECT_EQ(idOf(1), "made-2");
    // An existing id is kept, so just two ids were made.
    EXPECT_EQ(idOf(2), "c");
    EXPECT_EQ(state["teams"][1]["name"], "Unbenannt");
    // 32503680000 is far ahead of the import's 1765000000 and is replaced by exactly that time.
    // The same holds for the season marker and the teams_ts of the whole package.
    EXPECT_EQ(state["teams"][0]["teamModified"], importNow);
    EXPECT_EQ(state["teams"][1]["seasonEpoch"], importNow);
    EXPECT_EQ(state["teams"][2]["teamModified"], 1765000000) << "a marker within the lead stays";
    EXPECT_EQ(state["teams_ts"], importNow);
    EXPECT_EQ(state["currentId"], "made-1") << "the current team is one that can be selected";
}

TEST_F(StandalonePackage, BadPackagesStoreNothing) {
    // Stands for media from an earlier import. Each failing package must leave these bytes as they
    // are, also the one that brings a file of the same name.
    standaloneWrite(library() + "/teams/a/main.MP3", "old bytes");
    const struct {
        const char* name;
        // Building is deferred because all cases write to the same package path; each one is made
        // right before its import.
        std::function<void()> make;
        KvoJson current;
        // A part of the expected message. An empty text means that any message will do, as long as
        // there is one.
        const char* error;
    } cases[] = {
        {"no state", [this] { write({{QStringLiteral("library/teams/a/main.MP3"), "new"}}); },
         KvoJson::object(), "Teamdaten fehlen im Paket."},
        {"teams not a list", [this] { write({{QStringLiteral("studio_config.json"), R"({"teams":{}})"}}); },
         KvoJson::object(), "Teamdaten fehlen im Paket."},
        {"no team object", [this] { write({{QStringLiteral("teams.json"), "[1,\"x\"]"}}); }, KvoJson::object(),
         "Keine lesbaren Teams im Paket."},
        {"not a ZIP", [this] { standaloneWrite(zip(), "no zip at all"); }, KvoJson::object(), "ZIP"},
        {"bomb: inflates past its declared size",
         [this] {
             write({{QStringLiteral("studio_config.json"), config},
                    {QStringLiteral("library/bomb.wav"), QByteArray(300000, '\0')}});
             // The entry holds 300000 zero bytes but now declares 100, so the import has to notice
             // while unpacking that more comes out than was announced.
             patchZipEntry(zip(), "library/bomb.wav", 24, 22, 100);
         },
         KvoJson::object(), ""},
        {"damaged entry over an existing file",
         [this] {
             // The sound img.png comes before the damaged entry. It must not remain either: a
             // package is taken over as a whole or not at all.
             write({{QStringLiteral("studio_config.json"), config},
                    {QStringLiteral("library/img.png"), "fine"},
                    {QStringLiteral("library/teams/a/main.MP3"), QByteArray(5000, 'n'), {}, true}});
             patchZipEntry(zip(), "library/teams/a/main.MP3", 16, 14, 7); // the checksum
         },
         KvoJson::object(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const QString error = importFailure(c.current);
        // Needed besides the next check, since every text contains the empty one and a successful
        // import would otherwise pass.
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        EXPECT_EQ(kvoFilesBelow(library()), QStringList{"teams/a/main.MP3"}) << "nothing half written";
        EXPECT_EQ(standaloneRead(library() + "/teams/a/main.MP3"), "old bytes");
    }
}

TEST_F(StandalonePackage, StoredStateMustBeAnObjectAndTheSendersPellarKeysAreDropped) {
    // Nothing stored and blank text both mean a fresh start with an empty object. Text that is
    // there but is no object throws, so a damaged state is not silently replaced.
    EXPECT_EQ(kvoStandaloneStateForImport(std::nullopt), KvoJson::object());
    EXPECT_EQ(kvoStandaloneStateForImport(QStringLiteral(" ")), KvoJson::object());
    EXPECT_THROW(kvoStandaloneStateForImport(QStringLiteral("[1]")), std::exception);
    EXPECT_THROW(kvoStandaloneStateForImport(QStringLiteral("{")), std::exception);

    write({{QStringLiteral("studio_config.json"),
            R"({"teams":[{"id":"A"}],"pellarOutbox":[{"id":"e1"}],"pellarSongDecisions":{"x":1},"volCz":5})"}});
    // Three kinds of key: pellarServerId belongs to this device and stays, volCz is also in the
    // package, where 5 replaces 50, and czRepeat is missing there and so keeps its value.
    const KvoJson current{{"pellarServerId", "mine"}, {"volCz", 50}, {"czRepeat", "2"}};
    const KvoStandaloneImport result = import(current);
    EXPECT_FALSE(result.state.contains("pellarOutbox"));
    EXPECT_FALSE(result.state.contains("pellarSongDecisions"));
    EXPECT_EQ(result.state["pellarServerId"], "mine");
    EXPECT_EQ(result.state["volCz"], 5);
    EXPECT_EQ(result.state["czRepeat"], "2");
}

TEST_F(StandalonePackage, AttachTrackRows) {
    standaloneWrite(library() + "/teams/a/main.mp3", "m");
    standaloneWrite(library() + "/notes.txt", "t");
    standaloneWrite(dir.filePath(QStringLiteral("outside.mp3")), "o");
    // The link lies inside the library but its target does not, so a test of the path text alone
    // would let it through.
    QFile::link(dir.filePath(QStringLiteral("outside.mp3")), library() + "/link.mp3");
    // Each row gives the reference before and after, and what the plan then lists as missing or
    // packed. Usable paths are trimmed and get forward slashes; placeholders and missing ones keep
    // their text exactly, blanks included.
    const struct {
        const char* name;
        KvoJson value;
        KvoJson after;
        QStringList missing;
        QStringList packed;
    } cases[] = {
        {"absent", nullptr, nullptr, {}, {}},
        {"blank", "  ", "  ", {}, {}},
        {"null", "null", "null", {}, {}},
        {"None", " None ", " None ", {}, {}},
        {"library path", " teams/a/main.mp3 ", "teams/a/main.mp3", {}, {"teams/a/main.mp3"}},
        {"backslashes", "teams\\a\\main.mp3", "teams/a/main.mp3", {}, {"teams/a/main.mp3"}},
        {"absolute", "/home/x/main.mp3", "/home/x/main.mp3", {"/home/x/main.mp3"}, {}},
        {"drive letter", "C:\\Musik\\main.mp3", "C:\\Musik\\main.mp3", {"C:\\Musik\\main.mp3"}, {}},
        {"climbs out", "../outside.mp3", "../outside.mp3", {"../outside.mp3"}, {}},
        {"link out of the library", "link.mp3", "link.mp3", {"link.mp3"}, {}},
        {"not whitelisted", "notes.txt", "notes.txt", {"notes.txt"}, {}},
        {"absent file", "teams/a/none.mp3", "teams/a/none.mp3", {"teams/a/none.mp3"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KvoJson owner = KvoJson::object();
        // A null value stands for a key that is not there at all, which differs from the text
        // "null" in a later row.
        if (!c.value.is_null()) {
            owner["track"] = c.value;
        }
        // A new plan for each row, so the lists show the effect of that one reference.
        KvoTeamPackagePlan plan;
        kvoAttachStandaloneTrack(owner, "track", library(), plan);
        EXPECT_EQ(kvoField(owner, "track"), c.after);
        EXPECT_EQ(plan.missing, c.missing);
        EXPECT_EQ(plan.mediaPaths, c.packed);
    }
    // From here on one plan is shared, because duplicates are recognised across teams and keys
    // through its lists. The second spelling uses backslashes, so paths have to be compared after
    // they are normalised.
    KvoTeamPackagePlan plan;
    KvoJson first{{"track", "teams/a/main.mp3"}};
    KvoJson second{{"czTrack", "teams\\a\\main.mp3"}};
    kvoAttachStandaloneTrack(first, "track", library(), plan);
    kvoAttachStandaloneTrack(second, "czTrack", library(), plan);
    EXPECT_EQ(plan.mediaPaths, QStringList{"teams/a/main.mp3"}) << "a file is packed once";
    KvoJson gone{{"track", "teams/a/none.mp3"}};
    KvoJson goneAgain{{"czTrack", "teams/a/none.mp3"}};
    kvoAttachStandaloneTrack(gone, "track", library(), plan);
    kvoAttachStandaloneTrack(goneAgain, "czTrack", library(), plan);
    EXPECT_EQ(plan.missing, QStringList{"teams/a/none.mp3"}) << "a missing file is listed once";
}

TEST_F(StandalonePackage, UploadArchiveReadBackWithUnzip) {
    // The three sizes, 2000, 2 and 5 bytes, add up to the mediaBytes of the manifest below.
    standaloneWrite(library() + "/teams/a/main.mp3", QByteArray(2000, 'm'));
    standaloneWrite(library() + "/teams/a/cz.wav", "cz");
    standaloneWrite(library() + "/extra.m4a", "extra");
    // Mixes good and bad parts: entries that are no objects among teams and extra tracks,
    // placeholder texts as references, one file named twice in different spellings, a path from
    // another machine and a current id that no team has.
    const KvoJson state{
        {"teams",
         {{{"id", "A"},
           {"name", "Blau"},
           {"track", "teams/a/main.mp3"},
           {"czTrack", "None"},
           {"extraTracks", {{{"id", "e1"}, {"track", "extra.m4a"}}, 4, {{"id", "e2"}, {"track", "null"}}}},
           {"mainPrograms", {{{"id", "p1"}, {"track", "teams\\a\\main.mp3"}}}}},
          "not a team",
          {{"id", "B"}, {"track", "D:\\Halle\\b.mp3"}, {"czTrack", "teams/a/cz.wav"}}}},
        {"currentId", "Z"},
        {"teams_ts", 12.5}};
    const QString out = dir.filePath(QStringLiteral("upload.zip"));
    const KvoStandalonePacked packed =
        kvoWriteStandalonePackage(state, library(), out, QStringLiteral("2026-12-15T10:00:00.000"));
    // The text between the two teams is not counted. Four references lead to library files, but
    // main.mp3 is named twice, so three files are packed.
    EXPECT_EQ(packed.teamCount, 2);
    EXPECT_EQ(packed.fileCount, 3);
    // The JSON entries come first, then the media in the order in which the teams first refer to
    // them.
    EXPECT_EQ(kvoUnzipNames(out), (QStringList{"manifest.json", "studio_config.json", "teams.json",
                                               "library/teams/a/main.mp3", "library/extra.m4a",
                                               "library/teams/a/cz.wav"}));
    // With -Z unzip lists the entries with their permissions. All six, three JSON files and three
    // media files, must be readable by everyone and writable by the owner alone.
    const QByteArray listing = kvoUnzipOutput({QStringLiteral("-Z"), out});
    EXPECT_EQ(listing.count("-rw-r--r--"), 6) << listing.toStdString();

    const KvoJsonResult manifest = kvoParseJson(kvoUnzipOutput({QStringLiteral("-p"), out, "manifest.json"}));
    ASSERT_TRUE(manifest.ok());
    std::vector<std::string> keys;
    // The keys are gathered in the order of the document, so the comparison below also fixes their
    // order, not just their presence.
    for (auto it = manifest.value->begin(); it != manifest.value->end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "appVersion", "transferMode", "scope",
                                              "exportedAt", "teamCount", "teamIds", "fileCount", "missing",
                                              "mediaBytes"}));
    const KvoJson& m = *manifest.value;
    EXPECT_EQ(m["format"], "korvanto-team-export");
    EXPECT_EQ(m["version"], 2);
    EXPECT_EQ(m["appVersion"], "mirel-remote-standalone");
    EXPECT_EQ(m["transferMode"], "merge");
    EXPECT_EQ(m["scope"], "standalone");
    EXPECT_EQ(m["teamIds"], KvoJson({"A", "B"}));
    // The absent file is listed with its original text, backslashes and drive letter included.
    EXPECT_EQ(m["missing"], KvoJson({"D:\\Halle\\b.mp3"})) << "\"null\" and \"None\" are not listed";
    EXPECT_EQ(m["mediaBytes"], 2000 + 2 + 5);

    const QByteArray configText = kvoUnzipOutput({QStringLiteral("-p"), out, "studio_config.json"});
    EXPECT_TRUE(configText.startsWith("{\n  \"teams\"")) << "two-space indent";
    const KvoJson config = *kvoParseJson(configText).value;
    EXPECT_EQ(config["currentId"], "A") << "a current id of no packed team becomes the first team's";
    // The packed state carries the normalised path, which matches the entry's name below library/.
    EXPECT_EQ(config["teams"][0]["mainPrograms"][0]["track"], "teams/a/main.mp3");
    // The number 4 is gone, while e2 stays although its track is just the text "null".
    EXPECT_EQ(config["teams"][0]["extraTracks"].size(), 2u) << "non-objects dropped";
    EXPECT_EQ(config["teams"][1]["track"], "D:\\Halle\\b.mp3") << "a missing reference stays unchanged";
    EXPECT_EQ(config["teams_ts"], 12.5);
    // Both files must hold the same teams, because an import can take them from either one.
    EXPECT_EQ(*kvoParseJson(kvoUnzipOutput({QStringLiteral("-p"), out, "teams.json"})).value, config["teams"]);
    EXPECT_EQ(kvoUnzipOutput({QStringLiteral("-p"), out, "library/teams/a/main.mp3"}), QByteArray(2000, 'm'));

    // A list made up of numbers has no team to pack, so it fails like an empty one.
    EXPECT_THROW(kvoWriteStandalonePackage(KvoJson{{"teams", {1, 2}}}, library(), out, QString()), std::exception);
    try {
        kvoWriteStandalonePackage(KvoJson{{"teams", KvoJson::array()}}, library(), out, QString());
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Keine Standalone-Teams gefunden.");
    }
}

} // namespace
