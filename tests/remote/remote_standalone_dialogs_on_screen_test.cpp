// The standalone copy's two questions as the remote page shows them on its dialog layer: the
// checklist of host teams and the upload offer, answered by clicks and by a tap outside; and when a
// question that comes unasked may show.
#include "kvo_dialog_layer_window.h"
#include "kvo_fake_clock.h"
#include "kvo_task_wait.h"
#include "kvo_visible_texts.h"

#include "remote/kvo_quick_remote_dialogs.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The base class is built first, so its layer exists when the constructor hands it to the dialogs.
// Members are destroyed before the base, so the dialogs also go before the layer they draw on.
struct StandaloneDialogsWindow : KvoDialogLayerWindow {
    StandaloneDialogsWindow() { dialogs.setDialogLayer(layer.get()); }
    // Searches afresh on each call, so a null result tells that no such item is on the layer at
    // that moment; the upload test uses this to see its dialog close.
    QQuickItem* named(const char* name) const {
        return findBelow(layer.get(), QString::fromLatin1(name));
    }
    // Goes depth first through the visual children: a child is compared before its own
    // descendants, and the first match wins if a name occurs twice. The starting item itself is
    // not compared.
    static QQuickItem* findBelow(QQuickItem* from, const QString& name) {
        for (QQuickItem* child : from->childItems()) {
            if (child->objectName() == name) {
                return child;
            }
            if (QQuickItem* found = findBelow(child, name)) {
                return found;
            }
        }
        return nullptr;
    }
    void click(QQuickItem* item) {
        // A failed assertion leaves only this function. The test is marked as failed, but its
        // caller carries on with the next line.
        ASSERT_NE(item, nullptr);
        // Rendering a frame makes Qt Quick lay out its items, so that the size and position read
        // next are those of the dialog as shown.
        window.grabWindow();
        const QPointF point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, point.toPoint(), 1000);
    }

    KvoQuickRemoteDialogs dialogs;
};

// The single letters are the ids that the tests pass in and get back as the chosen set; the names,
// such as "Team A", are only for display.
KvoTeamList standaloneDialogTeams() {
    KvoTeamList teams;
    for (const char* id : {"A", "B", "C"}) {
        teams.append(KvoTeam::fromJson(KvoJson{{"id", id}, {"name", std::string("Team ") + id}}));
    }
    return teams;
}

} // namespace

TEST(RemoteStandaloneDialogsOnScreen, UploadOfferAnswersByItsButtonsAndATapOutside) {
    const struct {
        const char* name;
        const char* target; // none: a tap outside the card
        bool answer;
    } cases[] = {
        {"transfer", "remote-confirm-yes", true},
        {"keep the server's", "remote-confirm-no", false},
        {"tap outside", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so that a dialog of the case before can't be found by
        // mistake.
        StandaloneDialogsWindow w;
        // The question is left unawaited, because the test itself has to give the answer. The
        // dialog is looked up right after this call with no event loop in between, so it must be
        // on the layer when the call returns.
        QCoro::Task<bool> asking = w.dialogs.askStandaloneUpload(QStringLiteral("Standalone-Änderungen gefunden"),
                                                                 QStringLiteral("Auf den Server übertragen?"));
        QQuickItem* dialog = w.named("remoteConfirmDialog");
        ASSERT_NE(dialog, nullptr);
        w.window.grabWindow();
        const QStringList texts = kvoVisibleTextsBelow(dialog);
        // The first two texts are the title and message passed in above; the last two are not
        // passed in, so the dialog has to supply them.
        for (const char* text : {"Standalone-Änderungen gefunden", "Auf den Server übertragen?", "Server behalten",
                                 "Auf Server übertragen"}) {
            EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
        }
        if (c.target) {
            w.click(w.named(c.target));
        } else {
            w.window.grabWindow();
            QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(6, 6), 1000);
        }
        EXPECT_EQ(kvoWait(std::move(asking)), c.answer);
        // The answer may arrive before the dialog has left the layer, so its disappearance is
        // polled for.
        EXPECT_TRUE(kvoRunUntil([&w] { return w.named("remoteConfirmDialog") == nullptr; }, 20000))
            << "the dialog closes";
    }
}

TEST(RemoteStandaloneDialogsOnScreen, ChecklistReturnsTheChosenTeamsOrNothingForLater) {
    {
        StandaloneDialogsWindow w;
        // A and C start out checked and B does not. Clicking C unchecks it, so confirming returns
        // just A.
        QCoro::Task<std::optional<QSet<QString>>> asking = w.dialogs.askStandaloneTeams(
            standaloneDialogTeams(), QSet<QString>{QStringLiteral("A"), QStringLiteral("C")}, QStringLiteral("Halle"));
        ASSERT_NE(w.named("remoteStandaloneTeamsPopup"), nullptr);
        w.window.grabWindow();
        EXPECT_TRUE(kvoVisibleTextsBelow(w.named("remoteStandaloneTeamsPopup"))
                        .contains(QStringLiteral("Teams für Standalone laden")));
        w.click(w.named("standalone-team-C"));
        w.click(w.named("standalone-teams-confirm"));
        EXPECT_EQ(kvoWait(std::move(asking)), (QSet<QString>{QStringLiteral("A")}));
    }
    {
        StandaloneDialogsWindow w;
        // Starts with nothing checked. The expected result is still nullopt and not an empty set:
        // putting the question off differs from choosing no team.
        QCoro::Task<std::optional<QSet<QString>>> asking =
            w.dialogs.askStandaloneTeams(standaloneDialogTeams(), {}, QStringLiteral("Halle"));
        w.click(w.named("standalone-teams-later"));
        EXPECT_EQ(kvoWait(std::move(asking)), std::nullopt);
    }
    {
        StandaloneDialogsWindow w;
        QCoro::Task<std::optional<QSet<QString>>> asking =
            w.dialogs.askStandaloneTeams(standaloneDialogTeams(), {}, QStringLiteral("Halle"));
        w.window.grabWindow();
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(3, 3), 1000);
        EXPECT_EQ(kvoWait(std::move(asking)), std::nullopt) << "a tap outside is \"Später\"";
    }
}

