// A source that is still being decoded: the stream's own contract, and a player playing it on the
// null output while the test appends blocks. Sources carry their own frame number as sample value,
// so what was mixed when can be read back from the output.
#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_audio_player.h"
#include "audio/engine/kvo_ffmpeg_decode.h"
#include "audio/engine/kvo_null_audio_output.h"
#include "audio/engine/kvo_pcm_stream.h"
#include "kvo_audio_fixtures.h"
#include "kvo_task_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr KvoAudioFormat kStreamFormat{48000, 2};
constexpr double kStreamFrameUnit = 1 << 20;

std::int64_t streamFrames(std::int64_t ms) {
    return kvoMsToFrames(ms, kStreamFormat.sampleRate);
}

// Frame i carries (i + 1) / 2^20, exact in float (below 1 for the 20 s used here).
KvoPcmPtr numberedSource(std::int64_t ms) {
    return kvoGeneratedPcm(kStreamFormat, streamFrames(ms),
                           [](std::int64_t i) { return static_cast<float>((i + 1) / kStreamFrameUnit); });
}

// Waits (a minute at most) for a decode on another thread.
bool waitForDecode(QFuture<void> future) {
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!watcher.isFinished()) {
        loop.exec();
    }
    return future.isFinished();
}

class KvoPcmStreamPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        auto output = std::make_unique<KvoNullAudioOutput>(kStreamFormat, 0);
        m_output = output.get();
        output->setBlockTap([this](const float* data, int count) {
            m_mixed.insert(m_mixed.end(), data, data + static_cast<std::ptrdiff_t>(count) * kStreamFormat.channels);
        });
        m_engine = std::make_unique<KvoAudioEngine>(std::move(output));
        m_player = m_engine->createPlayer(QStringLiteral("stream"));
        QObject::connect(m_player.get(), &KvoAudioPlayer::durationChanged, m_player.get(),
                         [this](std::int64_t ms) { durations.push_back(ms); });
        QObject::connect(m_player.get(), &KvoAudioPlayer::completed, m_player.get(),
                         [this]() { ++completions; });
    }

    // Begins the stream stating `statedMs` and delivers the source's frames up to `decodedMs`.
    void beginWith(std::int64_t statedMs, std::int64_t decodedMs) {
        stream->begin(kStreamFormat, streamFrames(statedMs));
        deliverUpTo(decodedMs);
    }
    // Appends the source's frames from what was delivered so far up to `ms`, in 100 ms blocks.
    void deliverUpTo(std::int64_t ms) {
        const std::int64_t end = std::min(streamFrames(ms), source->frames());
        while (m_delivered < end) {
            const auto count = static_cast<int>(std::min<std::int64_t>(streamFrames(100), end - m_delivered));
            stream->append(source->samples.data() + m_delivered * kStreamFormat.channels, count);
            m_delivered += count;
        }
    }

    void play(std::int64_t ms) {
        m_output->advance(ms);
        QCoreApplication::sendPostedEvents();
    }

    std::size_t mixedFrames() const { return m_mixed.size() / kStreamFormat.channels; }
    std::int64_t sourceFrameAt(std::size_t frame) const {
        return std::llround(m_mixed.at(frame * kStreamFormat.channels) * kStreamFrameUnit) - 1;
    }
    // The frames mixed in [from, to) are the source's frames from `first` on.
    ::testing::AssertionResult mixedSourceFrames(std::size_t from, std::size_t to, std::int64_t first) const {
        for (std::size_t i = from; i < to; ++i) {
            const std::int64_t expected = first + static_cast<std::int64_t>(i - from);
            if (sourceFrameAt(i) != expected) {
                return ::testing::AssertionFailure()
                       << "mixed frame " << i << " holds source frame " << sourceFrameAt(i) << ", expected "
                       << expected;
            }
        }
        return ::testing::AssertionSuccess();
    }
    bool silent(std::size_t from, std::size_t to) const {
        return std::all_of(m_mixed.begin() + static_cast<std::ptrdiff_t>(from * kStreamFormat.channels),
                           m_mixed.begin() + static_cast<std::ptrdiff_t>(to * kStreamFormat.channels),
                           [](float v) { return v == 0.0f; });
    }

    KvoPcmPtr source = numberedSource(20'000);
    KvoPcmStreamPtr stream = std::make_shared<KvoPcmStream>();
    std::vector<std::int64_t> durations;
    int completions = 0;

    std::unique_ptr<KvoAudioEngine> m_engine;
    KvoNullAudioOutput* m_output = nullptr;
    std::unique_ptr<KvoAudioPlayer> m_player;
    std::vector<float> m_mixed;
    std::int64_t m_delivered = 0;
};

