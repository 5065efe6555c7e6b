#pragma once

// A desktop page on the null output with two teams whose main tracks are WAV files in the library.
#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_audio_player.h"
#include "audio/kvo_host_playback.h"
#include "kvo_audio_fixtures.h"
#include "kvo_host_playback_probe.h"
#include "kvo_main_track_settle.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "store/kvo_paths.h"
#include "store/kvo_team_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

// Collects the transport trace lines written while it lives (the page must be made with
// KVO_TRANSPORT_TRACE=1).
class KvoTraceCapture {
public:
    KvoTraceCapture() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&KvoTraceCapture::capture);
    }
    ~KvoTraceCapture() { qInstallMessageHandler(m_previous); }
    KvoTraceCapture(const KvoTraceCapture&) = delete;
    KvoTraceCapture& operator=(const KvoTraceCapture&) = delete;

    static KvoJson record(const QString& line) {
        return KvoJson::parse(line.mid(QStringLiteral("KVO_TRANSPORT ").size()).toStdString());
    }
    // The events of the lines, without those that begin with `skipPrefix`.
    QStringList events(const QString& skipPrefix = QStringLiteral("player.")) const {
        QStringList names;
        for (const QString& line : std::as_const(s_lines)) {
            const QString name = QString::fromStdString(record(line)["event"].get<std::string>());
            if (!name.startsWith(skipPrefix)) {
                names << name;
            }
        }
        return names;
    }
    QStringList& lines() { return s_lines; }

private:
    static void capture(QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.startsWith(QStringLiteral("KVO_TRANSPORT "))) {
            s_lines.append(text);
        }
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

class KvoPlaybackPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(writeTrack(QStringLiteral("teams/a/a.wav"), 10'000));
        ASSERT_TRUE(writeTrack(QStringLiteral("teams/b/b.wav"), 8'000));
        setTeams({team("a", "teams/a/a.wav"), team("b", "teams/b/b.wav")}, QStringLiteral("a"));
    }

    void TearDown() override { settle(); }

    KorvantoDesktopPageState& page() { return *t.page; }

    static QString libraryFile(const QString& reference) {
        return QDir::cleanPath(kvoDataRoot() + QStringLiteral("/library/") + reference);
    }

    // A sine of `ms` in the output's format.
    bool writeTrack(const QString& reference, std::int64_t ms) {
        const QString path = libraryFile(reference);
        QDir().mkpath(QFileInfo(path).absolutePath());
        const KvoAudioFormat format = t.engine->format();
        const QString error =
            kvoWriteAudioFile(path, *kvoSinePcm(format, kvoMsToFrames(ms, format.sampleRate), 440.0, 0.3));
        EXPECT_EQ(error, QString());
        return error.isEmpty();
    }

    static KvoTeam team(const char* id, const char* track, KvoJson extra = KvoJson::object()) {
        KvoJson map = kvoTeamMap(QString::fromUtf8(id), QStringLiteral("Team ") + QString::fromUtf8(id));
        map["track"] = track;
        for (const auto& [key, value] : extra.items()) {
            map[key] = value;
        }
        return KvoTeam::fromJson(map);
    }

    void setTeams(const KvoTeamList& teams, const QString& currentId) {
        page().teamLibrary().setTeams(teams);
        page().teamLibrary().setCurrentId(currentId);
    }

    // Lets `ms` of audio be heard and delivers what the players reported meanwhile.
    void play(std::int64_t ms) {
        for (std::int64_t done = 0; done < ms; done += 10) {
            t.output->advance(std::min<std::int64_t>(10, ms - done));
            QCoreApplication::sendPostedEvents();
        }
        QCoreApplication::sendPostedEvents();
    }

    // Runs the event loop until the condition holds (decoding on a worker, an operation nobody
    // awaits); fails after a generous bound instead of hanging.
    static ::testing::AssertionResult until(const std::function<bool()>& condition) {
        return kvoRunUntil(condition, 60'000) ? ::testing::AssertionSuccess()
                                              : ::testing::AssertionFailure() << "condition not reached";
    }

    // Finishes the background work (warm-up, queued loads and seeks) before the page goes away.
    void settle() {
        kvoSettleMainTrackWarmup(page());
        kvoWait(kvoPlaybackProbe(page())._mainTransportGate.loadTail());
        kvoWait(kvoPlaybackProbe(page())._mainTransportGate.seekTail());
        QCoreApplication::sendPostedEvents();
    }

    std::int64_t positionMs() { return page().hostPlayback().state()._mainPosition / 1000; }

    KvoTestPage t;
};
