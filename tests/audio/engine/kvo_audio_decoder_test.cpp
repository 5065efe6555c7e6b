// Decoding files of every supported kind, the errors of files that cannot be played, the two
// further renderings (analyzer PCM, waveform), cancelling a decode and a streamed decode beside a
// busy pool.
#include "audio/engine/kvo_audio_decoder.h"
#include "audio/engine/kvo_audio_error.h"
#include "audio/engine/kvo_ffmpeg_decode.h"
#include "kvo_audio_fixtures.h"
#include "kvo_task_wait.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <qcorotask.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr KvoAudioFormat kOutput{48000, 2};

struct Measured {
    double rms = 0;
    double frequency = 0;
};

// RMS and frequency (from rising zero crossings) of the left channel between 20 % and 80 % of the
// audio, away from codec edges.
Measured measure(const KvoPcm& pcm) {
    const std::int64_t from = pcm.frames() / 5;
    const std::int64_t to = pcm.frames() * 4 / 5;
    double sum = 0;
    int crossings = 0;
    std::int64_t first = -1;
    std::int64_t last = -1;
    for (std::int64_t i = from; i < to; ++i) {
        const float value = pcm.samples[static_cast<std::size_t>(i * pcm.format.channels)];
        sum += static_cast<double>(value) * value;
        const float previous = pcm.samples[static_cast<std::size_t>((i - 1) * pcm.format.channels)];
        if (previous < 0 && value >= 0) {
            ++crossings;
            if (first < 0)
                first = i;
            last = i;
        }
    }
    Measured result;
    result.rms = std::sqrt(sum / static_cast<double>(to - from));
    if (crossings > 1) {
        result.frequency =
            (crossings - 1) * static_cast<double>(pcm.format.sampleRate) / static_cast<double>(last - first);
    }
    return result;
}

class KvoAudioDecoderTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString writeSine(const QString& name, KvoAudioFormat format, std::int64_t frames) {
        const QString file = path(name);
        const QString error = kvoWriteAudioFile(file, *kvoSinePcm(format, frames, 440.0, 0.5));
        EXPECT_TRUE(error.isEmpty()) << name.toStdString() << ": " << error.toStdString();
        return file;
    }

    QThreadPool m_pool;
    KvoAudioDecoder m_decoder{m_pool};
    QTemporaryDir m_dir;
};

struct FormatCase {
    const char* extension;
    int sourceRate;
    // Where the container cannot say how long the audio really is, the codec's padding stays:
    // up to one frame of MPEG Layer II (26 ms), the priming and the last frame of raw AAC (47 ms).
    int toleranceMs;
};

class KvoAudioFormats : public KvoAudioDecoderTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(KvoAudioFormats, DecodesToTheOutputFormatWithTheExactDuration) {
    const FormatCase format = GetParam();
    // 2.010 s, so that a duration taken from the header or rounded to whole seconds shows.
    const std::int64_t frames = format.sourceRate * 2 + format.sourceRate / 100;
    const QString file = writeSine(QStringLiteral("tone.%1").arg(QLatin1String(format.extension)),
                                   {format.sourceRate, 2}, frames);

    const KvoPcmPtr pcm = kvoWait(m_decoder.decodePcm(file, kOutput));

    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->format, kOutput);
    EXPECT_NEAR(static_cast<double>(pcm->durationMs()), 2010.0, format.toleranceMs) << format.extension;
    const Measured measured = measure(*pcm);
    EXPECT_NEAR(measured.frequency, 440.0, 2.0) << format.extension;
    EXPECT_NEAR(measured.rms, 0.5 / std::numbers::sqrt2, 0.03) << format.extension;
}

INSTANTIATE_TEST_SUITE_P(Formats, KvoAudioFormats,
                         ::testing::Values(FormatCase{"wav", 44100, 0}, FormatCase{"flac", 44100, 0},
                                           FormatCase{"mp3", 44100, 0}, FormatCase{"m4a", 44100, 0},
                                           FormatCase{"aac", 44100, 47}, FormatCase{"ogg", 44100, 0},
                                           FormatCase{"opus", 48000, 0}, FormatCase{"mpeg", 44100, 27},
                                           FormatCase{"mpg", 48000, 27}),
                         [](const auto& info) { return std::string(info.param.extension); });

