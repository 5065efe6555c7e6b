#include "audio/engine/kvo_audio_error.h"
#include "audio/kvo_engine_waveform_source.h"
#include "audio/kvo_waveform_cache.h"
#include "kvo_audio_fixtures.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "kvo_thread_names.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

class KvoEngineWaveformSourceTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QString cacheFolder() const { return m_dir.path() + QStringLiteral("/local/Korvanto/cache/waveforms"); }

    QTemporaryDir m_dir;
    KvoScopedEnv m_localAppData{"LOCALAPPDATA", m_dir.path() + QStringLiteral("/local")};
};

// One second of silence, then one second of a tone at half scale: the waveform of the engine,
// normalised per file, lies at 0 in the first half and at 1 in the second, and is cached on disk.
TEST_F(KvoEngineWaveformSourceTest, CacheAnalysesAFileThroughTheEngineAndWritesItsCacheFile) {
    const KvoAudioFormat format{44100, 2};
    const QString file = path(QStringLiteral("quiet_then_tone.flac"));
    ASSERT_EQ(kvoWriteAudioFile(file, *kvoGeneratedPcm(format, 88200,
                                                       [](std::int64_t i) {
                                                           return i < 44100 ? 0.0f
                                                                            : (i % 100 < 50 ? 0.5f : -0.5f);
                                                       })),
              QString());

    KvoWaveformCache cache(std::make_shared<KvoEngineWaveformSource>());
    const std::optional<KvoCachedAudioAnalysis> analysis = kvoWait(cache.loadAnalysis(file));
    ASSERT_TRUE(analysis.has_value());
    const QList<double>& waveform = analysis->waveform;
    ASSERT_EQ(waveform.size(), 8192);
    EXPECT_DOUBLE_EQ(*std::max_element(waveform.begin(), waveform.begin() + 4000), 0.0);
    EXPECT_NEAR(*std::min_element(waveform.begin() + 4200, waveform.end()), 1.0, 0.02);
    EXPECT_EQ(QDir(cacheFolder()).entryList({QStringLiteral("*.json")}, QDir::Files).size(), 1);
    EXPECT_TRUE(kvoWait(cache.isPrepared(file)));
    // The source's decode threads carry its name in a debugger.
    EXPECT_TRUE(kvoThreadNamesOfThisProcess().contains(QStringLiteral("kvo-waveform")))
        << kvoThreadNamesOfThisProcess().join(QLatin1Char(',')).toStdString();
}

TEST_F(KvoEngineWaveformSourceTest, AFileTheEngineCannotDecodeHasNoAnalysisAndNoCacheFile) {
    const QString file = path(QStringLiteral("notes.mp3"));
    kvoWriteFileBytes(file, QByteArrayLiteral("this is not audio at all, only text"));

    KvoWaveformCache cache(std::make_shared<KvoEngineWaveformSource>());
    EXPECT_FALSE(kvoWait(cache.loadAnalysis(file)).has_value());
    EXPECT_TRUE(QDir(cacheFolder()).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty());
}

// The source itself: the task throws for a missing file and completes on the awaiting thread.
TEST_F(KvoEngineWaveformSourceTest, SourceThrowsForAMissingFile) {
    KvoEngineWaveformSource source;
    EXPECT_THROW(kvoWait(source.waveform(path(QStringLiteral("missing.wav")), 8192)), KvoAudioError);
}

} // namespace
