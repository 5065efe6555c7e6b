// The control center's model over a fake page: opening, the copied settings, the Coaches
// selection, the team actions that re-read the list, and the sheet's layout and text rules.
#include "control_center/kvo_control_center.h"
#include "control_center/kvo_control_center_rules.h"
#include "control_center/kvo_remote_devices_dialog_state.h"
#include "kvo_fake_clock.h"
#include "kvo_task_wait.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <coroutine>
#include <memory>
#include <stdexcept>

namespace {

// Club and category default to empty, which the card subtitle shows as "Kategorie fehlt". Tests
// that need to tell an old copy from a new one vary the club and keep the id.
KvoTeam controlCenterTeam(const QString& id, const QString& club = QString(),
                          const QString& category = QString()) {
    KvoTeam::Fields fields;
    fields.id = id;
    fields.name = QStringLiteral("Team ") + id;
    fields.club = club;
    fields.category = category;
    return KvoTeam(fields);
}

// A team action the test completes by hand: the sheet waits on it like on a page dialog.
struct ControlCenterGate {
    // What a task awaits; the task's promise may copy it, so it points back at the gate.
    struct Wait {
        // Every copy of the awaiter must store the handle in the one gate the test opens. The gate
        // therefore has to outlive the suspended task.
        ControlCenterGate* gate;
        // Always suspends, because the gate does not remember an earlier open(): the action has to
        // be waiting before the test opens it.
        bool await_ready() const noexcept { return false; }
        // There is one slot, so a second task waiting on the same gate would overwrite the first
        // handle.
        void await_suspend(std::coroutine_handle<> handle) { gate->waiter = handle; }
        void await_resume() const noexcept {}
    };
    std::coroutine_handle<> waiter{};
    Wait wait() { return Wait{this}; }
    void open() {
        // The slot is emptied before resuming, so a task that waits on the gate again during
        // resume() can store its new handle without losing it. A second open() with nobody waiting
        // does nothing.
        auto handle = std::exchange(waiter, {});
        if (handle) {
            handle.resume();
        }
    }
};

// The page as the control center sees it: values the test sets, and every call recorded.
class ControlCenterFakePage final : public KvoControlCenterHost {
public:
    bool mounted = true;
    // Handed out by value on each controlCenterValues() call, so a test's change here reaches the
    // model when the model reads the values again, not before.
    KvoControlCenterPageValues values{};
    // One entry per call, in call order, mostly as a name, a space and the argument. Tests compare
    // the whole list, so an extra or missing call fails them too.
    QStringList calls{};
    QStringList failures{};
    bool settersFail = false;
    // Borrowed from the test. Null lets team actions finish at once; a test that sets it must
    // clear it before its gate goes out of scope.
    ControlCenterGate* teamActionGate = nullptr;

    bool controlCenterMounted() const override { return mounted; }
    KvoControlCenterPageValues controlCenterValues() const override { return values; }
    // The count of 3 for "b" alone lets the card test tell a team's own archive count from a
    // shared or default one.
    int seasonArchiveCount(const QString& teamId) const override {
        return teamId == QStringLiteral("b") ? 3 : 0;
    }
    // QCoro tasks start running at once and go on after their Task object is dropped, so
    // discarding the result of catching() here does not cancel the work.
    void startUnawaited(QCoro::Task<> task, const QString& failurePrefix) override {
        catching(std::move(task), failurePrefix);
    }
    void showSnackBar(const QString& text) override { calls.append(QStringLiteral("snackbar ") + text); }

