/*
 * Checks a copy-on-write list of JSON values by address as well as by content. A copy is taken
 * first, the original is then changed by index, by appending and by erasing, and both sides are
 * compared with what they should hold. Address checks on a non-const list go through
 * std::as_const, because its plain index operator is the writing one and may separate a shared
 * value.
 */
#include "util/kvo_shared_json_list.h"

#include <gtest/gtest.h>

#include <vector>

// A copy shares the values until one side changes a value: the other side keeps what it had, and
// values nobody changed stay one and the same in memory.
TEST(KvoSharedJsonList, ACopySharesTheValuesAndAChangeTouchesOnlyTheChangingList) {
    KvoSharedJsonList list{KvoJson{{"id", "a"}}, KvoJson{{"id", "b"}}, KvoJson{{"id", "c"}}};
    const KvoSharedJsonList snapshot = list;
    EXPECT_EQ(&snapshot[0], &std::as_const(list)[0]) << "a copy copies no value";

    // The write must give this list its own second value first; snapshot[1] still reads "b".
    list[1]["id"] = "b2";
    list.push_back(KvoJson{{"id", "d"}});
    list.eraseIf([](const KvoJson& value) { return value["id"] == "a"; });

    EXPECT_EQ(snapshot, (std::vector<KvoJson>{{{"id", "a"}}, {{"id", "b"}}, {{"id", "c"}}}));
    EXPECT_EQ(list, (std::vector<KvoJson>{{{"id", "b2"}}, {{"id", "c"}}, {{"id", "d"}}}));
    // Erasing "a" moved "c" from index 2 to index 1, so one value is compared at two positions.
    EXPECT_EQ(&snapshot[2], &std::as_const(list)[1]) << "the unchanged value is still shared";
    EXPECT_NE(&snapshot[1], &std::as_const(list)[0]);

    KvoSharedJsonList own{KvoJson{{"n", 1}}};
    KvoJson* before = &own[0];
    own[0]["n"] = 2;
    EXPECT_EQ(&own[0], before) << "a value nobody shares is changed in place";
}

TEST(KvoSharedJsonList, ReadsLikeAListAndErasesWithAnUpdatingPredicate) {
    KvoSharedJsonList list = std::vector<KvoJson>{{{"n", 1}}, {{"n", 2}}, {{"n", 3}}, {{"n", 4}}};
    const KvoSharedJsonList snapshot = list;
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(std::as_const(list).front()["n"], 1);
    EXPECT_EQ(std::as_const(list).back()["n"], 4);
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const KvoJson& v) { return v["n"] > 2; }), 2);
    // The predicate may write before it decides: 1 and 3 survive with "seen" added, 2 and 4 go,
    // and the snapshot gets no "seen".
    const std::size_t erased = list.eraseIfOwned([](KvoJson& value) {
        value["seen"] = true;
        return value["n"].get<int>() % 2 == 0;
    });
    EXPECT_EQ(erased, 2u);
    EXPECT_EQ(list, (std::vector<KvoJson>{{{"n", 1}, {"seen", true}}, {{"n", 3}, {"seen", true}}}));
    EXPECT_EQ(snapshot.toVector(), (std::vector<KvoJson>{{{"n", 1}}, {{"n", 2}}, {{"n", 3}}, {{"n", 4}}}));
    EXPECT_FALSE(list == snapshot);
    list.clear();
    EXPECT_TRUE(list.empty());
}
