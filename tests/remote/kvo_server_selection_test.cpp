// The server switch page's rules (merge of found hosts, tiles, texts) and its state with scripted
// search, check and QR answers.
#include "kvo_task_wait.h"

#include "remote/kvo_remote_mirror.h"
#include "remote/kvo_server_selection_page_state.h"
#include "remote/kvo_server_selection_rules.h"
#include "store/kvo_dialog_outcome.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// An empty id means that the server sent none. Names are read as UTF-8 because some contain
// umlauts.
KvoRemoteServer selectionServer(const char* uri, const char* name, const char* id = "") {
    return {QUrl(QString::fromLatin1(uri)), QString::fromUtf8(name), QString::fromLatin1(id)};
}

// Keeps the order of the list, since the merge rules also decide where an entry stands.
QStringList selectionUris(const KvoFoundServers& found) {
    QStringList result;
    for (const KvoRemoteServer& server : found) {
        result.append(server.uri.toString());
    }
    return result;
}

// Scripted calls: searches report what the test passes to `report`; checks wait for the test.
struct SelectionScript {
    // Empty until the first search has started, so a test must call search() before it reports
    // anything.
    std::function<void(const KvoRemoteServer&)> report;
    std::shared_ptr<KvoDialogOutcome<bool>> searchDone = std::make_shared<KvoDialogOutcome<bool>>();
    // Null until a check starts and replaced by each new one. Completing it only ends the wait;
    // whether the check succeeds is decided by checkSucceeds.
    std::shared_ptr<KvoDialogOutcome<bool>> checkDone;
    bool checkSucceeds = true;
    QList<QUrl> checked;
    std::optional<QString> qrAnswer;
    int searches = 0;

    // The calls hold a pointer to this script, so it has to outlive the pages; the tests declare
    // it first. Pages built from one script share its counters and lists.
    KvoServerSelectionCalls calls() {
        KvoServerSelectionCalls c;
        c.search = [this](std::function<void(const KvoRemoteServer&)> onFound) -> QCoro::Task<> {
            ++searches;
            // Kept after the search has ended or the page was left, which lets a test deliver a
            // late result.
            report = std::move(onFound);
            // Each search needs a fresh outcome, as one that is already complete would end the
            // next search at once.
            searchDone = std::make_shared<KvoDialogOutcome<bool>>();
            auto waiting = kvoWaitFor(searchDone);
            co_await waiting;
        };
        // After its wait this coroutine still reads checkSucceeds through the lambda's captured
        // pointer, so the lambda itself has to stay alive until the check is over.
        c.connect = [this](QUrl uri) -> QCoro::Task<KvoRemoteServerConnection> {
            checked.append(uri);
            checkDone = std::make_shared<KvoDialogOutcome<bool>>();
            auto waiting = kvoWaitFor(checkDone);
            co_await waiting;
            if (!checkSucceeds) {
                // A plain runtime_error and not a discovery error, so the page has to cope with
                // other exceptions too.
                throw std::runtime_error("HTTP 500");
            }
            // Returns the address that was asked for, so the outcome shows which one the page
            // really checked.
            co_return KvoRemoteServerConnection{{uri, QStringLiteral("Neu"), {}}, KvoJson::object()};
        };
        // Answers without suspending. With no qrAnswer set it returns an empty optional.
        c.scanQr = [this]() -> QCoro::Task<std::optional<QString>> { co_return qrAnswer; };
        return c;
    }
};

} // namespace

