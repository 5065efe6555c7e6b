// The check that ends each test: a program that a started program left behind (its parent ended
// first) is adopted by the test program and found while it still runs; ending it leaves nothing.
#include "kvo_app_environment.h"
#include "kvo_leftover_programs.h"

#include <gtest/gtest.h>

TEST(LeftoverPrograms, AChildLeftBehindIsFoundAndEnded) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString marker = folder.filePath(QStringLiteral("left-behind"));
    // The shell starts a child that outlives it and ends at once.
    QProcess parent;
    parent.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("(touch '%1'; exec sleep 300) & exit 0").arg(marker)});
    ASSERT_TRUE(parent.waitForFinished(30000));
    ASSERT_TRUE(kvoPollAppsUntil(30000, [&] { return QFile::exists(marker); }));

    const QStringList running = kvoRunningChildPrograms();
    ASSERT_EQ(running.size(), 1) << running.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(running.front().endsWith(QStringLiteral("sleep 300"))) << running.front().toStdString();
    kvoEndChildPrograms();
    EXPECT_TRUE(kvoRunningChildPrograms().isEmpty());
}
