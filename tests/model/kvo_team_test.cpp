/*
 * Pins down how a team is read from stored JSON, written back and copied with changes. Reading
 * puts up with missing, mistyped and damaged values, and writing fills in defaults and repeats the
 * active program's track, cuts and anchors in the team's own keys. A team stored without programs
 * gets one built from those keys, with the team id plus ":main" as its id. The later tests derive
 * new teams from a base team and compare the two, so a change must reach the active program and
 * leave the other one alone.
 */
#include "model/kvo_team.h"
#include "util/kvo_canonical_json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

// EXPECT_TRUE does not end the test: text that fails to parse is reported, and the caller then
// goes on with a null value. A null value still reads as a team with defaults, so look at this
// failure first when others follow it.
KvoJson parse(const char* text) {
    const KvoJsonResult result = kvoParseJson(QByteArray(text));
    EXPECT_TRUE(result.ok()) << text;
    return result.value.value_or(KvoJson());
}

// Comparing written text rather than values also checks the order of the keys and the form of the
// numbers: 0 and 0.0 are different here.
QByteArray compact(const KvoTeam& team) {
    return kvoJsonCompact(team.toJson());
}

// Keeps the order of the list, so a comparison with the result also checks which program comes
// first.
QStringList programIds(const KvoMainProgramList& programs) {
    QStringList ids;
    for (const KvoMainProgram& program : programs) {
        ids << program.id();
    }
    return ids;
}

QStringList cutNames(const KvoSegmentList& cuts) {
    QStringList names;
    for (const KvoSegment& cut : cuts) {
        names << cut.name();
    }
    return names;
}

// JSON pointers of every value below the root.
std::vector<std::string> everyPath(const KvoJson& value, const std::string& prefix = std::string()) {
    // A container is listed before its contents: {"segments":[{"name":"S"}]} gives /segments,
    // /segments/0 and /segments/0/name. Keys are joined without escaping, so the value passed in
    // must have no key containing "/" or "~", which have a special meaning in a JSON pointer.
    std::vector<std::string> paths;
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            paths.push_back(prefix + "/" + key);
            const auto below = everyPath(item, prefix + "/" + key);
            paths.insert(paths.end(), below.begin(), below.end());
        }
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i) {
            const std::string path = prefix + "/" + std::to_string(i);
            paths.push_back(path);
            const auto below = everyPath(value[i], path);
            paths.insert(paths.end(), below.begin(), below.end());
        }
    }
    return paths;
}

// The sync id is the same for all cuts made here, so tests tell them apart by name alone.
KvoSegment cutNamed(const char* name) {
    return KvoSegment({.name = QString::fromUtf8(name), .syncId = QStringLiteral("s")});
}

// A team with two programs; "b" is active.
KvoTeam twoProgramTeam() {
    // The programs differ in track, cut name and number of anchors on purpose: "a" has one anchor
    // at 1 s, "b" has two. Tests rely on these values to see whose content the team shows. The
    // team has no track or cuts of its own, so what it returns comes from "b".
    return KvoTeam::fromJson(parse(R"({"id":"t2","name":"Comets","activeProgramId":"b","mainPrograms":[
        {"id":"a","name":"Kür 1","track":"a.mp3","segments":[{"name":"A1","syncId":"x","revision":"r"}],
         "eightCountAnchors":[1.0]},
        {"id":"b","name":"Kür 2","track":"b.mp3","segments":[{"name":"B1","syncId":"y","revision":"r"}],
         "eightCountAnchors":[2.0,4.0]}]})"));
}

} // namespace