TEST(ServerSelectionRules, MergeByServerId) {
    const QUrl current(QStringLiteral("http://10.0.0.1:8000"));
    // In the second row .2 arrives with id a and .9 without an id. Then .1 arrives, also with id a
    // and at the current address: .2 is removed and .1 goes to the end, giving .9, .1. In the
    // first row .3 is dropped, because id b is already listed.
    const struct {
        const char* name;
        QList<KvoRemoteServer> arrivals;
        QStringList expected;
    } cases[] = {
        {"first address of an id stays",
         {selectionServer("http://10.0.0.2:8000", "B", "b"),
          selectionServer("http://10.0.0.3:8000", "B", "b")},
         {"http://10.0.0.2:8000"}},
        {"the current address replaces the others",
         {selectionServer("http://10.0.0.2:8000", "A", "a"), selectionServer("http://10.0.0.9:8000", "X"),
          selectionServer("http://10.0.0.1:8000", "A", "a")},
         {"http://10.0.0.9:8000", "http://10.0.0.1:8000"}},
        {"the current address is kept against a later one",
         {selectionServer("http://10.0.0.1:8000", "A", "a"),
          selectionServer("http://10.0.0.2:8000", "A", "a")},
         {"http://10.0.0.1:8000"}},
        {"no id: told apart by address",
         {selectionServer("http://10.0.0.2:8000", "C"), selectionServer("http://10.0.0.3:8000", "C")},
         {"http://10.0.0.2:8000", "http://10.0.0.3:8000"}},
        {"same address again: replaced in place",
         {selectionServer("http://10.0.0.2:8000", "Alt"), selectionServer("http://10.0.0.3:8000", "D"),
          selectionServer("http://10.0.0.2:8000", "Neu")},
         {"http://10.0.0.2:8000", "http://10.0.0.3:8000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KvoFoundServers found;
        for (const KvoRemoteServer& server : c.arrivals) {
            kvoMergeFoundServer(found, server, current);
        }
        EXPECT_EQ(selectionUris(found), c.expected);
    }
    // The addresses compared above are the same whichever entry was kept, so the name has to show
    // that the newer one replaced the older.
    KvoFoundServers found;
    kvoMergeFoundServer(found, selectionServer("http://10.0.0.2:8000", "Alt"), current);
    kvoMergeFoundServer(found, selectionServer("http://10.0.0.2:8000", "Neu"), current);
    EXPECT_EQ(found.at(0).name, "Neu");
}

TEST(ServerSelectionRules, TilesStatusAndOrder) {
    const KvoRemoteServer current = selectionServer("http://10.0.0.1:8000", "Halle", "a");
    // Five hosts give four tiles. The entry at .6 has the current server's id at another address
    // and is left out, while the one at .1 supplies the newer name "Halle neu" for the current
    // tile.
    const KvoFoundServers found{selectionServer("http://10.0.0.4:8000", "zelt"),
                                selectionServer("http://10.0.0.1:8000", "Halle neu", "a"),
                                selectionServer("http://10.0.0.5:8000", "Aula"),
                                selectionServer("http://10.0.0.6:8000", "Halle andere Karte", "a"),
                                selectionServer("http://10.0.0.7:8000", "Bühne")};
    const KvoServerSelectionTexts german = kvoServerSelectionTexts(false);
    const KvoServerSelectionTexts english = kvoServerSelectionTexts(true);
    const QList<KvoServerTile> tiles = kvoServerSelectionTiles(found, current, false);
    QStringList names;
    for (const KvoServerTile& tile : tiles) {
        names.append(tile.server.name);
    }
    EXPECT_EQ(names, (QStringList{"Halle neu", "Aula", "Bühne", "zelt"}))
        << "current first (its found entry), the others by lower-case name, without its other address";
    // The mark is separate from the connection: this list was built with connected as false, and
    // the first tile is still the current one.
    EXPECT_TRUE(tiles.at(0).current);
    EXPECT_FALSE(tiles.at(1).current);
    // The line joins the status text with host and port, without the scheme.
    EXPECT_EQ(kvoServerTileLine(tiles.at(0), german), "Erreichbar · 10.0.0.1:8000");
    EXPECT_EQ(kvoServerTileLine(tiles.at(1), english), "Available · 10.0.0.5:8000");

    // While connected, it makes no difference whether the scan found the current server. Only
    // without a connection does that decide between reachable and last connected.
    const struct {
        bool connected;
        bool foundCurrent;
        const char* german;
        const char* english;
    } statuses[] = {
        {true, true, "Verbunden", "Connected"},
        {true, false, "Verbunden", "Connected"},
        {false, true, "Erreichbar", "Available"},
        {false, false, "Zuletzt verbunden", "Last connected"},
    };
    for (const auto& c : statuses) {
        const KvoFoundServers list = c.foundCurrent ? KvoFoundServers{current} : KvoFoundServers{};
        // The current server has a tile even when nothing was found, so the first element exists
        // for the empty list too.
        const KvoServerTile first = kvoServerSelectionTiles(list, current, c.connected).at(0);
        EXPECT_EQ(kvoServerTileStatusText(first.status, german), QString::fromUtf8(c.german));
        EXPECT_EQ(kvoServerTileStatusText(first.status, english), QString::fromUtf8(c.english));
    }
}

TEST(ServerSelectionRules, BusyTestAndTexts) {
    // An extra track blocks the switch as soon as it is active, even if it is not playing. A
    // selected cut does not block; only a running capture does.
    const struct {
        const char* name;
        std::function<void(KvoRemoteMirror&)> set;
        bool blocked;
    } cases[] = {
        {"idle", [](KvoRemoteMirror&) {}, false},
        {"main", [](KvoRemoteMirror& m) { m.values.mainPlaying = true; }, true},
        {"count track", [](KvoRemoteMirror& m) { m.values.czPlaying = true; }, true},
        {"special", [](KvoRemoteMirror& m) { m.values.specialPlaying = true; }, true},
        {"extra track", [](KvoRemoteMirror& m) { m.values.extraTrackPlaying = true; }, true},
        {"extra track active",
         [](KvoRemoteMirror& m) { m.positions.activeExtraTrackId = QStringLiteral("x"); }, true},
        {"capture", [](KvoRemoteMirror& m) { m.positions.cutCaptureActive = true; }, true},
        {"a cut alone", [](KvoRemoteMirror& m) { m.positions.activeSegment = 1; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh mirror for each row, so that no flag of an earlier row can cause the result.
        KvoRemoteMirror mirror;
        c.set(mirror);
        EXPECT_EQ(kvoRemoteSwitchBlocked(mirror), c.blocked);
    }
    EXPECT_EQ(kvoRemoteSwitchBlockedText(false),
              "Bitte die Wiedergabe oder Cut-Aufnahme am bisherigen Server zuerst beenden.");
    EXPECT_EQ(kvoRemoteSwitchBlockedText(true),
              "Please stop playback or cut capture on the current server first.");
    EXPECT_EQ(kvoServerSelectionTexts(false).title, "Server wechseln");
    EXPECT_EQ(kvoServerSelectionTexts(true).searching, "Searching for servers on the network…");
    EXPECT_EQ(kvoServerSelectionTexts(false).noneFound,
              "Keine weiteren Server gefunden. Du kannst erneut suchen oder eine Adresse verwenden.");
}

TEST(ServerSelectionPage, SearchMergesAndIgnoresLateResultsAfterBack) {
    SelectionScript script;
    auto page = std::make_unique<KvoServerSelectionPageState>(
        selectionServer("http://10.0.0.1:8000", "Halle", "a"), true, false, script.calls());
    page->search();
    EXPECT_TRUE(page->searching());
    EXPECT_EQ(page->progressText(), "Server im Netzwerk werden gesucht…");
    page->search();
    EXPECT_EQ(script.searches, 1) << "nothing while searching";
    script.report(selectionServer("http://10.0.0.2:8000", "B", "b"));
    script.report(selectionServer("http://10.0.0.3:8000", "B", "b"));
    // Both reports have id b, so only the first is kept; together with the current server that
    // makes two tiles.
    EXPECT_EQ(page->tileList().size(), 2);
    // No events are processed before the checks, so complete() resumes the waiting search within
    // the call itself.
    script.searchDone->complete(true);
    EXPECT_FALSE(page->searching());
    EXPECT_FALSE(page->noneFound());

    page->search();
    EXPECT_TRUE(page->found().isEmpty()) << "a new search starts empty";
    // This search ended without a report, and only now does the page say so; a search that found a
    // host does not set it.
    script.searchDone->complete(true);
    EXPECT_TRUE(page->noneFound());

    page->search();
    // Leaves while the search is still waiting, so its callback can still be called afterwards.
    page->back();
    ASSERT_TRUE(page->outcome()->done());
    EXPECT_FALSE(page->outcome()->value());
    script.report(selectionServer("http://10.0.0.4:8000", "Spät"));
    EXPECT_TRUE(page->found().isEmpty()) << "after back nothing changes";
    // Ends the coroutine that still waits, while page and script exist.
    script.searchDone->complete(true);
}

TEST(ServerSelectionPage, ChooseSubmitAndQr) {
    SelectionScript script;
    // The first flag says whether the remote is connected, the second picks English texts.
    KvoServerSelectionPageState page(selectionServer("http://10.0.0.1:8000", "Halle"), true, true,
                                     script.calls());
    page.choose(QStringLiteral("http://10.0.0.1:8000"));
    ASSERT_TRUE(page.outcome()->done()) << "the current host while connected only closes";
    EXPECT_FALSE(page.outcome()->value());
    EXPECT_TRUE(script.checked.isEmpty());

    KvoServerSelectionPageState failing(selectionServer("http://10.0.0.1:8000", "Halle"), false, true,
                                        script.calls());
    // The address is refused before any call is made, so only the error text changes.
    failing.submit(QStringLiteral("ftp://x"));
    EXPECT_EQ(failing.errorText(), "Please enter a valid server address.");
    EXPECT_TRUE(script.checked.isEmpty()) << "nothing is sent";
    script.checkSucceeds = false;
    // The same choice that closed the connected page above starts a check here. Starting it also
    // clears the error left by the refused address.
    failing.choose(QStringLiteral("http://10.0.0.1:8000"));
    EXPECT_TRUE(failing.connecting()) << "not connected: the current host is checked";
    EXPECT_EQ(failing.errorText(), "");
    EXPECT_EQ(failing.progressText(), "Checking connection…");
    failing.choose(QStringLiteral("http://10.0.0.2:8000"));
    EXPECT_EQ(script.checked.size(), 1) << "nothing while connecting";
    // Only releases the waiting check; it then throws because checkSucceeds is false.
    script.checkDone->complete(true);
    EXPECT_FALSE(failing.connecting());
    // Compares just the first 39 characters, the length of the expected beginning.
    EXPECT_EQ(failing.errorText().left(39), "This server is currently unavailable or");
    EXPECT_FALSE(failing.outcome()->done()) << "the page stays";

    script.checkSucceeds = true;
    // The scanned text takes the same way as a typed address: it is trimmed, gets http and keeps
    // its port 9000.
    script.qrAnswer = QStringLiteral("  10.0.0.7:9000  ");
    failing.scanQr();
    // The failed check was the first entry, so the scanned address is the second. An earlier
    // failure does not stop the page from trying again.
    ASSERT_EQ(script.checked.size(), 2);
    EXPECT_EQ(script.checked.at(1), QUrl(QStringLiteral("http://10.0.0.7:9000")));
    script.checkDone->complete(true);
    ASSERT_TRUE(failing.outcome()->done());
    EXPECT_EQ(failing.outcome()->value()->server.uri, QUrl(QStringLiteral("http://10.0.0.7:9000")));

    // A new page on the same script, so the list still holds the two earlier checks and must not
    // grow.
    KvoServerSelectionPageState blankQr(selectionServer("http://10.0.0.1:8000", "Halle"), true, false,
                                        script.calls());
    script.qrAnswer = QStringLiteral("   ");
    blankQr.scanQr();
    EXPECT_EQ(script.checked.size(), 2) << "a blank answer is ignored";
    EXPECT_EQ(blankQr.errorText(), "");
}

TEST(ServerSelectionPage, BackDuringTheCheckDropsItsSuccess) {
    SelectionScript script;
    KvoServerSelectionPageState page(selectionServer("http://10.0.0.1:8000", "Halle"), true, false,
                                     script.calls());
    page.submit(QStringLiteral("10.0.0.2"));
    ASSERT_TRUE(page.connecting());
    // Completes the outcome without a value while the check is still waiting.
    page.back();
    // The check now succeeds, but the outcome was already complete and keeps its empty value.
    script.checkDone->complete(true);
    ASSERT_TRUE(page.outcome()->done());
    EXPECT_FALSE(page.outcome()->value()) << "the late success does not become the page's result";
}
