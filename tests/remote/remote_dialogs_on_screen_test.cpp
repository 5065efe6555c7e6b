// The remote page's dialogs as their QML views on a window's dialog layer: the name dialog, the
// server switch page, and the QR connect, whose camera sees the host's QR card.
#include "kvo_dialog_layer_window.h"
#include "kvo_fake_clock.h"
#include "kvo_task_wait.h"
#include "kvo_visible_texts.h"

#include "remote/kvo_quick_remote_dialogs.h"
#include "remote/kvo_remote_identity.h"
#include "remote/kvo_remote_page_state.h"
#include "remote/kvo_server_scanner_page_state.h"
#include "remote/kvo_server_selection_page_state.h"
#include "server/kvo_http_handler.h"
#include "server/kvo_http_server.h"
#include "store/kvo_preferences.h"
#include "util/kvo_http_client.h"

#include <QPointer>
#include <QSize>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

namespace {

// An item below the root by its objectName, through the visual children (a Repeater's delegates
// included).
QQuickItem* remoteDialogsItemBelow(QQuickItem* root, const QString& name) {
    // The search goes depth first and compares a child before its subtree, so the first match in
    // that order wins. The root itself is not compared.
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name) {
            return child;
        }
        if (QQuickItem* found = remoteDialogsItemBelow(child, name)) {
            return found;
        }
    }
    return nullptr;
}

struct RemoteDialogsWindow : KvoDialogLayerWindow {
    // The layer belongs to the base struct, so it exists before this runs. The dialogs are a
    // member here and are destroyed before the base's window and layer.
    RemoteDialogsWindow() { dialogs.setDialogLayer(layer.get()); }
    void click(QQuickItem* item) {
        // Grabbing renders a frame, which brings the layout up to date before the item's centre is
        // read. The item must not be null.
        window.grabWindow();
        const QPointF point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, point.toPoint(), 1000);
    }
    // Looks through the object tree and returns the first match, visible or not, or null if there
    // is none.
    QQuickItem* named(const QString& name) { return dialogs.findChild<QQuickItem*>(name); }

    KvoQuickRemoteDialogs dialogs;
};

// Frames of one image, delivered again and again like a camera pointed at it.
class RemoteDialogsStillCamera final : public KvoQrFrameSource {
public:
    explicit RemoteDialogsStillCamera(QImage image) : m_image(std::move(image)) {
        // Nothing is delivered until start; from then on the same image arrives about every 30 ms
        // until stop.
        m_timer.setInterval(30);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Q_EMIT frameArrived(m_image); });
    }
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }

private:
    QImage m_image;
    QTimer m_timer;
};

// A host that answers every state request with a small document.
class RemoteDialogsHost final : public KvoHttpHandler {
public:
    explicit RemoteDialogsHost(KvoClock& clock) : m_server(*this, clock) {
        // Port 0 lets the system pick a free port, so the base address can only be built after the
        // start. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
        // constructor.
        EXPECT_TRUE(m_server.start(QHostAddress(QStringLiteral("127.0.0.4")), 0));
        base = QStringLiteral("http://127.0.0.4:%1").arg(m_server.serverPort());
    }
    QString base;
    int requests = 0;
    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest) override {
        ++requests;
        co_return KvoHttpServerResponse::json(
            KvoJson{{"serverKind", "sarn-native"}, {"hostName", "Halle"}, {"teams", KvoJson::array()}});
    }

private:
    // Declared last, so the server is destroyed before the fields that its handler uses.
    KvoHttpServer m_server;
};

} // namespace

