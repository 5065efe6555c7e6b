#pragma once

#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_null_audio_output.h"
#include "kvo_fake_clock.h"
#include "main/desktop_page_state.h"
#include "store/kvo_preferences.h"
#include "util/kvo_method_channel.h"
#include "util/kvo_random.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Sets an environment variable for the lifetime of the object and restores it afterwards.
class KvoScopedEnv {
public:
    KvoScopedEnv(const char* name, const QString& value);
    ~KvoScopedEnv();
    KvoScopedEnv(const KvoScopedEnv&) = delete;
    KvoScopedEnv& operator=(const KvoScopedEnv&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_wasSet;
};

// Random numbers that count up from a start value.
class KvoCountingRandom final : public KvoRandom {
public:
    std::uint32_t below(std::uint32_t bound) override { return bound == 0 ? 0 : m_next++ % bound; }

private:
    std::uint32_t m_next = 7;
};

// A desktop page state on a fake clock with its own data root (LOCALAPPDATA) and its own
// preferences file, both in a fresh temporary folder; its players play on an engine with a null
// output whose virtual clock the test advances (output->advance). The page's channels are
// `channels` (tests register fake handlers there; "kvo/native_audio" answers true to every call). The set-up
// starts the boot only when `boot` is true.
struct KvoTestPage {
    explicit KvoTestPage(bool boot = false);
    ~KvoTestPage();

    QString dataDir() const { return root.path() + QStringLiteral("/local/Korvanto/data"); }
    QString stateFile() const { return dataDir() + QStringLiteral("/studio_config.json"); }
    QString backupsDir() const { return dataDir() + QStringLiteral("/backups"); }
    QString preferencesFile() const { return root.path() + QStringLiteral("/roaming/kvo_preferences.json"); }

    // Makes a fresh page on the same folders, clock and preferences file (a restart).
    void restart();
    // Lets the page's main-track warm-up end (its pass and reads) before the page goes.
    void endBackgroundWork();

    QTemporaryDir root;
    KvoScopedEnv localAppData;
    KvoFakeClock clock;
    std::unique_ptr<KvoPreferences> preferences;
    KvoCountingRandom random;
    KvoChannelHub channels;
    KvoAutostartBackend* autostart = nullptr;
    QString programFile = QStringLiteral("/opt/korvanto/kvo_app");
    bool boot = false;
    QString clipboard;
    // The power commands the page started (program, then its arguments); nothing is ever run.
    QList<QStringList> powerCommands;
    std::optional<QString> powerCommandError;
    // The addresses the page's Pellar sweep probes: none, as in every test program, unless a test
    // sets a source and restarts the page.
    KvoPellarCandidateSource pellarCandidates{};
    KvoNullAudioOutput* output = nullptr;
    std::unique_ptr<KvoAudioEngine> engine;
    std::unique_ptr<KorvantoDesktopPageState> page;
};

// Runs the event loop until done() holds, for at most a bounded number of turns (channel answers
// arrive from the loop); returns done().
bool kvoDrainEvents(const std::function<bool()>& done);

// Lets queued work run: a fixed number of event-loop turns.
void kvoSettle();
// Runs the event loop until done() holds, checked every 2 ms, for at most ms: for results that a
// thread of its own delivers in real time, such as the local state's writer.
bool kvoPollUntilDone(const std::function<bool()>& done, int ms = 60'000);
// Runs the event loop until the page's requested local saves have all been written (they start at
// the next turn; a worker writes them); returns whether they have, within a minute.
bool kvoSettleLocalSaves(const KorvantoDesktopPageState& page);
// Advances the page's fake clock by ms in steps of 10 ms, settling before each step, so that
// channel answers, timers and the local saves between the steps arrive in order.
void kvoRunFor(KvoTestPage& t, int ms);
// Whether any line of the page's log contains the text.
bool kvoLogsContain(const KorvantoDesktopPageState& page, const QString& text);

QByteArray kvoReadFileBytes(const QString& path);
void kvoWriteFileBytes(const QString& path, const QByteArray& bytes);
// Sets a file's modification time (milliseconds since the epoch).
void kvoSetFileModifiedMs(const QString& path, std::int64_t ms);
// A team map with the given id and name.
KvoJson kvoTeamMap(const QString& id, const QString& name);