    QCoro::Task<> createTeam() override { return teamAction(QStringLiteral("create")); }
    QCoro::Task<> editTeam(KvoTeam team) override { return teamAction(QStringLiteral("edit ") + team.id()); }
    // The team is taken by value so that it lives in the coroutine's frame across the wait. It
    // leaves the list after the action completes, so a reader that does not wait for this task
    // could still find the team there.
    QCoro::Task<> deleteTeam(KvoTeam team) override {
        co_await teamAction(QStringLiteral("delete ") + team.id());
        values.teams.removeIf([&](const KvoTeam& t) { return t.id() == team.id(); });
    }
    // A plain function that passes on the task of teamAction(). That is sound because the call
    // text is copied into that coroutine's frame, leaving no reference to a temporary here.
    QCoro::Task<> startNewSeason(KvoTeam team) override {
        return teamAction(QStringLiteral("season ") + team.id());
    }
    QCoro::Task<> showSeasonHistory(KvoTeam team) override {
        return record(QStringLiteral("history ") + team.id());
    }
    // No value means all teams and is recorded as "export all"; a list of "a" and "c" would read
    // "export a,c".
    QCoro::Task<> exportTeams(std::optional<QStringList> ids) override {
        return record(QStringLiteral("export ") +
                      (ids ? ids->join(QLatin1Char(',')) : QStringLiteral("all")));
    }
    QCoro::Task<> sendTeams(QStringList ids) override {
        return record(QStringLiteral("send ") + ids.join(','));
    }
    QCoro::Task<> importTeams() override { return record(QStringLiteral("import")); }
    QCoro::Task<> importLegacyFolder() override { return record(QStringLiteral("legacy")); }
    // Records the request but leaves values.serverRunning alone, so the server still counts as
    // stopped afterwards. The remote dialog test relies on this.
    QCoro::Task<> startServer() override { return record(QStringLiteral("start")); }
    QCoro::Task<> stopServer() override { return record(QStringLiteral("stop")); }
    void openLocalView() override { calls.append(QStringLiteral("open /")); }
    void openSyncDebug() override { calls.append(QStringLiteral("open /api/sync_debug")); }
    QCoro::Task<> copyLogs() override { return record(QStringLiteral("copy logs")); }
    void setStartupViewBrimlo(bool v) override { setter(QStringLiteral("brimlo"), v); }
    QCoro::Task<> setStartupFullscreenEnabled(bool v) override {
        return failingSetter(QStringLiteral("fullscreen"), v);
    }
    void setStartupIntroEnabled(bool v) override { setter(QStringLiteral("intro"), v); }
    void setStartupIntroVolume(int v) override { setter(QStringLiteral("intro volume"), v); }
    void setAudioOutputDevice(const QString& name) override {
        calls.append(QStringLiteral("output ") + name);
    }
    QCoro::Task<> setDesktopAutostartEnabled(bool v) override {
        return failingSetter(QStringLiteral("autostart"), v);
    }
    void setBrimloForceMaxVolume(bool v) override { setter(QStringLiteral("max volume"), v); }
    QCoro::Task<> setAnalyzerDelayMs(int v) override { return failingSetter(QStringLiteral("delay"), v); }
    QCoro::Task<> setHostName(QString name) override { return record(QStringLiteral("host name ") + name); }
    QCoro::Task<> setPellarPeerAddress(QString a) override { return record(QStringLiteral("peer ") + a); }
    QCoro::Task<> setPellarSelectedTeamIds(QStringList ids) override {
        return record(QStringLiteral("pellar teams ") + ids.join(','));
    }
    QCoro::Task<> runAllPellarSync() override { return record(QStringLiteral("sync all")); }
    void showNextPellarNotice() override { calls.append(QStringLiteral("next notice")); }
    QCoro::Task<> pickSpecialFolder(QString kind) override { return record(QStringLiteral("pick ") + kind); }
    QCoro::Task<> resetSpecialFolder(QString kind) override {
        return record(QStringLiteral("reset ") + kind);
    }
    QCoro::Task<> refreshQrHostInfo() override { return record(QStringLiteral("qr")); }
    KvoClock& clock() const override { return m_clock; }
    // Both server queries answer from the same flag as the copied values, so a test switches all
    // three with one assignment.
    bool serverRunning() const override { return values.serverRunning; }
    bool serverRuns() const override { return values.serverRunning; }
    QString ownServerUrl(const QString& pathAndQuery) const override {
        return QStringLiteral("http://127.0.0.1:1") + pathAndQuery;
    }
    void appendLog(const QString& text) override { calls.append(QStringLiteral("log ") + text); }
    void markHostInteraction() override { calls.append(QStringLiteral("interaction")); }
    // Keeps the pointer without taking ownership; the dialog test checks that the state's parent
    // is the control center.
    void showRemoteDevicesDialog(KvoRemoteDevicesDialogState* state) override {
        calls.append(QStringLiteral("devices dialog"));
        shownDevices = state;
    }
    void showRemotePairingDialog() override { calls.append(QStringLiteral("pairing dialog")); }
    KvoRemoteDevicesDialogState* shownDevices = nullptr;

private:
    // Mutable because clock() is const in the host interface but returns a clock that callers may
    // change.
    mutable KvoFakeClock m_clock;