// The stored team has no mainPrograms, so its own track, cuts and anchors become the program
// "t1:main". Reading leaves the stored list empty, while resolvedMainPrograms and toJson both
// supply the program. Anchors are seconds in JSON and milliseconds in memory: 1.5 becomes 1500 ms
// and is written as 1.5 again.
TEST(KvoTeam, TeamWithoutProgramsIsWrittenWithItsLegacyProgram) {
    const KvoTeam team = KvoTeam::fromJson(parse(
        R"({"id":"t1","name":"Rockets","track":"teams/Rockets/main/song.mp3","segments":[{"name":"Intro"}],"eightCountAnchors":[1.5]})"));
    ASSERT_EQ(team.resolvedMainPrograms().size(), 1);
    const KvoMainProgram program = team.activeMainProgram();
    EXPECT_EQ(program.id(), QStringLiteral("t1:main"));
    EXPECT_EQ(program.name(), QStringLiteral("Hauptlied"));
    EXPECT_EQ(program.track(), QStringLiteral("teams/Rockets/main/song.mp3"));
    EXPECT_EQ(program.eightCountAnchors(), KvoAnchorList({milliseconds(1500)}));
    EXPECT_TRUE(team.mainPrograms().isEmpty()) << "resolution does not store the program";

    // The input cut has only a name. Its start, end, syncId and revision are filled in on reading,
    // and since the two ids are fixed text here, they must come out the same on each run. The same
    // cut is expected twice, under the team and under its program.
    const char* cut =
        R"({"name":"Intro","start":0,"end":null,"syncId":"cut-lxc9jw","revision":"legacy-quo3b4"})";
    const QByteArray expected =
        QByteArray(
            R"({"id":"t1","name":"Rockets","category":"","club":"","musicSetup":"compact",)"
            R"("track":"teams/Rockets/main/song.mp3","extraTracks":[],"czTrack":"","pauseResetMode":false,)"
            R"("volMain":100,"volCz":100,"seasonEpoch":0.0,"segments":[)") +
        cut + R"(],"eightCountAnchors":[1.5],"mainPrograms":[{"id":"t1:main","name":"Hauptlied",)" +
        R"("track":"teams/Rockets/main/song.mp3","segments":[)" + cut +
        R"(],"eightCountAnchors":[1.5]}],"activeProgramId":"t1:main"})";
    EXPECT_EQ(compact(team), expected);
}

TEST(KvoTeam, RoundTripsWithAndWithoutPrograms) {
    const char* withoutPrograms =
        R"({"id":"t1","name":"","category":"Junior","club":"TSV","musicSetup":"extended",
        "track":"x.mp3","extraTracks":[{"id":"e1","name":"Einlauf","track":"e.mp3"}],"czTrack":"cz.mp3",
        "pauseResetMode":true,"volMain":80,"volCz":0,"teamModified":1760000000.5,"seasonEpoch":1700000000.25,
        "seasonLabel":"2025","segments":[{"name":"Stunt","start":12.5,"end":30.0,"syncId":"cut-keep",
        "revision":"kvo-a-1","ancestorRevisions":["kvo-a-0"],"modifiedAt":1760000000.123,"modifiedBy":"kvo-a"}],
        "eightCountAnchors":[0.25,3.0]})";
    const char* withPrograms = R"({"id":"t2","name":"Comets","category":"","club":"","musicSetup":"compact",
        "track":"b.mp3","extraTracks":[],"czTrack":"","pauseResetMode":false,"volMain":100,"volCz":100,
        "seasonEpoch":0.0,"segments":[],"eightCountAnchors":[],"mainPrograms":[
        {"id":"a","name":"Kür 1","track":"a.mp3","segments":[{"name":"A","start":1.0,"end":null,"syncId":"s",
        "revision":"r"}],"eightCountAnchors":[1.0]},
        {"id":"b","name":"Kür 2","track":"b.mp3","segments":[],"eightCountAnchors":[]}],"activeProgramId":"b"})";
    // The first write may add defaults and the derived program, so it is not compared with the
    // input text. What must hold is that reading it and writing it again changes nothing more.
    for (const char* text : {withoutPrograms, withPrograms}) {
        const KvoJson written = KvoTeam::fromJson(parse(text)).toJson();
        const KvoJson again = KvoTeam::fromJson(written).toJson();
        EXPECT_EQ(kvoJsonCompact(again), kvoJsonCompact(written)) << text;
    }
    // Every stored value survives; the team keys repeat the active program.
    const KvoJson written = KvoTeam::fromJson(parse(withoutPrograms)).toJson();
    EXPECT_EQ(written.at("name"), "") << "an empty name stays empty";
    EXPECT_EQ(written.at("segments").at(0),
              parse(R"({"name":"Stunt","start":12.5,"end":30.0,"syncId":"cut-keep",
        "revision":"kvo-a-1","ancestorRevisions":["kvo-a-0"],"modifiedAt":1760000000.123,"modifiedBy":"kvo-a"})"));
    // The input has no programs, so this entry is the derived one, and it has to carry the same
    // cuts as the team key.
    EXPECT_EQ(kvoJsonCompact(written.at("mainPrograms").at(0).at("segments")),
              kvoJsonCompact(written.at("segments")));
    EXPECT_EQ(kvoJsonCompact(written.at("extraTracks")),
              QByteArray(R"([{"id":"e1","name":"Einlauf","track":"e.mp3"}])"));
    EXPECT_EQ(kvoJsonCompact(written.at("eightCountAnchors")), QByteArray("[0.25,3.0]"));
    EXPECT_EQ(written.at("teamModified"), 1760000000.5);
    EXPECT_EQ(written.at("seasonLabel"), "2025");
    EXPECT_EQ(written.at("musicSetup"), "extended");
    EXPECT_EQ(written.at("pauseResetMode"), true);
    // Volumes are written as integers and times as floating point, which matters wherever the
    // written text is compared byte by byte.
    EXPECT_TRUE(written.at("volMain").is_number_integer());
    EXPECT_TRUE(written.at("seasonEpoch").is_number_float());

    // This input can come back unchanged because it names all the defaults and its team track
    // "b.mp3" is already that of the active program "b". With another team track the written text
    // would differ.
    const KvoJson two = KvoTeam::fromJson(parse(withPrograms)).toJson();
    EXPECT_EQ(kvoJsonCompact(two), kvoJsonCompact(parse(withPrograms)))
        << "already canonical input is kept as it is";
}