TEST_F(KvoAudioDecoderTest, NamesMissingUnreadableAndUndecodableFiles) {
    QFile text(path(QStringLiteral("notes.mp3")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is no audio at all, just a text with the wrong name\n");
    text.close();
    QFile empty(path(QStringLiteral("empty.wav")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.mp3")));

    const struct {
        QString file;
        KvoAudioErrorKind kind;
        const char* text;
    } cases[] = {
        {path(QStringLiteral("nothing-here.mp3")), KvoAudioErrorKind::missing, "Audiodatei nicht gefunden: "},
        {QString(), KvoAudioErrorKind::missing, "Audiodatei nicht gefunden: "},
        {path(QStringLiteral("folder.mp3")), KvoAudioErrorKind::unreadable,
         "Audiodatei konnte nicht gelesen werden: "},
        {path(QStringLiteral("notes.mp3")), KvoAudioErrorKind::undecodable,
         "Audiodatei konnte nicht dekodiert werden: "},
        {path(QStringLiteral("empty.wav")), KvoAudioErrorKind::undecodable,
         "Audiodatei konnte nicht dekodiert werden: "},
    };
    for (const auto& c : cases) {
        try {
            kvoWait(m_decoder.decodePcm(c.file, kOutput));
            ADD_FAILURE() << "decoded " << c.file.toStdString();
        } catch (const KvoAudioError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.file.toStdString();
            EXPECT_TRUE(error.message().startsWith(QLatin1String(c.text))) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(c.file)) << error.message().toStdString();
        }
    }
}

TEST_F(KvoAudioDecoderTest, AnalyzerRenderingIsTheMonoMeanIn16BitAt22050Hz) {
    // Left 0.5, right -0.25: the mean is 0.125, 4096 in 16 bits. Written at the analyzer's rate so
    // no resampling filter blurs the values.
    auto pcm = std::make_shared<KvoPcm>();
    pcm->format = {22050, 2};
    for (int i = 0; i < 22050; ++i) {
        pcm->samples.push_back(0.5f);
        pcm->samples.push_back(-0.25f);
    }
    const QString file = path(QStringLiteral("split.wav"));
    ASSERT_TRUE(kvoWriteAudioFile(file, *pcm).isEmpty());

    const KvoMonoPcm16 mono = kvoWait(m_decoder.decodeMono16(file));

    EXPECT_EQ(mono.sampleRate, 22050);
    ASSERT_EQ(mono.samples.size(), 22050u);
    EXPECT_NEAR(mono.samples[100], 4096, 1);
    EXPECT_NEAR(mono.samples[22000], 4096, 1);
}

TEST_F(KvoAudioDecoderTest, WaveformIsThePeakOfEachSliceOverTheFilesPeak) {
    // 8192 slices of 10 frames; slice k alternates +-a with a = 0.2, 0.4, 0.6, 0.8 by k % 4.
    const std::int64_t frames = 8192 * 10;
    const auto level = [](std::int64_t frame) { return 0.2f * static_cast<float>((frame / 10) % 4 + 1); };
    const QString file = path(QStringLiteral("steps.wav"));
    ASSERT_TRUE(kvoWriteAudioFile(
                    file, *kvoGeneratedPcm({44100, 1}, frames,
                                           [&](std::int64_t i) { return i % 2 ? -level(i) : level(i); }))
                    .isEmpty());
    const QString silent = path(QStringLiteral("silence.flac"));
    ASSERT_TRUE(kvoWriteAudioFile(silent, *kvoConstantPcm({44100, 2}, 44100, 0.0f)).isEmpty());
    const QString tiny = path(QStringLiteral("tiny.wav"));
    ASSERT_TRUE(kvoWriteAudioFile(tiny, *kvoSinePcm({44100, 2}, 1000, 440.0, 0.3)).isEmpty());

    const std::vector<float> waveform = kvoWait(m_decoder.waveform(file));
    const std::vector<float> silence = kvoWait(m_decoder.waveform(silent));
    const std::vector<float> shortFile = kvoWait(m_decoder.waveform(tiny));

    ASSERT_EQ(waveform.size(), 8192u);
    for (std::size_t k = 0; k < waveform.size(); ++k) {
        ASSERT_NEAR(waveform[k], 0.25f * static_cast<float>(k % 4 + 1), 1e-3f) << "slice " << k;
    }
    EXPECT_EQ(silence, std::vector<float>(8192, 0.0f));
    ASSERT_EQ(shortFile.size(), 8192u);
    EXPECT_FLOAT_EQ(*std::max_element(shortFile.begin(), shortFile.end()), 1.0f);
}

// Past 2^22 frames the decode keeps the peak of every two frames as one: a long file's waveform
// takes bounded memory and its slices are still exact where they span whole pairs.
TEST_F(KvoAudioDecoderTest, ALongFilesWaveformIsThePeakOfEachSliceToo) {
    // 8192 slices of 520 frames at 8 kHz (nine minutes); levels as above.
    const std::int64_t frames = 8192 * 520;
    const auto level = [](std::int64_t frame) { return 0.2f * static_cast<float>((frame / 520) % 4 + 1); };
    const QString file = path(QStringLiteral("long-steps.wav"));
    ASSERT_TRUE(kvoWriteGeneratedAudioFile(file, {8000, 1}, frames,
                                           [&](std::int64_t i) { return i % 2 ? -level(i) : level(i); })
                    .isEmpty());

    const std::vector<float> waveform = kvoWait(m_decoder.waveform(file));

    ASSERT_EQ(waveform.size(), 8192u);
    for (std::size_t k = 0; k < waveform.size(); ++k) {
        ASSERT_NEAR(waveform[k], 0.25f * static_cast<float>(k % 4 + 1), 1e-3f) << "slice " << k;
    }
}

TEST_F(KvoAudioDecoderTest, CancellingALongDecodeEndsItWithoutAResult) {
    // Two minutes of silence: small on disk, far longer to decode than to cancel.
    const QString file = path(QStringLiteral("long.flac"));
    ASSERT_TRUE(kvoWriteAudioFile(file, *kvoConstantPcm({44100, 2}, 44100LL * 60 * 2, 0.0f)).isEmpty());
    KvoCancelToken cancel;

    auto task = m_decoder.decodePcm(file, kOutput, cancel);
    cancel.cancel();

    try {
        kvoWait(std::move(task));
        ADD_FAILURE() << "a cancelled decode delivered a result";
    } catch (const KvoAudioError& error) {
        EXPECT_EQ(error.kind(), KvoAudioErrorKind::cancelled);
    }
}

TEST_F(KvoAudioDecoderTest, AStreamedDecodeRunsWhileEveryThreadOfThePoolIsBusy) {
    const QString file = writeSine(QStringLiteral("track.wav"), {44100, 2}, 44100);
    const KvoDecodeResult<KvoPcmPtr> whole = kvoDecodeFileToPcm(file, kOutput, KvoCancelToken{});
    ASSERT_TRUE(whole.ok());
    // The pool's only thread is held by another job until the streamed decode has ended.
    m_pool.setMaxThreadCount(1);
    QSemaphore release;
    QSemaphore holding;
    m_pool.start([&release, &holding]() {
        holding.release();
        release.tryAcquire(1, 120'000);
    });
    ASSERT_TRUE(holding.tryAcquire(1, 60'000));

    const KvoPcmStreamPtr stream = m_decoder.decodePcmStream(file, kOutput);
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    watcher.setFuture(stream->whenEnded());
    if (!watcher.isFinished()) {
        loop.exec();
    }
    const KvoPcmStream::Status status = stream->status();
    release.release();
    m_pool.waitForDone();

    ASSERT_EQ(status, KvoPcmStream::Status::finished) << "the decode waited for the busy pool";
    ASSERT_TRUE(stream->result());
    EXPECT_EQ(stream->result()->samples, whole.value->samples);
}

} // namespace
