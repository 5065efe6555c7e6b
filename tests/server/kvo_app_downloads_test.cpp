// The app downloads: the Linux package search, the update page, and the download answers over the
// page's server on loopback.
#include "kvo_content_disposition.h"
#include "kvo_raw_http_client.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"

#include "server/kvo_app_downloads.h"
#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"
#include "util/kvo_network_env.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Sends one GET on a connection of its own and gives back the one answer read from it, or nothing,
// so callers assert on the result before they read it. Extra headers are passed as finished lines:
// each needs its own "\r\n" at the end.
std::optional<RawResponse> fetch(const QByteArray& target, const QByteArray& headers = {}) {
    RawHttpClient client(kvoServerPort());
    client.send(rawRequest("GET", target, headers));
    return client.read();
}

} // namespace

TEST(AppDownloads, TheNewestKorvantoDebWinsAndTheVariableComesFirst) {
    QTemporaryDir root;
    const QString work = root.filePath(QStringLiteral("work"));
    const QString home = root.filePath(QStringLiteral("home"));
    const QString homeDebs = home + QStringLiteral("/Schreibtisch/KVO Mirel version/kvo_app/build/deb/");
    // The modification time decides, not the version in the name: 9.9.9 in the work folder is
    // stamped 1'700'000'000'000 ms, 1.0.0 in the home folder 100 seconds later, and 1.0.0 is the
    // expected answer.
    kvoWriteFileBytes(work + QStringLiteral("/build/deb/korvanto_9.9.9_amd64.deb"), "old");
    kvoSetFileModifiedMs(work + QStringLiteral("/build/deb/korvanto_9.9.9_amd64.deb"), 1'700'000'000'000);
    kvoWriteFileBytes(homeDebs + QStringLiteral("korvanto_1.0.0_amd64.deb"), "new");
    kvoSetFileModifiedMs(homeDebs + QStringLiteral("korvanto_1.0.0_amd64.deb"), 1'700'000'100'000);
    // These three are stamped another 100 seconds later than the expected winner, so any of them
    // would win if it were considered. They differ by a capital K, an upper-case extension and a
    // foreign prefix: the name match is case-sensitive.
    for (const char* ignored : {"Korvanto_2.deb", "korvanto_3.DEB", "other_4.deb"}) {
        kvoWriteFileBytes(homeDebs + QString::fromUtf8(ignored), "x");
        kvoSetFileModifiedMs(homeDebs + QString::fromUtf8(ignored), 1'700'000'200'000);
    }
    // No stamp is set here, so the file carries the time of the test run, later than the fixed
    // ones. It would win if the search went down into subfolders.
    kvoWriteFileBytes(homeDebs + QStringLiteral("sub/korvanto_5.deb"), "deeper");

    EXPECT_EQ(kvoLinuxDebFile(QString(), work, home), homeDebs + QStringLiteral("korvanto_1.0.0_amd64.deb"));
    // A file named by the first argument needs neither the package prefix nor the .deb extension;
    // that it exists is enough to come before the search.
    const QString named = root.filePath(QStringLiteral("anything.bin"));
    kvoWriteFileBytes(named, "env");
    EXPECT_EQ(kvoLinuxDebFile(named, work, home), named);
    // A named file that does not exist falls back to the search in the folders instead of ending
    // it.
    EXPECT_EQ(kvoLinuxDebFile(root.filePath(QStringLiteral("missing.deb")), work, home),
              homeDebs + QStringLiteral("korvanto_1.0.0_amd64.deb"));
    // With no named file, a work folder that does not exist and an empty home there is no
    // candidate, which is an empty optional and not an empty path.
    EXPECT_EQ(kvoLinuxDebFile(QString(), root.filePath(QStringLiteral("none")), QString()), std::nullopt);
}

