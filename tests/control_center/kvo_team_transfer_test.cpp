// Sending and receiving teams on pages of this process: the send dialog's address and copy, and
// the receive path through a scripted sender (package, error answers, a cap, a stall, a page
// closed meanwhile).
#include "control_center/kvo_team_package_dialogs.h"
#include "control_center/kvo_team_packages.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "main/desktop_page_state.h"
#include "model/kvo_team.h"
#include "server/kvo_host_server.h"
#include "store/kvo_paths.h"
#include "store/kvo_team_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// Answers the scanner and the preview as the test set, and keeps the send dialogs it was shown.
class TransferFakeDialogs final : public KvoTeamPackageDialogs {
public:
    std::optional<QString> scanned;
    // True accepts the import and false declines it; a test sets this before it starts the
    // receive.
    std::optional<bool> previewAnswer = true;
    // Counts up and is not reset between the rows of a test, so a 0 after several receives means
    // that none of them got as far as the preview.
    int previews = 0;
    QList<KvoTeamSendDialogModel> sent;
    // Kept beyond the dialog's end, so a test can call it later as a press of the copy button
    // would.
    std::function<void()> copy;
    QCoro::Task<std::optional<bool>> confirmImport(KvoTeamImportPreview) override {
        ++previews;
        co_return std::optional<bool>(previewAnswer);
    }
    QCoro::Task<> showSendTeams(KvoTeamSendDialogModel model, std::function<void()> copyAddress) override {
        sent.append(model);
        copy = std::move(copyAddress);
        // Returning at once acts like a dialog closed immediately, so the task that opened it runs
        // to its end without user input.
        co_return;
    }
    QCoro::Task<std::optional<QString>> scanTeamSender() override {
        co_return std::optional<QString>(scanned);
    }
};