    // Takes both arguments by value, since the coroutine can outlive the call that started it. An
    // exception held in the task is rethrown at the co_await and stored as prefix plus message,
    // which is how a test sees failures of unawaited work.
    QCoro::Task<> catching(QCoro::Task<> task, QString prefix) {
        try {
            co_await std::move(task);
        } catch (const std::exception& error) {
            failures.append(prefix + QString::fromUtf8(error.what()));
        }
    }
    // Has nothing to wait for: the co_return makes it a coroutine, and the call is already
    // recorded when the task is returned.
    QCoro::Task<> record(QString call) {
        calls.append(call);
        co_return;
    }
    // Records before waiting, so the call shows in the list even while the gate still holds the
    // action.
    QCoro::Task<> teamAction(QString call) {
        calls.append(call);
        if (teamActionGate) {
            co_await teamActionGate->wait();
        }
    }
    // QVariant turns the value into text, so a bool is recorded as "autostart true" and an int as
    // "delay 250".
    void setter(const QString& name, QVariant value) {
        calls.append(name + QLatin1Char(' ') + value.toString());
    }
    // The attempt is recorded before it fails, so calls and failures can be checked separately.
    // Because co_return makes this a coroutine, the exception is held in the task and surfaces
    // where the task is awaited, not at the call itself.
    QCoro::Task<> failingSetter(QString name, QVariant value) {
        setter(name, value);
        if (settersFail) {
            throw std::runtime_error("Schreiben verweigert");
        }
        co_return;
    }
};

class ControlCenterModel : public ::testing::Test {
protected:
    // The page is filled before the model is built, and the sheet is left closed: each test opens
    // it after making its own changes to the values.
    void SetUp() override {
        page.values.teams = {controlCenterTeam(QStringLiteral("a")), controlCenterTeam(QStringLiteral("b")),
                             controlCenterTeam(QStringLiteral("c"))};
        page.values.startupIntroVolume = 45;
        center = std::make_unique<KvoControlCenter>(page);
    }

    // Reads the ids from the sheet's own copy of the teams, not from page.values, so it shows what
    // the sheet has taken over.
    QStringList teamIds() const {
        QStringList ids;
        for (const KvoTeam& team : center->sheetTeams()) {
            ids.append(team.id());
        }
        return ids;
    }

