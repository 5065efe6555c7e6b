// The Pellar section in the control center's settings tab over a fake page: each of its buttons,
// the address field's Enter and the team checklist reach the page's operations. With
// KVO_TEST_SHOTS set, the section with and without peers in both languages and the checklist are
// saved there as PNGs.
#include "control_center/kvo_control_center.h"
#include "kvo_fake_clock.h"
#include "l10n/kvo_locale_controller.h"

#include <QDateTime>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The page as the settings tab reaches it: values the test sets and the Pellar calls it records.
class PeerEditorFakeHost final : public KvoControlCenterHost {
public:
    // Returned as a copy on each request, so a test fills it in before it builds the window that
    // reads it.
    KvoControlCenterPageValues values{};
    // Calls that have nothing to do with Pellar are recorded as "other" and not ignored. Comparing
    // the whole list therefore also catches a button that triggers something besides its own
    // operation.
    QStringList calls{};

    bool controlCenterMounted() const override { return true; }
    KvoControlCenterPageValues controlCenterValues() const override { return values; }
    int seasonArchiveCount(const QString&) const override { return 0; }
    // Nobody awaits these tasks, so the host keeps them until it is destroyed itself.
    void startUnawaited(QCoro::Task<> task, const QString&) override { m_tasks.push_back(std::move(task)); }
    void showSnackBar(const QString&) override {}
    QCoro::Task<> createTeam() override { return other(); }
    QCoro::Task<> editTeam(KvoTeam) override { return other(); }
    QCoro::Task<> deleteTeam(KvoTeam) override { return other(); }
    QCoro::Task<> startNewSeason(KvoTeam) override { return other(); }
    QCoro::Task<> showSeasonHistory(KvoTeam) override { return other(); }
    QCoro::Task<> exportTeams(std::optional<QStringList>) override { return other(); }
    QCoro::Task<> sendTeams(QStringList) override { return other(); }
    QCoro::Task<> importTeams() override { return other(); }
    QCoro::Task<> importLegacyFolder() override { return other(); }
    QCoro::Task<> startServer() override { return other(); }
    QCoro::Task<> stopServer() override { return other(); }
    void openLocalView() override { calls.append(QStringLiteral("other")); }
    void openSyncDebug() override { calls.append(QStringLiteral("other")); }
    QCoro::Task<> copyLogs() override { return other(); }
    void setStartupViewBrimlo(bool) override { calls.append(QStringLiteral("other")); }
    QCoro::Task<> setStartupFullscreenEnabled(bool) override { return other(); }
    void setStartupIntroEnabled(bool) override { calls.append(QStringLiteral("other")); }
    void setStartupIntroVolume(int) override { calls.append(QStringLiteral("other")); }
    void setAudioOutputDevice(const QString&) override { calls.append(QStringLiteral("other")); }
    QCoro::Task<> setDesktopAutostartEnabled(bool) override { return other(); }
    void setBrimloForceMaxVolume(bool) override { calls.append(QStringLiteral("other")); }
    QCoro::Task<> setAnalyzerDelayMs(int) override { return other(); }
    QCoro::Task<> setHostName(QString) override { return other(); }
    QCoro::Task<> setPellarPeerAddress(QString address) override {
        // The quotes make an empty address visible: disconnecting is recorded as peer address "".
        return record(QStringLiteral("peer address \"%1\"").arg(address));
    }
    QCoro::Task<> setPellarSelectedTeamIds(QStringList ids) override {
        // Joined in the order received, so a test can check the order of the selection as well as
        // its content.
        return record(QStringLiteral("pellar teams ") + ids.join(QLatin1Char(',')));
    }
    QCoro::Task<> runAllPellarSync() override { return record(QStringLiteral("sync all")); }
    void showNextPellarNotice() override { calls.append(QStringLiteral("next notice")); }
    QCoro::Task<> pickSpecialFolder(QString) override { return other(); }
    QCoro::Task<> resetSpecialFolder(QString) override { return other(); }
    QCoro::Task<> refreshQrHostInfo() override { return other(); }
    KvoClock& clock() const override { return m_clock; }
    bool serverRunning() const override { return false; }
    bool serverRuns() const override { return false; }
    QString ownServerUrl(const QString&) const override { return {}; }
    void appendLog(const QString&) override { calls.append(QStringLiteral("other")); }
    void markHostInteraction() override { calls.append(QStringLiteral("other")); }
    void showRemoteDevicesDialog(KvoRemoteDevicesDialogState*) override { calls.append(QStringLiteral("other")); }
    void showRemotePairingDialog() override { calls.append(QStringLiteral("other")); }

private:
    // QCoro tasks start to run when they are called, so the entry is in the list before anyone
    // awaits the task. The text is taken by value, so the coroutine owns its copy.
    QCoro::Task<> record(QString call) {
        calls.append(call);
        co_return;
    }
    QCoro::Task<> other() { return record(QStringLiteral("other")); }
    std::vector<QCoro::Task<>> m_tasks;
    // Mutable because clock() is const and yet hands out a reference that can be changed.
    mutable KvoFakeClock m_clock;
};

