// The host's stage model on a page that plays generated tracks on the null output: what the stage
// view's controls run.
#include "../audio/kvo_playback_page.h"
#include "audio/kvo_host_playback.h"

#include "stage/kvo_brimlo_mode.h"
#include "stage/kvo_host_stage_model.h"
#include "store/kvo_team_library.h"

namespace {

class HostStageModelTest : public KvoPlaybackPageTest {
protected:
    void SetUp() override {
        KvoPlaybackPageTest::SetUp();
        ASSERT_TRUE(writeTrack(QStringLiteral("teams/a/jubel.wav"), 4'000));
        KvoJson extra = KvoJson::object();
        extra["extraTracks"] = KvoJson::parse(R"([{"id":"x1","name":"Jubel","track":"teams/a/jubel.wav"}])");
        setTeams({team("a", "teams/a/a.wav", extra)}, QStringLiteral("a"));
        model.setPageState(t.page.get());
    }
    void TearDown() override {
        kvoWait(page().hostPlayback()._pausePlaybackWithoutReset());
        KvoPlaybackPageTest::TearDown();
    }

    KvoHostStageModel model;
};

} // namespace

// An extra track reset to its start by a remote is armed: active, not playing. The stage shows it
// nowhere and offers its play button as ready, so the tap lets the armed track go and plays.
TEST_F(HostStageModelTest, TheStageTapPlaysTheShowTrackOverAnArmedExtraTrack) {
    model.enter();
    ASSERT_TRUE(until([&]() { return page()._brimlo->_competitionTrackReady(); }));
    kvoWait(
        page().hostPlayback()._resetExtraTrack(page().teamLibrary().currentTeam()->extraTracks().first()));
    ASSERT_EQ(page().hostPlayback().state()._activeExtraTrackId, QStringLiteral("x1"));
    ASSERT_FALSE(page().hostPlayback().state()._extraTrackPlaying);

    model.play();
    ASSERT_TRUE(until([&]() { return page().hostPlayback().state()._mainPlaying; }));
    EXPECT_FALSE(page().hostPlayback().state()._activeExtraTrackId.has_value());
    EXPECT_FALSE(page().hostPlayback().state()._extraTrackPlaying);
    EXPECT_FALSE(model.activeExtraTrackId().isValid());
    play(300);
    EXPECT_GT(positionMs(), 0);
}
