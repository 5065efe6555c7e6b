#include "kvo_analyzer_fft.h"
#include "kvo_audio_fixtures.h"
#include "kvo_ffmpeg_analyzer_decoder.h"
#include "kvo_test_page.h"
#include "kvo_whole_file_analyzer_sink.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <thread>

namespace {

// Sends the decode elsewhere by a script and keeps each segment's samples: a jump goes on at its
// frame once the segment holds `afterFrames` frames, or at the end of the file (afterFrames < 0).
// At the end of the file without a jump due there it wants nothing more.
class SteeringSink final : public KvoAnalyzerSink {
public:
    struct Jump {
        std::int64_t afterFrames;
        std::int64_t frame;
    };
    struct Segment {
        std::int64_t start = 0;
        std::vector<float> samples;
    };

    explicit SteeringSink(std::vector<Jump> jumps) : m_jumps(std::move(jumps)) {}

    void begin(std::int32_t) override { segments.push_back({}); }
    void consume(const float* block, int frames) override {
        segments.back().samples.insert(segments.back().samples.end(), block, block + frames);
    }
    std::optional<std::int64_t> restartRequest() override {
        if (m_next >= m_jumps.size() || segments.empty()) {
            return std::nullopt;
        }
        const Jump& jump = m_jumps[m_next];
        const bool due = jump.afterFrames < 0
                             ? m_atEnd
                             : static_cast<std::int64_t>(segments.back().samples.size()) >= jump.afterFrames;
        return due ? std::optional<std::int64_t>(jump.frame) : std::nullopt;
    }
    void beginSegment(std::int64_t frame) override {
        segments.push_back({frame, {}});
        ++m_next;
        m_atEnd = false;
    }
    bool reachedEnd(std::int64_t frames) override {
        ends.push_back(frames);
        m_atEnd = true;
        // A jump still waiting for frames of this segment is never due now.
        return m_next < m_jumps.size() && m_jumps[m_next].afterFrames < 0;
    }
    bool stopped() const override { return false; }

    std::vector<Segment> segments;
    std::vector<std::int64_t> ends;

private:
    std::vector<Jump> m_jumps;
    std::size_t m_next = 0;
    bool m_atEnd = false;
};

class KvoFfmpegAnalyzerDecoderTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    struct Outcome {
        bool ok = false;
        KvoWholeFileAnalyzerSink audio;
        QString error;
    };
    Outcome decode(const QString& file, std::stop_token stop = {}) {
        Outcome outcome;
        outcome.ok = m_decoder.DecodeAudioFile(file, outcome.audio, outcome.error, stop);
        return outcome;
    }

    QTemporaryDir m_dir;
    KvoFfmpegAnalyzerDecoder m_decoder;
};

std::vector<std::int16_t> stereoBlock(std::int64_t frames, std::int16_t left, std::int16_t right) {
    std::vector<std::int16_t> samples;
    for (std::int64_t i = 0; i < frames; ++i) {
        samples.push_back(left);
        samples.push_back(right);
    }
    return samples;
}

// A stream whose first block is stamped at 0.5 s and whose second block starts 0.5 s before the
// first one ends: zeros up to 0.5 s, the first block whole, then only the part of the second block
// beyond it. Each frame is the plain mean of both channels (FFmpeg's own downmix would not be).
TEST_F(KvoFfmpegAnalyzerDecoderTest, PlacesBlocksByTheirTimeStampsAndAveragesTheChannels) {
    constexpr std::int64_t rate = 22050;
    const QString file = path(QStringLiteral("stamped.mka"));
    ASSERT_EQ(kvoWriteStampedPcmFile(
                  file, KvoAudioFormat{static_cast<int>(rate), 2},
                  {{rate / 2, stereoBlock(rate, 16384, -8192)}, {rate, stereoBlock(rate, -16384, -16384)}}),
              QString());

    const Outcome outcome = decode(file);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(outcome.audio.sampleRate, rate);
    const std::vector<float>& samples = outcome.audio.samples;
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(2 * rate));
    const auto valuesIn = [&](std::int64_t from, std::int64_t to) {
        return std::vector<float>(samples.begin() + from, samples.begin() + to);
    };
    EXPECT_EQ(valuesIn(0, rate / 2), std::vector<float>(rate / 2, 0.0f));
    EXPECT_EQ(valuesIn(rate / 2, rate + rate / 2), std::vector<float>(rate, 0.125f));
    EXPECT_EQ(valuesIn(rate + rate / 2, 2 * rate), std::vector<float>(rate / 2, -0.5f));
}

