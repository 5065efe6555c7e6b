// The player contract on the null output, with exact positions: every rendered frame is recorded,
// and test sources carry their own frame number as sample value, so what was mixed when can be
// read back from the output.
#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_audio_error.h"
#include "audio/engine/kvo_audio_player.h"
#include "audio/engine/kvo_null_audio_output.h"
#include "kvo_audio_fixtures.h"
#include "kvo_task_wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The null output and the numbered sources share this format, so samples need no conversion and
// can be compared exactly.
constexpr KvoAudioFormat kFormat{48000, 2};
// A float holds whole multiples of 2^-20 exactly up to 2^24 of them. The longest numbered source,
// 10 s, ends at 480000 / 2^20, about 0.46, so it also stays below full scale.
constexpr double kFrameUnit = 1 << 20;

// At 48 kHz a millisecond is 48 frames, so 1000 ms gives 48000.
std::int64_t frames(std::int64_t ms) {
    return kvoMsToFrames(ms, kFormat.sampleRate);
}

// Frame i carries (i + 1) / 2^20, exact in float; a negative sign marks a second source.
KvoPcmPtr numbered(std::int64_t ms, float sign = 1.0f) {
    // The + 1 keeps frame 0 from being zero, which could not be told from silence.
    return kvoGeneratedPcm(kFormat, frames(ms), [sign](std::int64_t i) {
        return sign * static_cast<float>((i + 1) / kFrameUnit);
    });
}

// Records a player's signals as text, in the order they arrive.
class Recorder {
public:
    // The connections use m_context as receiver, a member of the recorder, so they end with the
    // recorder even though the fixture keeps the player longer.
    explicit Recorder(KvoAudioPlayer& player) {
        QObject::connect(&player, &KvoAudioPlayer::stateChanged, &m_context,
                         [this](KvoPlayerState state) { events << "state:" + kvoPlayerStateName(state); });
        QObject::connect(&player, &KvoAudioPlayer::positionChanged, &m_context, [this](std::int64_t ms) {
            events << QStringLiteral("position:%1").arg(ms);
            positions.push_back(ms);
        });
        QObject::connect(&player, &KvoAudioPlayer::durationChanged, &m_context,
                         [this](std::int64_t ms) { events << QStringLiteral("duration:%1").arg(ms); });
        QObject::connect(&player, &KvoAudioPlayer::completed, &m_context,
                         [this]() { events << "completed"; });
    }
    // Both lists are emptied together, so they keep describing the same stretch of time.
    void clear() {
        events.clear();
        positions.clear();
    }

    QStringList events;
    // The same positions as in events, kept as numbers so that order and gaps can be calculated.
    std::vector<std::int64_t> positions;

private:
    QObject m_context;
};

