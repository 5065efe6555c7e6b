/*
 * Scans /proc for the direct children of this process, to remember those that run before the
 * tests, to report those a test leaves running, and to kill and collect them. Because the process
 * becomes a subreaper, orphans of the programs it started turn into direct children, so the same
 * scan finds them. A listener does the reporting and the ending after each test.
 */
#include "kvo_leftover_programs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace {

struct ChildProgram {
    pid_t pid = 0;
    bool running = false; // false: ended, waiting to be collected (a zombie)
    QString commandLine;
};

// A process can end between the directory listing and this read; the result is then empty.
QByteArray procFile(pid_t pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every process whose parent is this one, from /proc/<pid>/stat ("pid (name) state ppid ...";
// the name may hold spaces and parentheses, so the fields are read after its last ')').
QList<ChildProgram> childPrograms() {
    QList<ChildProgram> children;
    const pid_t self = ::getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || pid == self) {
            continue;
        }
        const QByteArray stat = procFile(pid, "stat");
        const qsizetype nameEnd = stat.lastIndexOf(')');
        if (nameEnd < 0) {
            continue; // gone meanwhile
        }
        // Skips the ')' and the space after it: "42 (a (b) c) S 17 ..." leaves "S" as field 0, the
        // state, and "17" as field 1, the parent.
        const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
        if (fields.size() < 2 || fields[1].toInt() != self) {
            continue;
        }
        QByteArray commandLine = procFile(pid, "cmdline");
        // The arguments in cmdline are separated by zero bytes.
        commandLine.replace('\0', ' ');
        children.append({pid, fields[0] != "Z" && fields[0] != "X", QString::fromLocal8Bit(commandLine.trimmed())});
    }
    return children;
}

// After each test: what it started has ended.
class LeftoverProgramCheck final : public ::testing::EmptyTestEventListener {
public:
    explicit LeftoverProgramCheck(QSet<qint64> kept) : m_kept(std::move(kept)) {}

private:
    void OnTestEnd(const ::testing::TestInfo&) override {
        // The list is taken before the programs are ended, or there would be nothing left to
        // report.
        const QStringList running = kvoRunningChildPrograms(m_kept);
        kvoEndChildPrograms(m_kept);
        for (const QString& program : running) {
            ADD_FAILURE() << "a program started by this test outlived it: " << program.toStdString();
        }
    }

    QSet<qint64> m_kept;
};

} // namespace

void kvoUseNoSessionBus() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", kvoNoSessionBusAddress, 1);
}

void kvoWatchLeftoverPrograms() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // A snapshot taken once: children that appear later count as left over if they still run when
    // a test ends.
    QSet<qint64> kept;
    for (const ChildProgram& child : childPrograms()) {
        kept.insert(child.pid);
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new LeftoverProgramCheck(std::move(kept)));
}

QStringList kvoRunningChildPrograms(const QSet<qint64>& kept) {
    QStringList running;
    for (const ChildProgram& child : childPrograms()) {
        if (child.running && !kept.contains(child.pid)) {
            running.append(QString::number(child.pid) + QLatin1Char(' ') + child.commandLine);
        }
    }
    return running;
}

void kvoEndChildPrograms(const QSet<qint64>& kept) {
    for (const ChildProgram& child : childPrograms()) {
        // Kept children are passed over even when they have ended, so their exit status stays for
        // the code that started them.
        if (kept.contains(child.pid)) {
            continue;
        }
        // An ended child needs no signal, only the waitpid below, which removes its zombie; for a
        // running one that call blocks until the kill has taken effect.
        if (child.running) {
            ::kill(child.pid, SIGKILL);
        }
        ::waitpid(child.pid, nullptr, 0);
    }
}