TEST(AppDownloads, UpdatePageOffersThePackageForTheVisitor) {
    QTemporaryDir root;
    const QString apk = root.filePath(QStringLiteral("app-release.apk"));
    const QString deb = root.filePath(QStringLiteral("korvanto_1_amd64.deb"));
    // 50 * 1024 * 1024 bytes, which the page has to show as "50.0 MB": the size is counted in
    // steps of 1024, not 1000.
    kvoWriteFileBytes(apk, QByteArray(52'428'800, 'a'));
    kvoWriteFileBytes(deb, QByteArray(1'048'576, 'd'));
    struct Case {
        // Which packages the host can offer in this case; an empty optional means that there is
        // none of that kind.
        std::optional<QString> apk, deb;
        QByteArray agent;
        const char* contains;
        // Null when the case has no text that must be missing; the loop then skips that check.
        const char* absent;
    };
    // The first two agents name both Linux and Android: the .deb is still the main button and the
    // .apk the alternative, whatever the case of "Linux". Without a .deb the same visitor gets the
    // .apk and no "Stattdessen" line. An agent without "Linux" gets the .apk first and the .deb as
    // the alternative.
    const Case cases[] = {
        {apk, deb, "Mozilla/5.0 (Linux; Android 14)", "href=\"/korvanto.deb\">Linux-App herunterladen (.deb)",
         nullptr},
        {apk, deb, "Mozilla/5.0 (LINUX; Android 14)", "Stattdessen Android-App (.apk) laden", nullptr},
        {apk, std::nullopt, "Mozilla/5.0 (Linux; Android 14)", "app-release.apk bereit - 50.0 MB",
         "Stattdessen"},
        {apk, deb, "Mozilla/5.0 (Windows NT 10.0)", "Android-App herunterladen (.apk)", nullptr},
        {apk, deb, "Mozilla/5.0 (Windows NT 10.0)", "Stattdessen Linux-App (.deb) laden", nullptr},
        {std::nullopt, std::nullopt, "", "Keine passende App-Datei gefunden. Erst APK/DEB bauen.",
         "Stattdessen"},
        {std::nullopt, std::nullopt, "", "class=\"button disabled\"", nullptr},
    };
    for (const Case& c : cases) {
        const QByteArray html = kvoRemoteUpdatePageHtml(c.apk, c.deb, c.agent);
        EXPECT_TRUE(html.contains(c.contains)) << c.agent.toStdString() << " / " << c.contains;
        if (c.absent) {
            EXPECT_FALSE(html.contains(c.absent)) << c.contains;
        }
        EXPECT_TRUE(html.contains("<html lang=\"de\">"));
    }
}

