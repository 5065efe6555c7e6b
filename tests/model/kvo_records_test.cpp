/*
 * Covers reading, writing and copying of the stored records: cuts, main programs, extra tracks and
 * season archives, plus one display preference. Reading is lenient and replaces unusable values
 * with absent, empty or default ones, while writing is compared as compact text where key order
 * and number form matter. Copies are made through a set of edits in which a field left out means
 * keep, so emptying a field needs its own flag.
 */
#include "model/kvo_extra_track.h"
#include "model/kvo_extra_tracks_display_preferences.h"
#include "model/kvo_main_program.h"
#include "model/kvo_season_archive.h"
#include "model/kvo_segment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The parse check does not stop the test; a bad literal is reported with its text and the record
// is then read from null.
KvoJson parseRecordJson(const char* text) {
    const KvoJsonResult result = kvoParseJson(QByteArray(text));
    EXPECT_TRUE(result.ok()) << text;
    return result.value.value_or(KvoJson());
}

} // namespace

TEST(KvoSegment, ReadsTimesAndHistoryLeniently) {
    // The number 3 in the history becomes text and the repeated r1 stays, since reading removes
    // only entries without text. The author false is likewise turned into text instead of being
    // dropped.
    const KvoSegment cut = KvoSegment::fromJson(parseRecordJson(
        R"({"name":"Stunt","start":"12,5","end":"abc","ancestorRevisions":["r1","",3,null,"r1"],
                  "modifiedAt":"NaN","modifiedBy":false})"));
    EXPECT_EQ(cut.start(), 12.5);
    EXPECT_FALSE(cut.end().has_value());
    EXPECT_EQ(cut.ancestorRevisions(), QStringList({"r1", "3", "r1"})) << "empty texts dropped, order kept";
    EXPECT_FALSE(cut.modifiedAt().has_value());
    EXPECT_EQ(cut.modifiedBy(), QStringLiteral("false"));
    // A single text is not taken as a history with one entry.
    EXPECT_EQ(KvoSegment::fromJson(parseRecordJson(R"({"ancestorRevisions":"r1"})")).ancestorRevisions(),
              QStringList());
}

