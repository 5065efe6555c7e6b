/*
 * Tests the waveform cache from the key of an audio file to the JSON file on disk, with a fake
 * decoder in place of a real one. A load is answered from memory, then from the cache file, and
 * only then by the decoder, so the tests count the decoder's calls to see which of them answered.
 * Small coroutines carry each awaited result into a plain struct that the test can read. The
 * fixture points the per-user folder at a temporary one, which has to happen before any cache path
 * is asked for.
 */
#include "audio/kvo_waveform_cache.h"
#include "audio/kvo_waveform_cache_file.h"
#include "store/kvo_paths.h"
#include "util/kvo_json.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <qcorosignal.h>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

// Lets a test decide when a decode goes on: the fake decoder waits for the signal. Since a class
// with Q_OBJECT is declared in a .cpp, the moc output has to be included at the end of the same
// source.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// A decoder that returns `values` (or throws for the paths in `failing`), optionally only once the
// gate opens.
class FakeSource final : public KvoWaveformSource {
public:
    // QCoro starts a task at once, so the call is recorded before the first suspension and a test
    // can count it while the gate is still closed.
    QCoro::Task<QList<double>> waveform(QString absolutePath, int pointCount) override {
        calls.append(absolutePath);
        points = pointCount;
        if (gate) {
            auto opened = qCoro(gate, &Gate::opened);
            co_await opened;
        }
        // Checked after the gate, so a gated decode can fail late as well. The exception is kept
        // in the task and thrown again where the caller awaits it.
        if (failing.contains(absolutePath)) {
            throw std::runtime_error("decode failed");
        }
        // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
        co_return QList<double>(values);
    }

    // The round brackets matter: with braces the list would hold the two numbers themselves
    // instead of that many copies of 0.25.
    QList<double> values = QList<double>(kvoWaveformPointCount, 0.25);
    // Compared with the path the cache passes on, so entries must be the absolute path from
    // kvoWaveformSourceFor.
    QStringList failing;
    QStringList calls;
    // Not owned. Null means the decode finishes without suspending, which loadNow relies on.
    Gate* gate = nullptr;
    int points = 0;
};

// `done` is separate because an empty analysis is also a valid end of a load, for a file that
// cannot be decoded.
struct Loaded {
    bool done = false;
    std::optional<KvoCachedAudioAnalysis> analysis;
};

// The parameters are pointers and a copied path because a coroutine keeps only its own parameters
// across a suspension. The callers drop the returned task and QCoro lets it run on, so `cache` and
// `out` must live until `done` is set.
QCoro::Task<> loadInto(KvoWaveformCache* cache, QString path, Loaded* out) {
    out->analysis = co_await cache->loadAnalysis(std::move(path));
    out->done = true;
}

// Only for loads that need no waiting: the coroutine writes to the local result, so it must have
// ended before this returns. No event loop runs here.
Loaded loadNow(KvoWaveformCache& cache, const QString& path) {
    Loaded loaded;
    loadInto(&cache, path, &loaded);
    EXPECT_TRUE(loaded.done) << "a load without a gate completes at once";
    return loaded;
}

struct Prepared {
    bool done = false;
    bool value = false;
};

// Same pattern as loadInto, for the question whether a load would find its result ready.
QCoro::Task<> preparedInto(KvoWaveformCache* cache, QString path, Prepared* out) {
    out->value = co_await cache->isPrepared(std::move(path));
    out->done = true;
}

// Answers at once even while an extraction of the same file waits at its gate, so a test can ask
// in the middle of a load.
bool isPrepared(KvoWaveformCache& cache, const QString& path) {
    Prepared prepared;
    preparedInto(&cache, path, &prepared);
    EXPECT_TRUE(prepared.done);
    return prepared.value;
}