KvoTeam peerEditorShotTeam(const char* id, const char* name, const char* category) {
    KvoTeam::Fields fields;
    fields.id = QString::fromLatin1(id);
    fields.name = QString::fromUtf8(name);
    fields.category = QString::fromUtf8(category);
    return KvoTeam(fields);
}

// The settings tab of a control center over the fake host, scrolled to the Pellar section.
struct PeerEditorTabWindow {
    explicit PeerEditorTabWindow(PeerEditorFakeHost& host) : center(host) {
        center._openControlCenter();
        // Lets the engine find the Korvanto module among the program's resources, and must be set
        // before the component that imports it is loaded.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The wrapper's alias makes the tab reachable from C++ as a property of the root item. Its
        // 900 x 820 matches the window size set below, so nothing is cut off in a shot.
        component.setData("import QtQuick\nimport Korvanto\n"
                          "Rectangle { width: 900; height: 820; color: \"#10131C\"\n"
                          "  property alias tab: tab\n"
                          "  ControlCenterSettingsTab { id: tab; x: 20; y: 20; width: 860; height: 780 } }",
                          QUrl());
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        // After a QML error `tab` and `editor` stay null. The tests check `editor` for null first
        // and stop there before they use anything else of the window.
        if (!root) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        tab = root->property("tab").value<QQuickItem*>();
        // Passed as a plain QObject pointer, the form in which QML can take an object from a
        // variant.
        tab->setProperty("model", QVariant::fromValue(static_cast<QObject*>(&center)));
        window.resize(900, 820);
        // Sets only the visual parent; the item is still owned by `root`.
        root->setParentItem(window.contentItem());
        window.show();
        // Clicks and grabs need a window that is really on screen, so this waits for its exposure.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        editor = item("pellarPeerEditor");
        if (editor) {
            // The position is measured within the scrolled content, not the window, because
            // contentY counts in those coordinates. An editor at y = 500 gives a contentY of 490,
            // which leaves 10 pixels above it.
            const QPointF top =
                editor->mapToItem(tab->property("contentItem").value<QQuickItem*>(), QPointF(0, 0));
            tab->setProperty("contentY", top.y() - 10);
        }
    }
    // The first item of that name in the window's item tree (the overlay's popups included), visible or not.
    QQuickItem* item(const char* name) const {
        // Also finds hidden items, which the tests need in order to check that a pill exists but
        // does not show.
        return find(window.contentItem(), QString::fromLatin1(name), false);
    }
    // The same among the items that show.
    QQuickItem* shown(const char* name) const {
        return find(window.contentItem(), QString::fromLatin1(name), true);
    }
    // Searches depth first and tests an item before its children. It follows the visual children
    // and not the QObject ones, which is how it reaches popups placed in the window's overlay.
    // With `visibleOnly` a hidden item ends the search of its whole branch.
    static QQuickItem* find(QQuickItem* from, const QString& name, bool visibleOnly) {
        if (visibleOnly && !from->isVisible()) {
            return nullptr;
        }
        if (from->objectName() == name) {
            return from;
        }
        for (QQuickItem* child : from->childItems()) {
            if (QQuickItem* found = find(child, name, visibleOnly)) {
                return found;
            }
        }
        return nullptr;
    }
    void click(QQuickItem* target) {
        // A missing item is reported as a failure but leaves only this method; the calling test
        // goes on.
        ASSERT_NE(target, nullptr);
        // Rendering a frame first completes pending layout work, so that the point computed next
        // belongs to the item's final position.
        window.grabWindow();
        // The middle of the item in scene coordinates, which are the window's coordinates that the
        // click expects. An item of 100 x 40 is hit at its own (50, 20).
        const QPointF point = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, point.toPoint());
    }
    void shot(const QString& name) {
        // The frame is rendered even when no folder is set, so a test run takes the same path with
        // and without saved pictures.
        const QImage image = window.grabWindow();
        const QString folder = qEnvironmentVariable("KVO_TEST_SHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
        }
    }

    // Members are destroyed in reverse order: the window first, then the QML items, then their
    // engine, and last the model the items are bound to. Moving a field changes that order and
    // could leave items without their engine or model.
    KvoControlCenter center;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;
    QQuickItem* tab = nullptr;
    QQuickItem* editor = nullptr;
    QQuickWindow window;
};

class PellarPeerEditorOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        host.values.teams = {peerEditorShotTeam("a", "Black Diamonds", "Senior Elite"),
                             peerEditorShotTeam("b", "Blue Stars", ""),
                             peerEditorShotTeam("c", "Red Flames", "Junior Coed"),
                             peerEditorShotTeam("d", "Silver Wings", "Peewee"),
                             peerEditorShotTeam("e", "Gold Cats", "Senior Allgirl")};
        // Set before a test builds its window, so that the section's texts come up in German
        // unless the test chooses otherwise.
        KvoLocaleController::instance().setLanguage(KvoLanguage::german);
    }
    // The controller is one instance for the whole process, so without this the language would
    // carry over into later tests.
    void TearDown() override { KvoLocaleController::instance().setLanguage(KvoLanguage::system); }

    PeerEditorFakeHost host;
};

} // namespace

TEST_F(PellarPeerEditorOnScreen, ButtonsFieldAndChecklistReachThePage) {
    host.values.pellarPeerAddress = QStringLiteral("http://127.0.0.2:8000");
    host.values.pellarStatus = QStringLiteral("Synchron");
    host.values.pellarPeerCount = 1;
    host.values.pellarPendingCount = 2;
    // The id "gone" belongs to none of the five teams and must be missing from the selection saved
    // further down.
    host.values.pellarSelectedTeamIds = {QStringLiteral("c"), QStringLiteral("gone")};
    PeerEditorTabWindow s(host);
    ASSERT_NE(s.editor, nullptr);
    QQuickItem* input = s.item("pellar-peer-field-input");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("http://127.0.0.2:8000"));

    // Sync and notice have something to act on because the values name one peer and two pending
    // decisions. The add button submits what the field holds, here the stored address.
    s.click(s.item("pellar-sync-now"));
    s.click(s.item("pellar-show-notice"));
    s.click(s.item("pellar-add-device"));
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("sync all"), QStringLiteral("next notice"),
                                       QStringLiteral("peer address \"http://127.0.0.2:8000\"")}));

    // A typed address goes out as typed with Enter.
    host.calls.clear();
    // Selecting everything makes the first typed key replace the stored address; without it the
    // new text would be added to the old one. The focus is needed for the keys to reach the field.
    QMetaObject::invokeMethod(input, "selectAll");
    QMetaObject::invokeMethod(input, "forceActiveFocus");
    // Sends single key clicks because Qt's helper for typing a whole text takes widgets, not a
    // window.
    for (const char key : std::string("127.0.0.3")) {
        QTest::keyClick(&s.window, key);
    }
    QTest::keyClick(&s.window, Qt::Key_Return);
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("peer address \"127.0.0.3\"")});

    // The checklist starts from the stored selection and saves the new one.
    host.calls.clear();
    s.click(s.item("pellar-select-teams"));
    // Looks only among visible items, as does the check after confirming, so a dialog that is
    // merely closed and stays in the item tree does not count as open.
    QQuickItem* dialog = s.shown("standaloneTeamsDialog");
    ASSERT_NE(dialog, nullptr);
    s.shot(QStringLiteral("pellar-checklist-de"));
    s.click(s.shown("standalone-team-a"));
    s.click(s.shown("standalone-teams-confirm"));
    // The stored selection was c and gone. The unknown id falls out, c keeps its place, and the
    // newly checked a is appended, which gives "c,a" and not the order of the team list.
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("pellar teams c,a")});
    EXPECT_EQ(s.shown("standaloneTeamsDialog"), nullptr);

    // "Alle trennen" clears the field and submits nothing.
    host.calls.clear();
    s.click(s.item("pellar-disconnect-all"));
    // Exactly one call: emptying the field must not send a second address of its own.
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("peer address \"\"")});
    EXPECT_EQ(input->property("text").toString(), QString());
}

