/*
 * The tests here run a desktop page on a throwaway store and compare three views of the same
 * change: the page's fields, the stored preferences and the calls that reach a fake window or a
 * fake autostart backend. Reading goes from stored text or numbers through limits and trimming
 * into a settings value, which the load applies to the page; the setters go the other way, from
 * page to store and window. Window replies and timed waits finish later, so expectations on them
 * follow a settle, a drain or a step of the test clock. The last test times the native file picker
 * around fullscreen.
 */
#include "audio/kvo_host_playback.h"
#include "kvo_fake_window.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"

#include "audio/engine/kvo_audio_player.h"
#include "audio/engine/kvo_pcm.h"
#include "control_center/kvo_season_archiver.h"
#include "main/kvo_window_calls.h"
#include "server/kvo_host_server.h"
#include "settings/kvo_autostart_backend.h"
#include "settings/kvo_desktop_settings.h"
#include "sync/kvo_pellar_sync.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// A switching call is recorded before its result is known, and the entry changes when nextResult
// is ok. A refused call therefore still appears in calls while present keeps its old value.
class FakeAutostart final : public KvoAutostartBackend {
public:
    bool present = false;
    // The autostart cases without a failure leave this at its default and expect the entry to
    // change, so a default Result has to count as ok.
    Result nextResult{};
    // Queries through isEnabled() are not recorded, so the list can be compared with the one
    // switching call a case expects.
    QStringList calls;

    bool isEnabled() override { return present; }
    Result enable(const QString& programPath) override {
        calls << QStringLiteral("enable ") + programPath;
        if (nextResult.ok) {
            present = true;
        }
        return nextResult;
    }
    Result disable() override {
        calls << QStringLiteral("disable");
        if (nextResult.ok) {
            present = false;
        }
        return nextResult;
    }
};

} // namespace

// Fixes what a first start gets when no key has been stored. Changing a default in the reader
// changes behaviour for each user who never touched that setting, so it has to be changed here on
// purpose too.
TEST(KvoDesktopSettings, DefaultsOfAnEmptyStore) {
    KvoTestPage t;
    const KvoDesktopSettings s = kvoReadDesktopSettings(*t.preferences);
    EXPECT_EQ(s.analyzerDelayMs, 0);
    EXPECT_TRUE(s.specialTabataFolder.isEmpty());
    EXPECT_FALSE(s.startupViewBrimlo);
    EXPECT_TRUE(s.startupFullscreenEnabled);
    EXPECT_TRUE(s.startupIntroEnabled);
    EXPECT_EQ(s.startupIntroVolume, 45);
    EXPECT_TRUE(s.extraTracksExpanded);
    EXPECT_FALSE(s.brimloForceMaxVolume);
    EXPECT_EQ(s.extraTrackFadeOutSeconds, 3);
    EXPECT_EQ(s.extraTrackPlayedThresholdPercent, 50);
    EXPECT_EQ(s.extraTrackPlayedVisibleMinutes, 20);
    EXPECT_TRUE(s.seasonArchives.isEmpty());
    EXPECT_FALSE(s.seasonArchivesError.has_value());
}

// Each row stores one number outside what the setting accepts and names the value the reader must
// give instead, such as 2500 ms of analyzer delay coming back as 2000. Storing does not correct
// the number here; the limits act on reading, so a hand-edited file is covered as well.
TEST(KvoDesktopSettings, ClampsOfStoredNumbers) {
    struct Case {
        const char* key;
        // Stored as 64 bits while the settings fields are int. The row with 4'000'000'000 covers
        // that narrowing: cut to 32 bits it would turn into -294967296.
        qint64 stored;
        // A pointer to member lets one loop check different fields; it is applied to the settings
        // just read with .*c.field.
        int KvoDesktopSettings::*field;
        int expected;
    };
    const Case cases[] = {
        {"kvo_startup_intro_volume", 150, &KvoDesktopSettings::startupIntroVolume, 100},
        {"kvo_startup_intro_volume", -1, &KvoDesktopSettings::startupIntroVolume, 0},
        {"kvo_analyzer_delay_ms", -5, &KvoDesktopSettings::analyzerDelayMs, 0},
        {"kvo_analyzer_delay_ms", 2500, &KvoDesktopSettings::analyzerDelayMs, 2000},
        {"kvo_extra_track_fade_out_seconds", 0, &KvoDesktopSettings::extraTrackFadeOutSeconds, 1},
        {"kvo_extra_track_fade_out_seconds", 11, &KvoDesktopSettings::extraTrackFadeOutSeconds, 10},
        {"kvo_extra_track_played_visible_minutes", 60, &KvoDesktopSettings::extraTrackPlayedVisibleMinutes,
         20},
        {"kvo_extra_track_played_visible_minutes", 0, &KvoDesktopSettings::extraTrackPlayedVisibleMinutes, 1},
        {"kvo_extra_track_played_threshold_percent", 23,
         &KvoDesktopSettings::extraTrackPlayedThresholdPercent, 25},
        {"kvo_extra_track_played_threshold_percent", 4'000'000'000LL,
         &KvoDesktopSettings::extraTrackPlayedThresholdPercent, 50},
    };
    for (const Case& c : cases) {
        // A fresh page per row keeps a number stored by one row from reaching the next.
        KvoTestPage t;
        t.preferences->setInt(QString::fromLatin1(c.key), c.stored);
        EXPECT_EQ(kvoReadDesktopSettings(*t.preferences).*c.field, c.expected) << c.key << " = " << c.stored;
    }
}

