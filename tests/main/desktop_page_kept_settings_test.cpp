// Settings a remote or the host's own screens change are answered at once; the next start of the
// program brings them back as they were set, not as they were before.
#include "audio/kvo_host_playback.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "main/kvo_host_screen_model.h"
#include "server/kvo_host_server.h"
#include "stage/kvo_host_stage_model.h"
#include "store/kvo_team_library.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A page whose state file and preferences hold every setting at its default, loaded the way the
// start loads them: the preferences first, then the state file.
struct KeptSettings {
    KeptSettings() {
        kvoWriteFileBytes(t.stateFile(),
                          kvoJsonIndented(KvoJson::object(
                              {{"teams", KvoJson::array({kvoTeamMap(QStringLiteral("a"), QStringLiteral("A"))})},
                               {"currentId", "a"},
                               {"czRepeat", "Infinity"},
                               {"extraTrackPlayedThresholdPercent", 50},
                               {"extraTrackPlayedVisibleMinutes", 20}})));
        start();
    }
    void start() {
        kvoWait(t.page->_loadDesktopSettings());
        kvoWait(t.page->teamLibrary().loadLocalState());
        // The saves the load asked for are written before anything changes: only a save of the
        // change itself can keep it.
        ASSERT_TRUE(kvoSettleLocalSaves(*t.page));
    }
    // Lets the change's saves end, then starts the program anew.
    void restart() {
        ASSERT_TRUE(kvoSettleLocalSaves(*t.page));
        t.restart();
        start();
    }
    KvoHostPlaybackState& state() { return t.page->hostPlayback().state(); }
    void remote(const KvoJson& command) { kvoWait(t.page->hostServer()._executeRemoteCommand(command)); }

    KvoTestPage t;
};

struct KeptCase {
    const char* name;
    std::function<void(KeptSettings&)> change;
    std::function<void(KeptSettings&)> expect;
    // The state file keeps it too (the fade length lives in the preferences only).
    bool inStateFile = true;
};

void expectRepeat3(KeptSettings& f) {
    EXPECT_EQ(f.state()._czRepeat, QStringLiteral("3"));
}
void expectThreshold35(KeptSettings& f) {
    EXPECT_EQ(f.state()._extraTrackPlayedThresholdPercent, 35);
}
void expectMinutes7(KeptSettings& f) {
    EXPECT_EQ(f.state()._extraTrackPlayedVisibleMinutes, 7);
}

} // namespace

TEST(DesktopPageKeptSettings, ASettingChangedFromARemoteOrTheHostIsBackAfterARestart) {
    const std::vector<KeptCase> cases{
        {"the count track's repeat from a remote",
         [](KeptSettings& f) { f.remote({{"action", "set_cz_repeat"}, {"val", "3"}}); }, expectRepeat3},
        {"the count track's repeat from the host's repeat bar",
         [](KeptSettings& f) {
             KvoHostScreenModel model;
             model.setPageState(f.t.page.get());
             model.setCzRepeat(QStringLiteral("3"));
         },
         expectRepeat3},
        {"the played threshold from a remote",
         [](KeptSettings& f) { f.remote({{"action", "set_extra_track_played_threshold_percent"}, {"val", 35}}); },
         expectThreshold35},
        {"the played threshold from the stage menu",
         [](KeptSettings& f) {
             KvoHostStageModel model;
             model.setPageState(f.t.page.get());
             model.setPlayedThresholdPercent(35);
             kvoSettle();
         },
         expectThreshold35},
        {"the played marker's minutes from a remote",
         [](KeptSettings& f) { f.remote({{"action", "set_extra_track_played_visible_minutes"}, {"val", 7}}); },
         expectMinutes7},
        {"the played marker's minutes from the stage menu",
         [](KeptSettings& f) {
             KvoHostStageModel model;
             model.setPageState(f.t.page.get());
             model.setPlayedVisibleMinutes(7);
             kvoSettle();
         },
         expectMinutes7},
        {"the fade length from a pushed state",
         [](KeptSettings& f) {
             EXPECT_EQ(kvoWait(f.t.page->hostServer()._applyNativePushState({{"extraTrackFadeOutSeconds", 6}})),
                       QString());
             ASSERT_EQ(f.state()._extraTrackFadeOutSeconds, 6);
         },
         [](KeptSettings& f) { EXPECT_EQ(f.state()._extraTrackFadeOutSeconds, 6); }, false},
        {"the played settings from a pushed state",
         [](KeptSettings& f) {
             kvoWait(f.t.page->hostServer()._applyNativePushState(
                 {{"extraTrackPlayedThresholdPercent", 35}, {"extraTrackPlayedVisibleMinutes", 7}}));
         },
         [](KeptSettings& f) {
             expectThreshold35(f);
             expectMinutes7(f);
         }},
    };
    for (const KeptCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeptSettings f;
        ASSERT_EQ(f.state()._czRepeat, QStringLiteral("Infinity"));
        ASSERT_EQ(f.state()._extraTrackPlayedThresholdPercent, 50);
        ASSERT_EQ(f.state()._extraTrackPlayedVisibleMinutes, 20);
        ASSERT_EQ(f.state()._extraTrackFadeOutSeconds, 3);
        c.change(f);
        c.expect(f);
        f.restart();
        c.expect(f);
        if (c.inStateFile) {
            // The state file holds the value as well: without the preferences it is the same.
            ASSERT_TRUE(f.t.preferences->clear());
            f.t.restart();
            f.start();
            c.expect(f);
        }
    }
}