TEST_F(PellarPeerEditorOnScreen, SectionWithAndWithoutPeersInBothLanguages) {
    // `status` and `devices` are the labels expected on screen, while `peers` decides which values
    // the host gets.
    const struct {
        const char* shot;
        KvoLanguage language;
        bool peers;
        const char* status;
        const char* devices;
    } cases[] = {
        {"pellar-editor-none-de", KvoLanguage::german, false, "Nicht verbunden", "0 Geräte"},
        {"pellar-editor-none-en", KvoLanguage::english, false, "Disconnected", "0 devices"},
        {"pellar-editor-peers-de", KvoLanguage::german, true, "Entscheidung offen", "2 Geräte"},
        {"pellar-editor-peers-en", KvoLanguage::english, true, "Decision pending", "2 devices"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        // Comes before the window is built, so that each case creates its texts in its own
        // language.
        KvoLocaleController::instance().setLanguage(c.language);
        // The page delivers its status in German in both languages. The English rows therefore
        // check that the section translates it, for example "Entscheidung offen" to "Decision
        // pending".
        host.values.pellarStatus =
            c.peers ? QStringLiteral("Entscheidung offen") : QStringLiteral("Nicht verbunden");
        host.values.pellarPeerAddress = c.peers ? QStringLiteral("http://127.0.0.2:8000") : QString();
        host.values.pellarPeerCount = c.peers ? 2 : 0;
        host.values.pellarPendingCount = c.peers ? 3 : 0;
        host.values.pellarAutoConnectCount = c.peers ? 1 : 0;
        // Built from local time, so the pill shows 05:12:40 whatever time zone the test runs in.
        host.values.pellarLastSyncAt =
            c.peers ? std::optional<std::int64_t>(
                          QDateTime(QDate(2026, 12, 15), QTime(5, 12, 40), Qt::LocalTime).toMSecsSinceEpoch())
                    : std::nullopt;
        host.values.pellarSelectedTeamIds =
            c.peers ? QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}
                    : QStringList{};
        // A new window for each case, built only after all the host's values are set, so nothing
        // is left over from the case before.
        PeerEditorTabWindow s(host);
        ASSERT_NE(s.editor, nullptr);
        // Gives an empty text when the pill is missing, so the comparison fails with a readable
        // message and does not crash.
        const auto label = [&](const char* pill) {
            QQuickItem* item = s.item(pill);
            return item ? item->findChild<QQuickItem*>(QStringLiteral("status-pill-label"))
                              ->property("text")
                              .toString()
                        : QString();
        };
        EXPECT_EQ(label("pellar-pill-status"), QString::fromUtf8(c.status));
        EXPECT_EQ(label("pellar-pill-devices"), QString::fromUtf8(c.devices));
        // Without a last sync the pill shows a sentence in the chosen language instead of a time.
        EXPECT_EQ(label("pellar-pill-sync"),
                  c.peers ? QStringLiteral("05:12:40")
                          : (c.language == KvoLanguage::english ? QStringLiteral("Not synced yet")
                                                                : QStringLiteral("Noch kein Abgleich")));
        // Uses the search that includes hidden items: without peers the pill has to be in the tree
        // but not visible, and the visible search would return null.
        EXPECT_EQ(s.item("pellar-pill-decisions")->isVisible(), c.peers);
        // Both buttons depend on there being peers; with none there is nothing to sync or
        // disconnect, so they must be disabled.
        EXPECT_EQ(s.item("pellar-sync-now")->isEnabled(), c.peers);
        EXPECT_EQ(s.item("pellar-disconnect-all")->isEnabled(), c.peers);
        s.shot(QString::fromLatin1(c.shot));
    }
}
