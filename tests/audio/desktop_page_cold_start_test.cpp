// A tap on a long main track that was never decoded: it starts once the first block is decoded and
// plays on while the rest is decoded into memory. The decode is slowed by a fake that delivers one
// block of the file's audio (a second unless a case says otherwise) per 100 ms of the page's fake
// clock.
#include "audio/engine/kvo_ffmpeg_decode.h"
#include "audio/engine/kvo_pcm_stream.h"
#include "audio/kvo_host_playback.h"
#include "kvo_host_playback_probe.h"
#include "kvo_playback_page.h"
#include "store/kvo_team_library.h"

#include <algorithm>

namespace {

// Delivers a whole decode block by block on the fake clock, beginning at the first block as the
// decoder does, and fails at `failAtMs` when set.
class SlowMainTrackDecode {
public:
    // The timer repeats and comes from the page's fake clock, so no block arrives until a test
    // advances that clock. It is also the context of its own connection, which therefore ends with
    // it.
    SlowMainTrackDecode(KvoClock& clock, KvoPcmPtr whole)
        : m_whole(std::move(whole)), m_timer(clock.createTimer()) {
        m_timer->setSingleShot(false);
        QObject::connect(m_timer.get(), &KvoTimer::timeout, m_timer.get(), [this]() { deliver(); });
    }

    // Takes the place of the decoder's start. Each call makes a new stream and goes back to the
    // first frame; the stream is returned still empty, and its format is known only when the first
    // tick comes 100 ms later.
    KvoPcmStreamPtr start() {
        ++starts;
        stream = std::make_shared<KvoPcmStream>();
        m_delivered = 0;
        m_timer->start(100);
        return stream;
    }

    // Converts milliseconds to frames at the decoded rate. A frame covers all channels, so callers
    // multiply by the channel count to get a number of samples.
    std::int64_t frames(std::int64_t ms) const { return kvoMsToFrames(ms, m_whole->format.sampleRate); }

    KvoPcmStreamPtr stream;
    int starts = 0;
    std::int64_t blockMs = 1000;
    // Measured in delivered audio, not in clock time. Left unset, the decode runs to its end.
    std::optional<std::int64_t> failAtMs;
    QString failure;

private:
    void deliver() {
        // The first tick announces the format and the full length before any samples. This lets
        // the page show the whole duration while just one block is there.
        if (!stream->begun()) {
            stream->begin(m_whole->format, m_whole->frames());
        }
        // Checked before the next block is added, so the audio up to the limit is still delivered.
        // With blocks of 1000 ms and a limit of 4000, ticks one to four deliver and the fifth
        // fails.
        if (failAtMs && m_delivered >= frames(*failAtMs)) {
            m_timer->stop();
            stream->fail(KvoAudioErrorKind::undecodable, failure);
            return;
        }
        // The last block may be shorter than the others, so the count is cut to what is left; a
        // full block would read past the end of the samples.
        const auto count = static_cast<int>(std::min(frames(blockMs), m_whole->frames() - m_delivered));
        stream->append(m_whole->samples.data() + m_delivered * m_whole->format.channels, count);
        m_delivered += count;
        // The stream is finished in the same tick as its last block, and the timer stops so that
        // nothing is added to a finished stream.
        if (m_delivered >= m_whole->frames()) {
            m_timer->stop();
            stream->finish();
        }
    }

