// The Pellar journal: its lines, its daily files and its failures.
#include "kvo_pellar_test_support.h"

#include "audio/kvo_completion.h"
#include "kvo_task_wait.h"
#include "sync/kvo_pellar_journal.h"
#include "util/kvo_iso_time.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(PellarJournal, RecordKeysFollowTheMapAndNullsAreWritten) {
    const QStringList head = {"time", "serverId", "direction", "peer", "eventId", "type", "teamId"};
    const QStringList payloadKeys = {"seasonEpoch", "programId", "slot", "contentHash", "revision"};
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
        const KvoJson record = kvoPellarJournalRecord({.writtenMicros = 1'760'000'000'000'000,
                                                       .serverId = QStringLiteral("kvo-self"),
                                                       .status = QStringLiteral("failed"),
                                                       .peer = std::nullopt,
                                                       .detail = c.detail},
                                                      c.map);
        QStringList expected = head + c.middle + QStringList{"status"};
        if (c.detail) {
            expected << "detail";
        }
        EXPECT_EQ(kvoJsonKeys(record), expected) << c.map;
        EXPECT_TRUE(record["peer"].is_null());
        EXPECT_EQ(record["direction"], "out");
        if (record.contains("cutId")) {
            EXPECT_EQ(record["cutId"], c.cutId);
        }
        if (c.middle.contains("programId")) {
            EXPECT_TRUE(record["slot"].is_null()) << "absent payload values are null";
        }
    }
}

// Local midnight after the fake clock's start, in microseconds.
std::int64_t nextLocalMidnight(std::int64_t micros) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime);
    return QDateTime(now.date().addDays(1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
}

TEST(PellarJournal, ALineWrittenAfterMidnightGoesToTheNewDaysFileWithItsTime) {
    KvoPellarFixture f;
    f.sync._pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    const std::int64_t midnight = nextLocalMidnight(f.clock.nowMicros());
    f.clock.setWallMicros(midnight - 100'000);

    // An earlier append is still being written: the event's line waits behind it.
    const auto earlier = KvoCompletion::create();
    auto holding = f.sync._pellarJournalWrite.run([earlier]() -> QCoro::Task<> {
        auto waiting = KvoCompletion::wait(earlier);
        co_await waiting;
    });
    f.sync._queuePellarEvent(QStringLiteral("teams.reorder"), KvoJson::object({{"order", KvoJson::array()}}));
    const KvoJson event = f.sync._pellarOutbox.at(0);
    EXPECT_EQ(event["createdAt"], kvoToUtf8(kvoIsoFromMicros(midnight - 100'000)));
    f.clock.setWallMicros(midnight + 100'000);
    earlier->complete();
    kvoWait(std::move(holding));
    ASSERT_TRUE(kvoPellarDrain([&]() { return f.sync._pellarJournalWrite.idle(); }));

    const QStringList files = QDir(f.journalDir()).entryList(QDir::Files);
    ASSERT_EQ(files, QStringList({kvoPellarJournalFileName(midnight)}));
    QFile file(QDir(f.journalDir()).filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 2) << "one line and its line feed";
    const KvoJson line = *kvoParseJson(lines[0]).value;
    EXPECT_EQ(line["time"], kvoToUtf8(kvoIsoFromMicros(midnight + 100'000)));
    EXPECT_EQ(line["status"], "created");
    EXPECT_EQ(line["eventId"], event["id"]);
    EXPECT_TRUE(line["peer"].is_null());
    EXPECT_FALSE(line.contains("detail"));
    EXPECT_EQ(line["serverId"], "kvo-self");
}

TEST(PellarJournal, AFolderThatCannotBeMadeLogsEachAppendAndThrowsNothing) {
    KvoPellarFixture f;
    QFile blocker(f.host.dataDir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << "a file where the data folder should be";
    blocker.close();
    f.sync._pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    f.sync._queuePellarEvent(QStringLiteral("team.volumes"), KvoJson::object(), QStringLiteral("a"));
    f.sync._queuePellarEvent(QStringLiteral("team.czTrack"), KvoJson::object(), QStringLiteral("a"));
    f.sync._appendPellarJournal(QStringLiteral("acknowledged"), f.sync._pellarOutbox[0],
                                QStringLiteral("out"), QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(kvoPellarDrain([&]() { return f.sync._pellarJournalWrite.idle(); }));
    EXPECT_EQ(f.host.logs.size(), 3) << f.host.logs.join('\n').toStdString();
    for (const QString& line : f.host.logs) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("Pellar-Journal konnte nicht geschrieben werden: ")))
            << line.toStdString();
    }
    EXPECT_EQ(f.sync._pellarOutbox.size(), 2u) << "the events are queued all the same";
}

} // namespace