    // Declared before the model, which holds on to the page, so that it is destroyed after the
    // model.
    ControlCenterFakePage page;
    std::unique_ptr<KvoControlCenter> center;
};

TEST(ControlCenterRules, SheetSizeByWindow) {
    // Widths 649 and 650 pin the switch between the two rules, where the sheet becomes narrower:
    // 649 - 24 = 625, but 650 * 0.82 = 533. In that second row the height would be 900 * 0.82 =
    // 738 and is cut to 720.
    struct Row {
        double width, height, sheetWidth, sheetHeight;
    };
    const Row rows[] = {
        {600, 900, 576, 836},   // compact: window less 24 by window less 64
        {649, 900, 625, 836},   // still compact
        {650, 900, 533, 720},   // 82 %, the height capped
        {2000, 1200, 980, 720}, // both capped
        {1000, 700, 820, 574},  // 82 % of each side
    };
    for (const Row& r : rows) {
        const QSizeF size = kvoControlCenterSheetSize(r.width, r.height);
        EXPECT_DOUBLE_EQ(size.width(), r.sheetWidth) << r.width << "x" << r.height;
        EXPECT_DOUBLE_EQ(size.height(), r.sheetHeight) << r.width << "x" << r.height;
    }
}

// While starting, the text and the light say so whether or not the server runs. The buttons
// differ: starting with a running server gives the same set as running alone, and starting with a
// stopped one disables all four.
TEST(ControlCenterRules, ServerStatusLightAndButtons) {
    struct Row {
        bool starting, running;
        const char* german;
        const char* english;
        const char* light;
        KvoServerButtonsEnabled buttons;
    };
    const Row rows[] = {
        {true, false, "Startet...", "Starting...", "pending", {false, false, false, false}},
        {true, true, "Startet...", "Starting...", "pending", {false, true, true, true}},
        {false, true, "Server läuft", "Server running", "active", {false, true, true, true}},
        {false, false, "Server gestoppt", "Server stopped", "stopped", {true, false, false, false}},
    };
    // The last argument of the status text picks the language: false for German, true for English.
    // The light is a language-free key.
    for (const Row& r : rows) {
        EXPECT_EQ(kvoControlCenterServerStatusText(r.starting, r.running, false),
                  QString::fromUtf8(r.german));
        EXPECT_EQ(kvoControlCenterServerStatusText(r.starting, r.running, true),
                  QString::fromUtf8(r.english));
        EXPECT_EQ(kvoControlCenterStatusLight(r.starting, r.running), QString::fromUtf8(r.light));
        EXPECT_EQ(kvoControlCenterServerButtons(r.starting, r.running), r.buttons) << r.german;
    }
}

TEST(ControlCenterRules, LayoutThresholdsAndTexts) {
    // Each layout limit belongs to the wider layout: 430 is no longer compact, and 560 already
    // puts the controls beside the card's text.
    EXPECT_TRUE(kvoCoachesTabCompact(429.9));
    EXPECT_FALSE(kvoCoachesTabCompact(430));
    EXPECT_FALSE(kvoTeamCardControlsBeside(559));
    EXPECT_TRUE(kvoTeamCardControlsBeside(560));
    EXPECT_FALSE(kvoDiagnosticsActionInHeader(429));
    EXPECT_TRUE(kvoDiagnosticsActionInHeader(430));
    // The slider's steps of 5 come as reals; halves go away from zero, the ends are clamped.
    EXPECT_EQ(kvoIntroVolumeFromSlider(44.5), 45);
    EXPECT_EQ(kvoIntroVolumeFromSlider(44.49), 44);
    EXPECT_EQ(kvoIntroVolumeFromSlider(-3), 0);
    EXPECT_EQ(kvoIntroVolumeFromSlider(130), 100);
    EXPECT_EQ(kvoTeamCardSubtitle(QString(), QString()), QStringLiteral("Kategorie fehlt"));
    EXPECT_EQ(kvoTeamCardSubtitle(QStringLiteral("TSV"), QStringLiteral("Senior")),
              QStringLiteral("TSV / Senior"));
    // A category of blanks counts as missing, yet the club is still shown in front of the
    // placeholder. With both empty there is no separator.
    EXPECT_EQ(kvoTeamCardSubtitle(QStringLiteral("TSV"), QStringLiteral(" ")),
              QStringLiteral("TSV / Kategorie fehlt"));
    // A count of zero is left out of the tooltip instead of being shown as (0).
    EXPECT_EQ(kvoSeasonArchiveTooltip(0), QStringLiteral("Saisonarchiv"));
    EXPECT_EQ(kvoSeasonArchiveTooltip(3), QStringLiteral("Saisonarchiv (3)"));
}

TEST_F(ControlCenterModel, OpensOnceWithFreshCopiesAndTheCoachesTab) {
    QSignalSpy changes(center.get(), &KvoControlCenter::changed);
    center->_openControlCenter();
    ASSERT_TRUE(center->isOpen());
    center->setSelectedTab(1);
    center->_toggleSelectionMode();
    center->onStartupIntroVolumeChanged(80);
    // Taken after the three edits, so the later comparison covers the second open request alone.
    const int changesBefore = static_cast<int>(changes.size());

    // A second request while open (the menu and the remote command together) changes nothing.
    page.values.startupIntroVolume = 10;
    // The page now says 10 while the sheet shows 80. Reading the values again here would throw
    // away the user's edit, and resetting the tab would move them off the page they are on.
    center->_openControlCenter();
    EXPECT_EQ(center->selectedTab(), 1);
    EXPECT_EQ(center->startupIntroVolume(), 80);
    EXPECT_EQ(changes.size(), changesBefore);

    // Closed and opened again: fresh copies, the Coaches tab, no selection.
    center->_closeControlCenterFromRemote();
    EXPECT_FALSE(center->isOpen());
    center->_openControlCenter();
    EXPECT_EQ(center->selectedTab(), 0);
    // The 10 set while the sheet was open arrives now, because copies are taken when it opens.
    EXPECT_EQ(center->startupIntroVolume(), 10);
    EXPECT_FALSE(center->selectionMode());
}

TEST_F(ControlCenterModel, CopiedSettingShowsAtOnceThenCallsTheSetterEvenWhenItFails) {
    center->_openControlCenter();
    page.settersFail = true;
    // Attached after opening, so the signal from opening is not part of the count below.
    QSignalSpy changes(center.get(), &KvoControlCenter::changed);
    center->onStartupFullscreenChanged(false);
    center->onDesktopAutostartChanged(true);
    center->onAnalyzerDelayChanged(250);
    center->onStartupBrimloChanged(true);
    center->onStartupIntroEnabledChanged(false);
    center->onBrimloForceMaxVolumeChanged(true);
    center->onAudioOutputDeviceChanged(QStringLiteral("USB"));

    EXPECT_FALSE(center->startupFullscreenEnabled());
    EXPECT_TRUE(center->desktopAutostartEnabled());
    EXPECT_EQ(center->analyzerDelayMs(), 250);
    EXPECT_TRUE(center->startupBrimlo());
    EXPECT_FALSE(center->startupIntroEnabled());
    EXPECT_TRUE(center->brimloForceMaxVolume());
    EXPECT_EQ(center->audioOutputDevice(), QStringLiteral("USB"));
    // One signal for each of the seven handlers, including the three whose setter throws.
    EXPECT_EQ(changes.size(), 7);
    EXPECT_EQ(page.calls, (QStringList{"fullscreen false", "autostart true", "delay 250", "brimlo true",
                                       "intro false", "max volume true", "output USB"}));
    // The three failing setters are reported by the page; the copies keep the new values.
    EXPECT_EQ(page.failures.size(), 3);
    // Checks just the end of the message, leaving the wording of the prefix to the model.
    EXPECT_TRUE(page.failures.first().endsWith(QStringLiteral("Schreiben verweigert")));
    // A page rebuild reads the page's fields again but not the copies.
    page.values.startupFullscreenEnabled = true;
    center->pageChanged();
    EXPECT_FALSE(center->startupFullscreenEnabled());
}

TEST_F(ControlCenterModel, SelectionRules) {
    center->_openControlCenter();
    EXPECT_FALSE(center->selectionMode());
    center->_toggleSelectionMode();
    EXPECT_EQ(center->selectionBarText(), QStringLiteral("Teams markieren"));
    EXPECT_FALSE(center->selectionActionsEnabled());
    EXPECT_EQ(center->toggleAllLabel(), QStringLiteral("Alle"));

    // Marked as "c" then "a" on purpose: the result must follow the sheet's list, not the order of
    // the clicks.
    center->_toggleTeamSelection(QStringLiteral("c"), true);
    center->_toggleTeamSelection(QStringLiteral("a"), true);
    EXPECT_EQ(center->selectedTeamIds(), (QStringList{"a", "c"})); // in list order
    EXPECT_EQ(center->selectionBarText(), QStringLiteral("2 ausgewählt"));
    EXPECT_TRUE(center->selectionActionsEnabled());

    // All selected reads "Leeren"; pressing it empties the selection.
    center->_toggleAllTeams();
    EXPECT_EQ(center->selectedTeamIds(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(center->toggleAllLabel(), QStringLiteral("Leeren"));
    center->_toggleAllTeams();
    EXPECT_TRUE(center->selectedTeamIds().isEmpty());
    EXPECT_EQ(center->selectionBarText(), QStringLiteral("Teams markieren"));

    // Leaving selection mode empties it; entering again starts with nothing.
    center->_toggleTeamSelection(QStringLiteral("b"), true);
    center->_toggleTeamSelection(QStringLiteral("b"), false);
    center->_toggleTeamSelection(QStringLiteral("b"), true);
    center->_toggleSelectionMode();
    center->_toggleSelectionMode();
    EXPECT_TRUE(center->selectedTeamIds().isEmpty());
    EXPECT_EQ(center->selectionBarText(), QStringLiteral("Teams markieren"));
}

TEST_F(ControlCenterModel, DeletingASelectedTeamLeavesTheSelectionAndTheCount) {
    center->_openControlCenter();
    center->_toggleSelectionMode();
    center->_toggleAllTeams();
    ASSERT_EQ(center->selectionBarText(), QStringLiteral("3 ausgewählt"));
    // No gate is set, so the whole action has run when this returns: the fake drops "b" from its
    // list and the sheet takes the shorter list over. The two teams left are both marked, hence
    // "Leeren" again.
    center->onDeleteTeam(QStringLiteral("b"));
    EXPECT_EQ(teamIds(), (QStringList{"a", "c"}));
    EXPECT_EQ(center->selectedTeamIds(), (QStringList{"a", "c"}));
    EXPECT_EQ(center->selectionBarText(), QStringLiteral("2 ausgewählt"));
    EXPECT_EQ(center->toggleAllLabel(), QStringLiteral("Leeren"));
}

TEST_F(ControlCenterModel, OnlyCreateEditDeleteAndNewSeasonReadTheTeamsAgain) {
    center->_openControlCenter();
    const KvoTeamList shown = center->sheetTeams();
    // The page's list changes without a change of length: the sheet keeps its copy until a team
    // action completes.
    page.values.teams[0] = controlCenterTeam(QStringLiteral("a"), QStringLiteral("TSV"));
    center->pageChanged();
    center->onShowSeasonHistory(QStringLiteral("a"));
    center->onExportTeam(QStringLiteral("a"));
    center->onSendTeams({QStringLiteral("a")});
    center->onImportTeams();
    center->onImportLegacyFolder();
    // The page already has "TSV" for this team, so an empty club proves that none of the five
    // actions above refreshed the copy.
    EXPECT_EQ(center->sheetTeams()[0].club(), QString());

    // Each row's name doubles as the club it puts on the page, so a value left from the row before
    // cannot pass the check.
    struct Row {
        const char* name;
        std::function<void()> run;
    };
    const Row rows[] = {
        {"create", [&]() { center->onCreateTeam(); }},
        {"edit", [&]() { center->onEditTeam(QStringLiteral("a")); }},
        {"season", [&]() { center->onStartNewSeason(QStringLiteral("a")); }},
    };
    for (const Row& row : rows) {
        // The sheet is still open at this point, so this request changes nothing, and the new club
        // can reach the sheet only through the action.
        center->_openControlCenter();
        page.values.teams[0] = controlCenterTeam(QStringLiteral("a"), QString::fromUtf8(row.name));
        // A new gate for each row; the pointer is cleared at the end of the loop body, before the
        // gate is destroyed.
        ControlCenterGate gate;
        page.teamActionGate = &gate;
        // Returns while the action is still suspended at the gate, which makes the state before
        // completion observable.
        row.run();
        // Not before the action has completed.
        EXPECT_NE(center->sheetTeams()[0].club(), QString::fromUtf8(row.name)) << row.name;
        // Resumes the action on this thread and runs on through the model's refresh, so the result
        // can be checked without processing events.
        gate.open();
        EXPECT_EQ(center->sheetTeams()[0].club(), QString::fromUtf8(row.name)) << row.name;
        page.teamActionGate = nullptr;
    }
    EXPECT_TRUE(page.calls.contains(QStringLiteral("history a")));
    EXPECT_TRUE(page.calls.contains(QStringLiteral("export a")));
    EXPECT_TRUE(page.calls.contains(QStringLiteral("season a")));
}

TEST_F(ControlCenterModel, PackageButtonsWithoutTeams) {
    center->_openControlCenter();
    EXPECT_TRUE(center->packageButtonsEnabled());
    page.values.teams.clear();
    // Emptying the page's list does not touch the open sheet's copy, so it has to be closed and
    // opened again to take the empty list over.
    center->close();
    center->_openControlCenter();
    EXPECT_FALSE(center->packageButtonsEnabled());
    EXPECT_TRUE(center->teams().isEmpty());
    // Import and old data stay available.
    center->onImportTeams();
    center->onImportLegacyFolder();
    // Comparing the whole list also shows that opening and closing the sheet call none of the
    // page's recorded functions.
    EXPECT_EQ(page.calls, (QStringList{"import", "legacy"}));
}

TEST_F(ControlCenterModel, ModeButtonsCloseTheSheetFirst) {
    center->_openControlCenter();
    // Starts as true so that the final check also fails if modeSelected is never emitted.
    bool openWhenSelected = true;
    // Sender and context live on the same thread, so the slot runs inside the emit and sees
    // whether the sheet was still open at that moment.
    QObject::connect(center.get(), &KvoControlCenter::modeSelected, center.get(),
                     [&](const QString& mode, bool remember) {
                         openWhenSelected = center->isOpen();
                         EXPECT_EQ(mode, QStringLiteral("remote"));
                         EXPECT_TRUE(remember);
                     });
    QSignalSpy forgotten(center.get(), &KvoControlCenter::modeForgotten);
    // Forgetting the mode emits its signal and shows a snackbar but leaves the sheet open, unlike
    // selecting a mode below.
    center->onForgetMode();
    EXPECT_EQ(forgotten.size(), 1);
    EXPECT_TRUE(center->isOpen());
    EXPECT_TRUE(page.calls.first().startsWith(QStringLiteral("snackbar Startmodus wird nicht gespeichert.")));
    center->onSelectMode(QStringLiteral("remote"), true);
    EXPECT_FALSE(openWhenSelected);
}

TEST_F(ControlCenterModel, TeamCardsCarrySubtitleAndArchiveCount) {
    // Replaced before opening, since the sheet copies the teams at that point. "b" has neither
    // club nor category, which gives the bare placeholder.
    page.values.teams = {
        controlCenterTeam(QStringLiteral("a"), QStringLiteral("TSV"), QStringLiteral("Senior")),
        controlCenterTeam(QStringLiteral("b"))};
    center->_openControlCenter();
    const QVariantList cards = center->teams();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].toMap()[QStringLiteral("subtitle")], QStringLiteral("TSV / Senior"));
    EXPECT_EQ(cards[1].toMap()[QStringLiteral("subtitle")], QStringLiteral("Kategorie fehlt"));
    // The 3 comes from seasonArchiveCount(), which the model asks by team id; it is not part of
    // the team itself.
    EXPECT_EQ(cards[1].toMap()[QStringLiteral("archiveCount")], 3);
}

} // namespace

