// The Pellar journal: its lines, its daily files and its failures.
#include "kvo_pellar_test_support.h"

#include "audio/kvo_completion.h"
#include "kvo_pellar_journal_records.h"
#include "kvo_task_wait.h"
#include "sync/kvo_pellar_journal.h"
#include "util/kvo_iso_time.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each case pairs an event map with the keys expected between the fixed head and the closing
// status. The keys are compared as an ordered list, so a moved key fails just like a missing one.
TEST(PellarJournal, RecordKeysFollowTheMapAndNullsAreWritten) {
    const QStringList head = {"time", "serverId", "direction", "peer", "eventId", "type", "teamId"};
    const QStringList payloadKeys = {"seasonEpoch", "programId", "slot", "contentHash", "revision"};
    // The payload keys are expected as soon as the payload is an object, however few of them it
    // holds; a payload that is plain text adds none. cutId joins them only if the payload has a
    // cut, and is null if that cut has no syncId.
    const struct {
        KvoJson map;
        std::optional<QString> detail;
        QStringList middle;
        KvoJson cutId;
    } cases[] = {
        {KvoJson::object({{"id", "e1"}, {"type", "teams.reorder"}}), std::nullopt, {}, nullptr},
        {KvoJson::object({{"id", "e2"}, {"payload", {{"programId", "p"}}}}), QStringLiteral("kaputt"),
         payloadKeys, nullptr},
        {KvoJson::object({{"payload", {{"cut", {{"name", "x"}}}}}}), std::nullopt,
         payloadKeys + QStringList{"cutId"}, nullptr},
        {KvoJson::object({{"payload", {{"cut", {{"syncId", "c9"}}}}}}), std::nullopt,
         payloadKeys + QStringList{"cutId"}, "c9"},
        {KvoJson::object({{"payload", "no map"}, {"teamId", "a"}}), std::nullopt, {}, nullptr},
    };
    for (const auto& c : cases) {
        // No direction is given here, so the check for "out" below covers the default.
        const KvoJson record = kvoPellarJournalRecord({.writtenMicros = 1'760'000'000'000'000,
                                                       .serverId = QStringLiteral("kvo-self"),
                                                       .status = QStringLiteral("failed"),
                                                       .peer = std::nullopt,
                                                       .detail = c.detail},
                                                      c.map);
        QStringList expected = head + c.middle + QStringList{"status"};
        // detail is left out of the record when there is none, unlike peer, which is written as
        // null.
        if (c.detail) {
            expected << "detail";
        }
        EXPECT_EQ(kvoJsonKeys(record), expected) << c.map;
        EXPECT_TRUE(record["peer"].is_null());
        EXPECT_EQ(record["direction"], "out");
        if (record.contains("cutId")) {
            EXPECT_EQ(record["cutId"], c.cutId);
        }
        // No case puts a slot into its payload, so the key has to be there with a null value.
        if (c.middle.contains("programId")) {
            EXPECT_TRUE(record["slot"].is_null()) << "absent payload values are null";
        }
    }
}

