#include "kvo_test_page.h"
#include "store/kvo_team_library.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <random>

// A saver process killed (SIGKILL) while it saves the local state in a loop must always leave a
// state that loads: the state file itself, which is replaced in one step and so never found half
// written, or a backup that restores; never an empty library.
namespace {

QProcessEnvironment saverEnvironment(const KvoTestPage& t) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCALAPPDATA"), t.root.path() + QStringLiteral("/local"));
    return env;
}

QString saverPrefs(const KvoTestPage& t) {
    return t.root.path() + QStringLiteral("/saver_prefs.json");
}

// Checks what a killed saver left: the state file parses as it is, and a fresh page (whose
// preferences hold no copy) loads the whole library from the files.
void expectLoadable(KvoTestPage& t, const std::string& where) {
    EXPECT_TRUE(kvoReadJsonFile(t.stateFile()).ok()) << where << ": damaged state file";
    t.restart();
    t.page->teamLibrary().loadLocalState();
    EXPECT_EQ(t.page->teamLibrary().teams().size(), 30)
        << where << "; " << t.page->_logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(t.page->teamLibrary().teamDataStatus().startsWith(QStringLiteral("Lokal: 30"))) << where;
}

} // namespace

TEST(DesktopPageCrashSafety, KilledAtRandomMomentsWhileSaving) {
    KvoTestPage t;
    std::mt19937 random(20250314);
    std::uniform_int_distribution<int> saves(1, 12);
    for (int kill = 0; kill < 10; ++kill) {
        QProcess saver;
        saver.setProcessEnvironment(saverEnvironment(t));
        saver.start(QStringLiteral(KVO_STATE_SAVE_LOOP_PATH), {saverPrefs(t)});
        ASSERT_TRUE(saver.waitForStarted(30'000));
        // Let it finish a random number of saves; it keeps saving while we read, so the kill
        // lands somewhere inside a later save.
        const int wanted = saves(random);
        int done = 0;
        while (done < wanted) {
            if (!saver.canReadLine() && !saver.waitForReadyRead(60'000)) {
                break;
            }
            while (saver.canReadLine()) {
                saver.readLine();
                ++done;
            }
        }
        ASSERT_GE(done, wanted) << "the saver stopped on its own: "
                                << saver.readAllStandardError().toStdString();
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(30'000));
        expectLoadable(t,
                       "random kill " + std::to_string(kill) + " after " + std::to_string(done) + " saves");
    }
}

// The same at exact points: strace stops the saver with SIGKILL on entering the n-th call of a
// file system call (every rename and fsync of the first saves, and the opening and writing of
// the temporary state file).
TEST(DesktopPageCrashSafety, KilledAtEveryFileStepOfTheFirstSaves) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    {
        // Without ptrace (some containers) strace cannot inject anything; the kill points would
        // then prove nothing.
        QProcess probe;
        probe.start(strace, {QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                             QStringLiteral("-e"), QStringLiteral("trace=none"), QStringLiteral("true")});
        if (!probe.waitForFinished(30'000) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0) {
            GTEST_SKIP() << "strace cannot trace here";
        }
    }
    KvoTestPage t;
    {
        // A first library on disk, as after any earlier run.
        QProcess seed;
        seed.setProcessEnvironment(saverEnvironment(t));
        seed.start(QStringLiteral(KVO_STATE_SAVE_LOOP_PATH), {saverPrefs(t)});
        ASSERT_TRUE(seed.waitForStarted(30'000));
        while (!seed.canReadLine() && seed.waitForReadyRead(60'000)) {
        }
        seed.kill();
        seed.waitForFinished(30'000);
    }
    const QString tempStateFile = t.stateFile() + QStringLiteral(".tmp");
    struct KillPoint {
        const char* call;
        int count;
        bool onlyTemporaryStateFile;
    };
    std::vector<KillPoint> points;
    for (int n = 1; n <= 12; ++n) {
        points.push_back({"rename", n, false});
    }
    for (int n = 1; n <= 10; n += 1) {
        points.push_back({"fsync", n, false});
    }
    for (int n = 1; n <= 3; ++n) {
        points.push_back({"openat", n, true});
        points.push_back({"write", n, true});
    }
    for (const KillPoint& point : points) {
        const QString call = QString::fromLatin1(point.call);
        QStringList args{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                         QStringLiteral("/dev/null")};
        if (point.onlyTemporaryStateFile) {
            args << QStringLiteral("-P") << tempStateFile;
        }
        args << QStringLiteral("-e") << QStringLiteral("trace=") + call << QStringLiteral("-e")
             << QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(call).arg(point.count)
             << QStringLiteral(KVO_STATE_SAVE_LOOP_PATH) << saverPrefs(t);
        QProcess saver;
        saver.setProcessEnvironment(saverEnvironment(t));
        saver.start(strace, args);
        ASSERT_TRUE(saver.waitForStarted(30'000));
        const std::string where = "killed at " + std::string(point.call) + " #" + std::to_string(point.count);
        ASSERT_TRUE(saver.waitForFinished(120'000)) << where << ": the kill point was never reached";
        EXPECT_NE(saver.exitCode(), 0) << where << ": " << saver.readAllStandardError().toStdString();
        expectLoadable(t, where);
    }
}
