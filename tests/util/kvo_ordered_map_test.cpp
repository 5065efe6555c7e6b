// The ordered map keeps first-insertion order while its lookups go through a hash; after removals
// every lookup must still find its own entry.
#include "util/kvo_ordered_map.h"

#include <gtest/gtest.h>

namespace {

QStringList keysOf(const KvoOrderedMap<int>& map) {
    QStringList keys;
    for (const auto& entry : map.entries()) {
        keys.append(entry.first);
    }
    return keys;
}

// Every key finds its own value (value = the key's number), and nothing else is found.
void expectConsistent(const KvoOrderedMap<int>& map, const QStringList& absent) {
    for (const auto& [key, value] : map.entries()) {
        const int* found = map.find(key);
        ASSERT_NE(found, nullptr) << key.toStdString();
        EXPECT_EQ(*found, value) << key.toStdString();
        EXPECT_TRUE(map.contains(key));
    }
    for (const QString& key : absent) {
        EXPECT_EQ(map.find(key), nullptr) << key.toStdString();
        EXPECT_FALSE(map.contains(key));
    }
}

} // namespace

TEST(OrderedMap, KeepsOrderAndFindsEveryEntryAfterRemovals) {
    KvoOrderedMap<int> map;
    for (int i = 0; i < 10; ++i) {
        map.insertOrAssign(QStringLiteral("k%1").arg(i), i);
    }
    map.insertOrAssign(QStringLiteral("k3"), 3); // an existing key keeps its place
    EXPECT_EQ(map.size(), 10u);
    EXPECT_EQ(keysOf(map).first(), QStringLiteral("k0"));
    EXPECT_EQ(keysOf(map).at(3), QStringLiteral("k3"));

    EXPECT_EQ(map.removeIf([](const auto& e) { return e.second % 3 == 0; }), 4u);
    EXPECT_EQ(keysOf(map), QStringList({"k1", "k2", "k4", "k5", "k7", "k8"}));
    expectConsistent(map, {"k0", "k3", "k6", "k9"});

    EXPECT_TRUE(map.remove(QStringLiteral("k1")));
    EXPECT_FALSE(map.remove(QStringLiteral("k1")));
    map.insertOrAssign(QStringLiteral("k0"), 0); // a removed key comes back at the end
    EXPECT_EQ(keysOf(map), QStringList({"k2", "k4", "k5", "k7", "k8", "k0"}));
    expectConsistent(map, {"k1", "k3"});

    map.clear();
    EXPECT_TRUE(map.isEmpty());
    expectConsistent(map, {"k0", "k2"});
    map.insertOrAssign(QStringLiteral("k5"), 5);
    expectConsistent(map, {"k0"});
}