// Each test gets its own per-user folders and audio files.
class WaveformCacheTest : public ::testing::Test {
protected:
    // The old value is read before the assertion because TearDown runs and writes it back even if
    // SetUp fails.
    void SetUp() override {
        m_oldLocal = qgetenv("LOCALAPPDATA");
        ASSERT_TRUE(m_home.isValid());
        qputenv("LOCALAPPDATA", (m_home.path() + QStringLiteral("/local")).toUtf8());
    }
    void TearDown() override { qputenv("LOCALAPPDATA", m_oldLocal); }

    // The bytes are filler, since the fake decoder does not read them, but their number counts:
    // size is part of the key and an empty file has none. The file is closed on return, so size
    // and time are settled before a key is taken.
    QString audioFile(const QString& name, const QByteArray& bytes = QByteArray("RIFF....WAVE")) {
        const QString path = m_home.path() + QStringLiteral("/music/") + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The audio file must already exist with its final content, because the source is dereferenced
    // unchecked and the key depends on size and modification time.
    static QString cacheFileOf(const QString& audioPath) {
        return kvoWaveformCacheDir() + QLatin1Char('/') + kvoWaveformSourceFor(audioPath)->key +
               QStringLiteral(".json");
    }

    // Creates the folder if needed and replaces old content. A failed assertion leaves only this
    // helper, not the test that called it.
    static void writeText(const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QTemporaryDir m_home;
    QByteArray m_oldLocal;
};

// `rest` goes between the array and the closing brace, so it has to start with a comma:
// waveformJson(2, ",\"a\":1") gives {"waveform":[0.5,0.5],"a":1}.
QByteArray waveformJson(int count, const char* rest = "") {
    QByteArray text = "{\"waveform\":[";
    for (int i = 0; i < count; ++i) {
        text += i == 0 ? "0.5" : ",0.5";
    }
    return text + "]" + rest + "}";
}

} // namespace

TEST_F(WaveformCacheTest, KeyFollowsTheFileIdentity) {
    const QString path = audioFile(QStringLiteral("song.mp3"));
    const auto source = kvoWaveformSourceFor(path);
    ASSERT_TRUE(source);
    const QFileInfo info(path);
    // Spells the key text out by hand, so a change to a field, its order or the separator fails
    // here. Such a change would leave existing cache files under names that are no longer looked
    // up.
    const QString text = QStringLiteral("4|%1|%2|%3|8192|linux")
                             .arg(QDir::cleanPath(info.absoluteFilePath()))
                             .arg(info.size())
                             .arg(info.lastModified().toMSecsSinceEpoch());
    EXPECT_EQ(source->key, QString::fromLatin1(
                               QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(source->absolutePath, QDir::cleanPath(info.absoluteFilePath()));

    const QString dotted = m_home.path() + QStringLiteral("/music/../music/./song.mp3");
    EXPECT_EQ(kvoWaveformSourceFor(QStringLiteral("  ") + dotted + QStringLiteral(" \n"))->key, source->key)
        << "trimmed and normalised";

    QFile touched(path);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // Size and content stay the same and only the time moves, which shows that the modification
    // time alone changes the key. `info` still holds the values it read earlier.
    ASSERT_TRUE(touched.setFileTime(info.lastModified().addSecs(5), QFileDevice::FileModificationTime));
    touched.close();
    EXPECT_NE(kvoWaveformSourceFor(path)->key, source->key) << "a touched file is another file";

    audioFile(QStringLiteral("empty.mp3"), QByteArray());
    // A null path, blanks, a folder, a missing file and a file of zero bytes all have no source.
    for (const QString& none : {QString(), QStringLiteral("   "), m_home.path() + QStringLiteral("/music"),
                                m_home.path() + QStringLiteral("/music/missing.mp3"),
                                m_home.path() + QStringLiteral("/music/empty.mp3")}) {
        EXPECT_FALSE(kvoWaveformSourceFor(none)) << none.toStdString();
    }
}

TEST_F(WaveformCacheTest, AnalysisIsWrittenToThePrivateCacheFolderAndReadBack) {
    auto source = std::make_shared<FakeSource>();
    // The first four values cover what a decoder might return outside 0 to 1: not a number and
    // infinity become 0, -0.5 is raised to 0 and 1.5 lowered to 1. JSON has no form for the first
    // two, so they must be gone before the file is written.
    source->values[0] = std::numeric_limits<double>::quiet_NaN();
    source->values[1] = std::numeric_limits<double>::infinity();
    source->values[2] = -0.5;
    source->values[3] = 1.5;
    const QString path = audioFile(QStringLiteral("song.mp3"));

    KvoWaveformCache cache(source);
    const Loaded loaded = loadNow(cache, path);
    ASSERT_TRUE(loaded.analysis);
    EXPECT_EQ(source->points, kvoWaveformPointCount);
    EXPECT_EQ(source->calls, QStringList{kvoWaveformSourceFor(path)->absolutePath});
    const QList<double>& waveform = loaded.analysis->waveform;
    ASSERT_EQ(waveform.size(), kvoWaveformPointCount);
    EXPECT_EQ((QList<double>{waveform[0], waveform[1], waveform[2], waveform[3], waveform[4]}),
              (QList<double>{0.0, 0.0, 0.0, 1.0, 0.25}));
    EXPECT_FALSE(loaded.analysis->hasSpectrum());

    const QString folder =
        QString::fromUtf8(qgetenv("LOCALAPPDATA")) + QStringLiteral("/Korvanto/cache/waveforms");
    const QString file = cacheFileOf(path);
    EXPECT_EQ(QFileInfo(file).absolutePath(), folder);
    for (const QString& created : {folder, QFileInfo(folder).absolutePath()}) {
        // The mask covers owner, user, group and others. Qt reports the rights of the current user
        // next to those of the owner, so a folder of mode 0700 shows both groups of flags, while
        // 0755 would add group and other bits and fail.
        EXPECT_EQ(QFileInfo(created).permissions() & 0x7777,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)
            << created.toStdString() << " is for the owner only";
    }
    // A leftover under the .tmp name would mean that writing did not finish cleanly.
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".tmp")));
    const KvoJsonResult document = kvoReadJsonFile(file);
    ASSERT_TRUE(document.ok());
    std::vector<std::string> keys;
    for (const auto& item : document.value->items()) {
        keys.push_back(item.key());
    }
    // Compares the order as well as the names. An analysis without a spectrum leaves that key out
    // but still writes the two counts.
    EXPECT_EQ(keys, (std::vector<std::string>{"waveform", "spectrumBandCount", "spectrumIntervalMs"}));