TEST_F(KvoPcmStreamPlayback, PlaysWhatIsDecodedWaitsAtItsEndAndGoesOnFromTheSameFrame) {
    beginWith(20'000, 1000);
    kvoWait(m_player->setSourceStream(stream, QStringLiteral("numbered")));
    EXPECT_EQ(m_player->duration(), 20'000); // as stated until the decode is complete
    const std::size_t start = mixedFrames();
    kvoWait(m_player->resume());

    play(1500); // half a second more than is decoded
    const std::size_t waited = mixedFrames();
    EXPECT_TRUE(mixedSourceFrames(start, start + streamFrames(1000), 0));
    EXPECT_TRUE(silent(start + streamFrames(1000), waited));
    EXPECT_EQ(m_player->position(), 1000);
    EXPECT_EQ(m_player->state(), KvoPlayerState::playing);

    deliverUpTo(3000);
    play(700);
    EXPECT_TRUE(mixedSourceFrames(waited, mixedFrames(), streamFrames(1000)));
    EXPECT_EQ(m_player->position(), 1700);
    EXPECT_EQ(completions, 0);
}

TEST_F(KvoPcmStreamPlayback, ASeekBeyondTheDecodedEndWaitsThereAndLandsOnTheExactFrame) {
    beginWith(20'000, 1000);
    kvoWait(m_player->setSourceStream(stream));
    kvoWait(m_player->resume());
    play(200);

    kvoWait(m_player->seek(12'345));
    const std::size_t seeked = mixedFrames();
    play(400);
    EXPECT_TRUE(silent(seeked, mixedFrames()));
    EXPECT_EQ(m_player->position(), 12'345);

    deliverUpTo(12'000); // still short of the target
    play(100);
    EXPECT_TRUE(silent(seeked, mixedFrames()));
    EXPECT_EQ(m_player->position(), 12'345);

    deliverUpTo(14'000);
    const std::size_t resumed = mixedFrames();
    play(500);
    EXPECT_TRUE(mixedSourceFrames(resumed, mixedFrames(), streamFrames(12'345)));
    EXPECT_EQ(m_player->position(), 12'845);
}

// The file states 5 s of 20: a seek beyond that and beyond what is decoded goes where it was asked
// and waits; once the decode has finished it plays from there, or stands at the real end when the
// target lies beyond it.
TEST_F(KvoPcmStreamPlayback, ASeekBeyondTheStatedLengthWaitsUntilTheDecodeKnowsTheEnd) {
    struct Case {
        const char* name;
        std::int64_t targetMs;
        std::int64_t landsMs; // once the decode has finished
    };
    for (const Case& seek : {Case{"within the real length", 15'000, 15'000}, Case{"beyond it", 25'000, 20'000}}) {
        SCOPED_TRACE(seek.name);
        stream = std::make_shared<KvoPcmStream>();
        m_delivered = 0;
        completions = 0;
        beginWith(5000, 1000);
        kvoWait(m_player->setSourceStream(stream));
        kvoWait(m_player->resume());
        play(200);
        kvoWait(m_player->seek(seek.targetMs));
        EXPECT_EQ(m_player->position(), seek.targetMs);
        deliverUpTo(12'000);
        play(300);
        EXPECT_EQ(m_player->position(), seek.targetMs);

        deliverUpTo(20'000);
        stream->finish();
        const std::size_t resumed = mixedFrames();
        play(500);
        EXPECT_EQ(m_player->duration(), 20'000);
        if (seek.landsMs < 20'000) {
            EXPECT_TRUE(mixedSourceFrames(resumed, mixedFrames(), streamFrames(seek.landsMs)));
            EXPECT_EQ(m_player->position(), seek.landsMs + 500);
            EXPECT_EQ(completions, 0);
        } else {
            EXPECT_TRUE(silent(resumed, mixedFrames()));
            EXPECT_EQ(m_player->position(), seek.landsMs);
            EXPECT_EQ(completions, 1);
        }
    }
}

TEST_F(KvoPcmStreamPlayback, TheFinishedDecodeGivesTheExactDurationAndThePlayerCompletesAtItsEnd) {
    source = numberedSource(4000);
    beginWith(4500, 1000); // the file states half a second more than it holds
    kvoWait(m_player->setSourceStream(stream));
    kvoWait(m_player->resume());
    const std::size_t start = mixedFrames();
    play(1200);
    EXPECT_EQ(completions, 0);

    deliverUpTo(4000);
    stream->finish();
    const std::size_t resumed = mixedFrames();
    play(3500);
    EXPECT_TRUE(mixedSourceFrames(resumed, resumed + streamFrames(3000), streamFrames(1000)));
    EXPECT_TRUE(silent(resumed + streamFrames(3000), mixedFrames()));
    EXPECT_EQ(durations, (std::vector<std::int64_t>{4500, 4000}));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(m_player->state(), KvoPlayerState::completed);
    EXPECT_EQ(m_player->position(), 4000);
    EXPECT_TRUE(mixedSourceFrames(start, start + streamFrames(1000), 0));

    // Played again it is an ordinary source.
    kvoWait(m_player->resume());
    const std::size_t again = mixedFrames();
    play(300);
    EXPECT_TRUE(mixedSourceFrames(again, mixedFrames(), 0));
}

TEST_F(KvoPcmStreamPlayback, FramesBeyondTheReservationArePlayedFromTheJoinedResult) {
    // Stating 1 s reserves about 2 s; the other 8 s arrive aside and are joined at the end.
    source = numberedSource(10'000);
    beginWith(1000, 10'000);
    EXPECT_LT(stream->availableFrames(), streamFrames(10'000));
    kvoWait(m_player->setSourceStream(stream));
    kvoWait(m_player->resume());
    const std::size_t start = mixedFrames();
    play(3000);
    const std::int64_t published = stream->availableFrames();
    EXPECT_EQ(m_player->position(), kvoFramesToMs(published, kStreamFormat.sampleRate));

    stream->finish();
    ASSERT_TRUE(stream->result());
    EXPECT_EQ(stream->result()->samples, source->samples);
    const std::size_t resumed = mixedFrames();
    play(8000);
    EXPECT_TRUE(mixedSourceFrames(start, start + static_cast<std::size_t>(published), 0));
    EXPECT_TRUE(mixedSourceFrames(resumed, resumed + static_cast<std::size_t>(source->frames() - published),
                                  published));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(m_player->duration(), 10'000);
}

TEST_F(KvoPcmStreamPlayback, AFailedDecodeHoldsAtWhatWasDecodedAndNeverCompletes) {
    beginWith(20'000, 2000);
    kvoWait(m_player->setSourceStream(stream));
    kvoWait(m_player->resume());
    stream->fail(KvoAudioErrorKind::undecodable, QStringLiteral("kaputt"));
    const std::size_t start = mixedFrames();
    play(3000);
    EXPECT_TRUE(mixedSourceFrames(start, start + streamFrames(2000), 0));
    EXPECT_TRUE(silent(start + streamFrames(2000), mixedFrames()));
    EXPECT_EQ(m_player->position(), 2000);
    EXPECT_EQ(completions, 0);

    kvoWait(m_player->stop());
    EXPECT_EQ(m_player->state(), KvoPlayerState::stopped);
    EXPECT_EQ(m_player->position(), 0);
}

TEST_F(KvoPcmStreamPlayback, OnlyABegunStreamInTheOutputsFormatIsTaken) {
    for (const KvoAudioFormat format : {KvoAudioFormat{44100, 2}, KvoAudioFormat{48000, 1}}) {
        auto other = std::make_shared<KvoPcmStream>();
        other->begin(format, 48000);
        EXPECT_THROW(kvoWait(m_player->setSourceStream(other)), KvoAudioError);
    }
    EXPECT_THROW(kvoWait(m_player->setSourceStream(std::make_shared<KvoPcmStream>())), KvoAudioError);
    EXPECT_FALSE(m_player->hasSource());
}

TEST(KvoPcmStream, WaitersCompleteWhenTheirFramesArriveOrTheStreamEnds) {
    KvoPcmStream stream;
    QFuture<void> oneSecond = stream.whenReadable(48000);
    QFuture<void> end = stream.whenEnded();
    stream.begin(kStreamFormat, 96000);
    const std::vector<float> block(static_cast<std::size_t>(24000) * 2, 0.25f);
    stream.append(block.data(), 24000);
    EXPECT_FALSE(oneSecond.isFinished());
    stream.append(block.data(), 24000);
    EXPECT_TRUE(oneSecond.isFinished());
    EXPECT_FALSE(end.isFinished());
    QFuture<void> beyond = stream.whenReadable(1'000'000);
    stream.fail(KvoAudioErrorKind::unreadable, QStringLiteral("weg"));
    EXPECT_TRUE(beyond.isFinished());
    EXPECT_TRUE(end.isFinished());
    EXPECT_TRUE(stream.whenReadable(1'000'000).isFinished());
    EXPECT_EQ(stream.availableFrames(), 48000);
    EXPECT_EQ(stream.failureKind(), KvoAudioErrorKind::unreadable);
}

// A file far shorter than its header says can reach its end before anyone waits: once a window's
// decode has told the end, a later wait for frames ends at once instead of never.
TEST(KvoPcmStream, AWindowThatToldItsEndAnswersALaterWaitAtOnce) {
    auto stream = std::make_shared<KvoPcmStream>(static_cast<std::int64_t>(48000) * 2 * 4); // a second
    const KvoCancelToken stop;
    stream->addWriterCancel(stop);
    stream->begin(kStreamFormat, static_cast<std::int64_t>(48000) * 60);
    ASSERT_TRUE(stream->windowed());
    QFuture<void> waiting = stream->whenReadable(48000);
    std::thread writer([stream]() {
        const std::vector<float> block(static_cast<std::size_t>(1000) * 2, 0.25f);
        stream->append(block.data(), 1000);
        stream->reachedEnd(1000); // waits for a restart until stopped
    });
    waiting.waitForFinished(); // told by the end
    EXPECT_EQ(stream->knownFrames(), 1000);
    EXPECT_TRUE(stream->whenReadable(48000).isFinished()) << "a wait that began after the end was told";
    EXPECT_TRUE(stream->whenReadable(500).isFinished());
    stop.cancel();
    writer.join();
}

// A reader sent elsewhere while the decode tells the end of the old place waits for the frames of
// its new place: the old end does not answer it (it would play before they are there).
TEST(KvoPcmStream, AWaitForANewPlaceIsNotAnsweredByTheEndOfTheOldOne) {
    auto stream = std::make_shared<KvoPcmStream>(static_cast<std::int64_t>(48000) * 2 * 4); // a second
    stream->begin(kStreamFormat, static_cast<std::int64_t>(48000) * 60);
    ASSERT_TRUE(stream->windowed());
    const std::vector<float> block(static_cast<std::size_t>(1000) * 2, 0.25f);
    stream->append(block.data(), 1000);
    stream->seekReader(20'000'000);
    ASSERT_TRUE(stream->restartRequest().has_value()) << "far outside the window";
    QFuture<void> newPlace = stream->whenReadable(20'000'500);
    const KvoPcmStreamPtr reader = stream; // the writer goes on while somebody reads
    EXPECT_TRUE(stream->reachedEnd(1000)) << "returns at once: a restart is asked for";
    EXPECT_FALSE(newPlace.isFinished()) << "answered by the end of the place the reader left";
    stream->beginSegment(20'000'000);
    stream->append(block.data(), 400);
    EXPECT_FALSE(newPlace.isFinished());
    stream->append(block.data(), 100);
    EXPECT_TRUE(newPlace.isFinished());
    EXPECT_EQ(stream->readableFrames(20'000'000), 500);
}

TEST(KvoPcmStream, NonFiniteSamplesArriveAsSilence) {
    KvoPcmStream stream;
    stream.begin(kStreamFormat, 10);
    const float block[] = {0.5f, NAN, INFINITY, -0.25f};
    stream.append(block, 2);
    stream.finish();
    EXPECT_EQ(stream.result()->samples, (std::vector<float>{0.5f, 0.0f, 0.0f, -0.25f}));
}

TEST(KvoPcmStream, TheDecoderStreamsExactlyTheSamplesOfAWholeDecode) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("song.mp3"));
    ASSERT_EQ(kvoWriteAudioFile(file, *kvoSinePcm({44100, 2}, 44100 * 20, 440.0, 0.3)), QString());
    const KvoCancelToken cancel;
    const KvoDecodeResult<KvoPcmPtr> whole = kvoDecodeFileToPcm(file, kStreamFormat, cancel);
    ASSERT_TRUE(whole.ok());

    KvoPcmStream stream;
    EXPECT_FALSE(kvoDecodeFileToStream(file, kStreamFormat, cancel, stream).has_value());
    ASSERT_EQ(stream.status(), KvoPcmStream::Status::finished);
    EXPECT_EQ(stream.format(), kStreamFormat);
    EXPECT_NEAR(static_cast<double>(stream.expectedFrames()), 48000.0 * 20, 48000.0 * 0.1);
    EXPECT_EQ(stream.result()->samples, whole.value->samples);
    EXPECT_EQ(stream.result(), stream.buffer()); // within the reservation: no copy

    KvoPcmStream missing;
    const auto failure = kvoDecodeFileToStream(dir.filePath(QStringLiteral("none.mp3")), kStreamFormat, cancel,
                                               missing);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(missing.status(), KvoPcmStream::Status::failed);
    EXPECT_EQ(missing.failureKind(), KvoAudioErrorKind::missing);
    EXPECT_EQ(missing.failureMessage(), failure->message);
}

// A track longer than twenty minutes states its whole length from the start and is readable as
// far as it is decoded, so a seek far into it lands where it was asked.
TEST(KvoPcmStream, ALongTrackStatesItsWholeLengthAndIsReadableAsItIsDecoded) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("mix.wav"));
    constexpr KvoAudioFormat format{8000, 1};
    constexpr std::int64_t seconds = 25 * 60;
    ASSERT_EQ(kvoWriteAudioFile(file, *kvoSinePcm(format, format.sampleRate * seconds, 440.0, 0.3)), QString());

    KvoPcmStream stream;
    EXPECT_FALSE(kvoDecodeFileToStream(file, format, KvoCancelToken{}, stream).has_value());
    ASSERT_EQ(stream.status(), KvoPcmStream::Status::finished);
    EXPECT_EQ(stream.expectedFrames(), format.sampleRate * seconds);
    EXPECT_EQ(stream.availableFrames(), format.sampleRate * seconds) << "every frame was published as decoded";
    EXPECT_EQ(stream.result(), stream.buffer());
}

// A header that states more than the reservation's bound publishes that much as it comes; the rest
// joins the result at the end.
TEST(KvoPcmStream, TheReservationIsBoundedWhateverAHeaderStates) {
    constexpr KvoAudioFormat format{10, 1};
    constexpr std::int64_t bound = KvoPcmStream::kMaxReservedSeconds * format.sampleRate;
    KvoPcmStream stream;
    stream.begin(format, bound * 1000);
    EXPECT_EQ(stream.expectedFrames(), bound * 1000);
    const std::vector<float> block(static_cast<std::size_t>(bound), 0.25f);
    stream.append(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(stream.availableFrames(), bound);
    for (int i = 0; i < 2; ++i) {
        stream.append(block.data(), static_cast<int>(block.size()));
    }
    EXPECT_LT(stream.availableFrames(), 3 * bound);
    stream.finish();
    EXPECT_EQ(stream.result()->frames(), 3 * bound);
}

// A track past the memory limit, decoded from its file on the decoder's own threads into a window
// and played on the null output. The file (48 kHz stereo WAV, so no resampling) carries its frame
// number modulo 2^15 as sample value, exact in 16 bits.
class KvoPcmStreamWindow : public ::testing::Test {
protected:
    static constexpr std::int64_t kTrackMs = 20'000;
    // 7.7 MB of decoded audio against a limit of 4 MB: a window of 0.5 MB (1.4 s).
    static constexpr std::int64_t kLimitBytes = 4LL * 1024 * 1024;
    static constexpr std::int64_t kPeriod = 1 << 15;

    void SetUp() override {
        m_file = m_dir.filePath(QStringLiteral("mix.wav"));
        ASSERT_EQ(kvoWriteAudioFile(m_file, *kvoGeneratedPcm(kStreamFormat, streamFrames(kTrackMs),
                                                             [](std::int64_t i) {
                                                                 return static_cast<float>(i % kPeriod - kPeriod / 2) /
                                                                        static_cast<float>(kPeriod);
                                                             })),
                  QString());
        auto output = std::make_unique<KvoNullAudioOutput>(kStreamFormat, 0);
        m_output = output.get();
        output->setBlockTap([this](const float* data, int count) {
            m_mixed.insert(m_mixed.end(), data, data + static_cast<std::ptrdiff_t>(count) * kStreamFormat.channels);
        });
        m_engine = std::make_unique<KvoAudioEngine>(std::move(output));
        m_player = m_engine->createPlayer(QStringLiteral("window"));
        QObject::connect(m_player.get(), &KvoAudioPlayer::durationChanged, m_player.get(),
                         [this](std::int64_t ms) { durations.push_back(ms); });
        QObject::connect(m_player.get(), &KvoAudioPlayer::completed, m_player.get(), [this]() { ++completions; });

        stream = m_engine->decoder().decodePcmStream(m_file, kStreamFormat, KvoCancelToken{}, kLimitBytes);
        ASSERT_TRUE(waitForDecode(stream->whenReadable(streamFrames(250))));
        ASSERT_TRUE(stream->windowed());
        kvoWait(m_player->setSourceStream(stream, m_file));
    }

    // Waits until the next `ms` from the position on are decoded (or the file ends before), then
    // lets them pass on the virtual clock. Where they reach the end of the file it also waits until
    // the decoder has told the end (the last frames are readable a moment before that), since only
    // then may the voice complete there: a wait for more frames than the file holds ends exactly
    // when the end is told.
    void play(std::int64_t ms) {
        const std::int64_t untilMs = std::min(m_player->position() + ms, kTrackMs);
        ASSERT_TRUE(waitForDecode(stream->whenReadable(streamFrames(untilMs))));
        if (untilMs == kTrackMs) {
            ASSERT_TRUE(waitForDecode(stream->whenReadable(streamFrames(kTrackMs) + 1)));
            ASSERT_EQ(stream->knownFrames(), streamFrames(kTrackMs));
        }
        m_output->advance(ms);
        QCoreApplication::sendPostedEvents();
    }

    std::size_t mixedFrames() const { return m_mixed.size() / kStreamFormat.channels; }
    // The frames mixed in [from, to) are the file's frames from `first` on.
    ::testing::AssertionResult mixedFileFrames(std::size_t from, std::size_t to, std::int64_t first) const {
        if (to > mixedFrames()) {
            return ::testing::AssertionFailure() << "only " << mixedFrames() << " frames were mixed";
        }
        for (std::size_t i = from; i < to; ++i) {
            const auto held = static_cast<std::int64_t>(
                std::lround(m_mixed[i * kStreamFormat.channels] * static_cast<float>(kPeriod)) + kPeriod / 2);
            const std::int64_t expected = (first + static_cast<std::int64_t>(i - from)) % kPeriod;
            if (held != expected) {
                return ::testing::AssertionFailure() << "mixed frame " << i << " holds file frame " << held
                                                     << " (modulo 2^15), expected " << expected;
            }
        }
        return ::testing::AssertionSuccess();
    }

    QTemporaryDir m_dir;
    QString m_file;
    KvoPcmStreamPtr stream;
    std::vector<std::int64_t> durations;
    int completions = 0;

    std::unique_ptr<KvoAudioEngine> m_engine;
    KvoNullAudioOutput* m_output = nullptr;
    std::unique_ptr<KvoAudioPlayer> m_player;
    std::vector<float> m_mixed;
};

TEST_F(KvoPcmStreamWindow, PlaysTheWholeTrackFromABoundedWindowAndCompletesAtItsEnd) {
    kvoWait(m_player->resume());
    const std::size_t start = mixedFrames();
    std::int64_t mostHeld = 0;
    while (completions == 0 && mixedFrames() - start < static_cast<std::size_t>(streamFrames(kTrackMs + 2000))) {
        play(100);
        mostHeld = std::max(mostHeld, stream->heldBytes() + static_cast<std::int64_t>(
                                                                stream->buffer()->samples.size() * sizeof(float)));
    }
    EXPECT_LE(mostHeld, kLimitBytes / 8);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(m_player->state(), KvoPlayerState::completed);
    EXPECT_EQ(m_player->position(), kTrackMs);
    EXPECT_EQ(m_player->duration(), kTrackMs);
    EXPECT_TRUE(mixedFileFrames(start, start + static_cast<std::size_t>(streamFrames(kTrackMs)), 0));

    // Played again it starts from the beginning, read anew.
    kvoWait(m_player->resume());
    const std::size_t again = mixedFrames();
    play(300);
    EXPECT_TRUE(mixedFileFrames(again, mixedFrames(), 0));
    EXPECT_EQ(m_player->position(), 300);
}

// Seeks from 5 s on into the window and out of it: each lands on its exact frame at once on the
// virtual clock (the decode runs meanwhile) and the window stays bounded.
TEST_F(KvoPcmStreamWindow, ASeekOutsideTheWindowDecodesAnewFromItsTarget) {
    kvoWait(m_player->resume());
    while (m_player->position() < 5000) {
        play(100);
    }
    struct Case {
        const char* name;
        std::int64_t targetMs;
    };
    for (const Case& seek : {Case{"far ahead", 15'000}, Case{"the last ten seconds", kTrackMs - 10'000},
                             Case{"a moment back, within the window", kTrackMs - 10'100},
                             Case{"far back", 1000}, Case{"to the start", 0}, Case{"a moment ahead", 1500},
                             Case{"the last second", kTrackMs - 1000}}) {
        SCOPED_TRACE(seek.name);
        kvoWait(m_player->seek(seek.targetMs));
        EXPECT_EQ(m_player->position(), seek.targetMs);
        play(200);
        const std::size_t heard = mixedFrames() - static_cast<std::size_t>(streamFrames(200));
        EXPECT_TRUE(mixedFileFrames(heard, mixedFrames(), streamFrames(seek.targetMs)));
        EXPECT_EQ(m_player->position(), seek.targetMs + 200);
        EXPECT_LE(stream->heldBytes(), kLimitBytes / 8);
    }
    play(1000);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(m_player->position(), kTrackMs);
}

// Paused, a seek outside the window waits for its audio without a sound; resumed it plays from
// there, and a track changed meanwhile ends the window's decode.
TEST_F(KvoPcmStreamWindow, APausedSeekKeepsItsPlaceAndANewSourceEndsTheDecode) {
    kvoWait(m_player->resume());
    play(500);
    kvoWait(m_player->pause());
    kvoWait(m_player->seek(12'000));
    ASSERT_TRUE(waitForDecode(stream->whenReadable(streamFrames(12'300))));
    EXPECT_EQ(m_player->position(), 12'000);
    EXPECT_EQ(m_player->state(), KvoPlayerState::paused);
    kvoWait(m_player->resume());
    const std::size_t resumed = mixedFrames();
    play(300);
    EXPECT_TRUE(mixedFileFrames(resumed, mixedFrames(), streamFrames(12'000)));

    QFuture<void> ended = stream->whenEnded();
    kvoWait(m_player->setSourcePcm(numberedSource(1000)));
    stream.reset();
    QCoreApplication::sendPostedEvents(); // the mixer's release of the stream
    ASSERT_TRUE(waitForDecode(ended)) << "the decode went on for nobody";
}

// A track decoded from its file on the decoder's own threads and played on the null output,
// against a whole decode of the same file (the reference).
class KvoPcmStreamFromFile : public ::testing::Test {
protected:
    void SetUp() override {
        auto output = std::make_unique<KvoNullAudioOutput>(kStreamFormat, 0);
        m_output = output.get();
        output->setBlockTap([this](const float* data, int count) {
            m_mixed.insert(m_mixed.end(), data, data + static_cast<std::ptrdiff_t>(count) * kStreamFormat.channels);
        });
        m_engine = std::make_unique<KvoAudioEngine>(std::move(output));
        m_player = m_engine->createPlayer(QStringLiteral("file"));
        QObject::connect(m_player.get(), &KvoAudioPlayer::completed, m_player.get(), [this]() { ++m_completions; });
    }

    // Decodes the written file whole as the reference.
    void takeReference() {
        KvoDecodeResult<KvoPcmPtr> whole = kvoDecodeFileToPcm(m_file, kStreamFormat, KvoCancelToken{});
        ASSERT_TRUE(whole.ok());
        m_reference = whole.value;
    }
    // Starts the streamed decode with `limitBytes` and hands it to the player once 250 ms are there.
    void startStream(std::int64_t limitBytes) {
        m_stream = m_engine->decoder().decodePcmStream(m_file, kStreamFormat, KvoCancelToken{}, limitBytes);
        ASSERT_TRUE(waitForDecode(m_stream->whenReadable(streamFrames(250))));
        kvoWait(m_player->setSourceStream(m_stream, m_file));
    }

    std::int64_t realMs() const { return kvoFramesToMs(m_reference->frames(), kStreamFormat.sampleRate); }
    // Waits until the next `ms` from the position on are decoded (or the file ends before), then
    // lets them pass on the virtual clock.
    void play(std::int64_t ms) {
        const std::int64_t until = std::min(streamFrames(m_player->position() + ms), m_reference->frames());
        ASSERT_TRUE(waitForDecode(m_stream->whenReadable(until)));
        m_output->advance(ms);
        QCoreApplication::sendPostedEvents();
    }
    // Plays in steps of 100 ms until the player completes (a minute of the virtual clock at most).
    void playToTheEnd() {
        const int completions = m_completions;
        for (int i = 0; i < 600 && m_completions == completions; ++i) {
            play(100);
            mostHeld = std::max(mostHeld, held());
        }
    }
    // Decoded audio the stream holds: what it keeps, or its whole result once finished.
    std::int64_t held() const {
        return m_stream->status() == KvoPcmStream::Status::finished
                   ? static_cast<std::int64_t>(m_stream->result()->samples.size() * sizeof(float))
                   : m_stream->heldBytes();
    }
    std::size_t mixedFrames() const { return m_mixed.size() / kStreamFormat.channels; }
    // The last `ms` mixed are the reference's audio from `fromMs` on, give or take `slackFrames`
    // (where a seek in a compressed file lands is known to one of its frames).
    ::testing::AssertionResult lastMixedAre(std::int64_t ms, std::int64_t fromMs, std::int64_t slackFrames) const {
        const std::int64_t count = streamFrames(ms);
        if (static_cast<std::int64_t>(mixedFrames()) < count) {
            return ::testing::AssertionFailure() << "only " << mixedFrames() << " frames were mixed";
        }
        const float* mixed = m_mixed.data() + (static_cast<std::int64_t>(mixedFrames()) - count) * kStreamFormat.channels;
        double best = 1e9;
        std::int64_t bestOffset = 0;
        for (std::int64_t offset = -slackFrames; offset <= slackFrames; ++offset) {
            const std::int64_t first = streamFrames(fromMs) + offset;
            if (first < 0 || first + count > m_reference->frames()) {
                continue;
            }
            const float* reference = m_reference->samples.data() + first * kStreamFormat.channels;
            double worst = 0;
            for (std::int64_t i = 0; i < count * kStreamFormat.channels && worst < best; ++i) {
                worst = std::max(worst, static_cast<double>(std::fabs(mixed[i] - reference[i])));
            }
            if (worst < best) {
                best = worst;
                bestOffset = offset;
            }
        }
        if (best > 1e-3) {
            return ::testing::AssertionFailure() << "the mixed audio is not the file's from " << fromMs
                                                 << " ms (closest at offset " << bestOffset << ", off by " << best
                                                 << ")";
        }
        return ::testing::AssertionSuccess() << "offset " << bestOffset;
    }

    QTemporaryDir m_dir;
    QString m_file;
    KvoPcmPtr m_reference;
    KvoPcmStreamPtr m_stream;
    int m_completions = 0;
    std::int64_t mostHeld = 0;
    std::unique_ptr<KvoAudioEngine> m_engine;
    KvoNullAudioOutput* m_output = nullptr;
    std::unique_ptr<KvoAudioPlayer> m_player;
    std::vector<float> m_mixed;
};

// A file that states about a seventh of its length (an MP3 of two bit rates, as joined mixes are;
// FFmpeg guesses its length from the first part's bit rate), decoded with a small limit: the decode
// holds no more than the limit, the track plays on without a gap from a window, and the player
// learns its real length long before the end.
class KvoPcmStreamUnderstated : public KvoPcmStreamFromFile {
protected:
    static constexpr std::int64_t kTrackMs = 40'000;
    // 15.4 MB of decoded audio against a limit of 4 MB (and a window of 0.5 MB beyond it); the file
    // states about 2.2 MB.
    static constexpr std::int64_t kLimitBytes = 4LL * 1024 * 1024;
    // Less than the file states: kept as a window from the start.
    static constexpr std::int64_t kWindowLimitBytes = 1536LL * 1024;
    // One MP3 frame.
    static constexpr std::int64_t kMp3FrameSlack = 1152;

    void SetUp() override {
        KvoPcmStreamFromFile::SetUp();
        m_file = m_dir.filePath(QStringLiteral("joined.mp3"));
        ASSERT_EQ(kvoWriteUnderstatedMp3(m_file, 2000, kTrackMs - 2000), QString());
        takeReference();
        ASSERT_GT(realMs(), kTrackMs - 200);
    }
    void startUnderstated(std::int64_t limitBytes) {
        startStream(limitBytes);
        ASSERT_LT(kvoFramesToMs(m_stream->expectedFrames(), kStreamFormat.sampleRate), realMs() / 5)
            << "the file states its length";
    }
};

TEST_F(KvoPcmStreamUnderstated, HoldsNoMoreThanItsLimitPlaysOnAndLearnsTheRealLength) {
    startUnderstated(kLimitBytes);
    kvoWait(m_player->resume());
    const std::size_t start = mixedFrames();
    std::int64_t durationAt10s = 0;
    while (m_completions == 0 && mixedFrames() - start < static_cast<std::size_t>(streamFrames(kTrackMs + 2000))) {
        play(100);
        mostHeld = std::max(mostHeld, held());
        if (durationAt10s == 0 && m_player->position() >= 10'000) {
            // The decode learns the length on its own thread: the player shows it from the next block on.
            ASSERT_TRUE(waitForDecode(m_stream->whenLengthKnown()));
            play(100);
            durationAt10s = m_player->duration();
        }
    }
    EXPECT_LE(mostHeld, kLimitBytes + kLimitBytes / 8);
    EXPECT_NEAR(static_cast<double>(durationAt10s), static_cast<double>(realMs()), 100.0);
    EXPECT_EQ(m_completions, 1);
    EXPECT_EQ(m_player->duration(), realMs());
    EXPECT_EQ(m_player->position(), realMs());
    // Every frame played as the whole decode has it: no gap where the window took over.
    const auto frames = static_cast<std::size_t>(m_reference->frames());
    ASSERT_GE(mixedFrames(), start + frames);
    std::size_t differing = 0;
    std::size_t firstDiffering = 0;
    for (std::size_t i = 0; i < frames * kStreamFormat.channels; ++i) {
        const bool differs = std::fabs(m_mixed[start * kStreamFormat.channels + i] - m_reference->samples[i]) > 1e-6f;
        if (differs && differing++ == 0) {
            firstDiffering = i / kStreamFormat.channels;
        }
    }
    EXPECT_EQ(differing, 0u) << "from frame " << firstDiffering << " on (the file states "
                             << m_stream->expectedFrames() << " frames)";

    // Sent near its real end (beyond what the file states) it lands there and completes again.
    kvoWait(m_player->seek(realMs() - 1000));
    EXPECT_EQ(m_player->position(), realMs() - 1000);
    kvoWait(m_player->resume());
    for (int i = 0; i < 50 && m_completions == 1; ++i) {
        play(100);
        mostHeld = std::max(mostHeld, held());
    }
    EXPECT_EQ(m_completions, 2);
    // Where a seek lands in an MP3 without a table of contents is known to a frame of the file.
    EXPECT_EQ(m_player->position(), m_player->duration());
    EXPECT_NEAR(static_cast<double>(m_player->position()), static_cast<double>(realMs()), 100.0);
    EXPECT_LE(mostHeld, kLimitBytes + kLimitBytes / 8);
}

// Stating more than the limit it is a window from the start, which never outgrows anything: the
// guessed length is replaced by the real one read at once, and seeks past the guess land.
TEST_F(KvoPcmStreamUnderstated, AGuessedLengthIsLearntAtOnceAndSeeksPastItLand) {
    startUnderstated(kWindowLimitBytes);
    ASSERT_TRUE(m_stream->windowed());
    kvoWait(m_player->resume());
    play(100);
    ASSERT_TRUE(waitForDecode(m_stream->whenLengthKnown()));
    EXPECT_NEAR(static_cast<double>(kvoFramesToMs(m_stream->knownFrames(), kStreamFormat.sampleRate)),
                static_cast<double>(realMs()), 100.0);
    play(100);
    EXPECT_NEAR(static_cast<double>(m_player->duration()), static_cast<double>(realMs()), 100.0);

    struct Case {
        const char* name;
        std::int64_t targetMs;
    };
    for (const Case& seek : {Case{"far past the guess", realMs() - 12'000}, Case{"just past the guess", 8000},
                             Case{"back within the guess", 3000}, Case{"near the real end", realMs() - 3000}}) {
        SCOPED_TRACE(seek.name);
        kvoWait(m_player->seek(seek.targetMs));
        EXPECT_EQ(m_player->position(), seek.targetMs);
        play(300);
        EXPECT_EQ(m_player->position(), seek.targetMs + 300);
        EXPECT_TRUE(lastMixedAre(300, seek.targetMs, kMp3FrameSlack));
    }
    playToTheEnd();
    EXPECT_EQ(m_completions, 1);
    EXPECT_EQ(m_player->position(), m_player->duration());
    EXPECT_NEAR(static_cast<double>(m_player->position()), static_cast<double>(realMs()), 100.0);
    EXPECT_LE(mostHeld, kWindowLimitBytes / 8 + kWindowLimitBytes / 32);
}

// Sent far beyond what the growing decode has reached (and what the file states) right after the
// start, the player goes there: its decode becomes a window that starts anew at the target.
TEST_F(KvoPcmStreamUnderstated, ASeekBeyondTheGrowingDecodeLandsWhereAsked) {
    startUnderstated(kLimitBytes);
    ASSERT_FALSE(m_stream->windowed());
    kvoWait(m_player->resume());
    const std::int64_t target = realMs() - 4000;
    kvoWait(m_player->seek(target));
    EXPECT_EQ(m_player->position(), target);
    // The voice waits there; the decode becomes a window, which the next block tells where to go.
    ASSERT_TRUE(waitForDecode(m_stream->whenSettled()));
    ASSERT_TRUE(m_stream->windowed());
    m_output->advance(20);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m_player->position(), target);
    play(300);
    EXPECT_EQ(m_player->position(), target + 300);
    // (The decoder's first frame after the jump may differ a little: it starts without the one before.)
    EXPECT_TRUE(lastMixedAre(250, target + 50, kMp3FrameSlack));
    playToTheEnd();
    EXPECT_EQ(m_completions, 1);
    EXPECT_EQ(m_player->position(), m_player->duration());
    EXPECT_NEAR(static_cast<double>(m_player->position()), static_cast<double>(realMs()), 100.0);
    EXPECT_LE(mostHeld, kLimitBytes + kLimitBytes / 8);
}

// An M4A cut short: its tables state a minute, its data ends after about a third of it. Past the
// limit it is a window from the start; a seek past its data ends the track at the real end and
// teaches it, and from then on it plays on to that end.
TEST_F(KvoPcmStreamFromFile, ASeekPastTheDataOfAFileCutShortKeepsItsRealLength) {
    constexpr std::int64_t kStatedMs = 60'000;
    m_file = m_dir.filePath(QStringLiteral("cut.m4a"));
    ASSERT_EQ(kvoWriteCutShortM4a(m_file,
                                  *kvoGeneratedPcm(kStreamFormat, streamFrames(kStatedMs),
                                                   [](std::int64_t i) {
                                                       // Louder with time, so a place is told by its sound.
                                                       const double t = static_cast<double>(i) / kStreamFormat.sampleRate;
                                                       return static_cast<float>((0.05 + 0.004 * t) *
                                                                                 std::sin(2.0 * 3.14159265358979 * 440.0 * t));
                                                   }),
                                  35),
              QString());
    takeReference();
    ASSERT_GT(realMs(), 10'000);
    ASSERT_LT(realMs(), kStatedMs / 2);
    startStream(4LL * 1024 * 1024);
    ASSERT_TRUE(m_stream->windowed());
    EXPECT_EQ(m_player->duration(), kStatedMs);

    kvoWait(m_player->resume());
    play(500);
    kvoWait(m_player->seek(realMs() + 10'000));
    ASSERT_TRUE(waitForDecode(m_stream->whenLengthKnown()));
    play(100);
    EXPECT_EQ(m_completions, 1);
    EXPECT_NEAR(static_cast<double>(m_player->duration()), static_cast<double>(realMs()), 50.0);
    EXPECT_EQ(m_player->position(), m_player->duration());

    for (const std::int64_t fromMs : {std::int64_t{4000}, realMs() - 3000}) {
        SCOPED_TRACE(fromMs);
        kvoWait(m_player->seek(fromMs));
        EXPECT_EQ(m_player->position(), fromMs);
        kvoWait(m_player->resume());
        play(300);
        EXPECT_TRUE(lastMixedAre(300, fromMs, 1024));
        playToTheEnd();
        EXPECT_NEAR(static_cast<double>(m_player->position()), static_cast<double>(realMs()), 50.0);
        EXPECT_NEAR(static_cast<double>(m_player->duration()), static_cast<double>(realMs()), 50.0);
    }
    EXPECT_EQ(m_completions, 3);
}

TEST(KvoPcmStream, AStreamWithinItsLimitKeepsEverything) {
    KvoPcmStream stream(static_cast<std::int64_t>(48000) * 2 * 4);
    stream.begin(kStreamFormat, 48000);
    EXPECT_FALSE(stream.windowed());
    const std::vector<float> block(static_cast<std::size_t>(48000) * 2, 0.25f);
    stream.append(block.data(), 48000);
    stream.finish();
    EXPECT_EQ(stream.result()->frames(), 48000);
    EXPECT_EQ(stream.heldBytes(), 48000 * 2 * 4);
}

} // namespace