namespace {

// Runs the wait of an unasked question unawaited and tells whether it has ended.
struct UnaskedQuestionWait {
    // Building the object starts the wait at once, so the order of this line and the clock steps
    // or taps in a test matters.
    explicit UnaskedQuestionWait(KvoQuickRemoteDialogs& dialogs) : running(run(dialogs.untilNoDialogShows(), ended)) {}
    // Static and with parameters by value, so that the suspended coroutine holds its own share of
    // the flag and doesn't depend on the struct's address.
    static QCoro::Task<> run(QCoro::Task<> waiting, std::shared_ptr<bool> ended) {
        co_await std::move(waiting);
        *ended = true;
    }
    // After the event loop ran what was due.
    bool over() {
        // Resuming one coroutine can queue work for the next, so a single pass might be too few.
        // The number of passes is fixed, so that a wait still pending gives false instead of
        // blocking the test.
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::processEvents();
        }
        return *ended;
    }
    // Must stay declared before the task: members are initialised in this order, and the task's
    // initialiser copies this pointer.
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    QCoro::Task<> running;
};

} // namespace

// A question nobody asked waits until nothing lies over the page and the screen has gone untouched
// for two seconds on the page's clock: each touch starts the two seconds over, a finger held down
// holds it back however long, and so does a menu card or a dialog that is open.
TEST(RemoteStandaloneDialogsOnScreen, AnUnaskedQuestionWaitsForAQuietScreenWithNothingOpen) {
    // Declared before the window and thus destroyed after it, so the dialogs never outlive the
    // clock they were given. The blocks below share both, so the time of the last touch carries
    // over from one to the next.
    KvoFakeClock clock;
    StandaloneDialogsWindow w;
    w.dialogs.setClock(clock);
    {
        SCOPED_TRACE("never touched, nothing open");
        UnaskedQuestionWait wait(w.dialogs);
        EXPECT_TRUE(wait.over());
    }
    {
        SCOPED_TRACE("a tap, then another 1.5 s later");
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(500, 400), 1000);
        UnaskedQuestionWait wait(w.dialogs);
        clock.advance(1500);
        EXPECT_FALSE(wait.over());
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(500, 400), 1000);
        // This is 3499 ms after the first tap but only 1999 ms after the second, so a wait
        // counting from the first would already have ended.
        clock.advance(1999);
        EXPECT_FALSE(wait.over()) << "the second tap starts the two seconds over";
        clock.advance(1);
        EXPECT_TRUE(wait.over());
    }
    {
        SCOPED_TRACE("a finger held down");
        QTest::mousePress(&w.window, Qt::LeftButton, {}, QPoint(500, 400), 1000);
        UnaskedQuestionWait wait(w.dialogs);
        clock.advance(10'000);
        EXPECT_FALSE(wait.over());
        // The two seconds count from the release; the ten seconds of holding don't shorten them.
        QTest::mouseRelease(&w.window, Qt::LeftButton, {}, QPoint(500, 400), 1000);
        clock.advance(1999);
        EXPECT_FALSE(wait.over());
        clock.advance(1);
        EXPECT_TRUE(wait.over());
    }
    {
        SCOPED_TRACE("a menu card over the page");
        w.dialogs.setPageCovered(true);
        UnaskedQuestionWait wait(w.dialogs);
        clock.advance(10'000);
        EXPECT_FALSE(wait.over());
        // Uncovering the page is no touch. The last one is more than ten seconds back, so the wait
        // ends without the clock moving on.
        w.dialogs.setPageCovered(false);
        EXPECT_TRUE(wait.over());
    }
    {
        SCOPED_TRACE("a dialog the coach is answering");
        QCoro::Task<bool> asking = w.dialogs.askStandaloneUpload(QStringLiteral("Frage"), QStringLiteral("Text"));
        UnaskedQuestionWait wait(w.dialogs);
        clock.advance(10'000);
        EXPECT_FALSE(wait.over());
        // This click does two things: it closes the question that held the wait back, and it
        // starts the two seconds over.
        w.click(w.named("remote-confirm-no"));
        EXPECT_FALSE(kvoWait(std::move(asking)));
        clock.advance(1999);
        EXPECT_FALSE(wait.over()) << "the answering tap counts as a touch";
        clock.advance(1);
        EXPECT_TRUE(wait.over());
    }
}