    KvoPcmPtr m_whole;
    std::unique_ptr<KvoTimer> m_timer;
    std::int64_t m_delivered = 0;
};

// Puts the slow decode in place of the page's main track decoder and records each sample that the
// output mixes. Two clocks matter here: advancing t.clock brings decoded blocks, while play pulls
// audio, so a test decides how far the decode is ahead of playback.
class DesktopPageColdStart : public KvoPlaybackPageTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(writeTrack(QStringLiteral("teams/a/long.wav"), 180'000));
        file = libraryFile(QStringLiteral("teams/a/long.wav"));
        setTeams({team("a", "teams/a/long.wav")}, QStringLiteral("a"));
        // The reference is decoded in the engine's own format, so that played samples can be
        // compared with it one by one, without a tolerance for resampling.
        const KvoDecodeResult<KvoPcmPtr> decoded =
            kvoDecodeFileToPcm(file, t.engine->format(), KvoCancelToken{});
        ASSERT_TRUE(decoded.ok());
        whole = decoded.value;
        slow = std::make_unique<SlowMainTrackDecode>(t.clock, whole);
        slow->failure =
            QStringLiteral("Audiodatei konnte nicht dekodiert werden: %1 (Invalid data found when "
                           "processing input)")
                .arg(file);
        // The arguments are ignored, because these tests have one main track file and the fake
        // already holds its samples.
        kvoPlaybackProbe(page())._mainTrackDecode = [this](const QString&, KvoAudioFormat, KvoCancelToken) {
            return slow->start();
        };
        // The tap reports frames of two channels, hence twice as many floats as the count says.
        t.output->setBlockTap([this](const float* data, int count) {
            mixed.insert(mixed.end(), data, data + static_cast<std::ptrdiff_t>(count) * 2);
        });
    }

    void TearDown() override {
        // The tap writes into a member of this fixture, so it is removed before the fixture's
        // members are destroyed.
        t.output->setBlockTap({});
        // The decode ends (or fails) before the page goes.
        while (slow->stream && slow->stream->status() == KvoPcmStream::Status::running) {
            // Each step delivers one more block or the failure, so the loop ends for a decode in
            // any state.
            t.clock.advance(100);
        }
        settle();
    }

    // Taps play and waits until the first block is there and playback started.
    void tapAndStart() {
        // The number of starts is remembered instead of being compared with 1, so the helper does
        // not depend on earlier decodes.
        const int starts = slow->starts;
        QCoro::Task<> playing = page().hostPlayback()._playMain();
        ASSERT_TRUE(until([&]() { return slow->starts == starts + 1; })) << "the decode starts";
        // A start that did not wait for audio would need some turns of the event loop to show
        // itself. These turns give it the chance before the test claims that the tap is still
        // waiting.
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(playing.isReady()) << "nothing is decoded yet";
        EXPECT_FALSE(page().hostPlayback().state()._mainPlaying);
        t.clock.advance(100); // the first block
        ASSERT_TRUE(until([&]() { return playing.isReady(); }));
        ASSERT_TRUE(page().hostPlayback().state()._mainPlaying);
        // One block of the long track is there and the rest is still to come, so what follows
        // really plays from an unfinished decode.
        ASSERT_EQ(slow->stream->status(), KvoPcmStream::Status::running);
    }

    // The played samples from `played` on are the file's from `fromMs` on.
    ::testing::AssertionResult playedAsDecodedFrom(std::size_t played, std::int64_t fromMs) const {
        const std::size_t offset = static_cast<std::size_t>(slow->frames(fromMs)) * 2;
        // The comparison below is given no end for the decoded samples, so the range is checked
        // first. It also makes an empty recording a failure, which would otherwise count as equal.
        if (mixed.size() <= played || offset + (mixed.size() - played) > whole->samples.size()) {
            return ::testing::AssertionFailure() << "nothing or too much played";
        }
        const auto mismatch = std::mismatch(mixed.begin() + static_cast<std::ptrdiff_t>(played), mixed.end(),
                                            whole->samples.begin() + static_cast<std::ptrdiff_t>(offset));
        // The reported index counts from the start of the whole recording, not from `played`.
        if (mismatch.first != mixed.end()) {
            return ::testing::AssertionFailure()
                   << "played sample " << (mismatch.first - mixed.begin()) << " differs from the decode";
        }
        return ::testing::AssertionSuccess();
    }
    // Silence means samples of exactly zero. An empty range would pass as well, so callers pull
    // some audio first.
    bool silentFrom(std::size_t played) const {
        return std::all_of(mixed.begin() + static_cast<std::ptrdiff_t>(played), mixed.end(),
                           [](float v) { return v == 0.0f; });
    }

    QString file;
    KvoPcmPtr whole;
    std::unique_ptr<SlowMainTrackDecode> slow;
    std::vector<float> mixed;
};

TEST_F(DesktopPageColdStart, PlaysAfterTheFirstBlockExactlyWhatAWholeDecodeHoldsAndKeepsItInMemory) {
    tapAndStart();
    EXPECT_FALSE(page().hostPlayback()._isMainTrackInMemory(file));
    // The duration is in microseconds, so 180 s are 180,000,000. It is known after the first
    // block, from the length the stream announced.
    EXPECT_EQ(page().hostPlayback().state()._mainDuration, 180'000'000);
    // Each round plays half a second and adds a full second of decode. After ten rounds 5 s are
    // played and 11 s decoded, so playback does not run into the decoded end.
    for (int second = 0; second < 10; ++second) {
        play(500);
        t.clock.advance(100);
    }
    EXPECT_EQ(positionMs(), 5000);
    EXPECT_EQ(mixed.size(), static_cast<std::size_t>(slow->frames(5000)) * 2);
    EXPECT_TRUE(playedAsDecodedFrom(0, 0));

    // The rest of the decode arrives; it is kept as the memory's copy of the track, the very buffer
    // that plays.
    ASSERT_TRUE(until([&]() {
        t.clock.advance(100);
        return page().hostPlayback()._isMainTrackInMemory(file);
    }));
    const KvoMainTrackMemoryEntry* held =
        kvoPlaybackProbe(page())._mainTrackMemory.find(kvoMainTrackMemoryIdentity(QFileInfo(file)));
    ASSERT_NE(held, nullptr);
    // Compares the pointers: the memory keeps the stream's own buffer, so a long track is not held
    // twice. The next check compares the samples themselves with the reference.
    EXPECT_EQ(held->pcm, slow->stream->result());
    EXPECT_EQ(held->pcm->samples, whole->samples);
    // The size follows from the samples: 180 s of stereo floats at 48,000 frames a second are
    // 69,120,000 bytes, which is 65.9 in units of 1,048,576 bytes.
    EXPECT_EQ(page()._logs.filter(QStringLiteral("Hauptlied im Arbeitsspeicher: long.wav (65.9 MB, ")).size(),
              1);
    // Playback goes on over the end of the decode. The recording is compared from its first sample
    // again, so a gap or a repeated block at that point would be found.
    play(1000);
    EXPECT_EQ(positionMs(), 6000);
    EXPECT_TRUE(playedAsDecodedFrom(0, 0));
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
    EXPECT_EQ(slow->starts, 1);
}

// With blocks of 250 ms the start has just one quarter second to work with. The test plays 200 ms
// of it, adds the second block and plays 300 ms more, which uses up exactly the 500 ms decoded by
// then.
TEST_F(DesktopPageColdStart, StartsOnceAQuarterSecondIsDecoded) {
    slow->blockMs = 250;
    tapAndStart();
    EXPECT_EQ(slow->stream->availableFrames(), slow->frames(250));
    play(200);
    EXPECT_EQ(mixed.size(), static_cast<std::size_t>(slow->frames(200)) * 2);
    EXPECT_TRUE(playedAsDecodedFrom(0, 0));
    t.clock.advance(100);
    play(300);
    EXPECT_TRUE(playedAsDecodedFrom(0, 0));
    EXPECT_EQ(positionMs(), 500);
}

TEST_F(DesktopPageColdStart, ASeekBeyondTheDecodedEndWaitsForItAndLandsOnTheExactFrame) {
    tapAndStart();
    play(300);
    // The target is given in microseconds and lies at 90 s, while one second is decoded. The page
    // shows the new position at once and still counts as playing, but the player stands at the
    // target and puts out silence.
    kvoWait(page().hostPlayback()._seekMain(90'000'000));
    EXPECT_EQ(positionMs(), 90'000);
    std::size_t played = mixed.size();
    play(400);
    EXPECT_TRUE(silentFrom(played)) << "nothing plays before the target is decoded";
    EXPECT_EQ(page().hostPlayback().mainPlayer()->position(), 90'000);
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);

    // The decode is brought two seconds past the target, so the half second played afterwards is
    // fully there. Posted events are then delivered before audio is pulled, so that playback does
    // not begin with leftover silence.
    while (slow->stream->availableFrames() < slow->frames(92'000)) {
        t.clock.advance(100);
    }
    QCoreApplication::sendPostedEvents();
    played = mixed.size();
    play(500);
    // The first sample heard after the wait has to be the one at 90 s. Starting at the newest
    // decoded block instead would fail here.
    EXPECT_TRUE(playedAsDecodedFrom(played, 90'000));
    EXPECT_EQ(page().hostPlayback().mainPlayer()->position(), 90'500);
    EXPECT_NEAR(static_cast<double>(positionMs()), 90'500.0, 20.0); // reported every 20 ms
}

TEST_F(DesktopPageColdStart, ADecodeThatFailsPartWayStopsTheTrackWithTheLoadsError) {
    slow->failAtMs = 4000;
    tapAndStart();
    // The tap brought the first second and these rounds bring three more while three are played.
    // The decode then stands at 4 s with one second unplayed, and the next tick fails.
    for (int second = 0; second < 3; ++second) {
        t.clock.advance(100);
        play(1000);
    }
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
    t.clock.advance(100); // four seconds are decoded: the decode fails now
    ASSERT_TRUE(until([&]() { return !page().hostPlayback().state()._mainPlaying; }));
    ASSERT_TRUE(
        until([&]() { return page().hostPlayback().mainPlayer()->state() == KvoPlayerState::stopped; }));
    // The failure is logged once for the prepared track and once for the load into memory, both
    // with the decoder's message. Each is counted, so a doubled report would be noticed.
    EXPECT_EQ(
        page()
            ._logs.filter(QStringLiteral("Main-Track konnte nicht vorbereitet werden: ") + slow->failure)
            .size(),
        1);
    EXPECT_EQ(page()
                  ._logs
                  .filter(QStringLiteral("Hauptlied konnte nicht in den Arbeitsspeicher geladen werden: ") +
                          slow->failure)
                  .size(),
              1);
    // A failed track leaves nothing behind: no loaded path, no partial copy in memory, no stream
    // and a position of 0. A later tap therefore has to load it anew. What was heard before the
    // failure still matches the file.
    EXPECT_FALSE(page().hostPlayback().state()._loadedMainPath.has_value());
    EXPECT_FALSE(page().hostPlayback()._isMainTrackInMemory(file));
    EXPECT_EQ(positionMs(), 0);
    EXPECT_TRUE(playedAsDecodedFrom(0, 0));
    EXPECT_EQ(kvoPlaybackProbe(page())._mainTrackStream, nullptr);
}

TEST_F(DesktopPageColdStart, ATapWhileTheWarmUpReadsTheTrackStartsOnThatReadAfterItsFirstBlock) {
    QCoro::Task<> pass = page().hostPlayback()._warmAllMainTracksInBackground();
    // The warm-up runs as far as starting the decode before it first waits, so this can be checked
    // without a turn of the event loop.
    ASSERT_EQ(slow->starts, 1) << "the warm-up reads the current track";
    for (int turn = 0; turn < 20; ++turn) {
        QCoreApplication::processEvents();
    }
    // The tap finds a read of the same file under way and joins it. It needs the first block, not
    // the end of the read, and the count of starts stays at 1.
    QCoro::Task<> playing = page().hostPlayback()._playMain();
    t.clock.advance(100); // the first block
    ASSERT_TRUE(until([&]() { return playing.isReady(); })) << "the start does not wait for the whole read";
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
    EXPECT_EQ(slow->starts, 1) << "one decode serves both";
    EXPECT_EQ(slow->stream->status(), KvoPcmStream::Status::running);
    play(1000);
    EXPECT_TRUE(playedAsDecodedFrom(0, 0));

    // The read ends: the track stays in memory, and the pass stops without reading anything else.
    ASSERT_TRUE(until([&]() {
        t.clock.advance(100);
        return pass.isReady();
    }));
    EXPECT_TRUE(page().hostPlayback()._isMainTrackInMemory(file));
    // The warm-up stores the buffer that is already playing, so the shared read ends in one copy
    // for both.
    EXPECT_EQ(
        kvoPlaybackProbe(page())._mainTrackMemory.find(kvoMainTrackMemoryIdentity(QFileInfo(file)))->pcm,
        slow->stream->result());
    EXPECT_FALSE(kvoPlaybackProbe(page())._mainTrackWarmupRunning);
    EXPECT_EQ(slow->starts, 1);
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
}

TEST_F(DesktopPageColdStart, ACutBeyondTheDecodedEndStartsOnItsFirstFrameOnceItIsDecoded) {
    KvoJson extra = KvoJson::object();
    // The cut's limits are in seconds, so its start at 60.0 appears as 60,000 ms at the player.
    extra["segments"] = KvoJson::array({KvoJson::object({{"name", "Cut"}, {"start", 60.0}, {"end", 90.0}})});
    setTeams({team("a", "teams/a/long.wav", extra)}, QStringLiteral("a"));
    QCoro::Task<> playing = page().hostPlayback()._playCut(0);
    ASSERT_TRUE(until([&]() { return slow->starts == 1; }));
    t.clock.advance(100); // the first block
    // One second of audio is enough for the start to return, although the cut begins a minute
    // later. The cut is already marked as active while its first frame is awaited.
    ASSERT_TRUE(until([&]() { return playing.isReady(); }));
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
    EXPECT_EQ(page().hostPlayback().state()._activeCutIndex, 0);
    std::size_t played = mixed.size();
    play(400);
    EXPECT_TRUE(silentFrom(played)) << "nothing plays before the cut's start is decoded";
    EXPECT_EQ(page().hostPlayback().mainPlayer()->position(), 60'000);

    // Two seconds past the cut's start are decoded before playing on. The recording's length is
    // taken again afterwards, so the silence heard while waiting is left out of the comparison.
    while (slow->stream->availableFrames() < slow->frames(62'000)) {
        t.clock.advance(100);
    }
    QCoreApplication::sendPostedEvents();
    played = mixed.size();
    play(500);
    EXPECT_TRUE(playedAsDecodedFrom(played, 60'000));
    EXPECT_EQ(page().hostPlayback().mainPlayer()->position(), 60'500);
    EXPECT_EQ(slow->starts, 1);
}

// An extra track or the count track loads on its tap while the warm-up still reads the long main
// track: it starts without waiting for that read, which goes on into memory.
TEST_F(DesktopPageColdStart, AnExtraTrackAndTheCountTrackStartWhileTheWarmUpReadsTheMainTrack) {
    ASSERT_TRUE(writeTrack(QStringLiteral("teams/a/intro.wav"), 3'000));
    ASSERT_TRUE(writeTrack(QStringLiteral("teams/a/count.wav"), 2'000));
    KvoJson extra = KvoJson::object();
    extra["extraTracks"] =
        KvoJson::array({KvoJson::object({{"id", "x1"}, {"name", "Intro"}, {"track", "teams/a/intro.wav"}})});
    extra["czTrack"] = "teams/a/count.wav";
    setTeams({team("a", "teams/a/long.wav", extra)}, QStringLiteral("a"));
    QCoro::Task<> pass = page().hostPlayback()._warmAllMainTracksInBackground();
    ASSERT_EQ(slow->starts, 1);

    QCoro::Task<> extraStarting =
        page().hostPlayback()._playExtraTrack(page().teamLibrary().currentTeam()->extraTracks().at(0));
    // The clock is not advanced from here until both tracks have started, so the main track's
    // decode cannot deliver even its first block. A start that waited for it would not become
    // ready.
    ASSERT_TRUE(until([&]() { return extraStarting.isReady(); }));
    EXPECT_TRUE(page().hostPlayback().state()._extraTrackPlaying);
    kvoWait(page().hostPlayback()._pausePlaybackGlobal());
    QCoro::Task<> countStarting = page().hostPlayback()._playCadenzo();
    ASSERT_TRUE(until([&]() { return countStarting.isReady(); }));
    EXPECT_TRUE(page().hostPlayback().state()._isCzPlaying);
    EXPECT_EQ(slow->stream->status(), KvoPcmStream::Status::running)
        << "without any of the main track's decode";
    EXPECT_FALSE(pass.isReady());
    kvoWait(page().hostPlayback()._pausePlaybackGlobal());

    // The paused tracks have not ended the warm-up: once the clock runs again, the same read
    // completes and is kept.
    ASSERT_TRUE(until([&]() {
        t.clock.advance(100);
        return pass.isReady();
    }));
    EXPECT_TRUE(page().hostPlayback()._isMainTrackInMemory(file));
    EXPECT_EQ(slow->starts, 1);
}

TEST_F(DesktopPageColdStart, TheEnginesOwnDecoderStartsTheTrackAndKeepsItInMemory) {
    // An empty function makes the page use the engine's own decoder, so this path is covered
    // without the fake. It runs in real time, so the test waits until the track is in memory
    // before it pulls audio.
    kvoPlaybackProbe(page())._mainTrackDecode = {};
    mixed.clear();
    kvoWait(page().hostPlayback()._playMain());
    EXPECT_TRUE(page().hostPlayback().state()._mainPlaying);
    ASSERT_TRUE(until([&]() { return page().hostPlayback()._isMainTrackInMemory(file); }));
    play(300);
    EXPECT_EQ(positionMs(), 300);
    EXPECT_TRUE(playedAsDecodedFrom(0, 0));
    EXPECT_EQ(slow->starts, 0);
}

} // namespace
