#include "kvo_audio_fixtures.h"
#include "kvo_fake_clock.h"
#include "kvo_ffmpeg_analyzer_decoder.h"
#include "kvo_native_analyzer.h"
#include "kvo_whole_file_analyzer_sink.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <numbers>
#include <set>

namespace {

constexpr std::int32_t rate = 22050;

// Silence with a full-scale tone of `frequency` between two times (seconds).
std::vector<float> toneBetween(double frequency, double from, double to, double length) {
    std::vector<float> samples(static_cast<std::size_t>(length * rate), 0.0f);
    for (std::size_t i = static_cast<std::size_t>(from * rate); i < static_cast<std::size_t>(to * rate);
         ++i) {
        samples[i] =
            static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    }
    return samples;
}

// Decodes what the test set up for a path, block by block as the analyzer takes them, serving its
// restarts; a "held" path waits before its first block until released or cancelled (or, when it
// ignores cancelling, until released).
class FakeDecoder final : public KvoAnalyzerDecoder {
public:
    struct Outcome {
        std::vector<float> samples;
        QString error; // a failure when not empty
        bool held = false;
        bool ignoresStop = false;
    };
    // A source computed as it is read: `frames` frames of value(frame).
    struct Computed {
        std::int64_t frames = 0;
        std::function<float(std::int64_t)> value;
    };