TEST(KvoSegment, WritesStartAsZeroEndAsNullAndOmitsEmptyIdentity) {
    struct Case {
        const char* label;
        KvoSegment cut;
        const char* expected;
    };
    // An absent start is written as the integer 0 and a set one as 0.0, so the two differ in the
    // text. An absent end is null, because 0 would be a valid end. Infinity and NaN count as
    // absent, as JSON has no form for them.
    const Case cases[] = {
        {"bare cut", KvoSegment(), R"({"name":"","start":0,"end":null})"},
        {"whole times stay reals", KvoSegment({.name = "A", .start = 0.0, .end = 30.0}),
         R"({"name":"A","start":0.0,"end":30.0})"},
        {"everything",
         KvoSegment({.name = "B",
                     .start = 1.5,
                     .end = 2.0,
                     .syncId = "s",
                     .revision = "r2",
                     .ancestorRevisions = {"r1"},
                     .modifiedAt = 1760000000.123,
                     .modifiedBy = "kvo-x"}),
         R"({"name":"B","start":1.5,"end":2.0,"syncId":"s","revision":"r2","ancestorRevisions":["r1"],)"
         R"("modifiedAt":1760000000.123,"modifiedBy":"kvo-x"})"},
        {"non-finite times are absent",
         KvoSegment({.start = std::numeric_limits<double>::infinity(),
                     .end = std::numeric_limits<double>::quiet_NaN(),
                     .modifiedAt = -std::numeric_limits<double>::infinity()}),
         R"({"name":"","start":0,"end":null})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoJsonCompact(c.cut.toJson()), QByteArray(c.expected)) << c.label;
        // This compares JSON values after one more read and write, not the text, so it shows that
        // no field is lost or altered on the way.
        EXPECT_EQ(KvoSegment::fromJson(c.cut.toJson()).toJson(), c.cut.toJson()) << c.label;
    }
}

TEST(KvoSegment, CopyWithKeepsWhatIsNotGivenAndCanClearTheEnd) {
    const KvoSegment cut({.name = "A", .start = 1.0, .end = 5.0, .syncId = "s", .revision = "r"});
    const KvoSegment renamed = cut.copyWith({.name = QStringLiteral("B")});
    EXPECT_EQ(renamed.name(), QStringLiteral("B"));
    EXPECT_EQ(renamed.end(), 5.0);
    EXPECT_EQ(renamed.syncId(), QStringLiteral("s"));
    // An edit without an end keeps the old one, so clearing it takes a separate flag.
    EXPECT_FALSE(cut.copyWith({.clearEnd = true}).end().has_value());
    EXPECT_FALSE(cut.copyWith({.end = 9.0, .clearEnd = true}).end().has_value()) << "clearEnd wins";
    EXPECT_EQ(cut.copyWith({.end = 9.0}).end(), 9.0);
    EXPECT_EQ(cut.name(), QStringLiteral("A")) << "the original is unchanged";
}

TEST(KvoSegment, UnusedCaptureSlot) {
    struct Case {
        const char* label;
        KvoSegment cut;
        bool expected;
    };
    // Start 0 counts like no start, which fits the writer storing an absent start as 0, but an end
    // of 0.0 counts as set. The name is judged without its spaces. A history marks the slot as
    // used, while syncId and revision do not.
    const Case cases[] = {
        {"blank", KvoSegment(), true},
        {"blank name and start 0", KvoSegment({.name = "  ", .start = 0.0}), true},
        {"named", KvoSegment({.name = "A"}), false},
        {"start set", KvoSegment({.start = 3.0}), false},
        {"end set", KvoSegment({.end = 0.0}), false},
        {"has history", KvoSegment({.ancestorRevisions = {"r1"}}), false},
        {"identity alone does not count", KvoSegment({.syncId = "s", .revision = "r"}), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.cut.isUnusedCaptureSlot(), c.expected) << c.label;
    }
}

TEST(KvoMainProgram, CopyWithDropsAnchorsOnlyWithANewTrackUnlessGiven) {
    using std::chrono::milliseconds;
    const KvoMainProgram program({.id = "p",
                                  .name = "Kür",
                                  .track = "a.mp3",
                                  .segments = {},
                                  .eightCountAnchors = {milliseconds(500)}});
    // Anchors belong to the music of a track, so a new file name drops them.
    EXPECT_TRUE(program.copyWith({.track = QStringLiteral("b.mp3")}).eightCountAnchors().isEmpty());
    // What counts is whether the name changes, not whether one is passed: giving a.mp3 again keeps
    // the anchor.
    EXPECT_EQ(program.copyWith({.track = QStringLiteral("a.mp3")}).eightCountAnchors().size(), 1);
    EXPECT_TRUE(program.copyWith({.clearTrack = true}).track().isEmpty());
    // Anchors given together with the new track replace the old ones instead of being dropped.
    EXPECT_EQ(
        program
            .copyWith({.track = QStringLiteral("b.mp3"), .eightCountAnchors = KvoAnchorList{milliseconds(9)}})
            .eightCountAnchors(),
        KvoAnchorList{milliseconds(9)});
    const KvoMainProgram copy = program.copyWith({.segments = KvoSegmentList{KvoSegment()}});
    EXPECT_EQ(copy.id(), QStringLiteral("p"));
    EXPECT_EQ(copy.name(), QStringLiteral("Kür"));
    EXPECT_EQ(copy.segments().size(), 1);
    EXPECT_EQ(
        kvoJsonCompact(program.toJson()),
        QByteArray(R"({"id":"p","name":"Kür","track":"a.mp3","segments":[],"eightCountAnchors":[0.5]})"));
}

TEST(KvoExtraTrack, TextFormsAndRoundTrip) {
    const KvoExtraTrack track =
        KvoExtraTrack::fromJson(parseRecordJson(R"({"id":5,"name":null,"track":" e.mp3 "})"));
    EXPECT_EQ(kvoJsonCompact(track.toJson()), QByteArray(R"({"id":"5","name":"","track":" e.mp3 "})"));
    // A value that is no object still gives a record, with all three texts empty.
    EXPECT_EQ(kvoJsonCompact(KvoExtraTrack::fromJson(KvoJson("x")).toJson()),
              QByteArray(R"({"id":"","name":"","track":""})"));
}

TEST(KvoSeasonArchive, ReadsLenientlyAndRoundTrips) {
    // An unreadable date becomes the epoch in local time rather than an invalid date. The counts
    // follow the count reader: the text -2 gives 0 and the number 3.6 gives 4.
    const KvoSeasonArchive bare = KvoSeasonArchive::fromJson(
        parseRecordJson(R"({"createdAt":"gestern","cutCount":"-2","extraTrackCount":3.6})"));
    EXPECT_EQ(bare.label(), QStringLiteral("Archiv"));
    EXPECT_EQ(bare.createdAt().toMSecsSinceEpoch(), 0);
    EXPECT_EQ(bare.createdAt().timeSpec(), Qt::LocalTime);
    EXPECT_EQ(bare.cutCount(), 0);
    EXPECT_EQ(bare.extraTrackCount(), 4);
    // As text, 3.6 is no whole number and gives 0, although the same number was rounded above.
    EXPECT_EQ(KvoSeasonArchive::fromJson(parseRecordJson(R"({"cutCount":"3.6","label":""})")).cutCount(), 0);
    EXPECT_EQ(KvoSeasonArchive::fromJson(parseRecordJson(R"({"label":""})")).label(), QString())
        << "only a missing label";
    EXPECT_EQ(KvoSeasonArchive::fromJson(KvoJson::array()).createdAt().toMSecsSinceEpoch(), 0);

    const char* full = R"({"id":"arch-1","teamId":"t1","teamName":"Rockets","label":"Saison 2025",)"
                       R"("createdAt":"2025-05-01T10:00:00.000Z","filePath":"/data/season_archives/a.zip",)"
                       R"("mainTrackName":"song.mp3","extraTrackCount":2,"cutCount":7})";
    const KvoSeasonArchive archive = KvoSeasonArchive::fromJson(parseRecordJson(full));
    EXPECT_EQ(archive.createdAt().toMSecsSinceEpoch(), 1746093600000);
    // The literal must come back byte for byte, so this also fixes the order of the keys, the
    // three millisecond digits and the Z.
    EXPECT_EQ(kvoJsonCompact(archive.toJson()), QByteArray(full));
    // Without a Z the time is local and is written back without one. Comparing the text rather
    // than milliseconds keeps the test independent of the machine's time zone.
    const KvoSeasonArchive local =
        KvoSeasonArchive::fromJson(parseRecordJson(R"({"createdAt":"2025-05-01T10:00:00.250"})"));
    EXPECT_EQ(local.toJson().at("createdAt"), "2025-05-01T10:00:00.250");
}

TEST(KvoExtraTracksDisplayPreferences, ExpandedUnlessFalseIsStored) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kvo_preferences.json"));
    KvoPreferences preferences(path);
    // Nothing has been saved at this path yet, so this reads the default.
    EXPECT_TRUE(KvoExtraTracksDisplayPreferences::read(preferences));
    EXPECT_TRUE(KvoExtraTracksDisplayPreferences::save(preferences, false));
    // A new KvoPreferences on the same path shows that the value reached the file and not just the
    // object that saved it.
    EXPECT_FALSE(KvoExtraTracksDisplayPreferences::read(KvoPreferences(path)));
    // Saving true must replace the stored false, which the default alone could not show.
    EXPECT_TRUE(KvoExtraTracksDisplayPreferences::save(preferences, true));
    EXPECT_TRUE(KvoExtraTracksDisplayPreferences::read(KvoPreferences(path)));
}