// Entries without a usable id are dropped before the limit of two is applied. In the second case
// the blank first entry goes, so "p2" and "p3" both fit. In the fourth only the entry with the
// number 7 has an id, and it is read as the text "7".
TEST(KvoTeam, KeepsAtMostTwoProgramsWithNonBlankIds) {
    struct Case {
        const char* label;
        const char* programs;
        QStringList expected;
    };
    const Case cases[] = {
        {"three keep the first two", R"([{"id":"p1"},{"id":"p2"},{"id":"p3"}])", {"p1", "p2"}},
        {"a blank id lets the third in", R"([{"id":"  "},{"id":"p2"},{"id":"p3"}])", {"p2", "p3"}},
        {"ids are trimmed", R"([{"id":" p1 ","name":" Kür "}])", {"p1"}},
        {"wrong entries are skipped", R"([1,"p",null,{"name":"no id"},{"id":7}])", {"7"}},
        {"not a list", R"({"id":"p1"})", {}},
    };
    for (const Case& c : cases) {
        // The programs value is spliced in as raw JSON, which is how a case can hold an object in
        // place of the list.
        const QByteArray text = QByteArray(R"({"id":"t","mainPrograms":)") + c.programs + "}";
        const KvoTeam team = KvoTeam::fromJson(parse(text.constData()));
        EXPECT_EQ(programIds(team.mainPrograms()), c.expected) << c.label;
    }
    const KvoTeam trimmed =
        KvoTeam::fromJson(parse(R"({"id":"t","mainPrograms":[{"id":" p1 ","name":" Kür "}]})"));
    EXPECT_EQ(trimmed.mainPrograms().first().name(), QStringLiteral("Kür"));
}

