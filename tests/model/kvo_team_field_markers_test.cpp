#include "model/kvo_team.h"

#include <gtest/gtest.h>

namespace {

KvoJson fieldMarkersParse(const char* text) {
    const KvoJsonResult result = kvoParseJson(QByteArray(text));
    EXPECT_TRUE(result.ok()) << text;
    return result.value.value_or(KvoJson());
}

} // namespace

// A team stored before field markers existed gives every value its team marker, and keeps that
// fallback when written and read again, whatever its team marker does later; stored markers are
// read leniently and written back as they were.
TEST(KvoTeamFieldMarkers, LegacyFallbackStoredMarkersAndOrder) {
    const KvoTeam old = KvoTeam::fromJson(fieldMarkersParse(R"({"id":"t1","teamModified":100.5})"));
    ASSERT_EQ(old.fieldMarkers().marker(kvoFieldKeyVolumes()), (KvoFieldMarker{100.5, QString()}));
    const KvoTeam later = old.copyWith({.teamModified = 900.0});
    const KvoTeam again = KvoTeam::fromJson(later.toJson());
    EXPECT_EQ(again.fieldMarkers().marker(kvoFieldKeyCutOrder(QStringLiteral("p1"))),
              (KvoFieldMarker{100.5, QString()}))
        << "a cut edit after the upgrade does not move the fallback";
    EXPECT_FALSE(KvoTeam::fromJson(fieldMarkersParse(R"({"id":"t1"})")).fieldMarkers().marker(kvoFieldKeyMeta()))
        << "no team marker, no fallback";
    EXPECT_FALSE(KvoTeam::fromJson(fieldMarkersParse(R"({"id":"t1"})")).toJson().contains("fieldMarkers"));

    const KvoTeam stored = KvoTeam::fromJson(fieldMarkersParse(
        R"({"id":"t1","teamModified":700,"fieldMarkers":{"volumes":{"at":300.25,"by":"kvo-b"},)"
        R"("meta":{"at":"x"},"pauseResetMode":5,"cutOrder:p1":{"at":"400","by":"kvo-a"}}})"));
    const KvoTeamFieldMarkers& markers = stored.fieldMarkers();
    EXPECT_EQ(markers.marker(kvoFieldKeyVolumes()), (KvoFieldMarker{300.25, QStringLiteral("kvo-b")}));
    EXPECT_EQ(markers.marker(kvoFieldKeyCutOrder(QStringLiteral("p1"))), (KvoFieldMarker{400, QStringLiteral("kvo-a")}));
    EXPECT_FALSE(markers.marker(kvoFieldKeyMeta())) << "a stored object without fallback has none";
    EXPECT_FALSE(markers.marker(kvoFieldKeyPauseResetMode()));
    EXPECT_EQ(kvoJsonCompact(stored.toJson()["fieldMarkers"]),
              R"({"cutOrder:p1":{"at":400.0,"by":"kvo-a"},"volumes":{"at":300.25,"by":"kvo-b"}})");
    EXPECT_EQ(KvoTeam::fromJson(stored.toJson()).fieldMarkers(), markers);

    struct Case {
        KvoFieldMarker a;
        KvoFieldMarker b;
        bool after;
    };
    const Case cases[] = {
        {{2.0, "kvo-a"}, {1.0, "kvo-z"}, true},
        {{1.0, "kvo-z"}, {2.0, "kvo-a"}, false},
        {{1.0, "kvo-b"}, {1.0, "kvo-a"}, true},
        {{1.0, "kvo-a"}, {1.0, "kvo-b"}, false},
        {{1.0, "kvo-a"}, {1.0, "kvo-a"}, false},
        {{1.0, "kvo-a"}, {1.0, ""}, true},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(kvoFieldMarkerAfter(row.a, row.b), row.after) << row.a.at << row.a.by.toStdString();
    }
}

// The two volumes have a marker each. A stored shared "volumes" marker (from before) stands for a
// volume without its own; setting one volume's marker gives the other its own marker as it was and
// keeps the shared one at the later of the two, as an older version reads it.
TEST(KvoTeamFieldMarkers, EachVolumeHasItsOwnMarkerAndTheSharedOneStaysReadable) {
    const KvoTeam stored = KvoTeam::fromJson(fieldMarkersParse(
        R"({"id":"t1","teamModified":100,"fieldMarkers":{"volumes":{"at":300.25,"by":"kvo-b"}}})"));
    const KvoFieldMarker shared{300.25, QStringLiteral("kvo-b")};
    EXPECT_EQ(stored.fieldMarkers().marker(kvoFieldKeyVolMain()), shared);
    EXPECT_EQ(stored.fieldMarkers().marker(kvoFieldKeyVolCz()), shared);
    EXPECT_FALSE(stored.fieldMarkers().marker(kvoFieldKeyMeta())) << "only the volumes fall back to it";

    const KvoFieldMarker cz{400.0, QStringLiteral("kvo-a")};
    const KvoTeamFieldMarkers next = stored.fieldMarkers().with(kvoFieldKeyVolCz(), cz);
    EXPECT_EQ(next.marker(kvoFieldKeyVolCz()), cz);
    EXPECT_EQ(next.marker(kvoFieldKeyVolMain()), shared);
    EXPECT_EQ(next.marker(kvoFieldKeyVolumes()), cz);
    EXPECT_EQ(kvoJsonCompact(next.toJson()),
              R"({"volCz":{"at":400.0,"by":"kvo-a"},"volMain":{"at":300.25,"by":"kvo-b"},)"
              R"("volumes":{"at":400.0,"by":"kvo-a"}})");
    const KvoFieldMarker olderMain{350.0, QStringLiteral("kvo-c")};
    const KvoTeamFieldMarkers later = next.with(kvoFieldKeyVolMain(), olderMain);
    EXPECT_EQ(later.marker(kvoFieldKeyVolMain()), olderMain);
    EXPECT_EQ(later.marker(kvoFieldKeyVolCz()), cz) << "the other volume keeps its own";
    EXPECT_EQ(later.marker(kvoFieldKeyVolumes()), cz) << "the later of the two";

    const KvoTeamFieldMarkers legacy = KvoTeamFieldMarkers::legacy(100.0).with(kvoFieldKeyVolMain(), cz);
    EXPECT_EQ(legacy.marker(kvoFieldKeyVolCz()), (KvoFieldMarker{100.0, QString()}));
    const KvoTeamFieldMarkers first = KvoTeamFieldMarkers().with(kvoFieldKeyVolMain(), cz);
    EXPECT_FALSE(first.marker(kvoFieldKeyVolCz())) << "a volume that never had a marker keeps none";
    EXPECT_EQ(kvoJsonCompact(first.toJson()), R"({"volMain":{"at":400.0,"by":"kvo-a"}})");
}
