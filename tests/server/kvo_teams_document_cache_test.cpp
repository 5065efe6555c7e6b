/*
 * Checks that kept team data never outlives a change of the list. One test takes a single
 * KvoTeamsDocumentCache through a chain of list changes and compares its entry with values worked
 * out afresh from the records. The other asks a test page's host server for the state as text and
 * as JSON, and expects the same document before an edit, after it and once a package file appears.
 * Time moves there through the page's test clock, so the one-second limit is hit exactly.
 */
#include "kvo_test_page.h"

#include "server/kvo_host_server.h"
#include "server/kvo_state_document.h"
#include "server/kvo_teams_document_cache.h"
#include "store/kvo_team_library.h"

#include <gtest/gtest.h>

namespace {

KvoTeam team(const QString& id, const QString& name) {
    return KvoTeam::fromJson(kvoTeamMap(id, name));
}

// What the cache must hold for a list: its records, their compact text and fingerprint.
void expectEntryOf(KvoTeamsDocumentCache& cache, const KvoTeamList& teams, const char* step) {
    // The expected values come from the records alone, so an entry kept from an earlier list
    // cannot match by agreeing with itself.
    KvoJson json = KvoJson::array();
    for (const KvoTeam& record : teams) {
        json.push_back(record.toJson());
    }
    const KvoTeamsDocumentCache::Entry& entry = cache.entryFor(teams);
    EXPECT_EQ(entry.json, json) << step;
    EXPECT_EQ(entry.text, kvoJsonCompact(json)) << step;
    EXPECT_EQ(entry.fingerprint, kvoTeamsFingerprintFromJson(json)) << step;
    // fingerprintText is the fingerprint as a JSON string, quoted and escaped, the form
    // kvoStateDocumentText takes for a written value.
    EXPECT_EQ(entry.fingerprintText, kvoJsonCompact(KvoJson(kvoToUtf8(entry.fingerprint)))) << step;
}

} // namespace

// Every way the page changes its list must show in the next document, never the kept text.
TEST(TeamsDocumentCache, FollowsEveryChangeOfTheList) {
    // The same cache serves all the steps. A new one for each step would have nothing old to
    // return.
    KvoTeamsDocumentCache cache;
    KvoTeamList teams;
    expectEntryOf(cache, teams, "empty");
    teams = {team(QStringLiteral("a"), QStringLiteral("A")), team(QStringLiteral("b"), QStringLiteral("B"))};
    expectEntryOf(cache, teams, "assigned");

    // The count and the ids stay the same, so only the record's content tells the two lists apart.
    teams[1] = team(QStringLiteral("b"), QStringLiteral("B neu"));
    expectEntryOf(cache, teams, "one record replaced in place");
    EXPECT_EQ(cache.entryFor(teams).json[1]["name"], "B neu");

    KvoTeamList next = teams;
    next[0] = team(QStringLiteral("a"), QStringLiteral("A neu"));
    teams = next;
    expectEntryOf(cache, teams, "copy changed and assigned back");

    teams.append(team(QStringLiteral("c"), QStringLiteral("C")));
    expectEntryOf(cache, teams, "appended");
    teams.removeFirst();
    expectEntryOf(cache, teams, "first removed");
    // Turns b, c into c, b: the same records, but the JSON and its text follow the list's order.
    teams.move(0, 1);
    expectEntryOf(cache, teams, "reordered");
    teams.clear();
    expectEntryOf(cache, teams, "cleared");
}

// The served text and the JSON document are the same document, also after an edit and while
// the package search and the interface listing are kept for a second.
TEST(DesktopPageStateDocumentText, IsTheDocumentAndFollowsEdits) {
    KvoTestPage t;
    // The path lies in the test's own folder and has no file yet, so the first documents report no
    // package.
    KvoScopedEnv noApk("KVO_REMOTE_APK_PATH", t.root.filePath(QStringLiteral("remote.apk")));
    t.page->teamLibrary().editTeams() = {team(QStringLiteral("a"), QStringLiteral("A")),
                                         team(QStringLiteral("b"), QStringLiteral("B"))};
    const auto sameDocument = [&t](const char* step) {
        const KvoJsonResult text =
            kvoParseJson(t.page->hostServer()._nativeStateDocumentText(QStringLiteral("r1")));
        // A failed ASSERT leaves only this lambda, and the test goes on with its next step.
        ASSERT_TRUE(text.ok()) << step;
        EXPECT_EQ(*text.value, t.page->hostServer()._nativeStatePayload(QStringLiteral("r1"))) << step;
        KvoJson polled = t.page->hostServer()._nativeStatePayload(QString(), true);
        // The text asked for with the third argument carries a commands list, so the payload gets
        // an empty one before the two are compared.
        polled["commands"] = KvoJson::array();
        EXPECT_EQ(kvoParseJson(t.page->hostServer()._nativeStateDocumentText(QString(), true, true)).value,
                  polled)
            << step;
    };
    sameDocument("first");
    EXPECT_EQ(t.page->hostServer()._nativeStatePayload(QString())["remoteApkAvailable"], false);

    // The text for the old list has been served by now, so a kept copy would still show "B" in the
    // teams or the fingerprint.
    t.page->hostServer()._replaceTeamFromRemote(team(QStringLiteral("b"), QStringLiteral("B neu")), false);
    const KvoJson edited = *kvoParseJson(t.page->hostServer()._nativeStateDocumentText(QString())).value;
    EXPECT_EQ(edited["teams"][1]["name"], "B neu");
    EXPECT_TRUE(QString::fromStdString(edited["teamsFingerprint"].get<std::string>()).contains("B neu"));
    sameDocument("after an edit");

    kvoWriteFileBytes(t.root.filePath(QStringLiteral("remote.apk")), "APK");
    // The file exists now, but the earlier search result still counts at 999 ms. One more
    // millisecond completes the second, and the next request finds the package.
    t.clock.advance(999);
    EXPECT_EQ(t.page->hostServer()._nativeStatePayload(QString())["remoteApkAvailable"], false)
        << "kept for a second";
    t.clock.advance(1);
    EXPECT_EQ(t.page->hostServer()._nativeStatePayload(QString())["remoteApkAvailable"], true);
    // The three bytes written above.
    EXPECT_EQ(t.page->hostServer()._nativeStatePayload(QString())["remoteApkSize"], 3);
    sameDocument("with the package");
}
