/*
 * Exercises the rule that one instance per name runs and later starts pass their arguments to it
 * over a local socket. KvoSingleInstance takes a role in the first usable folder and, as primary,
 * listens; KvoHandOver connects, sends one length-prefixed frame and reports through finished
 * whether it was acknowledged. Both ends often live in the same test thread, so the waits must run
 * the event loop or the primary could never answer. The tests cover long folder paths, other
 * users, leftovers of killed processes, bad or partial frames, timeouts and the real program's
 * exit codes.
 */
#include "kvo_single_instance.h"

#include "kvo_fake_clock.h"
#include "kvo_test_page.h"

#include "util/kvo_clock.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Used for both files in a folder: the tests expect "korvanto-test.lock" and, where the path is
// short enough, "korvanto-test.sock".
const QString kvoName = QStringLiteral("korvanto-test");

// Hands the arguments over and waits for the answer; true when acknowledged.
bool handOver(const QString& socketPath, const QStringList& arguments) {
    const int timeoutMs = 2000;
    KvoRealClock clock;
    KvoHandOver client(clock, socketPath, arguments);
    QSignalSpy finished(&client, &KvoHandOver::finished);
    client.start(timeoutMs);
    // The client gives up by itself after 2000 ms and then reports false; the test waits 7000 ms,
    // so a failure is added here when no signal came at all. The wait runs the event loop, which
    // also lets an instance in this thread accept and answer.
    if (!finished.wait(timeoutMs + 5000)) {
        ADD_FAILURE() << "the hand-over never finished";
        return false;
    }
    return finished.at(0).at(0).toBool();
}

mode_t modeOf(const QString& path) {
    // lstat looks at the entry itself and does not follow a link. The result still holds the file
    // type bits, so callers mask it with 077 or 0777.
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode;
}

// A socket file as a killed process leaves it: bound, never unlinked.
void leaveSocketFile(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // Strictly less keeps one byte for the ending zero, which is already there because the address
    // was zero-initialised.
    ASSERT_LT(static_cast<size_t>(native.size()), sizeof(address.sun_path));
    std::copy(native.begin(), native.end(), address.sun_path);
    // Binding creates the file, and closing the descriptor does not remove it, so afterwards the
    // path exists with nobody behind it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));
}

// The lock file of a process that has ended.
void leaveStaleLock(const QString& path) {
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    // The id has to be read while the process is still known to QProcess; after it has finished,
    // processId() gives 0.
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    QFile lock(path);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The lines hold the ended process's id, a program name and a host name. The host is this
    // machine, so the id refers to a process that can be looked up here and is found gone.
    lock.write(QByteArray::number(pid) + "\nkvo_app\n" + QSysInfo::machineHostName().toUtf8() + "\n");
}

// A private folder below parent whose path is length characters long.
QString folderOfLength(const QString& parent, int length) {
    // One slash and the padding fill the rest: with a parent of 20 characters and a length of 87,
    // 66 letters follow the slash. The length must exceed the parent's by at least 2, or no letter
    // is left for the name.
    const QString path = parent + QLatin1Char('/') + QString(length - parent.size() - 1, QLatin1Char('r'));
    EXPECT_TRUE(QDir().mkpath(path));
    // mkpath leaves the mode to the umask, so the owner-only mode is set explicitly.
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0700), 0);
    return path;
}