// A test notes mixedFrames() before or during an operation, lets time pass with play() and then
// examines what was mixed from that index on. Because m_mixed keeps growing through pauses and
// source changes, such an index stays valid until useBuffer() is called again.
class KvoAudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { useBuffer(0); }

    // A fresh engine whose null output keeps `bufferMs` of mixed audio queued before it is heard.
    void useBuffer(int bufferMs) {
        // SetUp has already built an engine, so a test that wants another buffer rebuilds
        // everything. It has to do so before newPlayer(), since references to earlier players end
        // here.
        m_players.clear();
        m_engine.reset();
        m_mixed.clear();
        auto output = std::make_unique<KvoNullAudioOutput>(kFormat, bufferMs);
        m_output = output.get();
        // The tap counts frames, while the data holds interleaved samples: 480 frames append 960
        // floats. They are copied, so they can still be read after the block is gone.
        output->setBlockTap([this](const float* data, int count) {
            m_mixed.insert(m_mixed.end(), data, data + static_cast<std::ptrdiff_t>(count) * kFormat.channels);
        });
        m_engine = std::make_unique<KvoAudioEngine>(std::move(output));
    }

    // The reference is to the player itself, not to its slot in the vector, so it stays valid when
    // further players are added.
    KvoAudioPlayer& newPlayer() {
        m_players.push_back(m_engine->createPlayer(QStringLiteral("p%1").arg(m_players.size())));
        return *m_players.back();
    }

    // Lets virtual time pass and delivers what happened in it.
    void play(std::int64_t ms) {
        m_output->advance(ms);
        // Signals posted to this thread during advance() are delivered here, so a test can check
        // events directly after play().
        QCoreApplication::sendPostedEvents();
    }

    std::size_t mixedFrames() const { return m_mixed.size() / kFormat.channels; }
    // Reads the first channel only; at() throws for a frame that has not been mixed.
    float mixedAt(std::size_t frame) const { return m_mixed.at(frame * kFormat.channels); }
    // The source frame mixed at `frame` (negative for the second source), 0 for silence.
    std::int64_t sourceFrameAt(std::size_t frame) const {
        // Undoes numbered(): 3 / 2^20 reads as frame 2 and -3 / 2^20 as -2. Frame 0 of either
        // source reads as 0, so only the sign of mixedAt() tells them apart there. A silent frame
        // comes out as -1 and therefore cannot pass as part of a source.
        const double value = mixedAt(frame) * kFrameUnit;
        return value >= 0 ? std::llround(value) - 1 : std::llround(value) + 1;
    }
    // True when the frames from `from` on are exactly the source's frames from `first` on.
    ::testing::AssertionResult continuesFrom(std::size_t from, std::int64_t first) const {
        // With from = 48000 and first = 240000, mixed frame 48001 has to hold source frame 240001.
        // An empty range passes, so the tests let time pass before asking.
        for (std::size_t i = from; i < mixedFrames(); ++i) {
            const std::int64_t expected = first + static_cast<std::int64_t>(i - from);
            if (sourceFrameAt(i) != expected) {
                return ::testing::AssertionFailure() << "mixed frame " << i << " holds source frame "
                                                     << sourceFrameAt(i) << ", expected " << expected;
            }
        }
        return ::testing::AssertionSuccess();
    }
    // Compares every channel with exact zero, so even a faint remainder of a source counts as
    // sound. An empty range passes here too.
    bool silentFrom(std::size_t from) const {
        return std::all_of(m_mixed.begin() + static_cast<std::ptrdiff_t>(from * kFormat.channels),
                           m_mixed.end(), [](float v) { return v == 0.0f; });
    }

    std::unique_ptr<KvoAudioEngine> m_engine;
    // Not owned: the output belongs to the engine, and useBuffer() sets this anew along with it.
    KvoNullAudioOutput* m_output = nullptr;
    // Declared after m_engine, so the players are destroyed before it.
    std::vector<std::unique_ptr<KvoAudioPlayer>> m_players;
    std::vector<float> m_mixed;
};