TEST(AppDownloads, RoutesAnswerWithDownloadHeadersOrTheirNotFoundTexts) {
    KvoTestPage t;
    // Both variables name files that do not exist, and HOME and the program's path are moved into
    // the temporary folder, so that packages lying on the machine that runs the test cannot turn
    // the expected 404 answers into downloads.
    KvoScopedEnv noApk("KVO_REMOTE_APK_PATH", t.root.filePath(QStringLiteral("nothing.apk")));
    KvoScopedEnv noDeb("KVO_LINUX_DEB_PATH", t.root.filePath(QStringLiteral("nothing.deb")));
    KvoScopedEnv home("HOME", t.root.filePath(QStringLiteral("home")));
    t.programFile = t.root.filePath(QStringLiteral("bin/kvo_app"));
    kvoWait(t.page->hostServer()._startServer(true));
    ASSERT_TRUE(t.page->_serverRuns());

    std::optional<RawResponse> response = fetch("/remote.apk");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 404);
    EXPECT_EQ(response->body, QByteArray("Remote-APK nicht gefunden."));
    response = fetch("/korvanto.deb");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 404);
    EXPECT_EQ(response->body, QByteArray("Linux-DEB nicht gefunden."));
    response = fetch("/api/remote_apk");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 404);
    // A body that does not parse becomes a null value here, so the comparison fails with a
    // readable message instead of reading an empty optional.
    EXPECT_EQ(kvoParseJson(response->body).value.value_or(KvoJson()),
              KvoJson::parse(R"({"ok":false,"error":"apk_not_found"})"));

    const QString apk = t.root.filePath(QStringLiteral("app-release.apk"));
    kvoWriteFileBytes(apk, "APKBYTES");
    // The build number is kept in a text file beside the APK with the same base name. The blanks
    // around 42 check that they do not keep it from being read as a number.
    kvoWriteFileBytes(t.root.filePath(QStringLiteral("app-release.build")), " 42 ");
    // Sets the same variable again while the server is running: the next request must see the new
    // path, so the path may not be remembered from the start or from the earlier 404.
    KvoScopedEnv withApk("KVO_REMOTE_APK_PATH", apk);
    response = fetch("/remote.apk");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, QByteArray("APKBYTES"));
    EXPECT_EQ(response->header("content-type"), "application/vnd.android.package-archive");
    // The APK is offered under a fixed name, although the file on disk is called app-release.apk.
    EXPECT_EQ(response->header("content-disposition"), "attachment; filename=\"Korvanto-Android.apk\"");
    EXPECT_EQ(response->header("cache-control"), "no-cache, no-store, must-revalidate");
    EXPECT_EQ(response->header("pragma"), "no-cache");
    EXPECT_EQ(response->header("expires"), "0");
    EXPECT_EQ(response->header("content-length"), "8");

    response = fetch("/api/remote_apk");
    ASSERT_TRUE(response);
    const KvoJson info = kvoParseJson(response->body).value.value_or(KvoJson());
    EXPECT_EQ(info["name"], "Korvanto-Android.apk");
    EXPECT_EQ(info["size"], 8);
    EXPECT_EQ(info["build"], 42);
    EXPECT_EQ(info["path"], apk.toStdString());

    const QString deb = t.root.filePath(QStringLiteral("korvanto_2.0_amd64.deb"));
    kvoWriteFileBytes(deb, "DEB");
    KvoScopedEnv withDeb("KVO_LINUX_DEB_PATH", deb);
    response = fetch("/korvanto.deb");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->header("content-type"), "application/vnd.debian.binary-package");
    // Unlike the APK, the Linux package keeps its own file name, version included.
    EXPECT_EQ(response->header("content-disposition"), "attachment; filename=\"korvanto_2.0_amd64.deb\"");

    // A desktop Linux agent gets the .deb on the page. Its three bytes round down to 0.0 MB.
    response = fetch("/remote-update", "User-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\n");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->header("content-type"), "text/html; charset=utf-8");
    EXPECT_TRUE(response->body.contains("korvanto_2.0_amd64.deb bereit - 0.0 MB"));
    // The server is stopped while the page and the changed environment variables still exist; they
    // go at the end of the scope.
    kvoWait(t.page->hostServer()._stopServer());
}