// A sender on loopback that answers every request with `answer`; with `stall` it sends that much
// and keeps the connection open without another byte.
class TransferScriptedSender {
public:
    TransferScriptedSender() {
        // Port 0 lets the system choose a free port, which address() then reports. A fatal ASSERT
        // cannot be used in a constructor, hence the EXPECT.
        EXPECT_TRUE(m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this]() {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() {
                    m_received += socket->readAll();
                    // The request head may arrive in several reads, so the bytes are gathered
                    // until the blank line that ends it. The flag lets one instance write its
                    // answer only once, which is why each receive in these tests builds its own
                    // sender.
                    if (!m_received.contains("\r\n\r\n") || m_answered) {
                        return;
                    }
                    m_answered = true;
                    // Runs before the first byte of the answer is written, so a hook that closes
                    // the page does so while the download is still waiting.
                    if (onRequest) {
                        onRequest();
                    }
                    socket->write(answer);
                    if (!stall) {
                        // Qt writes out pending bytes before it closes the socket. For an answer
                        // without a Content-Length, this close is what marks the end of the body.
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }

    // With `withLength` false the head says nothing of the size, so the receiver can notice a body
    // that is too large only while it reads.
    static QByteArray response(int status, const QByteArray& body, bool withLength = true) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nConnection: close\r\n";
        if (withLength) {
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        }
        return head + "\r\n" + body;
    }
    // Has no scheme and no path, so a receive that uses it also goes through the address
    // normalising.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    QByteArray requestLine() const { return m_received.left(m_received.indexOf("\r\n")); }

    // Read when the request head is complete, not at construction, so it and `stall` must be set
    // before the receive starts.
    QByteArray answer;
    bool stall = false;
    std::function<void()> onRequest;

private:
    QTcpServer m_server;
    QByteArray m_received;
    bool m_answered = false;
};

struct TeamTransferPages : ::testing::Test {
    KvoTestPage t;
    TransferFakeDialogs dialogs;
    QStringList snackbars;

    void SetUp() override {
        page().setTeamPackageDialogs(&dialogs);
        // Keeps every message in order and ignores the signal's number; tests with several cases
        // clear the list before each one.
        QObject::connect(&page(), &KorvantoDesktopPageState::snackBarRequested,
                         [this](const QString& text, int) { snackbars.append(text); });
    }

    KorvantoDesktopPageState& page() { return *t.page; }
    QString incoming() const { return kvoDataRoot() + QStringLiteral("/incoming"); }

    void setTeams(KorvantoDesktopPageState& target, const KvoJson& teams) {
        KvoTeamList list;
        for (const KvoJson& team : teams) {
            list.append(KvoTeam::fromJson(team));
        }
        target.teamLibrary().setTeams(list);
        // An empty list gets no current id; otherwise the first team becomes the current one.
        target.teamLibrary().setCurrentId(list.isEmpty() ? std::nullopt
                                                         : std::optional<QString>(list.first().id()));
    }

    // Runs a page task to its end; the fake clock moves 50 ms on every idle turn.
    template <typename T> T runTransfer(QCoro::Task<T> task) {
        // Time on the page's clock passes only through these steps, so a wait of 30 s on it takes
        // 30000 / 50 = 600 idle turns and not half a minute of real time.
        return kvoWaitWhileIdling(std::move(task), [this]() { t.clock.advance(50); });
    }

    bool loggedTransfer(const QString& text) const {
        for (const QString& line : t.page->_logs) {
            // Compares only what follows the closing bracket, so the changing prefix of a log line
            // does not matter, while the message itself must match to its end.
            if (line.endsWith(QStringLiteral("] ") + text)) {
                return true;
            }
        }
        return false;
    }

    // Hidden files count as leftovers too. A folder that does not exist lists as empty and so also
    // passes.
    QStringList leftovers() const { return QDir(incoming()).entryList(QDir::Files | QDir::Hidden); }
};

// A package of the sender page's team "a" with its song, as the server route builds it.
QByteArray kvoTransferPackageOf(KvoTestPage& sender, const QByteArray& song) {
    // The song has to be on disk before the package is built, at the path that team "a" names
    // relative to the library root.
    kvoWriteFileBytes(
        sender.page->teamLibrary().localLibraryRoot() + QStringLiteral("/teams/A/main/song.mp3"), song);
    KvoTeamList list;
    list.append(KvoTeam::fromJson(KvoJson{{"id", "a"}, {"name", "A"}, {"track", "teams/A/main/song.mp3"}}));
    // A second team that is not asked for below, so a receiver that ends up with one team shows
    // that the package held only the selection.
    list.append(KvoTeam::fromJson(KvoJson{{"id", "b"}, {"name", "B"}}));
    sender.page->teamLibrary().setTeams(list);
    KvoBuiltTeamPackage built =
        kvoWait(sender.page->_teamPackages->_buildTeamPackage(QStringList{QStringLiteral("a")}));
    return built.file->readAll();
}

} // namespace

TEST_F(TeamTransferPages, sendingShowsThePackageAddressAndCopiesTheAddressNotThePayload) {
    setTeams(
        page(),
        KvoJson{{{"id", "a"}, {"name", "A"}}, {{"id", "b"}, {"name", "B"}}, {{"id", "c d"}, {"name", "C"}}});
    // An empty selection ends with a snackbar, before any dialog is shown.
    runTransfer(page()._teamPackages->_openSendTeamsDialog({}));
    EXPECT_EQ(snackbars, QStringList{QStringLiteral("Keine Teams zum Senden ausgewählt.")});
    EXPECT_TRUE(dialogs.sent.isEmpty());

    // Proves that the server is not running yet, so the send below must have started it by itself.
    runTransfer(page().hostServer()._refreshQrHostInfo());
    EXPECT_EQ(page()._shortcutNoticeText, QStringLiteral("Server läuft nicht"));

    // The padded " a " has to arrive as teamId=a, and the ids must keep the order in which they
    // were selected, not that of the library.
    runTransfer(page()._teamPackages->_openSendTeamsDialog({QStringLiteral("c d"), QStringLiteral(" a ")}));
    ASSERT_TRUE(page()._serverRuns()) << page()._logs.join(QLatin1Char('\n')).toStdString();
    // The send dialog refreshed the advertised address first: the server is bound to 127.0.0.1.
    EXPECT_TRUE(loggedTransfer(QStringLiteral("QR-IP aktualisiert: 127.0.0.1:8000 -> ") +
                               page().hostServer().hostAddressText()) ||
                loggedTransfer(QStringLiteral("QR-IP geprüft: ") + page().hostServer().hostAddressText()))
        << page()._logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(page().hostServer().hostAddressText().startsWith(QStringLiteral("127.0.0.1:")));
    ASSERT_EQ(dialogs.sent.size(), 1);
    QString base = page().hostServer().hostUrl();
    // Drops one trailing slash if there is one, so that appending "/api/..." does not produce two.
    base.chop(base.endsWith(QLatin1Char('/')) ? 1 : 0);
    EXPECT_TRUE(base.startsWith(QStringLiteral("http://127.0.0.1:"))) << base.toStdString();
    const QString subset = base + QStringLiteral("/api/team_package?teamId=c%20d&teamId=a");
    EXPECT_EQ(dialogs.sent[0].address, subset);
    EXPECT_EQ(dialogs.sent[0].teamCount, 2);
    // The host name is put in unescaped, so this comparison holds only for a name that needs no
    // JSON escaping.
    EXPECT_EQ(dialogs.sent[0].payload,
              QStringLiteral(R"({"type":"korvanto-team-sender","version":1,"url":")") + subset +
                  QStringLiteral(R"(","hostName":")") + page().hostServer().hostName() +
                  QStringLiteral(R"(","teamCount":2})"));
    dialogs.copy();
    EXPECT_EQ(t.clipboard, subset);
    EXPECT_EQ(snackbars.last(), QStringLiteral("Transfer-Adresse kopiert."));

    // All three ids in another order than the library's: the address has no query, yet the team
    // count still says 3.
    runTransfer(page()._teamPackages->_openSendTeamsDialog(
        {QStringLiteral("b"), QStringLiteral("c d"), QStringLiteral("a")}));
    ASSERT_EQ(dialogs.sent.size(), 2);
    EXPECT_EQ(dialogs.sent[1].address, base + QStringLiteral("/api/team_package"));
    EXPECT_EQ(dialogs.sent[1].teamCount, 3);
    // The server keeps running after the send dialog has closed, so the test stops it itself.
    kvoWait(page().hostServer()._stopServer());
}

TEST_F(TeamTransferPages, aServerThatCannotStartGivesItsSnackbarAndNoDialog) {
    // Holds its port until the test ends. The page's server is pointed at that same port by the
    // environment variable, so it cannot bind. The listener must come first, because its port
    // number is known only after listen().
    QTcpServer occupying;
    ASSERT_TRUE(occupying.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    KvoScopedEnv port("KVO_SERVER_PORT", QString::number(occupying.serverPort()));
    setTeams(page(), KvoJson{{{"id", "a"}, {"name", "A"}}});
    runTransfer(page()._teamPackages->_openSendTeamsDialog({QStringLiteral("a")}));
    EXPECT_FALSE(page()._serverRuns());
    EXPECT_TRUE(dialogs.sent.isEmpty());
    EXPECT_TRUE(snackbars.contains(QStringLiteral("Der lokale Transfer-Server konnte nicht starten.")))
        << snackbars.join(QLatin1Char('|')).toStdString();
}

TEST_F(TeamTransferPages, aReceivedPackageBringsItsTeamAndMediaAndLeavesNoTemporaryFile) {
    KvoTestPage sender;
    const QByteArray song(300000, 's');
    TransferScriptedSender server;
    server.answer = TransferScriptedSender::response(200, kvoTransferPackageOf(sender, song));
    // Blanks around the text, a foreign path and a query: the request line checked below shows
    // that only the query survives the normalising.
    dialogs.scanned = QStringLiteral("  ") + server.address() + QStringLiteral("/coach/?teamId=a  ");
    QList<double> loaded;
    // Collects the progress value only while the bubble shows the download text, so progress of
    // later steps is not mixed in.
    QObject::connect(&page(), &KorvantoDesktopPageState::stateChanged, [this, &loaded]() {
        if (page()._exportProgressShown &&
            page()._exportProgressText == QStringLiteral("Team-Paket wird geladen")) {
            loaded.append(page()._exportProgressValue);
        }
    });
    runTransfer(page()._teamPackages->_openReceiveTeamsDialog());
    ASSERT_FALSE(loaded.isEmpty()) << "the bubble shows the share of the declared length";
    // The last share is exactly 1.0 when the bytes received equal the declared Content-Length.
    EXPECT_EQ(loaded.last(), 1.0);
    EXPECT_EQ(server.requestLine(), QByteArray("GET /api/team_package?teamId=a HTTP/1.1"));
    EXPECT_EQ(dialogs.previews, 1);
    ASSERT_EQ(page().teamLibrary().teams().size(), 1) << page()._logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(page().teamLibrary().teams().first().name(), QStringLiteral("A"));
    // The song must land under the receiver's own library root at the same relative path it had at
    // the sender.
    QFile copied(page().teamLibrary().localLibraryRoot() + QStringLiteral("/teams/A/main/song.mp3"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), song);
    EXPECT_TRUE(
        loggedTransfer(QStringLiteral("Team-ZIP importiert (Direkttransfer 127.0.0.1): 1 Teams, 1 Dateien")));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(page()._exportProgressShown);
}

TEST_F(TeamTransferPages, failedReceivesSayWhyAndChangeNothing) {
    struct Case {
        const char* what;
        // A null answer stands for a valid package with status 200. The declined preview needs
        // that, since the preview is reached only after a good download.
        QByteArray answer;
        const char* scanned; // empty: the scripted sender's address
        std::optional<bool> preview;
        const char* snackbar; // empty: none
    };
    const Case cases[] = {
        {"404", TransferScriptedSender::response(404, "Team nicht gefunden"), "", true,
         "Empfangen fehlgeschlagen: HTTP 404: Team nicht gefunden"},
        {"500", TransferScriptedSender::response(500, "kaputt"), "", true,
         "Empfangen fehlgeschlagen: HTTP 500: kaputt"},
        {"receiver payload",
         {},
         R"({"type":"korvanto-team-receiver","url":"127.0.0.1"})",
         true,
         "Sender-IP oder Transfer-Adresse ist ungültig."},
        {"not a package", TransferScriptedSender::response(200, "kein zip"), "", true,
         "Empfangen fehlgeschlagen: "},
        {"declined preview", {}, "", false, ""},
    };
    KvoTestPage sender;
    const QByteArray package = kvoTransferPackageOf(sender, QByteArray(1000, 'x'));
    // All rows run on the same page, so the library must still be empty after each one; a team
    // imported by one row would fail the rows after it too.
    for (const Case& c : cases) {
        snackbars.clear();
        TransferScriptedSender server;
        // Tests for null and not for empty, so a row could still script an answer of zero bytes.
        server.answer = c.answer.isNull() ? TransferScriptedSender::response(200, package) : c.answer;
        dialogs.scanned = QByteArray(c.scanned).isEmpty() ? server.address() : QString::fromUtf8(c.scanned);
        dialogs.previewAnswer = c.preview;
        runTransfer(page()._teamPackages->_openReceiveTeamsDialog());
        EXPECT_TRUE(page().teamLibrary().teams().isEmpty()) << c.what;
        if (QByteArray(c.snackbar).isEmpty()) {
            EXPECT_TRUE(snackbars.isEmpty()) << c.what << snackbars.join(QLatin1Char('|')).toStdString();
        } else {
            ASSERT_EQ(snackbars.size(), 1) << c.what;
            // Only the beginning is compared, because the "not a package" row leaves the reason
            // after the colon open.
            EXPECT_TRUE(snackbars.first().startsWith(QString::fromUtf8(c.snackbar)))
                << c.what << " " << snackbars.first().toStdString();
        }
        EXPECT_TRUE(leftovers().isEmpty()) << c.what;
    }
    // The log is not cleared between the rows, so the entry from the first one can still be found
    // here.
    EXPECT_TRUE(
        loggedTransfer(QStringLiteral("Team-Paket empfangen fehlgeschlagen: HTTP 404: Team nicht gefunden")));
}

TEST_F(TeamTransferPages, aBodyOverTheCapOrOneThatStallsFailsAndLeavesNoTemporaryFile) {
    struct Case {
        const char* what;
        QByteArray answer;
        bool stall;
        const char* error;
    };
    const QByteArray big(5000, 'z');
    // With the cap of 1000 bytes, the first row can be refused by its declared 5000 and the second
    // only by counting what arrives. The stalled row declares 900 and sends 100, both under the
    // cap, so only the silence can end it.
    const Case cases[] = {
        {"declared above the cap", TransferScriptedSender::response(200, big), false,
         "Team-Paket ist zu groß"},
        {"undeclared above the cap", TransferScriptedSender::response(200, big, false), false,
         "Team-Paket ist zu groß"},
        {"stalled", "HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\n" + QByteArray(100, 'p'), true,
         "Keine Daten vom Sender seit 30 s"},
    };
    // Set once before the loop and valid for all rows; the receiving side reads it, and the
    // scripted sender knows nothing of it.
    page()._teamPackages->downloadLimits.maxBytes = 1000;
    for (const Case& c : cases) {
        snackbars.clear();
        TransferScriptedSender server;
        server.answer = c.answer;
        server.stall = c.stall;
        dialogs.scanned = server.address();
        runTransfer(page()._teamPackages->_openReceiveTeamsDialog());
        ASSERT_EQ(snackbars.size(), 1) << c.what;
        EXPECT_EQ(snackbars.first().toStdString(), std::string("Empfangen fehlgeschlagen: ") + c.error)
            << c.what;
        EXPECT_TRUE(leftovers().isEmpty()) << c.what << leftovers().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(dialogs.previews, 0) << c.what;
    }
}

TEST_F(TeamTransferPages, aPageClosedDuringTheDownloadImportsNothing) {
    KvoTestPage sender;
    TransferScriptedSender server;
    server.answer = TransferScriptedSender::response(200, kvoTransferPackageOf(sender, QByteArray(100, 'q')));
    // The page is disposed once the request has arrived and before the answer is written, so a
    // complete and valid package reaches a page that is already closed.
    server.onRequest = [this]() { page().dispose(); };
    dialogs.scanned = server.address();
    // The task has to finish although its page is gone; if it did not, this wait would not see its
    // end.
    runTransfer(page()._teamPackages->_openReceiveTeamsDialog());
    EXPECT_FALSE(page()._mounted);
    EXPECT_EQ(dialogs.previews, 0);
    EXPECT_TRUE(page().teamLibrary().teams().isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
}