TEST(KvoDesktopSettings, TextsListsStartViewAndOldKeys) {
    // Surrounding blanks are ignored but upper and lower case count, and any text other than the
    // exact word, the empty one included, means the other start view.
    const std::pair<const char*, bool> views[] = {
        {"brimlo", true}, {" brimlo ", true}, {"Brimlo", false}, {"training", false}, {"", false}};
    for (const auto& [stored, brimlo] : views) {
        EXPECT_EQ(kvoStartupViewIsBrimlo(QString::fromLatin1(stored)), brimlo) << '"' << stored << '"';
    }
    KvoTestPage t;
    t.preferences->setString(QStringLiteral("kvo_special_tabata_folder"), QStringLiteral("  /music/tabata "));
    // Ids are trimmed first, then blank ones are dropped and repeats merged. The five entries
    // become two: " kvo-a " and "kvo-a" are the same id after trimming, and the order of first
    // appearance stays.
    t.preferences->setStringList(QStringLiteral("kvo_pellar_auto_connect_server_ids_v1"),
                                 {QStringLiteral(" kvo-a "), QStringLiteral(""), QStringLiteral("   "),
                                  QStringLiteral("kvo-a"), QStringLiteral("kvo-b")});
    t.preferences->setString(QStringLiteral("kvo_pellar_peer"), QStringLiteral("http://127.0.0.2:8000"));
    t.preferences->setStringList(QStringLiteral("kvo_pellar_peers"),
                                 {QStringLiteral("http://127.0.0.2:8000")});
    // Reading also cleans up: the two old peer keys set above are gone from the store after this
    // call, so it is not a pure read.
    const KvoDesktopSettings s = kvoReadDesktopSettings(*t.preferences);
    EXPECT_EQ(s.specialTabataFolder, QStringLiteral("/music/tabata"));
    EXPECT_EQ(s.pellarAutoConnectServerIds.values(),
              (QStringList{QStringLiteral("kvo-a"), QStringLiteral("kvo-b")}));
    EXPECT_FALSE(t.preferences->contains(QStringLiteral("kvo_pellar_peer")));
    EXPECT_FALSE(t.preferences->contains(QStringLiteral("kvo_pellar_peers")));
    // A second store opened on the same file sees what was written to disk, not what the first one
    // holds in memory.
    KvoPreferences reread(t.preferencesFile());
    EXPECT_FALSE(reread.contains(QStringLiteral("kvo_pellar_peers"))) << "removed from the file too";
}