    // A second cache object starts with an empty memory, so only the file on disk can answer. It
    // shares the decoder, whose call count must stay at 1.
    KvoWaveformCache fresh(source);
    EXPECT_TRUE(isPrepared(fresh, path)) << "the cache file counts as prepared";
    const Loaded again = loadNow(fresh, path);
    EXPECT_EQ(again.analysis, loaded.analysis);
    EXPECT_EQ(source->calls.size(), 1) << "read from the cache file, not decoded again";
}

TEST_F(WaveformCacheTest, SpectrumOfACacheFileIsKeptThroughReadAndWrite) {
    const QString file = m_home.path() + QStringLiteral("/cache/a.json");
    // Works on the file functions directly, without a cache or a decoder. The text AQIDBAUG is
    // base64 for the six bytes 1 to 6.
    writeText(file,
              waveformJson(8192, R"(,"spectrum":"AQIDBAUG","spectrumBandCount":3,"spectrumIntervalMs":40)"));
    const auto analysis = kvoReadWaveformCacheFile(file);
    ASSERT_TRUE(analysis);
    EXPECT_TRUE(analysis->hasSpectrum());
    EXPECT_EQ(analysis->spectrum, QByteArray("\x01\x02\x03\x04\x05\x06"));

    const QString copy = m_home.path() + QStringLiteral("/cache/b.json");
    ASSERT_TRUE(kvoWriteWaveformCacheFile(copy, *analysis));
    const KvoJsonResult written = kvoReadJsonFile(copy);
    ASSERT_TRUE(written.ok());
    std::vector<std::string> keys;
    for (const auto& item : written.value->items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"waveform", "spectrum", "spectrumBandCount", "spectrumIntervalMs"}));
    EXPECT_EQ((*written.value)["spectrum"], "AQIDBAUG");
    // Reading the copy must give an equal analysis, so nothing is lost on the way through base64
    // and back.
    EXPECT_EQ(kvoReadWaveformCacheFile(copy), analysis);
}