// The stored id is trimmed and looked up among the programs: "  b " finds "b", while "zzz", null
// and a list all end at the first program, "a". The team track "team.mp3" must not show up in any
// case, because the active program's track replaces it.
TEST(KvoTeam, ActiveProgramIsTheStoredOneOrTheFirst) {
    struct Case {
        const char* label;
        const char* active;
        const char* expected;
        const char* track;
    };
    const Case cases[] = {
        {"stored id", R"("b")", "b", "b.mp3"},    {"surrounding blanks", R"("  b ")", "b", "b.mp3"},
        {"unknown id", R"("zzz")", "a", "a.mp3"}, {"missing", "null", "a", "a.mp3"},
        {"wrong kind", "[1]", "a", "a.mp3"},
    };
    for (const Case& c : cases) {
        const QByteArray text = QByteArray(R"({"id":"t","track":"team.mp3","activeProgramId":)") + c.active +
                                R"(,"mainPrograms":[{"id":"a","track":"a.mp3"},{"id":"b","track":"b.mp3"}]})";
        const KvoTeam team = KvoTeam::fromJson(parse(text.constData()));
        // With stored programs the id is already corrected on reading, so both getters agree. They
        // can differ when the program is a derived one, as the copyWith test below shows.
        EXPECT_EQ(team.activeProgramId(), QString::fromLatin1(c.expected)) << c.label;
        EXPECT_EQ(team.resolvedActiveProgramId(), QString::fromLatin1(c.expected)) << c.label;
        EXPECT_EQ(team.track(), QString::fromLatin1(c.track)) << c.label;
    }
}

// Once a program is stored, the team's own keys are not used as a fallback, not even for a value
// the program leaves empty or out. Here "p" has no anchors, so the team has none, although its own
// key lists 9.0.
TEST(KvoTeam, ProgramsAloneGiveTheMusicCutsAndAnchors) {
    const KvoTeam team = KvoTeam::fromJson(parse(R"({"id":"t","track":"team.mp3",
        "segments":[{"name":"team cut"}],"eightCountAnchors":[9.0],
        "mainPrograms":[{"id":"p","track":"","segments":[{"name":"program cut"}]}]})"));
    EXPECT_EQ(team.track(), QString()) << "an empty program track wins over the team key";
    EXPECT_EQ(cutNames(team.segments()), QStringList({"program cut"}));
    EXPECT_TRUE(team.eightCountAnchors().isEmpty());
}

// Numbers may arrive as text and text as numbers or booleans: "80" becomes 80, 12 becomes "12".
// The volume 49.5 is rounded to 50, the music setup is trimmed and put in lower case, and
// "modified" is accepted where teamModified is missing. A missing name gives the default name.
TEST(KvoTeam, FieldsReadLeniently) {
    const KvoTeam team = KvoTeam::fromJson(parse(R"({"id":12,"category":true,"musicSetup":" Extended ",
        "pauseResetMode":"true","volMain":"80","volCz":49.5,"modified":"1760000000.25","seasonEpoch":"1700000000",
        "extraTracks":[{"id":"e1"},"e2",null,{"name":"Pause"}],"seasonLabel":2025})"));
    EXPECT_EQ(team.id(), QStringLiteral("12"));
    EXPECT_EQ(team.name(), QStringLiteral("Unbenannt"));
    EXPECT_EQ(team.category(), QStringLiteral("true"));
    EXPECT_EQ(team.musicSetup(), QStringLiteral("extended"));
    EXPECT_FALSE(team.pauseResetMode()) << "only the boolean true counts";
    EXPECT_EQ(team.volMain(), 80);
    EXPECT_EQ(team.volCz(), 50);
    EXPECT_EQ(team.teamModified(), 1760000000.25);
    EXPECT_EQ(team.seasonEpoch(), 1700000000.0);
    EXPECT_EQ(team.seasonLabel(), QStringLiteral("2025"));
    // The text "e2" and the null are skipped, but the entry with a name and no id is kept, which
    // leaves two.
    ASSERT_EQ(team.extraTracks().size(), 2);
    EXPECT_EQ(team.extraTracks().at(1).name(), QStringLiteral("Pause"));
    EXPECT_EQ(team.resolvedActiveProgramId(), QStringLiteral("12:main"));
}

