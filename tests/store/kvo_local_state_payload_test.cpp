// The saved payload written piece by piece (the save's writer, with the events' bytes kept between
// saves) is byte for byte the built payload in both forms.
#include "store/kvo_local_state_payload.h"
#include "util/kvo_json_text_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

KvoLocalStateFields fieldsWithEvents() {
    KvoLocalStateFields f;
    f.teams = {KvoTeam::fromJson({{"id", "t1"}, {"name", "Sparks \"Süd\""}, {"segments", KvoJson::array()}}),
               KvoTeam::fromJson({{"id", "t2"}, {"name", "Blitz"}})};
    f.currentId = QStringLiteral("t2");
    f.volMain = 80;
    f.czRepeat = QStringLiteral("Infinity");
    f.hostName = QStringLiteral("Halle 1");
    f.pellarServerId = QStringLiteral("host-a");
    f.pellarOutbox = {KvoJson{{"id", "e1"}, {"payload", {{"cut", {{"name", "Teil 1"}, {"start", 1.5}}}}}},
                      KvoJson{{"id", "e2"}, {"payload", KvoJson::object()}}};
    f.pellarDeferredEvents = {KvoJson{{"id", "d1"}, {"list", {1, 2}}}};
    f.pellarSeenEventIds = {QStringLiteral("e0")};
    f.pellarCutConflicts = {KvoJson{{"team", "t1"}}};
    f.pellarSongDecisions = KvoJson{{"k", "v"}};
    f.pellarSongHashCache = KvoJson::array(); // not an object: written as an empty one
    f.pellarNoticeSnoozedUntil = 1765700000000000;
    f.pellarLastNotice = KvoJson{{"text", "x"}};
    return f;
}

void expectWrittenAsBuilt(const KvoLocalStateFields& f, KvoJsonTextCache* cache, const std::string& where) {
    const KvoJson built = kvoBuildLocalStatePayload(f);
    for (const int indent : {-1, 2}) {
        // Written behind what a kept buffer still holds, as the save clears and reuses it.
        std::string out;
        kvoWriteLocalStatePayload(f, out, indent, cache);
        EXPECT_EQ(QByteArray::fromStdString(out), indent < 0 ? kvoJsonCompact(built) : kvoJsonIndented(built))
            << where << ", indent " << indent;
    }
}

} // namespace

TEST(KvoLocalStatePayload, WrittenPieceByPieceIsTheBuiltPayload) {
    const struct {
        const char* name;
        KvoLocalStateFields fields;
    } cases[] = {
        {"nothing set", KvoLocalStateFields{}},
        {"every list filled", fieldsWithEvents()},
    };
    for (const auto& c : cases) {
        expectWrittenAsBuilt(c.fields, nullptr, c.name);
        KvoJsonTextCache cache;
        expectWrittenAsBuilt(c.fields, &cache, std::string(c.name) + " with kept event bytes");
    }
}

// The kept bytes of an event follow its changes from one save to the next.
TEST(KvoLocalStatePayload, KeptEventBytesFollowTheQueue) {
    KvoLocalStateFields f = fieldsWithEvents();
    KvoJsonTextCache cache;
    expectWrittenAsBuilt(f, &cache, "first save");
    cache.sweep();

    KvoLocalStateFields next = f; // the page's lists, shared with the last save's snapshot
    next.pellarOutbox[0]["payload"]["cut"]["name"] = "Teil 1 neu";
    next.pellarOutbox.push_back(KvoJson{{"id", "e3"}});
    next.pellarDeferredEvents.clear();
    expectWrittenAsBuilt(next, &cache, "after changes");
    cache.sweep();
    EXPECT_EQ(cache.size(), 3u) << "the changed, the unchanged and the new event";
    expectWrittenAsBuilt(f, &cache, "the older snapshot is still written as it was");
}