// The archive text below breaks off inside its object, so it cannot be parsed. The load must then
// leave the archives empty, log one line and still apply the remaining settings.
TEST(DesktopPageSettings, LoadAppliesInOneStepAndLogsABrokenArchiveIndexOnce) {
    KvoTestPage t;
    t.preferences->setInt(QStringLiteral("kvo_startup_intro_volume"), 150);
    t.preferences->setString(QStringLiteral("kvo_season_archives"), QStringLiteral("[{\"id\":\"a1\""));
    t.preferences->setBool(QStringLiteral("kvo_desktop_autostart"), true); // rewritten from the entry
    // Leftover connection state is planted so that the load can be seen to reset both the peers
    // and the status text.
    t.page->_pellar->_pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    t.page->_pellar->_pellarStatus = QStringLiteral("Verbunden");
    int rebuilds = 0;
    // Connected before the load so that its signals are counted. A load that announced each field
    // by itself would push the count past two.
    QObject::connect(t.page.get(), &KorvantoDesktopPageState::stateChanged, [&]() { ++rebuilds; });
    t.page->_loadDesktopSettings();
    EXPECT_EQ(t.page->_startupIntroVolume, 100);
    EXPECT_TRUE(t.page->_desktopSettingsLoaded);
    EXPECT_TRUE(t.page->_seasonArchiver->_seasonArchives.isEmpty());
    EXPECT_EQ(t.page->_logs.filter(QStringLiteral("Saisonarchiv-Index konnte nicht gelesen werden: ")).size(),
              1);
    EXPECT_TRUE(t.page->_pellar->_pellarPeers.isEmpty());
    EXPECT_EQ(t.page->_pellar->_pellarStatus, QStringLiteral("Nicht verbunden"));
    EXPECT_FALSE(t.page->_desktopAutostartEnabled);
    EXPECT_EQ(t.preferences->getBool(QStringLiteral("kvo_desktop_autostart")), false);
    // Nothing was stored for the server id or the host name, so the load has to make them and
    // write them back; otherwise the next load would make new ones.
    EXPECT_TRUE(t.page->_pellar->_pellarServerId.startsWith(QStringLiteral("kvo-")));
    EXPECT_EQ(t.preferences->getString(QStringLiteral("kvo_pellar_server_id")),
              t.page->_pellar->_pellarServerId);
    EXPECT_TRUE(t.page->hostServer().hostName().startsWith(QStringLiteral("Korvanto-")));
    EXPECT_EQ(t.preferences->getString(QStringLiteral("kvo_host_name")), t.page->hostServer().hostName());
    EXPECT_EQ(rebuilds, 2) << "the log line and the one apply";

    // A second load keeps the stored name and id.
    const QString name = t.page->hostServer().hostName();
    const QString id = t.page->_pellar->_pellarServerId;
    // With the clock moved on, a name or id built afresh from the time would differ from the first
    // one.
    t.clock.advance(5000);
    t.page->_loadDesktopSettings();
    EXPECT_EQ(t.page->hostServer().hostName(), name);
    EXPECT_EQ(t.page->_pellar->_pellarServerId, id);
}

// Setters store the value after limiting it: 130 is saved as 100, so the store and the field
// agree. The second half checks that a failing window ends in a log line and not in an exception
// reaching the caller.
TEST(DesktopPageSettings, StartupSettersClampStoreAndFollowTheWindow) {
    KvoTestPage t;
    KvoFakeWindow window(t.channels);
    t.page->_setStartupIntroVolume(130);
    EXPECT_EQ(t.page->_startupIntroVolume, 100);
    EXPECT_EQ(t.preferences->getInt(QStringLiteral("kvo_startup_intro_volume")), 100);
    t.page->_setStartupViewBrimlo(false);
    EXPECT_EQ(t.preferences->getString(QStringLiteral("kvo_startup_view")), QStringLiteral("training"));
    t.page->_setStartupViewBrimlo(true);
    EXPECT_EQ(t.preferences->getString(QStringLiteral("kvo_startup_view")), QStringLiteral("brimlo"));
    t.page->_setStartupFullscreenEnabled(false);
    // The window calls are compared after settling because they need not have finished when the
    // setter returns. Fullscreen has to be left before the window is maximized, and the list
    // checks that order.
    kvoSettle();
    EXPECT_EQ(window.calls,
              (QStringList{QStringLiteral("setFullscreen(false)"), QStringLiteral("setMaximized(true)")}));
    EXPECT_EQ(t.preferences->getBool(QStringLiteral("kvo_startup_fullscreen_enabled")), false);

    // From here on the fake window refuses its calls. Setting and toggling have separate log
    // texts, so both are tried.
    window.failWith = QStringLiteral("gone");
    t.page->_setFullscreen(true);
    t.page->_toggleFullscreen();
    kvoSettle();
    EXPECT_TRUE(
        kvoLogsContain(*t.page, QStringLiteral("Vollbild konnte nicht gesetzt werden: gone: Fenster weg")));
    EXPECT_TRUE(kvoLogsContain(*t.page, QStringLiteral("Vollbild konnte nicht umgeschaltet werden: gone")));
}