TEST(KvoTeam, DamagedMapsReadWithoutExceptionAndWriteFiniteJson) {
    // The loop below damages only what is listed here, so a stored field that is missing from this
    // text is not covered.
    const KvoJson good = parse(R"({"id":"t","name":"N","category":"C","club":"K","musicSetup":"extended",
        "track":"x.mp3","extraTracks":[{"id":"e","name":"n","track":"e.mp3"}],"czTrack":"c.mp3",
        "pauseResetMode":true,"volMain":50,"volCz":60,"teamModified":1.5,"seasonEpoch":2.5,"seasonLabel":"L",
        "segments":[{"name":"S","start":1.0,"end":2.0,"syncId":"s","revision":"r","ancestorRevisions":["q"],
        "modifiedAt":3.0,"modifiedBy":"m"}],"eightCountAnchors":[1.0],
        "mainPrograms":[{"id":"p","name":"P","track":"p.mp3","segments":[{"name":"S2","start":"4,5"}],
        "eightCountAnchors":[2.0]}],"activeProgramId":"p"})");
    // Besides wrong types this holds numbers at the edge: 1.5e308 is finite, but times 1000 it no
    // longer fits a double, and "1e400" is text for a number beyond that range. NaN and infinity
    // cannot come from parsed JSON, so they are put in directly.
    const KvoJson wrongKinds[] = {
        KvoJson(nullptr),
        KvoJson(true),
        KvoJson(-7),
        KvoJson(1.5e308),
        KvoJson("NaN"),
        KvoJson("1e400"),
        KvoJson(""),
        KvoJson::array({nullptr, 1, "x"}),
        KvoJson::object({{"k", 1}}),
        KvoJson(std::numeric_limits<double>::quiet_NaN()),
        KvoJson(std::numeric_limits<double>::infinity()),
    };
    // Replace every value at every depth (lists and maps too), one at a time, by every wrong kind.
    int variants = 0;
    for (const std::string& path : everyPath(good)) {
        for (const KvoJson& wrong : wrongKinds) {
            // Starts from an intact copy each time, so one value is damaged per run and the
            // pointer still finds its parents.
            KvoJson map = good;
            map[KvoJson::json_pointer(path)] = wrong;
            ++variants;
            // Written output must be accepted by kvoCanonicalJson and must read back to the same
            // output. A NaN that slipped through would also fail the second check, as it is not
            // equal to itself. In the failure text, dump() shows NaN and infinity as null.
            EXPECT_NO_THROW({
                const KvoTeam team = KvoTeam::fromJson(map);
                const KvoJson written = team.toJson();
                EXPECT_TRUE(kvoCanonicalJson(written).has_value()) << path << " = " << wrong.dump();
                EXPECT_EQ(KvoTeam::fromJson(written).toJson(), written) << path << " = " << wrong.dump();
            }) << path
               << " = " << wrong.dump();
        }
    }
    // Guards against loops that pass because they did nothing, for example if everyPath returned
    // too little. At present 43 paths times 11 wrong values give 473 variants.
    EXPECT_GT(variants, 200);
    // The same values stand in for the whole team. Even the object is no help, since its key "k"
    // is not a team field, so defaults appear throughout, and the empty id makes the program id
    // ":main".
    for (const KvoJson& notAMap : wrongKinds) {
        const KvoTeam team = KvoTeam::fromJson(notAMap);
        EXPECT_EQ(team.name(), QStringLiteral("Unbenannt"));
        EXPECT_EQ(team.volMain(), 100);
        EXPECT_EQ(team.resolvedActiveProgramId(), QStringLiteral(":main"));
    }
}