    void set(const QString& path, Outcome outcome) {
        const std::lock_guard lock(m_mutex);
        m_outcomes[path] = std::move(outcome);
    }
    void setComputed(const QString& path, Computed source) {
        const std::lock_guard lock(m_mutex);
        m_computed[path] = std::move(source);
    }
    // Passes the file on to another decoder (a real one).
    void passOn(const QString& path, std::shared_ptr<KvoAnalyzerDecoder> real) {
        const std::lock_guard lock(m_mutex);
        m_passedOn[path] = std::move(real);
    }
    void release(const QString& path) {
        {
            const std::lock_guard lock(m_mutex);
            m_released.insert(path);
        }
        m_changed.notify_all();
    }
    bool wasCancelled(const QString& path) const {
        const std::lock_guard lock(m_mutex);
        return m_cancelled.contains(path);
    }
    int callCount() const {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Frames handed to the analyzer so far, over all calls.
    std::int64_t deliveredFrames() const { return m_delivered.load(); }

    bool DecodeAudioFile(const QString& path, KvoAnalyzerSink& sink, QString& error,
                         std::stop_token stop) override {
        Outcome outcome;
        Computed source;
        std::shared_ptr<KvoAnalyzerDecoder> real;
        {
            std::unique_lock lock(m_mutex);
            ++m_calls;
            outcome = m_outcomes[path];
            source = m_computed[path];
            real = m_passedOn[path];
            const auto released = [&] { return m_released.contains(path); };
            if (outcome.held && outcome.ignoresStop) {
                m_changed.wait(lock, released);
            } else if (outcome.held && !m_changed.wait(lock, stop, released)) {
                m_cancelled.insert(path);
                error = QStringLiteral("abgebrochen");
                return false;
            }
            if (!outcome.error.isEmpty()) {
                error = outcome.error;
                return false;
            }
        }
        if (real) {
            return real->DecodeAudioFile(path, sink, error, stop);
        }
        if (!source.value) {
            source.frames = static_cast<std::int64_t>(outcome.samples.size());
            source.value = [&samples = outcome.samples](std::int64_t frame) {
                return samples[static_cast<std::size_t>(frame)];
            };
        }
        return deliver(source, sink, error, stop);
    }

private:
    // The decoder's side of the sink's protocol.
    bool deliver(const Computed& source, KvoAnalyzerSink& sink, QString& error, const std::stop_token& stop) {
        constexpr std::int64_t blockFrames = 4096;
        sink.begin(rate);
        std::vector<float> block;
        std::int64_t frame = 0;
        for (;;) {
            if (stop.stop_requested() || sink.stopped()) {
                error = QStringLiteral("abgebrochen");
                return false;
            }
            if (const std::optional<std::int64_t> restart = sink.restartRequest()) {
                frame = *restart;
                sink.beginSegment(frame);
                continue;
            }
            if (frame >= source.frames) {
                if (sink.reachedEnd(source.frames)) {
                    continue;
                }
                return true;
            }
            const std::int64_t count = std::min(blockFrames, source.frames - frame);
            block.resize(static_cast<std::size_t>(count));
            for (std::int64_t i = 0; i < count; ++i) {
                block[static_cast<std::size_t>(i)] = source.value(frame + i);
            }
            m_delivered += count;
            sink.consume(block.data(), static_cast<int>(count));
            frame += count;
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::map<QString, Outcome> m_outcomes;
    std::map<QString, Computed> m_computed;
    std::map<QString, std::shared_ptr<KvoAnalyzerDecoder>> m_passedOn;
    std::set<QString> m_released;
    std::set<QString> m_cancelled;
    int m_calls = 0;
    std::atomic<std::int64_t> m_delivered{0};
};

class NativeAnalyzerTest : public ::testing::Test {
protected:
    NativeAnalyzerTest() {
        QObject::connect(hub.channel(QStringLiteral("kvo/native_audio")), &KvoMethodChannel::eventReceived,
                         [this](const QString& method, const QVariant& argument) {
                             EXPECT_EQ(method, QStringLiteral("event"));
                             events.append(argument.toMap());
                         });
    }

    KvoMethodResult call(const QString& method, const QVariant& argument = {}) {
        std::optional<KvoMethodResult> result;
        analyzer->HandleMethodCall(method, argument, KvoMethodReply([&](KvoMethodResult r) { result = r; }));
        EXPECT_TRUE(result.has_value()) << "answered at once";
        return result.value_or(KvoMethodResult{});
    }

    void load(const QString& path) {
        EXPECT_TRUE(
            call(QStringLiteral("analyzerLoad"), QVariantMap{{QStringLiteral("path"), path}}).isSuccess());
    }

    void waitForDecodes(int count) {
        while (finished.count() < count) {
            ASSERT_TRUE(finished.wait(10000)) << "decode worker did not finish";
        }
    }

    // Waits until the decode has brought the audio the bands at `seconds` need (and at every place
    // before it down to where the clock stands); a place past the end needs the end known.
    void waitForAudioAt(double seconds) {
        while (!analyzer->hasAudioAt(seconds)) {
            ASSERT_TRUE(filled.wait(10000)) << "no audio at " << seconds << " s";
        }
    }

    // Moves the clock and delivers the events sent meanwhile.
    void advance(int ms) {
        clock.advance(ms);
        QCoreApplication::processEvents();
    }

    QList<QVariantMap> takeEvents() { return std::exchange(events, {}); }

    // The latest place the next frame can be computed at.
    double ahead() const { return analyzer->clockPosition() + 0.032; }

    // Moves the clock 16 ms at a time until the analyzer sends an event (a frame comes every 32 ms
    // while its clock runs): the clock then stands where the frame was computed.
    QList<QVariantMap> nextEvents() {
        for (int step = 0; step < 2 && events.isEmpty(); ++step) {
            advance(16);
        }
        return takeEvents();
    }

    static double band(const QVariantMap& event, int index) {
        return event.value("bands").toList().value(index).toDouble();
    }

    KvoFakeClock clock;
    KvoChannelHub hub;
    std::shared_ptr<FakeDecoder> decoder = std::make_shared<FakeDecoder>();
    std::unique_ptr<KvoNativeAnalyzer> analyzer = std::make_unique<KvoNativeAnalyzer>(hub, clock, decoder);
    QSignalSpy finished{analyzer.get(), &KvoNativeAnalyzer::decodeFinished};
    QSignalSpy filled{analyzer.get(), &KvoNativeAnalyzer::windowFilled};
    QList<QVariantMap> events;
};

} // namespace

TEST_F(NativeAnalyzerTest, LoadNeedsAPathText) {
    const QVariant cases[] = {
        QVariant(),
        QVariant(QStringLiteral("/music/song.mp3")),
        QVariant(QVariantMap{}),
        QVariant(QVariantMap{{QStringLiteral("path"), 5}}),
        QVariant(QVariantMap{{QStringLiteral("path"), QString()}}),
    };
    for (const QVariant& argument : cases) {
        const KvoMethodResult result = call(QStringLiteral("analyzerLoad"), argument);
        EXPECT_EQ(result.kind, KvoMethodResult::Kind::error);
        EXPECT_EQ(result.errorCode, QStringLiteral("bad_args"));
        EXPECT_EQ(result.errorMessage, QStringLiteral("path missing"));
    }
    EXPECT_EQ(decoder->callCount(), 0);
    for (const char* unknown : {"AnalyzerPlay", "analyzerplay", "event", ""}) {
        EXPECT_EQ(call(QString::fromLatin1(unknown)).kind, KvoMethodResult::Kind::notImplemented) << unknown;
    }
}

TEST_F(NativeAnalyzerTest, ClockFollowsPlayPauseAndSeek) {
    EXPECT_EQ(call(QStringLiteral("analyzerPlay")).value, QVariant(true));
    advance(1000);
    call(QStringLiteral("analyzerPlay"));
    advance(500);
    EXPECT_DOUBLE_EQ(analyzer->clockPosition(), 1.5) << "a second play does not restart the clock";
    call(QStringLiteral("analyzerPause"));
    advance(700);
    call(QStringLiteral("analyzerPause"));
    EXPECT_DOUBLE_EQ(analyzer->clockPosition(), 1.5) << "a second pause keeps the first pause's position";

    call(QStringLiteral("analyzerPlay"));
    advance(200);
    call(QStringLiteral("analyzerSeek"), QVariantMap{{QStringLiteral("positionMs"), 90000}});
    advance(250);
    EXPECT_DOUBLE_EQ(analyzer->clockPosition(), 90.25) << "seeking while playing continues from there";

    struct Case {
        const char* name;
        QVariant argument;
        double expected;
    };
    const Case cases[] = {
        {"negative", QVariantMap{{QStringLiteral("positionMs"), -500}}, 0.0},
        {"text", QVariantMap{{QStringLiteral("positionMs"), QStringLiteral("12")}}, 0.0},
        {"no argument", QVariant(), 0.0},
        {"real", QVariantMap{{QStringLiteral("positionMs"), 1234.5}}, 1.2345},
        {"64-bit integer", QVariantMap{{QStringLiteral("positionMs"), qint64(5'000'000'000)}}, 5'000'000.0},
        {"not a number", QVariantMap{{QStringLiteral("positionMs"), std::nan("")}}, 0.0},
        {"huge", QVariantMap{{QStringLiteral("positionMs"), 1e300}}, 1e9},
        {"infinite", QVariantMap{{QStringLiteral("positionMs"), std::numeric_limits<double>::infinity()}},
         1e9},
    };
    call(QStringLiteral("analyzerPause"));
    for (const Case& c : cases) {
        EXPECT_TRUE(call(QStringLiteral("analyzerSeek"), c.argument).isSuccess()) << c.name;
        EXPECT_DOUBLE_EQ(analyzer->clockPosition(), c.expected) << c.name;
    }

    call(QStringLiteral("analyzerPlay"));
    advance(100);
    EXPECT_EQ(call(QStringLiteral("analyzerStop")).value, QVariant(true));
    EXPECT_DOUBLE_EQ(analyzer->clockPosition(), 0.0);
    advance(100);
    EXPECT_DOUBLE_EQ(analyzer->clockPosition(), 0.0) << "stopped";
}

TEST_F(NativeAnalyzerTest, FramesComeEvery32MsWhilePlayingAtTheClockPosition) {
    // A 1 kHz tone from 0.5 s to 1.5 s of a 3 s file.
    decoder->set(QStringLiteral("tone.wav"), {toneBetween(1000.0, 0.5, 1.5, 3.0), {}, false, false});
    load(QStringLiteral("tone.wav"));
    waitForAudioAt(3.0);

    advance(200);
    EXPECT_TRUE(takeEvents().isEmpty()) << "nothing while the clock stands";

    call(QStringLiteral("analyzerPlay"));
    advance(320);
    QList<QVariantMap> frames = takeEvents();
    ASSERT_EQ(frames.size(), 10) << "16 ms timer, at most one frame per 32 ms";
    for (const QVariantMap& frame : frames) {
        EXPECT_EQ(frame.value("type"), QStringLiteral("analyzer_spectrum"));
        EXPECT_EQ(frame.value("bands").toList().size(), 32);
        EXPECT_EQ(band(frame, 18), 0.0) << "silence before 0.5 s is sent as zeros";
    }

    call(QStringLiteral("analyzerSeek"), QVariantMap{{QStringLiteral("positionMs"), 1000}});
    advance(32);
    frames = takeEvents();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_DOUBLE_EQ(band(frames[0], 18), 0.96);
    EXPECT_EQ(band(frames[0], 17), 0.0);

    call(QStringLiteral("analyzerPause"));
    advance(320);
    EXPECT_TRUE(takeEvents().isEmpty()) << "no frame while paused, not even zeros";

    call(QStringLiteral("dispose"));
    EXPECT_DOUBLE_EQ(analyzer->clockPosition(), 0.0);
    call(QStringLiteral("analyzerSeek"), QVariantMap{{QStringLiteral("positionMs"), 600}});
    call(QStringLiteral("analyzerPlay"));
    advance(32);
    frames = takeEvents();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_DOUBLE_EQ(band(frames[0], 18), 0.96) << "dispose keeps the samples";
}

TEST_F(NativeAnalyzerTest, PlayingBeforeTheDecodeEndsCountsTheTimeSincePlay) {
    decoder->set(QStringLiteral("tone.wav"), {toneBetween(1000.0, 0.5, 1.5, 3.0), {}, true, false});
    load(QStringLiteral("tone.wav"));
    call(QStringLiteral("analyzerPlay"));
    advance(600);
    EXPECT_TRUE(takeEvents().isEmpty()) << "no frames before the samples are in";

    decoder->release(QStringLiteral("tone.wav"));
    waitForAudioAt(3.0);
    advance(32);
    const QList<QVariantMap> frames = takeEvents();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_DOUBLE_EQ(band(frames[0], 18), 0.96) << "at 0.632 s, inside the tone";
}

TEST_F(NativeAnalyzerTest, AFailedDecodeIsReportedOnceEvenWhilePaused) {
    const QString message = QStringLiteral("Audiodatei konnte nicht geoeffnet werden: 0xFFFFFFFE");
    decoder->set(QStringLiteral("broken.mp3"), {{}, message, false, false});
    load(QStringLiteral("broken.mp3"));
    waitForDecodes(1);
    advance(200);
    QList<QVariantMap> sent = takeEvents();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], (QVariantMap{{QStringLiteral("type"), QStringLiteral("analyzer_error")},
                                    {QStringLiteral("message"), message}}));

    call(QStringLiteral("analyzerPlay"));
    advance(320);
    EXPECT_TRUE(takeEvents().isEmpty()) << "no second error and no spectrum";
}

TEST_F(NativeAnalyzerTest, ANewLoadCancelsTheRunningDecodeAndKeepsOnlyItsOwnResult) {
    decoder->set(QStringLiteral("first.wav"), {toneBetween(1000.0, 0.0, 2.0, 2.0), {}, true, false});
    decoder->set(QStringLiteral("second.wav"), {toneBetween(3000.0, 0.0, 2.0, 2.0), {}, false, false});
    load(QStringLiteral("first.wav"));
    load(QStringLiteral("second.wav")); // returns although the first decode is still held
    waitForDecodes(1); // the first, cancelled; the second goes on with the clock
    waitForAudioAt(2.0);
    EXPECT_TRUE(decoder->wasCancelled(QStringLiteral("first.wav")));

    call(QStringLiteral("analyzerPlay"));
    advance(32);
    const QList<QVariantMap> frames = takeEvents();
    ASSERT_EQ(frames.size(), 1) << "the cancelled decode leaves no error behind";
    EXPECT_EQ(frames[0].value("type"), QStringLiteral("analyzer_spectrum"));
    EXPECT_EQ(band(frames[0], 18), 0.0);
    EXPECT_GT(band(frames[0], 24), 0.9) << "the second file's 3 kHz tone";
}

TEST_F(NativeAnalyzerTest, AStaleDecodeThatIgnoresCancellingIsDropped) {
    decoder->set(QStringLiteral("stubborn.wav"),
                 {{}, QStringLiteral("Audiodatei konnte nicht dekodiert werden: 0x00000001"), true, true});
    decoder->set(QStringLiteral("second.wav"), {toneBetween(1000.0, 0.0, 2.0, 2.0), {}, false, false});
    load(QStringLiteral("stubborn.wav"));
    load(QStringLiteral("second.wav"));
    waitForAudioAt(2.0);
    decoder->release(QStringLiteral("stubborn.wav"));
    waitForDecodes(1);

    call(QStringLiteral("analyzerPlay"));
    advance(32);
    const QList<QVariantMap> frames = takeEvents();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].value("type"), QStringLiteral("analyzer_spectrum")) << "the late error is dropped";
    EXPECT_DOUBLE_EQ(band(frames[0], 18), 0.96);
}

TEST_F(NativeAnalyzerTest, AnswersThroughTheHubUntilDestroyedMidDecode) {
    decoder->set(QStringLiteral("held.wav"), {{}, {}, true, false});
    KvoMethodChannel* channel = hub.channel(QStringLiteral("kvo/native_audio"));
    std::optional<KvoMethodResult> answer;
    channel->invoke(QStringLiteral("analyzerLoad"),
                    QVariantMap{{QStringLiteral("path"), QStringLiteral("held.wav")}},
                    [&](KvoMethodResult r) { answer = r; });
    for (int i = 0; i < 10 && !answer; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value, QVariant(true));

    analyzer.reset(); // cancels the held decode and waits for its worker
    EXPECT_TRUE(decoder->wasCancelled(QStringLiteral("held.wav")));
    answer.reset();
    channel->invoke(QStringLiteral("analyzerPlay"), {}, [&](KvoMethodResult r) { answer = r; });
    for (int i = 0; i < 10 && !answer; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, KvoMethodResult::Kind::notImplemented);
}

namespace {

// An hour of full-scale tones whose pitch changes every minute: 300 Hz, 1 kHz, 3 kHz, 6 kHz, again.
constexpr std::int64_t hourFrames = 3600LL * rate;

float hourOfTones(std::int64_t frame) {
    static constexpr double pitches[] = {300.0, 1000.0, 3000.0, 6000.0};
    const double pitch = pitches[(frame / (60LL * rate)) % 4];
    return static_cast<float>(std::sin(2.0 * std::numbers::pi * pitch * static_cast<double>(frame) / rate));
}

// The bands of the hour at a position, from the source itself: the 2048 frames from 1024 before it.
std::vector<double> hourBandsAt(double seconds) {
    const auto centre = static_cast<std::int64_t>(seconds * rate);
    const std::int64_t start = centre < 1025 ? 0 : centre - 1024;
    std::vector<float> window;
    for (std::int64_t frame = start; frame < std::min(start + 2048, hourFrames); ++frame) {
        window.push_back(hourOfTones(frame));
    }
    const KvoSpectrumBands bands = ComputeSpectrum(window, rate, 0.0);
    return {bands.begin(), bands.end()};
}

std::vector<double> bandsOf(const QVariantMap& event) {
    std::vector<double> bands;
    for (const QVariant& band : event.value("bands").toList()) {
        bands.push_back(band.toDouble());
    }
    return bands;
}

std::ptrdiff_t loudestBand(const std::vector<double>& bands) {
    return std::max_element(bands.begin(), bands.end()) - bands.begin();
}

} // namespace

// The analyzer decodes a long source only around its clock: it holds a few minutes of audio at
// most wherever the clock goes, and after a seek far ahead, far back or past the end it sends the
// bands of the new place, the same as the whole source gives there.
TEST_F(NativeAnalyzerTest, HoldsOnlyTheAudioAroundItsClockAndFollowsItsSeeks) {
    constexpr std::int64_t mostHeldBytes = 3LL * 60 * rate * static_cast<std::int64_t>(sizeof(float));
    decoder->setComputed(QStringLiteral("hour.mp3"), {hourFrames, hourOfTones});
    load(QStringLiteral("hour.mp3"));
    waitForAudioAt(ahead());
    EXPECT_LE(analyzer->heldBytes(), mostHeldBytes);

    call(QStringLiteral("analyzerPlay"));
    QList<QVariantMap> frames = nextEvents();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(bandsOf(frames[0]), hourBandsAt(analyzer->clockPosition()));

    struct Place {
        const char* name;
        qint64 positionMs;
        bool silent;
    };
    const Place places[] = {
        {"far ahead, the 6 kHz minute", 3'590'000, false},
        {"far back, the 1 kHz minute", 61'500, false},
        {"the middle, the 3 kHz minute", 1'800'000, false},
        {"past the end", 3'700'000, true},
        {"back to the start, the 300 Hz minute", 0, false},
    };
    std::ptrdiff_t previousLoudest = loudestBand(bandsOf(frames[0]));
    for (const Place& place : places) {
        call(QStringLiteral("analyzerSeek"), QVariantMap{{QStringLiteral("positionMs"), place.positionMs}});
        waitForAudioAt(ahead());
        frames = nextEvents();
        ASSERT_EQ(frames.size(), 1) << place.name;
        const std::vector<double> expected = hourBandsAt(analyzer->clockPosition());
        EXPECT_EQ(bandsOf(frames[0]), expected) << place.name;
        if (place.silent) {
            EXPECT_EQ(expected, std::vector<double>(32, 0.0)) << place.name;
        } else {
            EXPECT_DOUBLE_EQ(*std::max_element(expected.begin(), expected.end()), 0.96) << place.name;
            EXPECT_NE(loudestBand(expected), previousLoudest) << place.name << ": not the old place";
            previousLoudest = loudestBand(expected);
        }
        EXPECT_LE(analyzer->heldBytes(), mostHeldBytes) << place.name;
    }

    // Paused, a seek is followed as well: the bands are there at once when the clock starts.
    call(QStringLiteral("analyzerPause"));
    call(QStringLiteral("analyzerSeek"), QVariantMap{{QStringLiteral("positionMs"), 2'400'000}});
    waitForAudioAt(ahead());
    call(QStringLiteral("analyzerPlay"));
    frames = nextEvents();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(bandsOf(frames[0]), hourBandsAt(analyzer->clockPosition()));
    EXPECT_LE(analyzer->heldBytes(), mostHeldBytes);
    EXPECT_LT(decoder->deliveredFrames(), hourFrames / 4) << "decoded where the clock went, not the whole hour";

    // The decode waiting for the clock ends at once when another file is loaded.
    EXPECT_EQ(finished.count(), 0);
    load(QStringLiteral("next.mp3"));
    waitForDecodes(1);
}

// Over a real file longer than what the analyzer holds (a 70 s MP3 at 44.1 kHz, resampled for the
// analyzer, whose pitch changes every five seconds), the bands at the places a seek reaches
// are exactly those of the whole file decoded at once.
TEST_F(NativeAnalyzerTest, BandsOfARealFileAreThoseOfItsWholeDecodeWhereverTheClockGoes) {
    constexpr std::int64_t seconds = 70;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long enough.mp3"));
    constexpr std::int64_t fileRate = 44100;
    ASSERT_EQ(kvoWriteGeneratedAudioFile(file, KvoAudioFormat{fileRate, 1}, seconds * fileRate,
                                         [](std::int64_t frame) {
                                             const double pitch = 200.0 + 350.0 * static_cast<double>(
                                                                                      frame / (5 * fileRate) % 7);
                                             return static_cast<float>(
                                                 0.8 * std::sin(2.0 * std::numbers::pi * pitch *
                                                                static_cast<double>(frame) / fileRate));
                                         }),
              QString());
    const auto real = std::make_shared<KvoFfmpegAnalyzerDecoder>();
    KvoWholeFileAnalyzerSink whole;
    QString error;
    ASSERT_TRUE(real->DecodeAudioFile(file, whole, error, {})) << error.toStdString();
    ASSERT_NEAR(static_cast<double>(whole.samples.size()), static_cast<double>(seconds * rate), 0.1 * rate);
    const auto wholeBandsAt = [&](double position) {
        const KvoSpectrumBands bands = ComputeSpectrum(whole.samples, rate, position);
        return std::vector<double>(bands.begin(), bands.end());
    };

    decoder->passOn(file, real);
    load(file);
    call(QStringLiteral("analyzerPlay"));
    const qint64 places[] = {-1, 60'000, 12'500, 68'000, 30'000, 69'990, 90'000, 3'000};
    for (const qint64 positionMs : places) {
        if (positionMs >= 0) {
            call(QStringLiteral("analyzerSeek"), QVariantMap{{QStringLiteral("positionMs"), positionMs}});
        }
        waitForAudioAt(ahead());
        const QList<QVariantMap> frames = nextEvents();
        ASSERT_EQ(frames.size(), 1) << positionMs;
        EXPECT_EQ(bandsOf(frames[0]), wholeBandsAt(analyzer->clockPosition())) << positionMs;
        EXPECT_LE(analyzer->heldBytes(), 60LL * rate * static_cast<std::int64_t>(sizeof(float))) << positionMs;
    }
}