TEST(RemoteDialogsOnScreen, NameDialogSavesOnlyATrimmedName) {
    RemoteDialogsWindow w;
    // A QCoro task runs at once up to its first wait, so the dialog can be looked up right after
    // this call. The task stays unfinished until the dialog is answered.
    QCoro::Task<std::optional<QString>> asking = w.dialogs.askRemoteName();
    QQuickItem* dialog = w.named(QStringLiteral("remoteNameDialog"));
    ASSERT_NE(dialog, nullptr);
    w.window.grabWindow();
    const QStringList texts = kvoVisibleTextsBelow(dialog);
    for (const char* text :
         {"Remote benennen", "Gib diesem Gerät einen Namen, damit es am Server eindeutig angezeigt wird.",
          "Remote-Name", "z.B. Tablet Trainer 1", "Abbrechen", "Speichern"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    }
    QQuickItem* input = w.named(QStringLiteral("remote-name-field-input"));
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->hasActiveFocus()) << "the field has the keys at once";

    QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(8, 8), 1000);
    EXPECT_FALSE(asking.isReady()) << "a tap outside does not close it";
    w.click(w.named(QStringLiteral("remote-name-save")));
    EXPECT_FALSE(asking.isReady()) << "a blank save does nothing";

    // The keys are sent to the window and reach the field through its focus. The blanks typed
    // before and after the name must be missing from the result.
    for (const char key : std::string("  Tablet Trainer 1 ")) {
        QTest::keyClick(&w.window, key);
    }
    w.click(w.named(QStringLiteral("remote-name-save")));
    EXPECT_EQ(kvoWait(std::move(asking)), QStringLiteral("Tablet Trainer 1"));

    QCoro::Task<std::optional<QString>> again = w.dialogs.askRemoteName();
    QQuickItem* cancel = nullptr;
    // The first dialog's items may still be in the object tree after it closed, so a lookup by
    // name alone could return its hidden button. Only a visible one is taken.
    for (QQuickItem* item : w.dialogs.findChildren<QQuickItem*>(QStringLiteral("remote-name-cancel"))) {
        if (item->isVisible()) {
            cancel = item;
        }
    }
    ASSERT_NE(cancel, nullptr);
    w.click(cancel);
    // Cancelling ends the task with an empty optional, not with an empty name.
    EXPECT_FALSE(kvoWait(std::move(again)));
}

