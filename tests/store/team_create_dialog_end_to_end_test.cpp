// A team created through the real create dialog (its QML view on a window, the picker faked) reaches
// the page's teams, the state file and the server's state document.
// With KVO_SCREENSHOT_DIR set, the dialog of a full library is saved there as a PNG file.
#include "kvo_dialog_layer_window.h"
#include "kvo_fake_file_picker.h"
#include "kvo_raw_http_client.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"

#include "server/kvo_host_server.h"
#include "store/kvo_quick_team_dialogs.h"
#include "store/kvo_team_library.h"
#include "util/kvo_json.h"
#include "util/kvo_network_env.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QQuickItem* itemNamed(QObject* root, const char* name) {
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

// A left click in the middle of the item, as a person would do it on the window.
void click(QQuickWindow& window, QQuickItem* item) {
    // A fatal assertion leaves this function only, so the test is marked as failed but carries on
    // after the call.
    ASSERT_NE(item, nullptr);
    // The window takes the click in scene coordinates: an unscaled item of 80 by 40 whose corner
    // lies at (100, 200) is hit at (140, 220). Delivery is then up to the window, so a disabled
    // button stays without effect.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

// A missing or malformed list counts as not found, so callers can pass the teams field of a
// document unchecked.
bool hasTeamNamed(const KvoJson& teams, const char* name) {
    if (!teams.is_array()) {
        return false;
    }
    for (const KvoJson& team : teams) {
        if (team.is_object() && team.value("name", std::string()) == name) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(TeamCreateDialogEndToEnd, CreatesATeamWithAPickedTrack) {
    KvoTestPage t;
    kvoWait(t.page->hostServer()._startServer(true));
    ASSERT_TRUE(t.page->_serverRuns());

    KvoDialogLayerWindow screen;
    ASSERT_NE(screen.layer, nullptr);
    QQuickWindow& window = screen.window;
    const std::unique_ptr<QQuickItem>& layer = screen.layer;

    const QString picked = t.root.path() + QStringLiteral("/picked/Sparkles Mix.mp3");
    kvoWriteFileBytes(picked, QByteArrayLiteral("not really audio"));
    KvoFakeFilePicker picker;
    picker.audioAnswers = {KvoPickedFile{picked, QStringLiteral("Sparkles Mix.mp3")}};
    KvoQuickTeamDialogs dialogs(t.clock, &picker);
    // The dialogs, and the picker they point to, are local to the test, so the create task has to
    // end before the test leaves this scope.
    dialogs.setDialogLayer(layer.get());
    t.page->setTeamDialogs(&dialogs);
    const int teamsBefore = static_cast<int>(t.page->teamLibrary().teams().size());

    // Runs up to the point where the dialog waits for an answer and then hands control back. It is
    // awaited only after the tap on save; waiting here would block, as nobody would be left to
    // fill in the dialog.
    QCoro::Task<> creating = t.page->teamLibrary().createTeamFromCoaches();
    QQuickItem* dialog = itemNamed(&dialogs, "teamCreateDialog");
    ASSERT_NE(dialog, nullptr);
    const auto typeInto = [&](const char* field, const QString& text) {
        QQuickItem* input = itemNamed(dialog, field);
        ASSERT_NE(input, nullptr) << field;
        input->setProperty("text", text);
    };
    typeInto("team-create-club-input", QStringLiteral("TSV Nord"));
    // The blanks around the name check that it is trimmed: the team is expected as Sparkles below.
    typeInto("team-create-name-input", QStringLiteral(" Sparkles "));
    typeInto("team-create-category-input", QStringLiteral("Senior"));
    window.grabWindow(); // lays the dialog out before it is tapped
    click(window, itemNamed(dialog, "team-create-pick-track"));
    EXPECT_EQ(picker.audioOpened, 1);
    // The picked track may change the layout, so the window is rendered once more before the
    // position of the save button is taken.
    window.grabWindow();
    QQuickItem* save = itemNamed(dialog, "team-create-save");
    ASSERT_TRUE(save->isEnabled());
    click(window, save);
    kvoWait(std::move(creating));

    ASSERT_EQ(static_cast<int>(t.page->teamLibrary().teams().size()), teamsBefore + 1);
    const KvoTeam team = t.page->teamLibrary().teams().last();
    EXPECT_EQ(team.name(), QStringLiteral("Sparkles"));
    EXPECT_EQ(team.club(), QStringLiteral("TSV Nord"));
    EXPECT_EQ(team.category(), QStringLiteral("Senior"));
    // The picked file was copied into the library and is referenced from there.
    EXPECT_TRUE(team.track().startsWith(QStringLiteral("teams/"))) << team.track().toStdString();
    // The track path is relative to the library root, so the root goes in front of it. Comparing
    // the bytes shows that the copy has the content of the picked file.
    EXPECT_EQ(kvoReadFileBytes(t.page->teamLibrary().localLibraryRoot() + QLatin1Char('/') + team.track()),
              QByteArrayLiteral("not really audio"));

    // Read without a further wait: the state file must already be written when the create task
    // ends.
    const KvoJsonResult saved = kvoReadJsonFile(t.stateFile());
    ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
    EXPECT_TRUE(hasTeamNamed((*saved.value)["teams"], "Sparkles"))
        << kvoJsonCompact(*saved.value).toStdString();

    RawHttpClient client(kvoServerPort());
    client.send(rawRequest("GET", "/api/state"));
    const std::optional<RawResponse> response = client.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    const KvoJsonResult document = kvoParseJson(response->body);
    ASSERT_TRUE(document.ok());
    EXPECT_TRUE(hasTeamNamed((*document.value)["teams"], "Sparkles")) << response->body.toStdString();

    // The dialog has gone from the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An object given to deleteLater lives until its posted event is handled; the call above
    // handles it at once, so a closed dialog can no longer be found here.
    EXPECT_EQ(itemNamed(&dialogs, "teamCreateDialog"), nullptr);
    kvoWait(t.page->hostServer()._stopServer());
}

TEST(TeamCreateDialogEndToEnd, AFullLibrarySaysSoInTheDialogAndCreatesNothing) {
    KvoTestPage t;
    KvoTeamList full;
    // Fills the list to exactly the limit of 300 with the ids t0 to t299; the next team would be
    // the 301st.
    for (int i = 0; i < 300; ++i) {
        full.append(KvoTeam::fromJson(KvoJson{{"id", "t" + std::to_string(i)}, {"name", "T"}}));
    }
    t.page->teamLibrary().setTeams(full);
    KvoDialogLayerWindow screen;
    ASSERT_NE(screen.layer, nullptr);
    const QString picked = t.root.path() + QStringLiteral("/picked/Sparkles Mix.mp3");
    kvoWriteFileBytes(picked, QByteArrayLiteral("not really audio"));
    KvoFakeFilePicker picker;
    picker.audioAnswers = {KvoPickedFile{picked, QStringLiteral("Sparkles Mix.mp3")}};
    KvoQuickTeamDialogs dialogs(t.clock, &picker);
    dialogs.setDialogLayer(screen.layer.get());
    t.page->setTeamDialogs(&dialogs);

    QCoro::Task<> creating = t.page->teamLibrary().createTeamFromCoaches();
    // A QPointer turns null by itself when the dialog is destroyed, which lets the later check ask
    // for it without touching a dead object.
    const QPointer<QQuickItem> dialog = itemNamed(&dialogs, "teamCreateDialog");
    ASSERT_FALSE(dialog.isNull());
    for (const auto& [field, text] :
         {std::pair{"team-create-club-input", "TSV Nord"}, std::pair{"team-create-name-input", "Sparkles"},
          std::pair{"team-create-category-input", "Senior"}}) {
        QQuickItem* input = itemNamed(dialog, field);
        ASSERT_NE(input, nullptr) << field;
        input->setProperty("text", QString::fromUtf8(text));
    }
    screen.window.grabWindow();
    click(screen.window, itemNamed(dialog, "team-create-pick-track"));
    const QImage shown = screen.window.grabWindow();
    if (const QString folder = qEnvironmentVariable("KVO_SCREENSHOT_DIR"); !folder.isEmpty()) {
        shown.save(folder + QStringLiteral("/team-create-at-cap.png"));
    }

    QQuickItem* cap = itemNamed(dialog, "team-create-cap");
    ASSERT_NE(cap, nullptr);
    EXPECT_TRUE(cap->isVisible());
    EXPECT_EQ(
        cap->property("text").toString(),
        QStringLiteral("Die Bibliothek hält schon 300 Teams (höchstens 300). Lösche Teams, die du nicht "
                       "mehr brauchst, um ein neues anzulegen."));
    QQuickItem* save = itemNamed(dialog, "team-create-save");
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled()) << "every field is filled, but the library is full";
    // Taps the disabled button all the same. Had the tap closed the dialog, the deferred delete
    // sent next would destroy it and the QPointer would be null.
    click(screen.window, save);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(dialog.isNull()) << "the dialog stays open";
    // Cancelling gives the create task its answer; without it the task would stay suspended in the
    // open dialog.
    click(screen.window, itemNamed(dialog, "team-create-cancel"));
    kvoWait(std::move(creating));
    EXPECT_EQ(t.page->teamLibrary().teams().size(), 300);
    // The picked file is copied only for a team that is really created, so a cancelled one leaves
    // no teams folder behind.
    EXPECT_FALSE(QFileInfo::exists(t.page->teamLibrary().localLibraryRoot() + QStringLiteral("/teams")));
}