TEST_F(WaveformCacheTest, DamagedFilesAreDeletedAndIncompleteOnesKept) {
    struct Case {
        const char* name;
        QByteArray text;
        bool usable;
        bool fileStays;
    };
    // Two kinds of bad file are told apart. Broken JSON, a field of the wrong kind or bad base64
    // delete the file; a readable one without exactly 8192 numbers is only not used. In the last
    // row mid(13) cuts the opening {"waveform":[ so that "x" can go in front: 8193 entries, of
    // which 8192 are numbers and count.
    const Case cases[] = {
        {"not JSON", "{\"waveform\":[", false, false},
        {"not an object", "[1,2,3]", false, true},
        {"8191 values", waveformJson(8191), false, true},
        {"8193 values", waveformJson(8193), false, true},
        {"no waveform", "{\"spectrumBandCount\":0}", false, true},
        {"waveform of the wrong kind", "{\"waveform\":\"0.5\"}", false, false},
        {"band count as text", waveformJson(8192, ",\"spectrumBandCount\":\"3\""), false, false},
        {"interval as a list", waveformJson(8192, ",\"spectrumIntervalMs\":[]"), false, false},
        {"band count beyond any integer", waveformJson(8192, ",\"spectrumBandCount\":1e300"), false, false},
        {"bad base64", waveformJson(8192, ",\"spectrum\":\"*not base64*\""), false, false},
        {"spectrum of another kind means none", waveformJson(8192, ",\"spectrum\":5"), true, true},
        {"entries that are not numbers are skipped", "{\"waveform\":[\"x\"," + waveformJson(8192).mid(13),
         true, true},
    };
    for (const Case& c : cases) {
        const QString file = m_home.path() + QStringLiteral("/cache/damaged.json");
        writeText(file, c.text);
        const auto analysis = kvoReadWaveformCacheFile(file);
        EXPECT_EQ(analysis.has_value(), c.usable) << c.name;
        EXPECT_EQ(QFileInfo::exists(file), c.fileStays) << c.name;
        // Does nothing for the rows whose file the read has already deleted.
        QFile::remove(file);
    }
    // Fractions are cut toward zero: 2.9 becomes 2 and -3.7 becomes -3, where rounding would give
    // 3 and -4. A band count without spectrum bytes is still no spectrum.
    const auto truncated = [&] {
        const QString file = m_home.path() + QStringLiteral("/cache/counts.json");
        writeText(file, waveformJson(8192, ",\"spectrumBandCount\":2.9,\"spectrumIntervalMs\":-3.7"));
        return kvoReadWaveformCacheFile(file);
    }();
    ASSERT_TRUE(truncated);
    EXPECT_EQ(truncated->spectrumBandCount, 2);
    EXPECT_EQ(truncated->spectrumIntervalMs, -3);
    EXPECT_FALSE(truncated->hasSpectrum());
}

TEST_F(WaveformCacheTest, AnUnusableCacheFileIsAnalysedAgainAndRewritten) {
    auto source = std::make_shared<FakeSource>();
    // One text of each kind, a file that reading keeps and one that it deletes; both must lead to
    // a new decode.
    for (const QByteArray& text : {waveformJson(8191), waveformJson(8192, ",\"spectrumBandCount\":\"3\"")}) {
        // The call count names the file, song0 and then song1, so the second round does not meet
        // the first one's result.
        const QString path = audioFile(QStringLiteral("song%1.mp3").arg(source->calls.size()));
        writeText(cacheFileOf(path), text);
        KvoWaveformCache cache(source);
        const Loaded loaded = loadNow(cache, path);
        ASSERT_TRUE(loaded.analysis) << text.right(30).toStdString();
        // The cache text holds 0.5 and the decoder gives 0.25, so the value tells where the
        // analysis came from.
        EXPECT_EQ(loaded.analysis->waveform.first(), 0.25) << "decoded, not read";
        EXPECT_EQ(kvoReadWaveformCacheFile(cacheFileOf(path)), loaded.analysis) << "rewritten";
    }
    EXPECT_EQ(source->calls.size(), 2);
}