TEST(RemoteDialogsOnScreen, SwitchPageShowsItsHostsAndTakesATap) {
    RemoteDialogsWindow w;
    std::function<void(const KvoRemoteServer&)> report;
    auto searchDone = std::make_shared<KvoDialogOutcome<bool>>();
    QList<QUrl> checked;
    KvoServerSelectionCalls calls;
    calls.search = [&](std::function<void(const KvoRemoteServer&)> onFound) -> QCoro::Task<> {
        report = std::move(onFound);
        // Copied into a local because a lambda's captures live in the lambda object, not in the
        // coroutine's frame, and the frame may outlast that object.
        const auto done = searchDone;
        auto waiting = kvoWaitFor(done);
        co_await waiting;
    };
    // Answers without a network and records each address, so the number of connection attempts can
    // be checked at the end.
    calls.connect = [&checked](QUrl uri) -> QCoro::Task<KvoRemoteServerConnection> {
        checked.append(uri);
        co_return KvoRemoteServerConnection{{uri, QStringLiteral("Aula"), {}}, KvoJson::object()};
    };
    auto* page = new KvoServerSelectionPageState(
        {QUrl(QStringLiteral("http://10.0.0.1:8000")), QStringLiteral("Halle"), QStringLiteral("a")}, true,
        false, calls);
    QCoro::Task<std::optional<KvoRemoteServerConnection>> showing = w.dialogs.showServerSelection(page);
    // The search must have started before report is called below: until then report is empty, and
    // calling it would throw.
    page->search();
    QQuickItem* view = w.named(QStringLiteral("serverSelectionPage"));
    ASSERT_NE(view, nullptr);
    w.window.grabWindow();
    QStringList texts = kvoVisibleTextsBelow(view);
    for (const char* text :
         {"Server wechseln", "Halle", "Verbunden · 10.0.0.1:8000", "Server im Netzwerk werden gesucht…",
          "Erneut suchen", "QR-Code scannen", "Server-Adresse manuell eingeben", "192.168.178.101:8000"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    }
    report({QUrl(QStringLiteral("http://10.0.0.7:8000")), QStringLiteral("Aula"), QStringLiteral("b")});
    // Completing the outcome ends the search's wait, and with it the line that says the search is
    // running.
    searchDone->complete(true);
    w.window.grabWindow();
    texts = kvoVisibleTextsBelow(view);
    EXPECT_TRUE(texts.contains(QStringLiteral("Erreichbar · 10.0.0.7:8000")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Server im Netzwerk werden gesucht…")));
    // Tile 1 is the host just reported, as the chosen address confirms. The tile is sought through
    // the visual children, which is where a Repeater puts its delegates.
    QQuickItem* tile = remoteDialogsItemBelow(view, QStringLiteral("server-tile-1"));
    ASSERT_NE(tile, nullptr);
    w.click(tile);
    const std::optional<KvoRemoteServerConnection> chosen = kvoWait(std::move(showing));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->server.uri, QUrl(QStringLiteral("http://10.0.0.7:8000")));
    // One tap must lead to exactly one connection attempt.
    EXPECT_EQ(checked.size(), 1);
}

// The card a text sits on: its nearest ancestor that is a KvoCard.
QQuickItem* remoteDialogsCardOf(QQuickItem* item) {
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        // The engine may add a suffix to the class name of a type defined in QML, so only the
        // beginning is compared.
        if (QString::fromLatin1(up->metaObject()->className()).startsWith(QLatin1String("KvoCard"))) {
            return up;
        }
    }
    return nullptr;
}

// On a phone held upright, also a small one, every text and button of the address page is whole and
// stays on its card.
TEST(RemoteDialogsOnScreen, AddressPageTextsAndButtonsStayOnTheirCardsOnAPhone) {
    for (const QSize size : {QSize(390, 844), QSize(320, 568)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " px wide");
        RemoteDialogsWindow w;
        w.window.resize(size);
        // Window and layer both get the size before the page opens, so its first layout is already
        // the one for the phone.
        w.layer->setSize(size);
        QCoro::Task<std::optional<QString>> scanning = w.dialogs.scanServerAddress();
        QQuickItem* page = w.named(QStringLiteral("remoteServerScannerPage"));
        ASSERT_NE(page, nullptr);
        w.window.grabWindow();
        int checked = 0;
        for (QQuickItem* text : page->findChildren<QQuickItem*>()) {
            const QVariant content = text->property("contentWidth");
            // Keeps visible, non-empty items that have both contentWidth and truncated, as a Text
            // does. A TextInput has a contentWidth but no truncated property, so input fields are
            // left out.
            if (!text->isVisible() || !content.isValid() || text->property("text").toString().isEmpty() ||
                !text->property("truncated").isValid()) {
                continue;
            }
            QQuickItem* card = remoteDialogsCardOf(text);
            if (!card) {
                continue;
            }
            const std::string name = text->property("text").toString().toStdString();
            EXPECT_FALSE(text->property("truncated").toBool()) << name;
            // A text can paint beyond its item, so the wider of the two widths is measured: an
            // item 200 wide with content of 230 counts as 230. The result is in the card's
            // coordinates, where 0 and the card's width are the limits.
            const QRectF shown = text->mapRectToItem(
                card, QRectF(0, 0, std::max(text->width(), content.toReal()), text->height()));
            EXPECT_GE(shown.left(), 0) << name;
            EXPECT_LE(shown.right(), card->width()) << name << " ends at " << shown.right() << " of " << card->width();
            ++checked;
        }
        // Without this the test would also pass if the filters above let no text through.
        EXPECT_GE(checked, 5) << "the title, the lines of both cards and the two buttons' labels";
        for (const QString& name : {QStringLiteral("scanner-camera"), QStringLiteral("scanner-submit")}) {
            QQuickItem* button = w.named(name);
            ASSERT_NE(button, nullptr) << name.toStdString();
            QQuickItem* card = remoteDialogsCardOf(button);
            ASSERT_NE(card, nullptr) << name.toStdString();
            const QRectF shown = button->mapRectToItem(card, QRectF(0, 0, button->width(), button->height()));
            EXPECT_GE(shown.left(), 0) << name.toStdString();
            EXPECT_LE(shown.right(), card->width())
                << name.toStdString() << " ends at " << shown.right() << " of " << card->width();
        }
        // Going back ends the scan with no address, so the task is finished before this round's
        // window is destroyed.
        w.click(w.named(QStringLiteral("scanner-back")));
        EXPECT_FALSE(kvoWait(std::move(scanning)));
    }
}

TEST(RemoteDialogsOnScreen, QrCardOfTheHostConnectsTheRemote) {
    RemoteDialogsWindow w;
    KvoFakeClock clock;
    RemoteDialogsHost host(clock);

    // The host's QR card as its screen shows it.
    QQmlComponent cardComponent(&w.engine);
    cardComponent.setData("import QtQuick\nimport Korvanto\nQrCard { x: 20; y: 20; width: 260 }", QUrl());
    // The cast gives null if the component did not load, and the check below then prints the
    // component's error.
    std::unique_ptr<QQuickItem> card(qobject_cast<QQuickItem*>(cardComponent.createWithInitialProperties(
        {{QStringLiteral("pairingUrl"), host.base}, {QStringLiteral("hostAddressLabel"), host.base}})));
    ASSERT_NE(card, nullptr) << cardComponent.errorString().toStdString();
    // An item is drawn only once it has a visual parent in the window.
    card->setParentItem(w.window.contentItem());
    const QImage shot = w.window.grabWindow();
    // The card starts at 20 and is 260 wide, so a width of 320 leaves 40 to its right, and the
    // extra 40 in height leaves 20 above and 20 below. The copy has its own pixels, so the card
    // can be deleted next.
    const QImage cardImage = shot.copy(QRect(0, 0, 320, static_cast<int>(card->height()) + 40));
    card.reset();

    int opened = 0;
    // Both captures are references to locals, so these have to outlive the camera. The counter
    // shows that the tap on the camera button makes exactly one.
    w.dialogs.setCameras([&cardImage, &opened]() -> std::unique_ptr<KvoQrFrameSource> {
        ++opened;
        return std::make_unique<RemoteDialogsStillCamera>(cardImage);
    });
    QTemporaryDir dir;
    KvoPreferences preferences(dir.filePath(QStringLiteral("kvo_preferences.json")));
    preferences.setString(QString::fromLatin1(kvoRemoteNameKey), QStringLiteral("Bank 1"));
    KvoHttpClient http(clock);
    KvoRemotePageDeps deps{clock, http, preferences, w.dialogs};
    deps.serverSelection.views = &w.dialogs;
    KvoRemotePageState state(std::move(deps));
    state.attach();

    QCoro::Task<> scanning = state._scanQr();
    QQuickItem* scanner = w.named(QStringLiteral("remoteServerScannerPage"));
    ASSERT_NE(scanner, nullptr);
    w.window.grabWindow();
    const QStringList texts = kvoVisibleTextsBelow(scanner);
    for (const char* text : {"Server verbinden", "QR-Code vom Korvanto-Server scannen.",
                             "Adresse manuell einfügen", "Verbinden"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    }
    EXPECT_EQ(scanner->property("dialogState").value<KvoServerScannerPageState*>()->icon(), "link");
    w.click(w.named(QStringLiteral("scanner-camera")));
    EXPECT_EQ(opened, 1);
    ASSERT_TRUE(kvoRunUntil(
        [&] {
            // Gives work on the global thread pool up to 10 ms in each round before the task is
            // checked again.
            QThreadPool::globalInstance()->waitForDone(10);
            return scanning.isReady();
        },
        30000));
    // The end of the scan and the connection are waited for separately, so the checks below do not
    // depend on which comes first.
    ASSERT_TRUE(kvoRunUntil([&] { return state.connection().connected; }, 30000));
    EXPECT_EQ(state.serverUrl(), host.base);
    // The name comes from the host's own document, so it shows that a state was fetched and
    // applied, not just that an address was read.
    EXPECT_EQ(state.mirror().values.hostName, "Halle");
    // The state and open requests are ended here while the host, the clock and the window still
    // exist; the locals are destroyed only afterwards.
    state.dispose();
    http.abortAll();
}