// The package's file name is whatever lies in the folder: it reaches the browser as the one file
// name parameter, never as a parameter or header line of its own.
TEST(AppDownloads, PackageFileNamesCannotAddHeaderParametersOrLines) {
    KvoTestPage t;
    KvoScopedEnv noApk("KVO_REMOTE_APK_PATH", t.root.filePath(QStringLiteral("nothing.apk")));
    KvoScopedEnv home("HOME", t.root.filePath(QStringLiteral("home")));
    kvoWait(t.page->hostServer()._startServer(true));
    ASSERT_TRUE(t.page->_serverRuns());
    struct Case {
        QString fileName;
        QString savedAs; // what percent-decoding the parameter gives back
    };
    // The names try to close the quoted value, to escape the closing quote with a backslash, and
    // to start a header line. The last holds an umlaut and a literal percent sign, which must come
    // back unchanged from decoding. In the third name the CR and LF are dropped and the rest stays
    // as part of the name.
    const Case cases[] = {
        {QStringLiteral("korvanto_9\"; filename*=UTF-8''evil.sh; x=\".deb"),
         QStringLiteral("korvanto_9\"; filename*=UTF-8''evil.sh; x=\".deb")},
        {QStringLiteral("korvanto_9\\\"; x=1.deb"), QStringLiteral("korvanto_9\\\"; x=1.deb")},
        {QStringLiteral("korvanto_9\r\nSet-Cookie: a=1.deb"),
         QStringLiteral("korvanto_9Set-Cookie: a=1.deb")},
        {QString::fromUtf8("korvanto_\xc3\xa4 100%.deb"), QString::fromUtf8("korvanto_\xc3\xa4 100%.deb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        const QString deb = t.root.filePath(c.fileName);
        kvoWriteFileBytes(deb, "DEB");
        // Set anew for each name and ended with the round, while one server answers all four
        // rounds.
        KvoScopedEnv withDeb("KVO_LINUX_DEB_PATH", deb);
        const std::optional<RawResponse> response = fetch("/korvanto.deb");
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, QByteArray("DEB"));
        EXPECT_FALSE(response->hasHeader("set-cookie"));
        const KvoContentDisposition disposition =
            kvoParseContentDisposition(response->header("content-disposition"));
        EXPECT_EQ(disposition.type, "attachment");
        // A name that broke out of its quotes would show up as a second parameter, so the count is
        // checked before the first one is read.
        ASSERT_EQ(disposition.parameters.size(), 1) << response->header("content-disposition").toStdString();
        EXPECT_EQ(disposition.parameters.first().first, "filename");
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(disposition.parameters.first().second)),
                  c.savedAs);
    }
    kvoWait(t.page->hostServer()._stopServer());
}

TEST(AppDownloads, FileListHoldsTeamReferencesAndLibraryFilesOnceSortedWithoutCase) {
    KvoTestPage t;
    // This file is both in the library folder and named by the team below, so it reaches the list
    // by two ways.
    kvoWriteFileBytes(t.page->teamLibrary().localLibraryRoot() + QStringLiteral("/teams/a/C.mp3"), "c");
    kvoWriteFileBytes(t.page->teamLibrary().localLibraryRoot() + QStringLiteral("/b.mp3"), "b");
    KvoJson team = kvoTeamMap(QStringLiteral("a"), QStringLiteral("Blau"));
    // The blanks must be trimmed before duplicates are removed; otherwise this entry and the
    // library's "teams/a/C.mp3" would count as two different files.
    team["track"] = " teams/a/C.mp3 ";
    team["czTrack"] = "/abs/zaehlzeit.wav";
    // The second extra track has a blank path and must add no entry.
    team["extraTracks"] =
        KvoJson::parse(R"([{"id":"x1","name":"Jubel","track":"A.mp3"},{"id":"x2","track":" "}])");
    t.page->teamLibrary().setTeams({KvoTeam::fromJson(team)});
    kvoWait(t.page->hostServer()._startServer(true));
    ASSERT_TRUE(t.page->_serverRuns());
    const std::optional<RawResponse> response = fetch("/api/files");
    ASSERT_TRUE(response);
    const KvoJson files = kvoParseJson(response->body).value.value_or(KvoJson())["files"];
    std::vector<std::string> own;
    // The list may hold further files, so the test picks out its own names and keeps their order.
    // The comparison below then checks that order without depending on the rest.
    for (const KvoJson& file : files) {
        const std::string name = file.get<std::string>();
        if (name == "/abs/zaehlzeit.wav" || name == "A.mp3" || name == "b.mp3" || name == "teams/a/C.mp3") {
            own.push_back(name);
        }
    }
    EXPECT_EQ(own, (std::vector<std::string>{"/abs/zaehlzeit.wav", "A.mp3", "b.mp3", "teams/a/C.mp3"}))
        << files;
    // Counted in the whole list, so a second entry is found wherever it stands.
    EXPECT_EQ(std::count(files.begin(), files.end(), KvoJson("teams/a/C.mp3")), 1);
    kvoWait(t.page->hostServer()._stopServer());
}