// Anchors belong to a piece of music, so they go when the track really changes and not merely
// because a track is given: "a.mp3" set again keeps both anchors, "b.mp3" drops them.
TEST(KvoTeam, CopyWithKeepsAnchorsOnlyWhileTheTrackStays) {
    const KvoTeam team =
        KvoTeam::fromJson(parse(R"({"id":"t","track":"a.mp3","eightCountAnchors":[1.0,2.0]})"));
    // This team has no track, so clearing it changes nothing and its one anchor has to survive.
    const KvoTeam empty = KvoTeam::fromJson(parse(R"({"id":"t","eightCountAnchors":[1.0]})"));
    struct Case {
        const char* label;
        KvoTeam base;
        KvoTeam::Changes changes;
        qsizetype anchors;
        const char* track;
    };
    const Case cases[] = {
        {"another track", team, {.track = QStringLiteral("b.mp3")}, 0, "b.mp3"},
        {"only a new name", team, {.name = QStringLiteral("Neu")}, 2, "a.mp3"},
        {"the same track given", team, {.track = QStringLiteral("a.mp3")}, 2, "a.mp3"},
        {"clearTrack on a track", team, {.clearTrack = true}, 0, ""},
        {"clearTrack on an empty track", empty, {.clearTrack = true}, 1, ""},
        {"clearTrack wins over a track", team, {.track = QStringLiteral("b.mp3"), .clearTrack = true}, 0, ""},
    };
    for (const Case& c : cases) {
        // The result is checked on the team and on its program, since the two must not drift
        // apart.
        const KvoTeam copy = c.base.copyWith(c.changes);
        EXPECT_EQ(copy.track(), QString::fromLatin1(c.track)) << c.label;
        EXPECT_EQ(copy.eightCountAnchors().size(), c.anchors) << c.label;
        ASSERT_EQ(copy.mainPrograms().size(), 1) << c.label << ": the synthetic program becomes a stored one";
        EXPECT_EQ(copy.mainPrograms().first().id(), QStringLiteral("t:main")) << c.label;
        EXPECT_EQ(copy.mainPrograms().first().track(), QString::fromLatin1(c.track)) << c.label;
        EXPECT_EQ(copy.mainPrograms().first().eightCountAnchors().size(), c.anchors) << c.label;
        EXPECT_EQ(copy.activeProgramId(), QString())
            << c.label << ": the stored active id is copied unchanged";
        EXPECT_EQ(copy.resolvedActiveProgramId(), QStringLiteral("t:main")) << c.label;
    }
}

// Segments given to copyWith go to the active program, "b" at index 1, as well as to the team. The
// track is not changed, so the two anchors stay. The designated initializers must follow the order
// in which Changes declares its fields, or the code does not compile.
TEST(KvoTeam, CopyWithChangesFieldsAndTheActiveProgramOnly) {
    const KvoTeam team = twoProgramTeam().copyWith({.name = QStringLiteral("Neu"),
                                                    .segments = KvoSegmentList({cutNamed("B2")}),
                                                    .czTrack = QStringLiteral("cz.mp3"),
                                                    .volMain = 70,
                                                    .teamModified = 5.0,
                                                    .seasonLabel = QStringLiteral("2026")});
    EXPECT_EQ(team.name(), QStringLiteral("Neu"));
    EXPECT_EQ(team.czTrack(), QStringLiteral("cz.mp3"));
    EXPECT_EQ(team.volMain(), 70);
    EXPECT_EQ(team.volCz(), 100);
    EXPECT_EQ(team.teamModified(), 5.0);
    EXPECT_EQ(team.seasonLabel(), QStringLiteral("2026"));
    EXPECT_EQ(cutNames(team.segments()), QStringList({"B2"}));
    EXPECT_EQ(cutNames(team.mainPrograms().at(1).segments()), QStringList({"B2"}));
    EXPECT_EQ(cutNames(team.mainPrograms().at(0).segments()), QStringList({"A1"}))
        << "other program untouched";
    EXPECT_EQ(team.eightCountAnchors().size(), 2);

    // Leaving czTrack out of the changes means keep it, which is why emptying it takes a flag of
    // its own.
    const KvoTeam cleared = team.copyWith({.clearCzTrack = true});
    EXPECT_EQ(cleared.czTrack(), QString());
    EXPECT_EQ(cleared.teamModified(), 5.0) << "nothing clears the marker";
    // NaN is ignored rather than stored, so the earlier marker of 5.0 remains.
    EXPECT_EQ(team.copyWith({.teamModified = std::numeric_limits<double>::quiet_NaN()}).teamModified(), 5.0);
}

