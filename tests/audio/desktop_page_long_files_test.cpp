// The count track, extra tracks, training tracks and the count-track picker's preview with files past
// the engine's source limit (made small here), on the null output: each plays from a window of its
// decode and the log says why; repeats and the end of a training track work as with a file decoded
// whole; a skip lets go of the track before before the next one is loaded.
#include "audio/kvo_host_playback.h"
#include "kvo_host_playback_probe.h"
#include "kvo_playback_page.h"
#include "store/kvo_cadenzo_picker.h"
#include "store/kvo_team_library.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

// 1 MB of decoded audio is under 3 s in the output's format; every file of these tests but the
// main track is 6 s.
constexpr std::int64_t kLongFileLimitBytes = 1024 * 1024;
constexpr std::int64_t kLongFileMs = 6'000;

class DesktopPageLongFiles : public KvoPlaybackPageTest {
protected:
    void SetUp() override {
        t.engine->setSourceLimitBytes(kLongFileLimitBytes);
        ASSERT_TRUE(writeTrack(QStringLiteral("teams/a/a.wav"), 2'000));
        for (const char* file : {"teams/a/count.wav", "teams/a/intro.wav", "training/sally/s0.wav",
                                 "training/sally/s1.wav", "Cadenzo/c1.wav"}) {
            ASSERT_TRUE(writeTrack(QString::fromUtf8(file), kLongFileMs));
        }
        page().teamLibrary().setSpecialSallyFolder(libraryFile(QStringLiteral("training/sally")));
        KvoJson extra = KvoJson::object();
        extra["czTrack"] = "teams/a/count.wav";
        extra["extraTracks"] =
            KvoJson::array({KvoJson::object({{"id", "x1"}, {"name", "Intro"}, {"track", "teams/a/intro.wav"}})});
        setTeams({team("a", "teams/a/a.wav", extra)}, QStringLiteral("a"));
        QObject::connect(page().hostPlayback().cadenzoPlayer(), &KvoAudioPlayer::completed,
                         [this] { ++czCompletions; });
    }

    bool logged(const QString& text) const { return t.page->_logs.join(QLatin1Char('\n')).contains(text); }

    // Lets audio be heard in steps until the condition holds (a window's decode runs meanwhile).
    bool playUntil(const std::function<bool()>& condition) {
        return until([this, &condition] {
            play(50);
            return condition();
        });
    }

    int czCompletions = 0;
};

TEST_F(DesktopPageLongFiles, EachPlayerPlaysALongFileFromItsWindowAndSaysWhy) {
    KvoHostPlayback& playback = page().hostPlayback();
    std::unique_ptr<KvoEnginePreviewPlayer> preview;
    const struct Row {
        const char* name;
        std::function<void()> start;
        std::function<KvoAudioPlayer*()> player; // null: the preview's own player is not reachable
        const char* line;
    } rows[] = {
        {"count track", [&] { kvoWait(playback._playCadenzo()); }, [&] { return playback.cadenzoPlayer(); },
         "Cadenzo-Track passt nicht in den Arbeitsspeicher (2.2 MB) und wird von der Datei abgespielt: count.wav"},
        {"extra track",
         [&] { kvoWait(playback._playExtraTrack(page().teamLibrary().currentTeam()->extraTracks().at(0))); },
         [&] { return playback.extraTrackPlayer(); },
         "Einspieler passt nicht in den Arbeitsspeicher (2.2 MB) und wird von der Datei abgespielt: intro.wav"},
        {"training track",
         [&] {
             kvoWait(playback._openHostSpecialMode(QStringLiteral("sally")));
             kvoWait(playback._toggleHostSpecialPlayback());
         },
         [&] { return playback.hostSpecialPlayer(); },
         "Trainingstitel passt nicht in den Arbeitsspeicher (2.2 MB) und wird von der Datei abgespielt: s0.wav"},
        {"preview",
         [&] {
             preview = std::make_unique<KvoEnginePreviewPlayer>(*t.engine);
             kvoWait(preview->setSource(libraryFile(QStringLiteral("Cadenzo/c1.wav"))));
             kvoWait(preview->resume());
         },
         [&]() -> KvoAudioPlayer* { return nullptr; },
         "Cadenzo-Vorhören passt nicht in den Arbeitsspeicher (2.2 MB) und wird von der Datei abgespielt: c1.wav"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.start();
        EXPECT_TRUE(logged(QString::fromUtf8(row.line))) << t.page->_logs.join('\n').toStdString();
        if (KvoAudioPlayer* player = row.player()) {
            EXPECT_EQ(player->state(), KvoPlayerState::playing);
            EXPECT_EQ(player->duration(), kLongFileMs);
            // It sounds: its position moves on as the audio is heard.
            EXPECT_TRUE(playUntil([player] { return player->position() >= 500; }));
            kvoWait(playback._pausePlaybackGlobal());
        }
    }
    kvoWait(preview->release());
}

// The repeat runs of the count track go on from its window: played twice, then it stands at its start.
TEST_F(DesktopPageLongFiles, TheCountTrackRepeatsFromItsWindow) {
    page().hostPlayback()._setCzRepeat(QStringLiteral("2"));
    kvoWait(page().hostPlayback()._resetCadenzo());
    kvoWait(page().hostPlayback()._playCadenzo());
    ASSERT_TRUE(page().hostPlayback().state()._isCzPlaying);
    ASSERT_TRUE(playUntil([this] { return czCompletions >= 2; }));
    ASSERT_TRUE(playUntil([this] { return !page().hostPlayback().state()._isCzPlaying; }));
    play(500);
    EXPECT_EQ(czCompletions, 2);
    EXPECT_EQ(page().hostPlayback().state()._czPosition, 0);
    EXPECT_TRUE(logged(QStringLiteral("Cadenzo-Track passt nicht in den Arbeitsspeicher")));
}

// A skip releases the track before (its length goes to 0) before the next one is set; a track that
// really ends stands at its start.
TEST_F(DesktopPageLongFiles, ATrainingSkipLetsGoOfTheTrackBeforeAndAnEndStandsAtTheStart) {
    KvoHostPlayback& playback = page().hostPlayback();
    kvoWait(playback._openHostSpecialMode(QStringLiteral("sally")));
    KvoAudioPlayer* player = playback.hostSpecialPlayer();
    ASSERT_EQ(player->duration(), kLongFileMs);
    std::vector<std::int64_t> durations;
    QObject::connect(player, &KvoAudioPlayer::durationChanged, player,
                     [&durations](std::int64_t ms) { durations.push_back(ms); });

    kvoWait(playback._nextHostSpecial());
    EXPECT_EQ(durations, (std::vector<std::int64_t>{0, kLongFileMs}));
    EXPECT_EQ(player->source(), playback.state()._specialTracks.at(1));
    EXPECT_TRUE(logged(QStringLiteral("Trainingstitel passt nicht in den Arbeitsspeicher (2.2 MB) und wird von "
                                      "der Datei abgespielt: s1.wav")));
    ASSERT_TRUE(until([&] { return playback.state()._specialPlaying; }));

    t.clock.advance(kLongFileMs + 1000);
    ASSERT_TRUE(playUntil([&] { return !playback.state()._specialPlaying; }));
    play(50);
    EXPECT_EQ(playback.state()._specialIndex, 1);
    EXPECT_EQ(player->position(), 0);
    EXPECT_FALSE(logged(QStringLiteral("verfruehtes Ende")));
}

} // namespace