// A compressed stereo file at 44.1 kHz: resampled to 22,050 Hz, a tone at half scale keeps its
// level in the mean (about 0.5 / sqrt 2 root mean square) and lands in the spectrum's 1 kHz band.
// Restarts asked for in the middle of a block, after the end and inside the leading silence of a
// stream that starts late give, from their frame on, exactly the samples of the decode at once;
// every end tells the file's length.
TEST_F(KvoFfmpegAnalyzerDecoderTest, ARestartGoesOnAtItsFrameOfTheTimeLine) {
    constexpr std::int64_t rate = 22050;
    const QString file = path(QStringLiteral("blocks.mka"));
    std::vector<KvoStampedPcmBlock> blocks;
    for (std::int16_t k = 0; k < 6; ++k) {
        blocks.push_back({rate / 2 + k * rate, stereoBlock(rate, static_cast<std::int16_t>(1000 * (k + 1)),
                                                           static_cast<std::int16_t>(-300 * k))});
    }
    ASSERT_EQ(kvoWriteStampedPcmFile(file, KvoAudioFormat{static_cast<int>(rate), 2}, blocks), QString());
    const Outcome whole = decode(file);
    ASSERT_TRUE(whole.ok) << whole.error.toStdString();
    const std::int64_t length = 6 * rate + rate / 2;
    ASSERT_EQ(static_cast<std::int64_t>(whole.audio.samples.size()), length);

    SteeringSink sink({{rate * 3 / 4, rate * 17 / 4}, {-1, rate / 5}, {rate, 2 * rate}, {-1, length + rate}});
    QString error;
    ASSERT_TRUE(m_decoder.DecodeAudioFile(file, sink, error, {})) << error.toStdString();
    ASSERT_EQ(sink.segments.size(), 5U);
    const std::int64_t starts[] = {0, rate * 17 / 4, rate / 5, 2 * rate, length + rate};
    for (std::size_t k = 0; k < sink.segments.size(); ++k) {
        const SteeringSink::Segment& segment = sink.segments[k];
        EXPECT_EQ(segment.start, starts[k]) << "segment " << k;
        const auto count = static_cast<std::int64_t>(segment.samples.size());
        ASSERT_LE(segment.start + count, std::max(length, segment.start)) << "segment " << k;
        EXPECT_TRUE(std::equal(segment.samples.begin(), segment.samples.end(),
                               whole.audio.samples.begin() + std::min(segment.start, length)))
            << "segment " << k;
    }
    EXPECT_GE(sink.segments[0].samples.size(), static_cast<std::size_t>(rate * 3 / 4));
    EXPECT_EQ(static_cast<std::int64_t>(sink.segments[1].samples.size()), length - rate * 17 / 4);
    EXPECT_GE(sink.segments[2].samples.size(), static_cast<std::size_t>(rate));
    EXPECT_EQ(static_cast<std::int64_t>(sink.segments[3].samples.size()), length - 2 * rate);
    EXPECT_TRUE(sink.segments[4].samples.empty()) << "nothing past the end";
    EXPECT_EQ(sink.ends, (std::vector<std::int64_t>{length, length, length}));
}

TEST_F(KvoFfmpegAnalyzerDecoderTest, DecodesACompressedFileTo22050HzMono) {
    const QString file = path(QStringLiteral("tone.mp3"));
    ASSERT_EQ(kvoWriteAudioFile(file, *kvoSinePcm(KvoAudioFormat{44100, 2}, 3 * 44100, 1000.0, 0.5)),
              QString());

    const Outcome outcome = decode(file);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(outcome.audio.sampleRate, 22050);
    EXPECT_NEAR(static_cast<double>(outcome.audio.samples.size()), 3.0 * 22050, 0.05 * 22050);

    double sum = 0;
    for (std::size_t i = 22050; i < 44100; ++i) {
        sum += static_cast<double>(outcome.audio.samples[i]) * outcome.audio.samples[i];
    }
    EXPECT_NEAR(std::sqrt(sum / 22050), 0.5 / std::sqrt(2.0), 0.02);

    const KvoSpectrumBands bands = ComputeSpectrum(outcome.audio.samples, outcome.audio.sampleRate, 1.5);
    EXPECT_EQ(std::max_element(bands.begin(), bands.end()) - bands.begin(), 18);
}

TEST_F(KvoFfmpegAnalyzerDecoderTest, FailuresGiveTheAnalyzersTextsAndNoSamples) {
    const QString text = path(QStringLiteral("notes.mp3"));
    kvoWriteFileBytes(text, QByteArrayLiteral("just some words, no audio"));
    const QString anyCode = QStringLiteral("^Audiodatei konnte nicht geoeffnet werden: 0x[0-9A-F]{8}$");
    struct Case {
        QString file;
        QString expected; // a pattern
    } const cases[] = {
        {path(QStringLiteral("missing.mp3")),
         QStringLiteral("^Audiodatei konnte nicht geoeffnet werden: 0xFFFFFFFE$")},
        {text, anyCode},
        {m_dir.path(), anyCode},
    };
    for (const Case& c : cases) {
        const Outcome outcome = decode(c.file);
        EXPECT_FALSE(outcome.ok) << c.file.toStdString();
        EXPECT_TRUE(QRegularExpression(c.expected).match(outcome.error).hasMatch())
            << outcome.error.toStdString();
        EXPECT_TRUE(outcome.audio.samples.empty());
    }
}

TEST_F(KvoFfmpegAnalyzerDecoderTest, AStopRequestedEndsTheDecodeWithoutSamples) {
    const QString file = path(QStringLiteral("long.flac"));
    ASSERT_EQ(kvoWriteAudioFile(file, *kvoSinePcm(KvoAudioFormat{44100, 2}, 20 * 44100, 440.0, 0.5)),
              QString());
    std::stop_source stop;
    stop.request_stop();
    const Outcome outcome = decode(file, stop.get_token());
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.audio.samples.empty());
}

// Several decodes at once share nothing: each gives the same samples as a decode alone.
TEST_F(KvoFfmpegAnalyzerDecoderTest, ConcurrentDecodesGiveTheSameResultAsOneAlone) {
    const QString file = path(QStringLiteral("tone.ogg"));
    ASSERT_EQ(kvoWriteAudioFile(file, *kvoSinePcm(KvoAudioFormat{48000, 2}, 2 * 48000, 300.0, 0.4)),
              QString());
    const Outcome alone = decode(file);
    ASSERT_TRUE(alone.ok) << alone.error.toStdString();

    std::vector<std::future<Outcome>> running;
    for (int i = 0; i < 4; ++i) {
        running.push_back(std::async(std::launch::async, [this, file]() { return decode(file); }));
    }
    for (std::future<Outcome>& result : running) {
        const Outcome outcome = result.get();
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.audio.samples, alone.audio.samples);
    }
}

} // namespace
