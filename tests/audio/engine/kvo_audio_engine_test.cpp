// The engine around its players: the real output's audio thread (without a device it mixes
// silently in real time), the end of an engine while operations still wait, and where a replaced
// source is freed.
#include "audio/engine/kvo_audio_decoder.h"
#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_audio_error.h"
#include "audio/engine/kvo_audio_player.h"
#include "audio/engine/kvo_device_audio_output.h"
#include "audio/engine/kvo_null_audio_output.h"
#include "kvo_audio_fixtures.h"
#include "kvo_task_wait.h"
#include "kvo_thread_names.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

namespace {

// Global because a Qt message handler is a plain function pointer and cannot carry captured state.
// The test that reads it clears it first, so entries of an earlier run do not count.
QStringList g_warnings;

// Messages of other types are dropped instead of being passed on, so the test log lacks them while
// this handler is installed.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg) {
        g_warnings << message;
    }
}

TEST(KvoAudioEngine, WithoutADeviceTheAudioThreadStillRunsAndSaysSoOnce) {
    g_warnings.clear();
    // Installed before the output is built, so a warning raised during construction is counted
    // too.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    // A default-constructed QAudioDevice describes no device, so the test takes the same path on a
    // machine with a sound card.
    auto output = std::make_unique<KvoDeviceAudioOutput>(QAudioDevice(), 40);
    KvoDeviceAudioOutput* device = output.get();
    KvoAudioEngine engine(std::move(output));
    auto player = engine.createPlayer(QStringLiteral("main"));
    std::vector<std::int64_t> positions;
    bool allOnUiThread = true;
    // With the player as context object, Qt runs the lambda in the player's thread even when the
    // signal is emitted from another one; allOnUiThread checks that.
    QObject::connect(player.get(), &KvoAudioPlayer::positionChanged, player.get(), [&](std::int64_t ms) {
        positions.push_back(ms);
        allOnUiThread = allOnUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    QSignalSpy completed(player.get(), &KvoAudioPlayer::completed);

    // The frame count follows the engine's own rate, for example 14400 frames at 48 kHz, so the
    // end is at 300 ms whatever format the output chose.
    kvoWait(player->setSourcePcm(
        kvoConstantPcm(engine.format(), kvoMsToFrames(300, engine.format().sampleRate), 0.1f)));
    kvoWait(player->resume());
    // wait() runs an event loop, which queued signals need to arrive. The 5 s are only an upper
    // bound for 300 ms of real-time playing.
    ASSERT_TRUE(completed.wait(5000));
    qInstallMessageHandler(previous);

    EXPECT_FALSE(device->hasDevice());
    EXPECT_EQ(player->state(), KvoPlayerState::completed);
    EXPECT_EQ(player->position(), 300);
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back(), 300);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_TRUE(allOnUiThread);
    // Filtering by text ignores unrelated warnings. Exactly one match shows that the message is
    // not repeated as the audio thread goes on.
    EXPECT_EQ(g_warnings.filter(QStringLiteral("ohne Ton")).size(), 1) << g_warnings.join('\n').toStdString();
}

TEST(KvoAudioEngine, OperationsStillWaitingWhenTheEngineEndsComplete) {
    auto engine = std::make_unique<KvoAudioEngine>(std::make_unique<KvoNullAudioOutput>());
    auto player = engine->createPlayer();
    kvoWait(player->setSourcePcm(kvoConstantPcm(engine->format(), 4800, 0.1f)));

    // Neither task is waited for, so the engine ends without an event loop turn after they were
    // started.
    auto resuming = player->resume();
    auto seeking = player->seek(50);
    engine.reset();

    // Checked without kvoWait: both tasks have to be finished by the time reset() returns, since
    // nothing runs events in between.
    EXPECT_TRUE(resuming.isReady());
    EXPECT_TRUE(seeking.isReady());
    // The player outlives its engine here. Pause and dispose still have to complete without
    // throwing, while resume has to report an error.
    kvoWait(player->pause());
    kvoWait(player->dispose());
    EXPECT_EQ(player->state(), KvoPlayerState::disposed);
    try {
        kvoWait(player->resume());
        ADD_FAILURE() << "resume without engine succeeded";
    } catch (const KvoAudioError& error) {
        EXPECT_EQ(error.kind(), KvoAudioErrorKind::disposed);
    }
}

TEST(KvoAudioEngine, AReplacedSourceIsFreedOffTheUiThread) {
    KvoAudioEngine engine(std::make_unique<KvoNullAudioOutput>());
    auto player = engine.createPlayer();
    // Atomic because the deleter writes it on another thread while the test polls it.
    std::atomic<QThread*> freedOn{nullptr};
    QString freedOnName;
    {
        const KvoPcmPtr made = kvoConstantPcm(engine.format(), 4800, 0.1f);
        // The tracked copy has its own deleter, which notes the thread it runs on. The name is
        // written before the atomic store, so whoever sees a non-null pointer can also read the
        // name without a race.
        KvoPcmPtr tracked(new KvoPcm(*made), [&freedOn, &freedOnName](const KvoPcm* pcm) {
            delete pcm;
            freedOnName = kvoThisThreadName();
            freedOn.store(QThread::currentThread());
        });
        // Moved in, so the test keeps no reference of its own that would delay the release or
        // bring it onto this thread.
        kvoWait(player->setSourcePcm(std::move(tracked)));
    }
    EXPECT_EQ(freedOn.load(), nullptr) << "the player still plays it";

    kvoWait(player->setSourcePcm(kvoConstantPcm(engine.format(), 4800, 0.2f)));
    const QDeadlineTimer deadline(60'000);
    // Events are processed while polling, so work that needs this thread can go on.
    while (!freedOn.load() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_NE(freedOn.load(), nullptr) << "the replaced source was never freed";
    EXPECT_NE(freedOn.load(), QCoreApplication::instance()->thread());
    EXPECT_EQ(freedOnName, QStringLiteral("kvo-release")) << "the engine's release thread";
}

// A debugger names the threads of the engine's pools: a whole file's decode and a streamed one.
TEST(KvoAudioEngine, TheDecodePoolsNameTheirThreads) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tone.wav"));
    KvoAudioEngine engine(std::make_unique<KvoNullAudioOutput>());
    // The helper returns an error text; an empty one means the file was written.
    ASSERT_EQ(kvoWriteAudioFile(file, *kvoConstantPcm(engine.format(), 4800, 0.1f)), QString());

    ASSERT_TRUE(kvoWait(engine.decoder().decodePcm(file, engine.format())));
    EXPECT_TRUE(kvoThreadNamesOfThisProcess().contains(QStringLiteral("kvo-decode")))
        << kvoThreadNamesOfThisProcess().join(QLatin1Char(',')).toStdString();

    const KvoPcmStreamPtr stream = engine.decoder().decodePcmStream(file, engine.format());
    const QDeadlineTimer deadline(60'000);
    // The loop also ends at the deadline, so the status is asserted afterwards instead of being
    // taken for granted.
    while (!stream->whenEnded().isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_EQ(stream->status(), KvoPcmStream::Status::finished);
    EXPECT_TRUE(kvoThreadNamesOfThisProcess().contains(QStringLiteral("kvo-stream")))
        << kvoThreadNamesOfThisProcess().join(QLatin1Char(',')).toStdString();
}

} // namespace
