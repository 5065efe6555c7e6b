// Runs the fuzz targets over mutations of their corpora for a bounded time each (KVO_FUZZ_SECONDS,
// default 60), from a fixed seed. The time is a bound on the run, not a speed requirement; a
// finding fails the test with the input in hex.
#include "kvo_fuzz_mutator.h"
#include "kvo_fuzz_targets.h"

#include "util/kvo_json.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace {

using Target = std::function<QString(const QByteArray&)>;

// The name is kept beside the bytes because its prefix tells the tests which outcome to expect,
// and it labels their failures.
struct CorpusFile {
    QString name;
    QByteArray bytes;
};

// Reads one corpus folder below the source tree. A file that cannot be opened is left out, and a
// folder that does not exist gives an empty list, so the callers check the count before they go
// on.
QList<CorpusFile> loadCorpus(const char* folder) {
    QList<CorpusFile> files;
    const QDir dir(QStringLiteral(KVO_SOURCE_DIR "/tests/fuzz/corpus/") + QLatin1String(folder));
    // Sorted by name: the mutator picks seeds by index, so a fixed random seed repeats the same
    // inputs only if the order does not depend on the file system.
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            files.append({name, file.readAll()});
        }
    }
    return files;
}

// The time for one fuzz() call in milliseconds; each test asks anew, so two tests at the default
// take about two minutes together. An unset, unreadable or negative value gives 60000, 0.5 gives
// 500, and 0 skips the mutation loop so that only the seed checks run.
qint64 budgetMillis() {
    bool ok = false;
    const double seconds = qEnvironmentVariable("KVO_FUZZ_SECONDS").toDouble(&ok);
    return ok && seconds >= 0 ? static_cast<qint64>(seconds * 1000) : 60 * 1000;
}

// Mutates inputs from the pool until the time is up; every 16th input joins the pool (at most 512,
// the oldest additions go first), so runs wander further from the seeds.
void fuzz(const char* label, const QList<CorpusFile>& corpus, const QList<QByteArray>& tokens,
          qsizetype maxSize, const Target& target) {
    QList<QByteArray> seeds;
    for (const CorpusFile& file : corpus) {
        seeds.append(file.bytes);
    }
    // The seeds stay at the front of the pool for the whole run; additions go behind them, from
    // index seeds.size() on.
    QList<QByteArray> pool = seeds;
    KvoFuzzMutator mutator(0x6b766f66757a7aULL, tokens, maxSize);
    const qint64 budget = budgetMillis();
    QElapsedTimer clock;
    clock.start();
    qint64 runs = 0;
    // The clock is read between inputs only, so a slow input can overrun the budget. The budget
    // decides how far the sequence of inputs goes, not which inputs it holds.
    while (clock.elapsed() < budget) {
        // The input to change comes from the pool, but the other half of a splice comes from the
        // original seeds. Both lists must have entries here.
        const QByteArray input = mutator.mutate(pool.at(mutator.below(pool.size())), seeds);
        const QString problem = target(input);
        ++runs;
        // The first finding ends the run, since ADD_FAILURE alone would let the loop go on. Hex
        // keeps zero and unprintable bytes exact, so the input can be rebuilt from the log.
        if (!problem.isEmpty()) {
            ADD_FAILURE() << label << ": " << problem.toStdString()
                          << "\ninput (hex): " << input.toHex().constData();
            return;
        }
        if (runs % 16 == 0) {
            // With 5 seeds the pool is full at 517 entries after run 8192; run 8208 then removes
            // index 5, the oldest addition, before it appends. The additions thus hold at most 512
            // inputs of maxSize bytes.
            if (pool.size() >= seeds.size() + 512) {
                pool.removeAt(seeds.size());
            }
            pool.append(input);
        }
    }
    std::cout << label << ": " << runs << " inputs in " << clock.elapsed() << " ms\n";
}

} // namespace