TEST_F(WaveformCacheTest, MemoryKeepsTheSixMostRecentFilesIncludingFailures) {
    auto source = std::make_shared<FakeSource>();
    QStringList paths;
    for (int i = 1; i <= 7; ++i) {
        paths << audioFile(QStringLiteral("f%1.mp3").arg(i));
        // Every decode fails, so no cache file is written and isPrepared can answer only from
        // memory. That makes the limit of six visible.
        source->failing << kvoWaveformSourceFor(paths.last())->absolutePath;
    }
    KvoWaveformCache cache(source);
    for (const QString& path : paths) {
        EXPECT_FALSE(loadNow(cache, path).analysis);
    }
    EXPECT_EQ(source->calls.size(), 7);
    EXPECT_FALSE(isPrepared(cache, paths[0])) << "the oldest failure was dropped, and it has no cache file";
    for (int i = 1; i < 7; ++i) {
        EXPECT_TRUE(isPrepared(cache, paths[i])) << "a remembered failure counts as prepared: f" << i + 1;
    }

    // The order from oldest to newest is now f3, f4, f5, f6, f7, f2. If a hit did not refresh its
    // entry, f2 would be the one dropped by the next load.
    loadNow(cache, paths[1]); // f2 becomes the most recent
    EXPECT_EQ(source->calls.size(), 7) << "a remembered failure is not decoded again";
    loadNow(cache, paths[0]); // f1 is decoded again and pushes out f3, now the oldest
    EXPECT_EQ(source->calls.size(), 8);
    EXPECT_TRUE(isPrepared(cache, paths[1]));
    EXPECT_FALSE(isPrepared(cache, paths[2]));
}

TEST_F(WaveformCacheTest, LoadsOfTheSameFileShareOneExtraction) {
    Gate gate;
    auto source = std::make_shared<FakeSource>();
    source->gate = &gate;
    const QString path = audioFile(QStringLiteral("song.mp3"));
    KvoWaveformCache cache(source);

    Loaded first;
    Loaded second;
    // Neither load can finish before the signal, so the second one meets the first one's
    // extraction still running and has to join it.
    loadInto(&cache, path, &first);
    loadInto(&cache, path, &second);
    EXPECT_FALSE(isPrepared(cache, path)) << "nothing is prepared while the extraction runs";
    EXPECT_EQ(source->calls.size(), 1);
    EXPECT_FALSE(first.done);

    Q_EMIT gate.opened();
    // The waiting coroutines may need several rounds of events to resume. The bound turns a load
    // that hangs into a failed assertion.
    for (int i = 0; i < 10 && !(first.done && second.done); ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(first.done && second.done);
    ASSERT_TRUE(first.analysis);
    EXPECT_EQ(first.analysis, second.analysis);
    EXPECT_EQ(source->calls.size(), 1);
}

TEST_F(WaveformCacheTest, WithoutADecoderAnUncachedFileHasNoAnalysis) {
    // Built without a source. The first file exists but has no cache file, the second does not
    // exist; both loads must still complete, with an empty result.
    KvoWaveformCache cache;
    EXPECT_FALSE(loadNow(cache, audioFile(QStringLiteral("song.mp3"))).analysis);
    EXPECT_FALSE(loadNow(cache, QStringLiteral("/no/such/file.mp3")).analysis);
}

#include "kvo_waveform_cache_test.moc"