// One player serves both the intro and the training specials, so the setter must look at whether
// the intro is showing before it stops anything.
TEST(DesktopPageSettings, SwitchingTheIntroOffStopsTheSpecialPlayerOnlyWhileTheIntroShows) {
    KvoTestPage t;
    KvoAudioPlayer& special = *t.page->hostPlayback().hostSpecialPlayer();
    auto pcm = std::make_shared<KvoPcm>();
    pcm->format = t.engine->format();
    // Samples are interleaved, so five seconds take rate times channels times five floats, for
    // example 480,000 at 48 kHz stereo. The length keeps the player from running out by itself
    // while the test watches it.
    pcm->samples.assign(static_cast<std::size_t>(pcm->format.sampleRate * pcm->format.channels * 5), 0.25f);
    kvoWait(special.setSourcePcm(pcm, QStringLiteral("special")));
    kvoWait(special.resume());
    ASSERT_EQ(special.state(), KvoPlayerState::playing);

    t.page->_setStartupIntroEnabled(false);
    // Waits for a stop that must not come, so the result is ignored here. Without the wait, a stop
    // that arrives late would slip past the next check.
    kvoDrainEvents([&]() { return special.state() != KvoPlayerState::playing; });
    EXPECT_EQ(special.state(), KvoPlayerState::playing) << "a training special playing now is left alone";
    EXPECT_EQ(t.preferences->getBool(QStringLiteral("kvo_startup_intro_enabled")), false);

    // Switched on again so that the call below is once more a change from on to off, this time
    // with the intro marked as showing.
    t.page->_setStartupIntroEnabled(true);
    t.page->_startupIntroShowing = true;
    t.page->_startupIntroFile = QStringLiteral("/tmp/intro.mp4");
    t.page->_setStartupIntroEnabled(false);
    EXPECT_TRUE(kvoDrainEvents([&]() { return special.state() == KvoPlayerState::stopped; }));
    EXPECT_FALSE(t.page->_startupIntroShowing);
    EXPECT_TRUE(t.page->_startupIntroDone);
    EXPECT_FALSE(t.page->_startupIntroFile.has_value());
}