TEST(KvoJsonFuzz, Reader) {
    const QList<CorpusFile> corpus = loadCorpus("json");
    // Stops the test here when the corpus was not found, before fuzz() would pick from an empty
    // pool.
    ASSERT_GE(corpus.size(), 5);
    // The seeds themselves: the ones named bad_* do not read, all others do; none breaks a rule.
    for (const CorpusFile& file : corpus) {
        // Expectations rather than assertions, so one run reports every seed that breaks the rule.
        // A new seed must carry the prefix exactly when the reader refuses it.
        EXPECT_EQ(kvoParseJson(file.bytes).ok(), !file.name.startsWith(QStringLiteral("bad_")))
            << file.name.toStdString();
        const auto* data = reinterpret_cast<const std::uint8_t*>(file.bytes.constData());
        // An empty text equals QString(), so this passes when the target found nothing wrong;
        // otherwise the failure shows its message.
        EXPECT_EQ(kvoFuzzJsonReader(data, static_cast<std::size_t>(file.bytes.size())), QString())
            << file.name.toStdString();
    }
    // Pieces that random bytes would rarely form: escapes with halves of surrogate pairs, and
    // numbers past the range of a double or just past 64-bit integers. The mutator may repeat one
    // up to 81 times, so "[[" can add 162 open brackets at once. The zero byte is built by length
    // because a plain literal would end at it.
    const QList<QByteArray> tokens = {"{",
                                      "}",
                                      "[",
                                      "]",
                                      "\"",
                                      "\\",
                                      "\\u",
                                      "\\u00e4",
                                      "\\ud83d\\ude00",
                                      "\\ud800",
                                      "\\udc00x",
                                      ",",
                                      ":",
                                      "null",
                                      "true",
                                      "false",
                                      "-0",
                                      "0.0",
                                      "-0.0",
                                      "1e400",
                                      "-1e-400",
                                      "1.5e+21",
                                      "18446744073709551616",
                                      "-9223372036854775809",
                                      "\"k\":",
                                      "{\"a\":",
                                      "[[",
                                      "\xc3\xa4",
                                      "\xff",
                                      "\xed\xa0\x80",
                                      QByteArray(1, '\0'),
                                      "/*",
                                      "//",
                                      " ",
                                      "\t\n"};
    // Mutated inputs are cut to 16384 bytes, which also bounds what joins the pool.
    fuzz("json", corpus, tokens, 16 * 1024, [](const QByteArray& input) {
        return kvoFuzzJsonReader(reinterpret_cast<const std::uint8_t*>(input.constData()),
                                 static_cast<std::size_t>(input.size()));
    });
}

TEST(KvoHttpFuzz, RequestParser) {
    const QList<CorpusFile> corpus = loadCorpus("http");
    ASSERT_GE(corpus.size(), 5);
    // The seeds themselves: the ones named bad_* are refused, all others give requests and no refusal.
    for (const CorpusFile& file : corpus) {
        // Fresh for each file, so the counts of one seed cannot satisfy the checks of the next.
        KvoFuzzHttpSummary summary;
        const auto* data = reinterpret_cast<const std::uint8_t*>(file.bytes.constData());
        EXPECT_EQ(kvoFuzzHttpRequestParser(data, static_cast<std::size_t>(file.bytes.size()), &summary),
                  QString())
            << file.name.toStdString();
        // The target's own rules hold for both kinds of seed; the prefix only decides whether a
        // refusal is expected. Requests parsed ahead of a refusal are not checked.
        if (file.name.startsWith(QStringLiteral("bad_"))) {
            EXPECT_NE(summary.refusalStatus, 0) << file.name.toStdString();
        } else {
            EXPECT_EQ(summary.refusalStatus, 0) << file.name.toStdString();
            EXPECT_GE(summary.requests, 1) << file.name.toStdString();
        }
    }
    // Whole header lines and chunks let a mutation combine framings, such as a Content-Length of 5
    // with chunked encoding. The chunk size ffffffffffffffff is the largest unsigned 64-bit value,
    // and 18446744073709551616 is one more.
    const QList<QByteArray> tokens = {"\r\n",
                                      "\r\n\r\n",
                                      "\n",
                                      ":",
                                      " ",
                                      "GET ",
                                      "POST ",
                                      "HEAD ",
                                      " HTTP/1.1\r\n",
                                      " HTTP/1.0\r\n",
                                      "Content-Length: ",
                                      "Content-Length: 5\r\n",
                                      "Transfer-Encoding: chunked\r\n",
                                      "Connection: close\r\n",
                                      "Connection: keep-alive\r\n",
                                      "Expect: 100-continue\r\n",
                                      "0\r\n\r\n",
                                      "5\r\nhello\r\n",
                                      "ffffffffffffffff\r\n",
                                      ";ext=1",
                                      "Host: ",
                                      "/upload",
                                      "/small",
                                      "/refuse",
                                      "?a=b&c=%41",
                                      "%00",
                                      "\t",
                                      QByteArray(1, '\0'),
                                      "\x7f",
                                      "\xff",
                                      "18446744073709551616"};
    // No summary is asked for here: a mutated request may be accepted or refused, and only the
    // returned text counts as a finding.
    fuzz("http", corpus, tokens, 16 * 1024, [](const QByteArray& input) {
        return kvoFuzzHttpRequestParser(reinterpret_cast<const std::uint8_t*>(input.constData()),
                                        static_cast<std::size_t>(input.size()));
    });
}