// Switching to an unknown id, to the program already active or to an empty id gives back the same
// record. A real switch brings the other program's track, cuts and anchors into the team and
// leaves teamModified alone.
TEST(KvoTeam, SwitchingTheActiveProgramKeepsTheCurrentContent) {
    const KvoTeam base = twoProgramTeam().copyWith({.segments = KvoSegmentList({cutNamed("B edited")})});
    for (const char* id : {"zzz", "b", ""}) {
        EXPECT_TRUE(base.withActiveProgram(QString::fromLatin1(id)).isSameRecord(base)) << id;
    }
    const KvoTeam switched = base.withActiveProgram(QStringLiteral("a"));
    EXPECT_FALSE(switched.isSameRecord(base));
    EXPECT_EQ(switched.activeProgramId(), QStringLiteral("a"));
    EXPECT_EQ(switched.track(), QStringLiteral("a.mp3"));
    EXPECT_EQ(cutNames(switched.segments()), QStringList({"A1"}));
    EXPECT_EQ(switched.eightCountAnchors(), KvoAnchorList({milliseconds(1000)}));
    EXPECT_EQ(cutNames(switched.mainPrograms().at(1).segments()), QStringList({"B edited"}))
        << "the previous program keeps what the team had";
    EXPECT_EQ(switched.teamModified(), base.teamModified());

    // Going back shows that nothing was lost on the way: the edited cut returns, and so do the two
    // anchors of "b", which the team did not show while "a" was active.
    const KvoTeam back = switched.withActiveProgram(QStringLiteral("b"));
    EXPECT_EQ(cutNames(back.segments()), QStringList({"B edited"}));
    EXPECT_EQ(back.mainPrograms().at(1).eightCountAnchors().size(), 2);

    // The derived program already counts as the active one, so choosing it by its id is no change,
    // although no program is stored.
    const KvoTeam legacy = KvoTeam::fromJson(parse(R"({"id":"t","track":"x.mp3"})"));
    EXPECT_TRUE(legacy.withActiveProgram(QStringLiteral("t:main")).isSameRecord(legacy));
}

// An empty list is refused and leaves the team as it was, so a team cannot lose its programs this
// way.
TEST(KvoTeam, ReplacingTheProgramsKeepsTwoAndPicksTheActiveAmongThem) {
    const KvoTeam base = twoProgramTeam(); // "b" active
    EXPECT_TRUE(base.withMainPrograms({}).isSameRecord(base));

    // The id doubles as the name and there are no anchors, so track and cut name show where the
    // team's content came from.
    const auto program = [](const char* id, const char* track, const char* cut) {
        return KvoMainProgram({.id = QString::fromLatin1(id),
                               .name = QString::fromLatin1(id),
                               .track = QString::fromLatin1(track),
                               .segments = KvoSegmentList({cutNamed(cut)}),
                               .eightCountAnchors = {}});
    };
    // "b" is matched by its id and stays active, but its content comes from the new list: the team
    // now shows "b2.mp3", not the old "b.mp3".
    const KvoTeam keepsActive =
        base.withMainPrograms({program("a", "a2.mp3", "A"), program("b", "b2.mp3", "B")});
    EXPECT_EQ(keepsActive.activeProgramId(), QStringLiteral("b"));
    EXPECT_EQ(keepsActive.track(), QStringLiteral("b2.mp3"));
    EXPECT_EQ(cutNames(keepsActive.segments()), QStringList({"B"}));

    // The active "b" is not in the new list, so the first program takes over along with its track.
    const KvoTeam firstWins = base.withMainPrograms({program("c", "c.mp3", "C")});
    EXPECT_EQ(firstWins.activeProgramId(), QStringLiteral("c"));
    EXPECT_EQ(firstWins.track(), QStringLiteral("c.mp3"));

    // The current active program given third is not stored, so it cannot become the active one:
    // otherwise its content would overwrite the first program on the next write.
    const KvoTeam three = base.withMainPrograms(
        {program("c", "c.mp3", "C"), program("d", "d.mp3", "D"), program("b", "b.mp3", "B")});
    EXPECT_EQ(programIds(three.mainPrograms()), QStringList({"c", "d"}));
    EXPECT_EQ(three.activeProgramId(), QStringLiteral("c"));
    // Writing and reading again is what would reveal a wrong active program, because its content
    // would then turn up in the first program's place.
    const KvoTeam reread = KvoTeam::fromJson(three.toJson());
    EXPECT_EQ(reread.mainPrograms().at(0).track(), QStringLiteral("c.mp3"));
    EXPECT_EQ(cutNames(reread.mainPrograms().at(0).segments()), QStringList({"C"}));
    EXPECT_EQ(reread.mainPrograms().at(1).track(), QStringLiteral("d.mp3"));
}