// The remote dialogs on a fake page: the remote-access dialog starts a stopped server and reads
// the address before it shows; the devices dialog opens with an empty list and sends nothing
// while the server is stopped; a page that is gone shows neither.
TEST_F(ControlCenterModel, RemoteDialogsOfAStoppedServer) {
    // The dialog still appears although the start had no effect: "start" is recorded, the server
    // stays stopped, and so no "qr" follows.
    kvoWait(center->_openRemotePairingDialog());
    EXPECT_EQ(page.calls, (QStringList{QStringLiteral("start"), QStringLiteral("pairing dialog")}))
        << "the fake's server stays stopped, so there is no address to read";
    page.calls.clear();
    page.values.serverRunning = true;
    // With a running server the start is skipped, and the address is refreshed before the dialog
    // shows.
    kvoWait(center->_openRemotePairingDialog());
    EXPECT_EQ(page.calls, (QStringList{QStringLiteral("qr"), QStringLiteral("pairing dialog")}));

    page.calls.clear();
    page.values.serverRunning = false;
    kvoWait(center->_openRemoteDevicesDialog());
    EXPECT_EQ(page.calls, (QStringList{QStringLiteral("interaction"), QStringLiteral("devices dialog")}));
    ASSERT_NE(page.shownDevices, nullptr);
    EXPECT_TRUE(page.shownDevices->devices().isEmpty());
    // Being the parent, the control center deletes the state with itself if it still exists then.
    EXPECT_EQ(page.shownDevices->parent(), center.get());
    kvoWait(center->_setRemoteMaster(KvoRemoteDeviceInfo{.id = "x", .name = "Handy"}, true));
    // Still the two entries from opening the dialog: with the server stopped, changing the master
    // neither sends a request nor writes a log line.
    EXPECT_EQ(page.calls.size(), 2) << "nothing sent, nothing logged";
    page.shownDevices->dismiss();

    page.calls.clear();
    // The server is still stopped here as well. The checks below look for the two dialogs alone,
    // so they leave open whether other calls are made for a page that is gone.
    page.mounted = false;
    kvoWait(center->_openRemotePairingDialog());
    kvoWait(center->_openRemoteDevicesDialog());
    EXPECT_FALSE(page.calls.contains(QStringLiteral("pairing dialog")));
    EXPECT_FALSE(page.calls.contains(QStringLiteral("devices dialog")));
}