// Runs a Python script as the user "nobody" (only possible as root); none when that cannot be.
std::unique_ptr<QProcess> startAsAnotherUser(const QString& script, const QStringList& arguments) {
    // The system's Python, which every user may run (not one installed for root alone).
    const QString python = QStandardPaths::findExecutable(
        QStringLiteral("python3"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    if (::getuid() != 0 || python.isEmpty()) {
        return nullptr;
    }
    auto process = std::make_unique<QProcess>();
    // This runs in the child between fork and exec. The group has to change first, since after
    // setuid the process no longer has the right to change it. _exit ends the child without
    // running the exit handlers it inherited from the test process.
    process->setChildProcessModifier([]() {
        constexpr gid_t nobodyGroup = 65534;
        constexpr uid_t nobody = 65534;
        if (::setgid(nobodyGroup) != 0 || ::setuid(nobody) != 0) {
            ::_exit(3);
        }
    });
    // The test's own working directory may be closed to the other user, while the root folder can
    // be entered.
    process->setWorkingDirectory(QStringLiteral("/"));
    process->start(python, QStringList{QStringLiteral("-c"), script} + arguments);
    EXPECT_TRUE(process->waitForStarted(30'000)) << process->errorString().toStdString();
    return process;
}

} // namespace

// A runtime folder whose path leaves no room for the socket's name in a socket address: the
// instances still meet, through a name made from the path's hash.
TEST(KvoSingleInstance, ARuntimeFolderOfAnyLengthWorks) {
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    // The shortest path that can be built below the parent: a slash and one letter more.
    const int shortest = static_cast<int>(parent.path().size()) + 2;
    // 87 and 88 stand on either side of the limit. With the slash, the 13 characters of kvoName
    // and the 5 of ".sock", 87 gives 106 and stays a file, while 88 gives 107 and becomes an
    // abstract name.
    for (const int length : {shortest, 87, 88, 140, 250}) {
        if (length < shortest) {
            continue;
        }
        SCOPED_TRACE(length);
        const QString folder = folderOfLength(parent.path(), length);
        KvoSingleInstance first(kvoName, {folder});
        ASSERT_EQ(first.start(), KvoSingleInstance::Role::primary);
        EXPECT_TRUE(first.isListening());
        EXPECT_EQ(kvoHandOverSocketIsAbstract(first.socketPath()),
                  folder.size() + 1 + kvoName.size() + 5 > 106);
        // The first instance is still alive here, so the second must find it through the folder
        // alone and arrive at the same socket, whichever kind it is.
        KvoSingleInstance second(kvoName, {folder});
        ASSERT_EQ(second.start(), KvoSingleInstance::Role::secondary);
        EXPECT_EQ(second.socketPath(), first.socketPath());
        QSignalSpy received(&first, &KvoSingleInstance::argumentsReceived);
        EXPECT_TRUE(handOver(second.socketPath(), {QStringLiteral("korvanto://x")}));
        ASSERT_EQ(received.count(), 1);
        EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("korvanto://x")});
    }
    // Other folders or names never share a socket.
    const QString longFolder = folderOfLength(parent.path(), 140);
    // Both paths are over the limit and differ in their last letter, so the names made for them
    // must depend on the whole path and not on a cut-off beginning.
    EXPECT_NE(kvoHandOverSocketPath(longFolder + QStringLiteral("/a")),
              kvoHandOverSocketPath(longFolder + QStringLiteral("/b")));
    // A path that fits is kept readable and just gets ".sock" appended.
    EXPECT_EQ(kvoHandOverSocketPath(QStringLiteral("/run/user/1000/korvanto-1")),
              QStringLiteral("/run/user/1000/korvanto-1.sock"));
}

// A socket outside the file system is open to every user: the running instance takes nothing from
// another user's program, and a later start hands nothing to a socket another user made.
TEST(KvoSingleInstance, AnotherUsersProgramNeitherHandsOverNorReceives) {
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString folder = folderOfLength(parent.path(), 140);
    // The socket path follows from folder and name alone, so it is known before an instance
    // exists. Here 140 + 1 + 13 characters are already too long for a file, which forces the
    // abstract kind that file permissions do not protect.
    const QString socketPath = kvoHandOverSocketPath(folder + QLatin1Char('/') + kvoName);
    ASSERT_TRUE(kvoHandOverSocketIsAbstract(socketPath));

    // Another user's program connects to the running instance and sends a whole frame.
    const QString sender = QStringLiteral(R"(
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect("\0" + sys.argv[1])
s.settimeout(20)
try:
    s.sendall(bytes.fromhex(sys.argv[2]))
    print("answer:" + s.recv(16).hex(), flush=True)
except OSError:
    print("answer:error", flush=True)
)");
    {
        KvoSingleInstance first(kvoName, {folder});
        ASSERT_EQ(first.start(), KvoSingleInstance::Role::primary);
        QSignalSpy received(&first, &KvoSingleInstance::argumentsReceived);
        // The frame is correct in itself, so a refusal can come from the sender's user and not
        // from its content. It travels as hex because a program argument cannot carry zero bytes.
        const std::unique_ptr<QProcess> other = startAsAnotherUser(
            sender,
            {socketPath, QString::fromLatin1(kvoHandOverFrame({QStringLiteral("korvanto://x")}).toHex())});
        if (!other) {
            GTEST_SKIP() << "needs root and python3 to run a program as another user";
        }
        QSignalSpy finished(other.get(), &QProcess::finished);
        // Waiting on the signal keeps the event loop running. Blocking in waitForFinished would
        // keep the instance from handling the connection while the script waits for its answer.
        ASSERT_TRUE(finished.wait(60'000));
        const QByteArray output = other->readAllStandardOutput();
        EXPECT_EQ(other->exitCode(), 0) << other->readAllStandardError().toStdString();
        // A closed connection prints "answer:" with nothing after it and a broken one prints
        // "answer:error"; both pass.
        EXPECT_TRUE(output.startsWith("answer:") && !output.contains("4b")) << output.toStdString();
        EXPECT_EQ(received.count(), 0);
        EXPECT_TRUE(handOver(socketPath, {QStringLiteral("ok")})) << "the own user's start still hands over";
        EXPECT_EQ(received.count(), 1);
    }

    // Another user's program listens where the running instance would; a later start sends nothing.
    const QString listener = QStringLiteral(R"(
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind("\0" + sys.argv[1])
s.listen(1)
print("listening", flush=True)
s.settimeout(60)
connection, _ = s.accept()
connection.settimeout(2)
data = b""
try:
    while True:
        chunk = connection.recv(4096)
        if not chunk:
            break
        data += chunk
except OSError:
    pass
print("got:" + data.hex(), flush=True)
)");
    // The instance of the block above is destroyed by now, which frees the abstract name for the
    // other user's program to bind.
    const std::unique_ptr<QProcess> squatter = startAsAnotherUser(listener, {socketPath});
    ASSERT_TRUE(squatter);
    QByteArray output;
    // The hand-over must not begin before the script listens, or it would fail just because nobody
    // is there. Output can arrive in pieces, so it is collected until the word is complete.
    while (!output.contains("listening")) {
        ASSERT_TRUE(squatter->waitForReadyRead(60'000)) << squatter->readAllStandardError().toStdString();
        output += squatter->readAllStandardOutput();
    }
    EXPECT_FALSE(handOver(socketPath, {QStringLiteral("korvanto://login-callback/?code=geheim")}));
    QSignalSpy finished(squatter.get(), &QProcess::finished);
    // The script may already have ended while handOver ran the event loop; the signal would then
    // not come again, so the state is asked first.
    ASSERT_TRUE(squatter->state() == QProcess::NotRunning || finished.wait(60'000));
    output += squatter->readAllStandardOutput();
    // The line break directly after "got:" proves that zero bytes arrived. The line is printed
    // only after a connection was accepted, so this also shows that the later start did connect
    // and then kept the link to itself.
    EXPECT_TRUE(output.contains("got:\n")) << "nothing was sent: " << output.toStdString();
}

// The program itself as a later start with a link, its runtime folder's path 110 characters long:
// it hands the link over and ends with 0, and ends with 1 when the running one never takes it.
TEST(KvoSingleInstance, ALaterStartOfTheProgramSaysByItsExitCodeWhetherTheHandOverWorked) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtime = folderOfLength(home.path(), 110);
    // The child keeps the test's environment except for the entries below, which point its folders
    // into the temporary home. This keeps it away from a user's real settings and from an instance
    // that is really running.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("TMPDIR"), home.path());
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("APPDATA"), home.filePath(QStringLiteral("roaming")));
    environment.insert(QStringLiteral("LOCALAPPDATA"), home.filePath(QStringLiteral("local")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KVO_LAN_SCAN_HOSTS"), QString());
    // The program builds its name from the user id and its preferences path. The test must come to
    // the same name from the same two values, or the two would never meet.
    const QString name = kvoSingleInstanceName(
        ::getuid(), home.filePath(QStringLiteral("roaming/trelmon/kvo_app/kvo_preferences.json")));
    const QString link = QStringLiteral("korvanto://login-callback/?code=geheim");
    const auto laterStart = [&]() {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        // Error output is merged in, so one readAll() gives the whole text for the failure
        // messages and the check of the wording.
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral(KVO_APP_PATH), {link});
        return process;
    };
    const auto waitForEnd = [](QProcess& process) {
        // The spy is connected before the state is asked, so an end between the two steps is not
        // lost.
        QSignalSpy finished(&process, &QProcess::finished);
        // A sanitizer build on a busy machine takes seconds to load the program.
        const bool ended = process.state() == QProcess::NotRunning || finished.wait(60'000);
        if (!ended) {
            // A process that hangs is ended here, so that no running child is left when its
            // QProcess is destroyed.
            process.kill();
            process.waitForFinished(10'000);
        }
        return ended;
    };

    {
        KvoSingleInstance running(name, {runtime});
        ASSERT_EQ(running.start(), KvoSingleInstance::Role::primary);
        ASSERT_TRUE(running.isListening());
        QSignalSpy received(&running, &KvoSingleInstance::argumentsReceived);
        const std::unique_ptr<QProcess> later = laterStart();
        // The running instance lives in this process and takes the link while this wait runs the
        // event loop.
        ASSERT_TRUE(waitForEnd(*later));
        EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later->exitCode(), 0) << later->readAll().toStdString();
        ASSERT_EQ(received.count(), 1);
        EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{link});
    }
    {
        // It holds the lock but never listens.
        KvoSingleInstance silent(name, {runtime});
        // claim() takes the role without opening the socket, unlike start(). The program therefore
        // sees itself as the later start, finds nobody to connect to and runs out of time.
        ASSERT_EQ(silent.claim(), KvoSingleInstance::Role::primary);
        const std::unique_ptr<QProcess> later = laterStart();
        ASSERT_TRUE(waitForEnd(*later));
        const QByteArray output = later->readAll();
        EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later->exitCode(), 1) << output.toStdString();
        // Exit code 1 alone could have another cause, so the message about the missing
        // confirmation is checked too.
        EXPECT_TRUE(output.contains("laufende Instanz hat die Uebergabe nicht bestaetigt"))
            << output.toStdString();
    }
}

TEST(KvoSingleInstance, LaterStartHandsItsArgumentsToTheFirst) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    KvoSingleInstance first(kvoName, {folder.path()});
    ASSERT_EQ(first.start(), KvoSingleInstance::Role::primary);
    EXPECT_TRUE(first.isListening());
    // 077 picks the bits for group and others; none of them may be set.
    EXPECT_EQ(modeOf(folder.filePath(kvoName + QStringLiteral(".lock"))) & 077, 0u) << "lock owner-only";
    EXPECT_EQ(modeOf(first.socketPath()) & 077, 0u) << "socket owner-only";

    KvoSingleInstance second(kvoName, {folder.path()});
    ASSERT_EQ(second.start(), KvoSingleInstance::Role::secondary);
    EXPECT_EQ(second.socketPath(), first.socketPath());
    EXPECT_FALSE(second.isListening());

    QSignalSpy received(&first, &KvoSingleInstance::argumentsReceived);
    // Covers a link, a text with a space, characters outside ASCII and an empty text, which must
    // arrive as a fourth entry and not be dropped.
    const QStringList arguments{QStringLiteral("korvanto://login-callback/?code=geheim"),
                                QStringLiteral("b c"), QStringLiteral("Übergabe ✓"), QString()};
    EXPECT_TRUE(handOver(second.socketPath(), arguments));
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(), arguments);
}

// The name depends on the user id and the preferences path, so changing either one gives a
// separate instance.
TEST(KvoSingleInstance, OtherPreferencesNeverMeet) {
    const QString a =
        kvoSingleInstanceName(1000, QStringLiteral("/tmp/a/trelmon/kvo_app/kvo_preferences.json"));
    const QString b =
        kvoSingleInstanceName(1000, QStringLiteral("/tmp/b/trelmon/kvo_app/kvo_preferences.json"));
    const QString otherUser =
        kvoSingleInstanceName(1001, QStringLiteral("/tmp/a/trelmon/kvo_app/kvo_preferences.json"));
    EXPECT_NE(a, b);
    EXPECT_NE(a, otherUser);
    // A doubled slash names the same file and must not let a second instance run on the same
    // preferences.
    EXPECT_EQ(a, kvoSingleInstanceName(1000, QStringLiteral("/tmp/a/trelmon/kvo_app//kvo_preferences.json")));

    QTemporaryDir folder;
    KvoSingleInstance first(a, {folder.path()});
    // Both use the same folder, so nothing but the name keeps their locks and sockets apart; each
    // becomes primary.
    KvoSingleInstance second(b, {folder.path()});
    EXPECT_EQ(first.start(), KvoSingleInstance::Role::primary);
    EXPECT_EQ(second.start(), KvoSingleInstance::Role::primary);
}

// A killed instance leaves its lock and its socket file behind; the next start runs and listens
// instead of handing over to nobody.
TEST(KvoSingleInstance, LeftoversOfAKilledInstanceAreTakenOver) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The lock and the socket file are separate obstacles: the first could make the start look
    // like a later one, the second could block listening on that path.
    leaveStaleLock(folder.filePath(kvoName + QStringLiteral(".lock")));
    leaveSocketFile(folder.filePath(kvoName + QStringLiteral(".sock")));

    KvoSingleInstance next(kvoName, {folder.path()});
    ASSERT_EQ(next.start(), KvoSingleInstance::Role::primary);
    ASSERT_TRUE(next.isListening());
    QSignalSpy received(&next, &KvoSingleInstance::argumentsReceived);
    // Being told it listens is not enough; a real hand-over shows that the path leads to the new
    // socket and not to the old file.
    EXPECT_TRUE(handOver(next.socketPath(), {QStringLiteral("x")}));
    EXPECT_EQ(received.count(), 1);
}

// The clock is a fake one: the later start tries again every 50 ms and gives up after its time.
TEST(KvoSingleInstance, HandOverTriesAgainUntilTheFirstListensOrItsTimeIsUp) {
    QTemporaryDir folder;
    const QString socketPath = folder.filePath(kvoName + QStringLiteral(".sock"));
    KvoFakeClock clock;
    KvoHandOver client(clock, socketPath, {QStringLiteral("spät")});
    QSignalSpy finished(&client, &KvoHandOver::finished);
    client.start(2000);
    // Nobody listens yet: the first attempt fails and a retry waits.
    QTRY_COMPARE(clock.activeTimerCount(), 2);
    // Half of the 2000 ms is used up, so the client must still be open to a first instance that
    // comes late.
    clock.advance(1000);
    EXPECT_EQ(finished.count(), 0) << "still trying";

    KvoSingleInstance first(kvoName, {folder.path()});
    QSignalSpy received(&first, &KvoSingleInstance::argumentsReceived);
    ASSERT_EQ(first.start(), KvoSingleInstance::Role::primary);
    // One pause of 50 ms is enough to set off the next attempt, which now finds a listener.
    clock.advance(50);
    // The fake clock moves the timers but not the socket traffic, which needs real time and the
    // event loop.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("spät")});
    // Neither the total time nor a retry may stay armed after success, or finished could come a
    // second time.
    EXPECT_EQ(clock.activeTimerCount(), 0);

    // The same clock goes on from 1050 ms, so the 2000 ms must count from start() and not from the
    // clock's zero.
    KvoHandOver toNobody(clock, folder.filePath(QStringLiteral("none.sock")), {QStringLiteral("x")});
    QSignalSpy gaveUp(&toNobody, &KvoHandOver::finished);
    toNobody.start(2000);
    QTRY_COMPARE(clock.activeTimerCount(), 2);
    // 1999 ms is the last moment before the limit and 1 ms more reaches it. The result is there as
    // soon as advance() returns, without a turn of the event loop.
    clock.advance(1999);
    EXPECT_EQ(gaveUp.count(), 0);
    clock.advance(1);
    ASSERT_EQ(gaveUp.count(), 1);
    EXPECT_FALSE(gaveUp.at(0).at(0).toBool()) << "exits unacknowledged after 2 s";
}

TEST(KvoSingleInstance, MalformedHandOversAreDropped) {
    QTemporaryDir folder;
    KvoSingleInstance first(kvoName, {folder.path()});
    ASSERT_EQ(first.start(), KvoSingleInstance::Role::primary);
    QSignalSpy received(&first, &KvoSingleInstance::argumentsReceived);
    // A frame is a length of four bytes, highest byte first, and then a JSON list of texts. The
    // first announces 2147483647 bytes and brings 2. The other two announce their true lengths, 7
    // and 5, so it is their content that gets them refused.
    const QByteArray frames[] = {
        QByteArray::fromHex("7fffffff") + "[]",         // longer than any hand-over
        QByteArray::fromHex("00000007") + R"({"a":1})", // not a list
        QByteArray::fromHex("00000005") + "[1,2]",      // not texts
    };
    for (const QByteArray& frame : frames) {
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        ASSERT_TRUE(socket.waitForConnected(2000));
        // Created before the write, so that a quick close is not missed.
        QSignalSpy disconnected(&socket, &QLocalSocket::disconnected);
        socket.write(frame);
        EXPECT_TRUE(disconnected.wait(5000)) << "the instance closes the connection";
        EXPECT_TRUE(socket.readAll().isEmpty()) << "no acknowledgement";
    }
    EXPECT_EQ(received.count(), 0);
    // A bad frame must cost just its own connection and not the listening socket.
    EXPECT_TRUE(handOver(first.socketPath(), {QStringLiteral("ok")})) << "the server still takes hand-overs";
    EXPECT_EQ(received.count(), 1);
}

// A later start that stops in the middle of its frame (or sends nothing) does not keep its
// connection open for ever.
TEST(KvoSingleInstance, AConnectionWithoutAWholeFrameIsClosedAfterItsTime) {
    QTemporaryDir folder;
    KvoSingleInstance first(kvoName, {folder.path()});
    ASSERT_EQ(first.start(), KvoSingleInstance::Role::primary);
    // Shortened before the connections are made, so the three cases below do not wait for the
    // default time.
    first.setFrameTimeoutMs(200);
    QSignalSpy received(&first, &KvoSingleInstance::argumentsReceived);
    // The first case announces 16 bytes and sends 6, the second sends 2 of the 4 length bytes, and
    // the third sends none, so the time must also run on a connection that never delivers a byte.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"half a frame", QByteArray::fromHex("00000010") + R"(["korv)"},
        {"half a header", QByteArray::fromHex("0000")},
        {"nothing", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        ASSERT_TRUE(socket.waitForConnected(5000));
        QSignalSpy disconnected(&socket, &QLocalSocket::disconnected);
        socket.write(c.bytes);
        // Pushes the bytes out at once, so the instance really holds a partial frame while its
        // time runs.
        socket.flush();
        // Bounded far above the 200 ms for a sanitizer build on a busy machine.
        EXPECT_TRUE(disconnected.wait(30'000)) << "the instance closes the connection";
        EXPECT_TRUE(socket.readAll().isEmpty()) << "no acknowledgement";
    }
    EXPECT_EQ(received.count(), 0);
    // The closing hand-over gets the normal time back, since 200 ms could cut off a good frame on
    // a slow machine.
    first.setFrameTimeoutMs(KvoSingleInstance::defaultFrameTimeoutMs);
    EXPECT_TRUE(handOver(first.socketPath(), {QStringLiteral("ok")})) << "the server still takes hand-overs";
    EXPECT_EQ(received.count(), 1);
}

TEST(KvoSingleInstance, FolderOrderAndFailure) {
    QTemporaryDir folder;
    // Folders are tried in the given order; the first cannot be used, so the role and the socket
    // come from the second.
    KvoSingleInstance fallsBack(kvoName, {QStringLiteral("/nonexistent/korvanto"), folder.path()});
    EXPECT_EQ(fallsBack.start(), KvoSingleInstance::Role::primary);
    EXPECT_TRUE(fallsBack.socketPath().startsWith(folder.path()));

    // With no usable folder left the result is failed, not primary, so the caller can tell that
    // nobody guards the name.
    KvoSingleInstance nowhere(kvoName, {QStringLiteral("/nonexistent/korvanto")});
    EXPECT_EQ(nowhere.start(), KvoSingleInstance::Role::failed);
}

TEST(KvoSingleInstance, FoldersAreTheRuntimeFolderThenAPrivateTemporaryOne) {
    QTemporaryDir runtime;
    QTemporaryDir temporary;
    KvoScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path());
    KvoScopedEnv tmpDir("TMPDIR", temporary.path());
    // The user id in the name keeps users apart who share one temporary folder.
    const QString own = temporary.path() + QStringLiteral("/korvanto-") + QString::number(::getuid());

    // The call also creates the temporary folder when it is missing, as the mode check after it
    // relies on. The runtime folder comes first and is therefore preferred.
    EXPECT_EQ(kvoSingleInstanceFolders(), (QStringList{runtime.path(), own}));
    EXPECT_EQ(modeOf(own) & 0777, 0700u);

    // Someone made the folder open to everybody: it is not used.
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0777), 0);
    // The open folder is left out rather than repaired, and the runtime folder stays usable.
    EXPECT_EQ(kvoSingleInstanceFolders(), QStringList{runtime.path()});
    // Frees the name for the link; rmdir succeeds only on an empty folder, so this also shows that
    // the calls above left nothing inside.
    ASSERT_EQ(::rmdir(QFile::encodeName(own).constData()), 0);
    // A link in its place is not used either.
    ASSERT_EQ(::symlink(QFile::encodeName(runtime.path()).constData(), QFile::encodeName(own).constData()),
              0);
    EXPECT_EQ(kvoSingleInstanceFolders(), QStringList{runtime.path()});

    KvoScopedEnv noRuntime("XDG_RUNTIME_DIR", QString());
    // With both sources gone the list is empty; no shared folder takes their place.
    EXPECT_EQ(kvoSingleInstanceFolders(), QStringList{}) << "blank runtime folder, link refused";
}