TEST_F(KvoAudioPlayerTest, PlaysPausesAndResumesAtExactPositions) {
    KvoAudioPlayer& player = newPlayer();
    Recorder recorder(player);

    kvoWait(player.setSourcePcm(numbered(10'000), QStringLiteral("numbered")));
    // The order is part of the check: the position returns to 0 before the new duration is told.
    EXPECT_EQ(recorder.events, QStringList({"position:0", "duration:10000"}));
    EXPECT_EQ(player.state(), KvoPlayerState::stopped);
    EXPECT_EQ(player.duration(), 10'000);
    EXPECT_EQ(player.source(), QStringLiteral("numbered"));
    recorder.clear();

    // Taken before resume, so the very first frame mixed for it is included in the comparison.
    const std::size_t started = mixedFrames();
    kvoWait(player.resume());
    EXPECT_EQ(recorder.events, QStringList({"state:playing"}));
    EXPECT_EQ(player.state(), KvoPlayerState::playing);
    play(1000);
    EXPECT_EQ(player.position(), 1000);
    EXPECT_TRUE(continuesFrom(started, 0));
    ASSERT_FALSE(recorder.positions.empty());
    EXPECT_LE(recorder.positions.front(), 50);
    EXPECT_EQ(recorder.positions.back(), 1000);
    // Positions have to rise strictly, so a repeated value fails as much as a step back does.
    for (std::size_t i = 1; i < recorder.positions.size(); ++i) {
        EXPECT_GT(recorder.positions[i], recorder.positions[i - 1]);
        EXPECT_LE(recorder.positions[i] - recorder.positions[i - 1], 50)
            << "position events at least every 50 ms";
    }

    kvoWait(player.pause());
    recorder.clear();
    const std::size_t paused = mixedFrames();
    // The output goes on mixing while the player is paused, so 500 ms adds 24000 frames that can
    // be checked for silence.
    play(500);
    EXPECT_EQ(player.state(), KvoPlayerState::paused);
    EXPECT_EQ(player.position(), 1000);
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_TRUE(silentFrom(paused));

    const std::size_t resumed = mixedFrames();
    kvoWait(player.resume());
    play(250);
    EXPECT_EQ(player.position(), 1250);
    // Playing goes on at source frame 48000: nothing is skipped or repeated across the pause.
    EXPECT_TRUE(continuesFrom(resumed, frames(1000)));
}

TEST_F(KvoAudioPlayerTest, SeeksExactlyWhilePlayingAndWhilePaused) {
    KvoAudioPlayer& player = newPlayer();
    Recorder recorder(player);
    kvoWait(player.setSourcePcm(numbered(10'000)));
    kvoWait(player.resume());
    play(1000);
    recorder.clear();

    // The task is kept instead of waited for at once, so what happens inside the call can be told
    // from what is delivered later.
    auto seeking = player.seek(5000);
    EXPECT_TRUE(recorder.events.isEmpty()) << "a seek emits nothing from inside itself";
    // Taken before the wait, so every frame mixed after the call has to come from the target on,
    // with no rest of the old place.
    const std::size_t jumped = mixedFrames();
    kvoWait(std::move(seeking));
    EXPECT_EQ(player.position(), 5000);
    EXPECT_EQ(player.state(), KvoPlayerState::playing);
    play(100);
    EXPECT_EQ(player.position(), 5100);
    EXPECT_TRUE(continuesFrom(jumped, frames(5000)));

    kvoWait(player.pause());
    recorder.clear();
    kvoWait(player.seek(2000));
    EXPECT_EQ(player.position(), 2000);
    EXPECT_EQ(player.state(), KvoPlayerState::paused);
    // Even after the wait, a paused seek sends no position event; the new place is read from
    // position().
    EXPECT_TRUE(recorder.events.isEmpty());
    const std::size_t resumed = mixedFrames();
    kvoWait(player.resume());
    play(100);
    EXPECT_EQ(player.position(), 2100);
    EXPECT_TRUE(continuesFrom(resumed, frames(2000)));

    kvoWait(player.pause());
    kvoWait(player.seek(-300));
    EXPECT_EQ(player.position(), 0);
    kvoWait(player.seek(60'000));
    EXPECT_EQ(player.position(), 10'000) << "beyond the end a seek stops at the end";
    // Multiplying this value by 48 frames per ms would overflow 64 bits, so the seek has to cope
    // with it before or during the conversion.
    kvoWait(player.seek(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(player.position(), 10'000);
    // Standing at the end does not complete a player that is paused.
    EXPECT_EQ(player.state(), KvoPlayerState::paused);
}

TEST_F(KvoAudioPlayerTest, CompletesAtTheEndKeepsThePositionAndReplaysAfterSeekToZero) {
    KvoAudioPlayer& player = newPlayer();
    Recorder recorder(player);
    kvoWait(player.setSourcePcm(numbered(1000)));
    kvoWait(player.resume());
    // Runs 100 ms past the end, so the completion falls within the time played.
    play(1100);

    ASSERT_GE(recorder.events.size(), 3);
    // Only the last three events are compared, as the number of position events before them is not
    // fixed. The end position comes first, so a listener already has it when it learns of the
    // completion.
    EXPECT_EQ(recorder.events.mid(recorder.events.size() - 3),
              QStringList({"position:1000", "state:completed", "completed"}));
    EXPECT_EQ(recorder.events.count("completed"), 1);
    EXPECT_EQ(player.state(), KvoPlayerState::completed);
    EXPECT_EQ(player.position(), 1000);
    EXPECT_TRUE(player.hasSource());
    recorder.clear();
    // Further time has to bring neither a second completion nor a moving position.
    play(500);
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_EQ(player.position(), 1000);

    kvoWait(player.seek(0));
    const std::size_t replayed = mixedFrames();
    kvoWait(player.resume());
    play(300);
    EXPECT_EQ(player.state(), KvoPlayerState::playing);
    EXPECT_EQ(player.position(), 300);
    EXPECT_TRUE(continuesFrom(replayed, 0));
}

TEST_F(KvoAudioPlayerTest, SeekBeyondTheEndWhilePlayingCompletes) {
    KvoAudioPlayer& player = newPlayer();
    Recorder recorder(player);
    kvoWait(player.setSourcePcm(numbered(1000)));
    kvoWait(player.resume());
    play(200);
    recorder.clear();

    // The target is cut to the end at 1000 ms, but the player is still playing, so the 10 ms that
    // follow let it complete. No position event accompanies this.
    kvoWait(player.seek(5000));
    play(10);

    EXPECT_EQ(recorder.events, QStringList({"state:completed", "completed"}));
    EXPECT_EQ(player.position(), 1000);
    // From the end, resume starts over.
    const std::size_t resumed = mixedFrames();
    kvoWait(player.resume());
    play(100);
    EXPECT_EQ(player.position(), 100);
    EXPECT_TRUE(continuesFrom(resumed, 0));
}

TEST_F(KvoAudioPlayerTest, StopGoesToZeroAndKeepsTheSource) {
    KvoAudioPlayer& player = newPlayer();
    Recorder recorder(player);
    kvoWait(player.setSourcePcm(numbered(3000)));
    kvoWait(player.resume());
    play(700);
    recorder.clear();

    kvoWait(player.stop());
    // Stop tells only the state. The return to 0 has no position event of its own, so a display
    // has to read position() or react to the state.
    EXPECT_EQ(recorder.events, QStringList({"state:stopped"}));
    EXPECT_EQ(player.position(), 0);
    EXPECT_TRUE(player.hasSource());
    EXPECT_EQ(player.duration(), 3000);
    const std::size_t stopped = mixedFrames();
    play(100);
    EXPECT_TRUE(silentFrom(stopped));

    const std::size_t resumed = mixedFrames();
    kvoWait(player.resume());
    play(100);
    EXPECT_EQ(player.position(), 100);
    EXPECT_TRUE(continuesFrom(resumed, 0));
}

TEST_F(KvoAudioPlayerTest, NewSourceWhilePlayingPlaysOnFromZeroWithoutStopping) {
    KvoAudioPlayer& player = newPlayer();
    Recorder recorder(player);
    kvoWait(player.setSourcePcm(numbered(10'000)));
    kvoWait(player.resume());
    play(2000);
    recorder.clear();

    const std::size_t switched = mixedFrames();
    // The negative sign lets the output show which of the two sources a frame came from.
    kvoWait(player.setSourcePcm(numbered(3000, -1.0f), QStringLiteral("second")));

    // No state event appears between the two, since the player stays in playing throughout the
    // change.
    EXPECT_EQ(recorder.events, QStringList({"position:0", "duration:3000"}));
    EXPECT_EQ(player.state(), KvoPlayerState::playing);
    EXPECT_EQ(player.position(), 0);
    play(100);
    EXPECT_EQ(player.position(), 100);
    // Frame 0 reads as 0 for both sources, so the sign check after this one is what identifies the
    // second.
    EXPECT_EQ(sourceFrameAt(switched), 0) << "the second source starts at its first frame";
    EXPECT_LT(mixedAt(switched), 0.0f);
    EXPECT_LT(mixedAt(mixedFrames() - 1), 0.0f);
}

TEST_F(KvoAudioPlayerTest, WithoutSourcePauseStopAndSeekDoNothingAndResumeFails) {
    KvoAudioPlayer& player = newPlayer();
    Recorder recorder(player);

    // kvoWait passes on an operation's error as an exception, so these three calls also show that
    // nothing is thrown.
    kvoWait(player.pause());
    kvoWait(player.stop());
    kvoWait(player.seek(1000));
    play(100);

    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_EQ(player.state(), KvoPlayerState::stopped);
    EXPECT_EQ(player.position(), 0);
    try {
        kvoWait(player.resume());
        ADD_FAILURE() << "resume without source succeeded";
    } catch (const KvoAudioError& error) {
        EXPECT_EQ(error.kind(), KvoAudioErrorKind::noSource);
    }
}

TEST_F(KvoAudioPlayerTest, PlayersAreMixedWithTheirGainsAndTheSumIsLimited) {
    KvoAudioPlayer& first = newPlayer();
    KvoAudioPlayer& second = newPlayer();
    kvoWait(first.setSourcePcm(kvoConstantPcm(kFormat, frames(2000), 0.5f)));
    kvoWait(second.setSourcePcm(kvoConstantPcm(kFormat, frames(2000), 0.25f)));
    // Both volumes are set before playing starts, and the very first mixed frame already has to
    // carry them: 0.5 * 0.6 + 0.25 * 0.4 = 0.4.
    kvoWait(first.setVolume(0.6));
    kvoWait(second.setVolume(0.4));
    const std::size_t started = mixedFrames();
    kvoWait(first.resume());
    kvoWait(second.resume());
    play(100);
    for (std::size_t i = started; i < mixedFrames(); ++i) {
        ASSERT_NEAR(mixedAt(i), 0.5f * 0.6f + 0.25f * 0.4f, 1e-6f) << "frame " << i;
    }

    // Both players are still playing, so the louder sources join the mix without another resume.
    kvoWait(first.setSourcePcm(kvoConstantPcm(kFormat, frames(2000), 0.8f)));
    kvoWait(second.setSourcePcm(kvoConstantPcm(kFormat, frames(2000), 0.8f)));
    kvoWait(first.setVolume(1.0));
    kvoWait(second.setVolume(1.0));
    const std::size_t loud = mixedFrames();
    play(200);
    // loud counts frames and m_mixed holds two samples for each, hence the factor 2.
    EXPECT_LE(*std::max_element(m_mixed.begin() + static_cast<std::ptrdiff_t>(loud * 2), m_mixed.end()), 1.0f)
        << "a sum of 1.6 is limited to full scale";
    // Once both gains have ramped up, the limited sum sits at full scale.
    const auto ramped = static_cast<std::ptrdiff_t>((loud + frames(KvoAudioMixer::kVolumeRampMs)) * 2);
    // At the old gains the sum is only 0.8 * 0.6 + 0.8 * 0.4 = 0.8, so the lower bound can be
    // asked for only after the ramp.
    EXPECT_GE(*std::min_element(m_mixed.begin() + ramped, m_mixed.end()), 0.99f);
}

TEST_F(KvoAudioPlayerTest, AVolumeStepIsHeardWithinTwentyMsAndKeptAcrossSources) {
    KvoAudioPlayer& player = newPlayer();
    kvoWait(player.setSourcePcm(kvoConstantPcm(kFormat, frames(5000), 0.5f)));
    kvoWait(player.resume());
    play(100);

    const std::size_t changed = mixedFrames();
    kvoWait(player.setVolume(0.2));
    play(100);
    // 20 ms are 960 frames; from there on the level has to be 0.5 * 0.2 = 0.1.
    const std::size_t settled = changed + static_cast<std::size_t>(frames(20));
    for (std::size_t i = changed; i < mixedFrames(); ++i) {
        // Each frame may be at most as loud as the one before, and the first at most the old level
        // of 0.5. This allows a ramp of any shape as long as it never rises.
        ASSERT_LE(mixedAt(i), i == changed ? 0.5f : mixedAt(i - 1))
            << "the gain falls without a jump back, frame " << i;
        if (i >= settled) {
            ASSERT_NEAR(mixedAt(i), 0.1f, 1e-6f) << "frame " << i;
        }
    }
    EXPECT_DOUBLE_EQ(player.volume(), 0.2);

    const std::size_t replaced = mixedFrames();
    // The volume belongs to the player, not to the source: the new one has to start at 0.1 from
    // its first frame, without a ramp down from full volume.
    kvoWait(player.setSourcePcm(kvoConstantPcm(kFormat, frames(5000), 0.5f)));
    play(50);
    for (std::size_t i = replaced; i < mixedFrames(); ++i) {
        ASSERT_NEAR(mixedAt(i), 0.1f, 1e-6f) << "frame " << i;
    }
}

TEST_F(KvoAudioPlayerTest, ThePositionIsWhatIsHeardBehindTheSinksQueue) {
    useBuffer(40);
    KvoAudioPlayer& player = newPlayer();
    Recorder recorder(player);
    kvoWait(player.setSourcePcm(numbered(10'000)));
    kvoWait(player.resume());
    play(1000);
    // 1000 ms have been mixed, but the last 40 ms still wait in the queue, so 960 ms have been
    // heard.
    EXPECT_EQ(player.position(), 960);
    EXPECT_EQ(recorder.positions.back(), 960);
    kvoWait(player.resume());
    play(10);
    EXPECT_EQ(player.position(), 970) << "resume while playing changes nothing";

    kvoWait(player.seek(5000));
    // Cleared only after the seek has completed, so every position recorded from here on belongs
    // to the time after it.
    recorder.clear();
    // Small steps deliver events after every 10 ms, so a stale position would show up in between.
    for (int step = 0; step < 10; ++step) {
        play(10);
    }
    // The queued 40 ms from before the seek are heard first; the position holds at the target.
    EXPECT_EQ(player.position(), 5060);
    ASSERT_FALSE(recorder.positions.empty());
    for (const std::int64_t position : recorder.positions) {
        EXPECT_GE(position, 5000) << "no position from before the seek after it completed";
    }

    kvoWait(player.pause());
    // The mix has reached 5100 while 5060 is heard. Reporting the mixed position makes it agree
    // with where resume will continue.
    EXPECT_EQ(player.position(), 5100) << "paused where playing will go on: the queued audio is still heard";
}

TEST_F(KvoAudioPlayerTest, LoadsFilesAsynchronouslyAndAFailedLoadKeepsTheSource) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("count.wav"));
    const QString other = dir.filePath(QStringLiteral("other.flac"));
    const QString broken = dir.filePath(QStringLiteral("broken.mp3"));
    // 66150 frames at 44.1 kHz are 1.5 s. The duration has to stay 1500 ms although the output
    // runs at 48 kHz.
    ASSERT_TRUE(kvoWriteAudioFile(good, *kvoSinePcm({44100, 2}, 66150, 440.0, 0.3)).isEmpty());
    // Twenty seconds of audio, since this is the load that gets replaced while it is still being
    // decoded.
    ASSERT_TRUE(kvoWriteAudioFile(other, *kvoSinePcm({44100, 2}, 44100 * 20, 440.0, 0.3)).isEmpty());
    QFile text(broken);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not audio");
    // Closed before the load, so the bytes are in the file when the decoder opens it.
    text.close();
    KvoAudioPlayer& player = newPlayer();
    Recorder recorder(player);

    kvoWait(player.setSource(good));
    EXPECT_EQ(player.duration(), 1500);
    EXPECT_EQ(player.source(), good);
    EXPECT_EQ(recorder.events, QStringList({"position:0", "duration:1500"}));
    recorder.clear();

    // The first path was never created; the second exists but holds no audio. The two cases have
    // to give different error kinds.
    const struct {
        QString path;
        KvoAudioErrorKind kind;
    } failures[] = {{dir.filePath(QStringLiteral("gone.mp3")), KvoAudioErrorKind::missing},
                    {broken, KvoAudioErrorKind::undecodable}};
    for (const auto& failure : failures) {
        try {
            kvoWait(player.setSource(failure.path));
            ADD_FAILURE() << "loaded " << failure.path.toStdString();
        } catch (const KvoAudioError& error) {
            EXPECT_EQ(error.kind(), failure.kind) << failure.path.toStdString();
        }
    }
    // A failed load is silent on the signals: only the caller's exception tells of it, and the
    // earlier source stays in use.
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_EQ(player.source(), good);
    EXPECT_EQ(player.duration(), 1500);

    // A newer load replaces one still decoding; the older one fails as cancelled.
    auto older = player.setSource(other);
    auto newer = player.setSource(good);
    // The newer load is waited for first, then the older task is asked for its result, which has
    // to be an error instead of a late success.
    kvoWait(std::move(newer));
    try {
        kvoWait(std::move(older));
        ADD_FAILURE() << "the replaced load succeeded";
    } catch (const KvoAudioError& error) {
        EXPECT_EQ(error.kind(), KvoAudioErrorKind::cancelled);
    }
    EXPECT_EQ(player.source(), good);
    EXPECT_EQ(player.duration(), 1500);
}

TEST_F(KvoAudioPlayerTest, DisposeIsIdempotentAndLeavesTheMix) {
    KvoAudioPlayer& player = newPlayer();
    Recorder recorder(player);
    kvoWait(player.setSourcePcm(kvoConstantPcm(kFormat, frames(2000), 0.5f)));
    kvoWait(player.resume());
    play(100);
    recorder.clear();

    kvoWait(player.dispose());
    kvoWait(player.dispose());
    // After dispose, a second dispose and a pause still complete without an error; only resume is
    // refused.
    kvoWait(player.pause());
    const std::size_t disposed = mixedFrames();
    play(100);

    EXPECT_EQ(player.state(), KvoPlayerState::disposed);
    // Disposing sends no signal, not even a state change, although state() then reads disposed.
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_TRUE(silentFrom(disposed));
    try {
        kvoWait(player.resume());
        ADD_FAILURE() << "resume after dispose succeeded";
    } catch (const KvoAudioError& error) {
        // The kind has to be disposed and not noSource, so a caller can tell a player that is gone
        // from one that only lacks a source.
        EXPECT_EQ(error.kind(), KvoAudioErrorKind::disposed);
    }
}

} // namespace
