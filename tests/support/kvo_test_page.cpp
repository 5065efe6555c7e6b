/*
 * Builds a desktop page around the fixture's fake surroundings and moves it forward step by step.
 * The constructor sets up what outlives a page, then restart() makes the page itself, which
 * borrows the preferences, channels and audio engine by reference or pointer. The waiting helpers
 * share one pattern: turn the event loop, test a condition, and stop at a bound, so that a failed
 * wait returns false instead of hanging.
 */
#include "kvo_test_page.h"

#include "kvo_main_track_settle.h"
#include "store/kvo_team_library.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

// Keeps the name as a bare pointer, so the text must outlive the object; the old value is read
// before the body overwrites it.
KvoScopedEnv::KvoScopedEnv(const char* name, const QString& value)
    : m_name(name), m_old(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value.toUtf8());
}

KvoScopedEnv::~KvoScopedEnv() {
    // A variable that was set but empty is put back as empty, whereas one that did not exist is
    // removed again.
    if (m_wasSet) {
        qputenv(m_name, m_old);
    } else {
        qunsetenv(m_name);
    }
}

KvoTestPage::KvoTestPage(bool bootOnSetUp)
    : localAppData("LOCALAPPDATA", root.path() + QStringLiteral("/local")), boot(bootOnSetUp) {
    preferences = std::make_unique<KvoPreferences>(preferencesFile());
    auto made = std::make_unique<KvoNullAudioOutput>();
    // The engine takes ownership on the next line; this pointer stays valid only as long as the
    // engine lives.
    output = made.get();
    engine = std::make_unique<KvoAudioEngine>(std::move(made));
    // The program's analyzer answers every call; tests that need another answer replace this.
    channels.setHandler(QStringLiteral("kvo/native_audio"),
                        [](const QString&, const QVariant&, KvoMethodReply reply) { reply.success(true); });
    restart();
}

KvoTestPage::~KvoTestPage() {
    endBackgroundWork();
    // The page goes before the engine because it holds a plain pointer to it.
    page.reset();
    engine.reset();
}

void KvoTestPage::endBackgroundWork() {
    // A warm-up pass still reading when the page goes would wait for ever on a load of the dead page.
    if (page) {
        kvoSettleMainTrackWarmup(*page);
    }
}

void KvoTestPage::restart() {
    endBackgroundWork();
    page.reset();
    preferences->reload();
    // Plain members such as autostart and pellarCandidates are handed over now, so a later change
    // needs another restart(). The lambdas read programFile and powerCommandError when called, so
    // changes to those count at once.
    KorvantoDesktopPageDeps deps{clock, *preferences, random,
                                 [this](const QString& text) { clipboard = text; }};
    deps.channels = &channels;
    deps.autostart = autostart;
    deps.programFilePath = [this]() { return programFile; };
    deps.runPowerCommand = [this](const QString& program,
                                  const QStringList& arguments) -> std::optional<QString> {
        powerCommands.append(QStringList{program} + arguments);
        return powerCommandError;
    };
    deps.installKeyboardHandler = false;
    deps.bootOnSetUp = boot;
    deps.audioEngine = engine.get();
    deps.pellarCandidates = pellarCandidates;
    page = std::make_unique<KorvantoDesktopPageState>(std::move(deps));
    page->setUp();
}

void kvoSettle() {
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents();
    }
}

bool kvoPollUntilDone(const std::function<bool()>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
        if (done() || deadline.hasExpired()) {
            loop.quit();
        }
    });
    poll.start(2);
    // The first check is made directly, so a condition that already holds costs no timer tick.
    if (!done()) {
        loop.exec();
    }
    // The loop also quits at the deadline, so the condition is asked once more to tell success
    // from timeout.
    return done();
}

bool kvoSettleLocalSaves(const KorvantoDesktopPageState& page) {
    // The saves' files are written on a worker: polled with a deadline that holds on a busy machine.
    const auto done = [&page] {
        return page.teamLibrary().saveRequests().idle() && page.teamLibrary().saveChain().idle();
    };
    return kvoDrainEvents(done) || kvoPollUntilDone(done);
}

void kvoRunFor(KvoTestPage& t, int ms) {
    // The saves requested on the way are written (on the worker) before the clock moves on.
    const auto settle = [&t]() {
        kvoSettle();
        if (t.page) {
            kvoSettleLocalSaves(*t.page);
        }
    };
    // Steps are whole: for ms = 25 it runs at 0, 10 and 20, advancing the clock by 30.
    for (int step = 0; step < ms; step += 10) {
        settle();
        t.clock.advance(10);
    }
    settle();
}

bool kvoLogsContain(const KorvantoDesktopPageState& page, const QString& text) {
    return page._logs.join(QLatin1Char('\n')).contains(text);
}

bool kvoDrainEvents(const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) {
        QCoreApplication::processEvents();
    }
    return done();
}

QByteArray kvoReadFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void kvoWriteFileBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

void kvoSetFileModifiedMs(const QString& path, std::int64_t ms) {
    QFile file(path);
    // ReadWrite creates a missing file, which then ends up empty with the given time.
    if (file.open(QIODevice::ReadWrite)) {
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(ms), QFileDevice::FileModificationTime);
    }
}

KvoJson kvoTeamMap(const QString& id, const QString& name) {
    KvoJson map = KvoJson::object();
    map["id"] = kvoToUtf8(id);
    map["name"] = kvoToUtf8(name);
    return map;
}