// The field, the preference and the system entry have to agree after success and after failure: a
// refused change leaves the switch where it was and shows a notice. With an empty program path
// there is nothing to register, so the backend is not called, yet the notice still appears.
TEST(DesktopPageSettings, Autostart) {
    struct Case {
        const char* name;
        bool present;      // entry before
        bool enable;       // switch to
        bool backendFails; // the backend refuses
        const char* programFile;
        bool expected; // field and preference afterwards
        bool failureShown;
        const char* backendCall; // nullptr: not called
    };
    const Case cases[] = {
        {"enable", false, true, false, "/opt/korvanto/kvo_app", true, false, "enable /opt/korvanto/kvo_app"},
        {"enable fails", false, true, true, "/opt/korvanto/kvo_app", false, true,
         "enable /opt/korvanto/kvo_app"},
        {"own path unknown", false, true, false, "", false, true, nullptr},
        {"disable", true, false, false, "/opt/korvanto/kvo_app", false, false, "disable"},
        {"disable fails keeps the switch", true, false, true, "/opt/korvanto/kvo_app", true, true, "disable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvoTestPage t;
        FakeAutostart backend;
        backend.present = c.present;
        // The backend and the program path are put in place before restart(), so the restarted
        // page works with them.
        t.autostart = &backend;
        t.programFile = QString::fromLatin1(c.programFile);
        t.restart();
        KvoFakeWindow window(t.channels);
        t.page->_loadDesktopSettings();
        ASSERT_EQ(t.page->_desktopAutostartEnabled, c.present);
        // The refusal is set after the load, so it hits the switch under test and not the starting
        // state checked just above.
        if (c.backendFails) {
            backend.nextResult = {false, QStringLiteral("Eintrag gesperrt")};
        }
        t.page->_setDesktopAutostartEnabled(c.enable);
        kvoSettle();
        EXPECT_EQ(t.page->_desktopAutostartEnabled, c.expected);
        EXPECT_EQ(t.preferences->getBool(QStringLiteral("kvo_desktop_autostart")), c.expected);
        EXPECT_EQ(backend.calls,
                  c.backendCall ? QStringList{QString::fromLatin1(c.backendCall)} : QStringList());
        EXPECT_EQ(t.page->_shortcutNoticeText.value_or(QString()).startsWith(
                      QStringLiteral("Autostart konnte nicht geändert werden: ")),
                  c.failureShown);
        // Fullscreen follows a successful switch to on. Looking at the expected state alone would
        // be wrong: when disabling fails, autostart is still on, but no window call may follow.
        const bool enabledNow = c.enable && c.expected;
        EXPECT_EQ(window.calls,
                  enabledNow ? QStringList{QStringLiteral("setFullscreen(true)")} : QStringList());
    }
}

namespace {

// The co_return makes this a coroutine, so the exception is kept in the task and thrown again
// where the task is awaited, even though it is raised before any suspension.
QCoro::Task<QString> pickFile(bool fail) {
    if (fail) {
        throw std::runtime_error("Dialog abgestürzt");
    }
    co_return QStringLiteral("/music/a.mp3");
}

// Turns the outcome into plain values the test can look at between clock steps: a file ends up in
// result, an exception in error. Both pointers and the clock must outlive the coroutine, which may
// still be suspended when the caller goes on.
QCoro::Task<> runPicker(KvoMethodChannel* window, KvoClock& clock, bool fail, std::optional<QString>* result,
                        QString* error) {
    try {
        *result =
            co_await _runVisibleNativePicker<QString>(window, clock, [fail]() { return pickFile(fail); });
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
    }
}

} // namespace

// When the window is fullscreen, the order is: query, leave fullscreen, wait 180 ms, run the
// picker, wait 120 ms, enter fullscreen again. The way back is also taken when the picker throws.
// If the query itself fails, the picker does not run and the error reaches the caller.
TEST(VisibleNativePicker, LeavesFullscreenAroundThePicker) {
    struct Case {
        const char* name;
        bool fullscreen;
        bool pickerFails;
        const char* windowError;
        QStringList calls;
        bool result;
        const char* error;
    };
    const Case cases[] = {
        {"not fullscreen", false, false, "", {QStringLiteral("getFullscreen")}, true, ""},
        {"fullscreen",
         true,
         false,
         "",
         {QStringLiteral("getFullscreen"), QStringLiteral("setFullscreen(false)"),
          QStringLiteral("setFullscreen(true)")},
         true,
         ""},
        {"picker fails",
         true,
         true,
         "",
         {QStringLiteral("getFullscreen"), QStringLiteral("setFullscreen(false)"),
          QStringLiteral("setFullscreen(true)")},
         false,
         "Dialog abgestürzt"},
        {"window query fails",
         true,
         false,
         "gone",
         {QStringLiteral("getFullscreen")},
         false,
         "gone: Fenster weg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvoTestPage t;
        KvoFakeWindow window(t.channels);
        window.fullscreen = c.fullscreen;
        window.failWith = QString::fromLatin1(c.windowError);
        std::optional<QString> result;
        QString error;
        // The task is not awaited; it starts at once and runs on through events and the test clock
        // while the test checks the steps in between.
        runPicker(t.channels.channel(QStringLiteral("kvo/window")), t.clock, c.pickerFails, &result, &error);
        kvoSettle();
        // The other cases have no waits to step through. The steps below add up to the two waits:
        // 170 + 10 = 180 ms before the picker and 110 + 10 = 120 ms after it, each checked just
        // before its end.
        if (c.fullscreen && window.failWith.isEmpty()) {
            EXPECT_EQ(window.calls.size(), 2);
            kvoRunFor(t, 170);
            EXPECT_FALSE(result.has_value() || !error.isEmpty()) << "the picker waits 180 ms";
            kvoRunFor(t, 10);
            EXPECT_EQ(window.calls.size(), 2) << "restored 120 ms after the picker";
            kvoRunFor(t, 110);
            EXPECT_EQ(window.calls.size(), 2);
            kvoRunFor(t, 10);
        }
        EXPECT_EQ(window.calls, c.calls);
        EXPECT_EQ(result.has_value(), c.result);
        EXPECT_EQ(error, QString::fromUtf8(c.error));
        // Whatever happened, the window must end in the mode it started in.
        EXPECT_EQ(window.fullscreen, c.fullscreen);
    }
}