// Local midnight after the fake clock's start, in microseconds.
std::int64_t nextLocalMidnight(std::int64_t micros) {
    // Qt counts in milliseconds, hence the division here and the factor on the way back. Midnight
    // is built from the next date, not by adding 24 hours, so it also holds on days when the
    // clocks change.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime);
    return QDateTime(now.date().addDays(1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
}

TEST(PellarJournal, ALineWrittenAfterMidnightGoesToTheNewDaysFileWithItsTime) {
    KvoPellarFixture f;
    f.sync._pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    const std::int64_t midnight = nextLocalMidnight(f.clock.nowMicros());
    // The event is queued 100 ms before midnight and written 100 ms after it, so the two times
    // fall on different days.
    f.clock.setWallMicros(midnight - 100'000);

    // An earlier append is still being written: the event's line waits behind it.
    const auto earlier = KvoCompletion::create();
    auto holding = f.sync._pellarJournalWrite.run([earlier]() -> QCoro::Task<> {
        auto waiting = KvoCompletion::wait(earlier);
        co_await waiting;
    });
    f.sync._queuePellarEvent(QStringLiteral("teams.reorder"), KvoJson::object({{"order", KvoJson::array()}}));
    // The event takes its createdAt when it is queued; the journal line takes its own time only
    // when it is written.
    const KvoJson event = f.sync._pellarOutbox.at(0);
    EXPECT_EQ(event["createdAt"], kvoToUtf8(kvoIsoFromMicros(midnight - 100'000)));
    // The clock has to pass midnight before the earlier append is released; otherwise the waiting
    // line would still be written on the old day.
    f.clock.setWallMicros(midnight + 100'000);
    earlier->complete();
    kvoWait(std::move(holding));
    ASSERT_TRUE(kvoPellarDrain([&]() { return f.sync._pellarJournalWrite.idle(); }));

    // A single file with the new day's name also shows that nothing was written for the day on
    // which the event was queued.
    const QStringList files = QDir(f.journalDir()).entryList(QDir::Files);
    ASSERT_EQ(files, QStringList({kvoPellarJournalFileName(midnight)}));
    QFile file(QDir(f.journalDir()).filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Splitting "line\n" at the line feed gives two parts, the line and an empty rest, so a second
    // line would make three.
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 2) << "one line and its line feed";
    const KvoJson line = *kvoParseJson(lines[0]).value;
    EXPECT_EQ(line["time"], kvoToUtf8(kvoIsoFromMicros(midnight + 100'000)));
    EXPECT_EQ(line["status"], "created");
    // The id ties the line to the queued event although their times differ.
    EXPECT_EQ(line["eventId"], event["id"]);
    EXPECT_TRUE(line["peer"].is_null());
    EXPECT_FALSE(line.contains("detail"));
    EXPECT_EQ(line["serverId"], "kvo-self");
}

// What a peer sends decides a line's size only up to the cap of each field.
TEST(PellarJournal, LongFieldsAreCutWithAMarker) {
    const QString marker = QString::fromUtf8(kvoPellarJournalCutMarker);
    // The cap counts QString characters, which are UTF-16 units. An emoji takes two of them, so
    // after cap - 1 letters it would fill the last place within the cap and the first one beyond
    // it.
    const qsizetype cap = kvoPellarJournalFieldMaxChars;
    const std::string longText(100'000, 'x');
    // A pair of surrogates (one emoji) right across the cut.
    const std::string acrossTheCut = std::string(cap - 1, 'y') + "😀" + std::string(10, 'y');
    KvoJson bigCut = KvoJson::object({{"syncId", longText}});
    // programId is an array here instead of text, to show that a value of the wrong type is
    // bounded too.
    KvoJson map = KvoJson::object({{"id", longText},
                                   {"type", "team.cut.upsert"},
                                   {"teamId", acrossTheCut},
                                   {"payload",
                                    {{"programId", KvoJson::array({longText, 1})},
                                     {"slot", "main"},
                                     {"revision", 7},
                                     {"cut", bigCut}}}});
    // A peer of cap + 1 characters is the shortest text that has to be cut.
    const KvoJson record = kvoPellarJournalRecord({.writtenMicros = 1'760'000'000'000'000,
                                                   .serverId = QStringLiteral("kvo-self"),
                                                   .status = QStringLiteral("failed"),
                                                   .peer = QString(cap + 1, QLatin1Char('p')),
                                                   .detail = QString::fromStdString(longText)},
                                                  map);
    const auto text = [&](const char* key) { return QString::fromStdString(record[key].get<std::string>()); };
    // The marker comes on top of the cap. teamId keeps only cap - 1 letters, because half an emoji
    // must not remain. programId is cut as JSON text: its opening bracket and quote use up two
    // characters, which leaves cap - 2 for the x's.
    const struct {
        const char* key;
        QString expected;
    } cut[] = {
        {"eventId", QString(cap, QLatin1Char('x')) + marker},
        {"teamId", QString(cap - 1, QLatin1Char('y')) + marker},
        {"cutId", QString(cap, QLatin1Char('x')) + marker},
        {"detail", QString(cap, QLatin1Char('x')) + marker},
        {"peer", QString(cap, QLatin1Char('p')) + marker},
        {"programId", QStringLiteral("[\"") + QString(cap - 2, QLatin1Char('x')) + marker},
    };
    for (const auto& c : cut) {
        EXPECT_EQ(text(c.key), c.expected) << c.key;
    }
    // Short values stay as they are, numbers too.
    EXPECT_EQ(record["type"], "team.cut.upsert");
    EXPECT_EQ(record["slot"], "main");
    EXPECT_EQ(record["revision"], 7);
    EXPECT_EQ(record["status"], "failed");
    // Four of the values that went in had 100,000 characters each, yet the whole line stays small.
    EXPECT_LT(kvoJsonCompact(record).size(), 8 * 1024);
}

// A day's file stops growing at its budget: the line that would pass it is replaced by one line
// saying so, the day's later lines are left out, and the next day writes again.
TEST(PellarJournal, ADayFileStopsAtItsBudgetWithOneClosingLine) {
    QTemporaryDir dir;
    // This subfolder does not exist yet, so the first append has to make it.
    const QString folder = dir.path() + QStringLiteral("/pellar_logs");
    // Starting at noon keeps all 200 lines, one microsecond apart, within one local day, and 24
    // hours later is the next date even if the clocks change.
    const std::int64_t day =
        QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
    const qint64 budget = 4096;
    const auto recordAt = [](std::int64_t micros, int index) {
        return kvoPellarJournalRecord(
            {.writtenMicros = micros,
             .serverId = QStringLiteral("kvo-self"),
             .status = QStringLiteral("received"),
             .direction = QStringLiteral("in"),
             .peer = QStringLiteral("192.168.1.30"),
             .detail = std::nullopt},
            KvoJson::object(
                {{"id", "e" + std::to_string(index)}, {"type", "team.cut.upsert"}, {"teamId", "t1"}}));
    };
    for (int index = 0; index < 200; ++index) {
        // A line left out because the day is full still returns no error, so all 200 calls must
        // succeed.
        ASSERT_EQ(kvoAppendPellarJournalLine(folder, day + index, recordAt(day + index, index), budget),
                  std::nullopt);
    }
    const QString file = QDir(folder).filePath(kvoPellarJournalFileName(day));
    // The added byte is the line feed. Later ids are longer, "e10" by one byte, so slightly fewer
    // lines may fit than the plain division gives; the check below allows for one line less.
    const qint64 lineBytes = kvoJsonCompact(recordAt(day, 0)).size() + 1;
    EXPECT_LE(QFileInfo(file).size(), budget + 512) << "the budget and one closing line";
    const std::vector<KvoJson> records = kvoPellarJournalRecords(folder);
    // The last record is the closing line, so at least one ordinary line must come before it. The
    // check also keeps the subtraction below from wrapping around.
    ASSERT_GE(records.size(), 2u);
    const std::size_t kept = records.size() - 1;
    EXPECT_GE(static_cast<qint64>(kept), budget / lineBytes - 1) << "the day is used up to its budget";
    for (std::size_t index = 0; index < kept; ++index) {
        EXPECT_EQ(records[index]["eventId"], "e" + std::to_string(index)) << "the first lines in order";
    }
    const KvoJson& closing = records.back();
    EXPECT_EQ(closing["status"], kvoPellarJournalDayFullStatus);
    EXPECT_EQ(closing["serverId"], "kvo-self");
    // The closing line names the budget that was reached, here 4096 bytes.
    EXPECT_TRUE(
        QString::fromStdString(closing["detail"].get<std::string>()).contains(QStringLiteral("4096")));

    // The next day starts a file of its own.
    const std::int64_t nextDay = day + 24LL * 3600 * 1'000'000;
    ASSERT_EQ(kvoAppendPellarJournalLine(folder, nextDay, recordAt(nextDay, 500), budget), std::nullopt);
    const std::vector<KvoJson> all = kvoPellarJournalRecords(folder);
    // Exactly one more record means that the full day stayed as it was and the new day took the
    // line.
    ASSERT_EQ(all.size(), records.size() + 1);
    EXPECT_EQ(all.back()["eventId"], "e500");
}

TEST(PellarJournal, AFolderThatCannotBeMadeLogsEachAppendAndThrowsNothing) {
    KvoPellarFixture f;
    QFile blocker(f.host.dataDir);
    // Opening for writing creates the file. This works only while no folder exists at that path,
    // so the fixture must not have made it before.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << "a file where the data folder should be";
    blocker.close();
    f.sync._pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    f.sync._queuePellarEvent(QStringLiteral("team.volumes"), KvoJson::object(), QStringLiteral("a"));
    f.sync._queuePellarEvent(QStringLiteral("team.czTrack"), KvoJson::object(), QStringLiteral("a"));
    // Queueing wrote one line for each of the two events; this direct call is the third append,
    // hence three log entries below.
    f.sync._appendPellarJournal(QStringLiteral("acknowledged"), f.sync._pellarOutbox[0],
                                QStringLiteral("out"), QStringLiteral("127.0.0.2"));
    // The appends run one after another in the background, so the log entries may be counted only
    // once the writer is idle.
    ASSERT_TRUE(kvoPellarDrain([&]() { return f.sync._pellarJournalWrite.idle(); }));
    EXPECT_EQ(f.host.logs.size(), 3) << f.host.logs.join('\n').toStdString();
    for (const QString& line : f.host.logs) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("Pellar-Journal konnte nicht geschrieben werden: ")))
            << line.toStdString();
    }
    EXPECT_EQ(f.sync._pellarOutbox.size(), 2u) << "the events are queued all the same";
}

} // namespace
