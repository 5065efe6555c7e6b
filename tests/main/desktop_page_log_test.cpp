#include "audio/kvo_host_playback.h"
#include "kvo_test_page.h"
#include "main/kvo_log_lines.h"
#include "store/kvo_team_library.h"

#include <QDate>
#include <QDateTime>
#include <QSignalSpy>
#include <QTime>

#include <qcorotask.h>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

std::int64_t localMicros(int h, int m, int s) {
    return QDateTime(QDate(2025, 3, 14), QTime(h, m, s)).toMSecsSinceEpoch() * 1000;
}

QCoro::Task<> failingTask() {
    throw std::runtime_error("Datei fehlt");
    co_return;
}

} // namespace

TEST(KvoLogLines, LineBeginsWithTheBracketedLocalTime) {
    EXPECT_EQ(kvoFormatLogLine(localMicros(9, 5, 7) + 999'999, QStringLiteral("Server läuft")),
              QStringLiteral("[09:05:07] Server läuft"));
    EXPECT_EQ(kvoFormatLogLine(localMicros(23, 59, 0), QString()), QStringLiteral("[23:59:00] "));
}

TEST(DesktopPageLog, KeepsTheLast500LinesWithTheClocksTime) {
    KvoTestPage t;
    t.clock.setWallMicros(localMicros(9, 5, 7));
    for (int i = 0; i < 501; ++i) {
        t.page->_appendLog(QStringLiteral("line %1").arg(i));
    }
    ASSERT_EQ(t.page->_logs.size(), 500);
    EXPECT_EQ(t.page->_logs.first(), QStringLiteral("[09:05:07] line 1")) << "the first call's line went";
    EXPECT_EQ(t.page->_logs.last(), QStringLiteral("[09:05:07] line 500"));
}

// A remote's command name, a peer's or a file's text may carry line breaks and other controls: the
// log line stays one line, so nothing outside can write a line that reads like the program's own.
TEST(DesktopPageLog, OutsideTextStaysOnItsOneLine) {
    KvoTestPage t;
    t.clock.setWallMicros(localMicros(9, 5, 7));
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"Unbekannter Remote-Befehl: x\nKorvanto: Server gestoppt",
         "[09:05:07] Unbekannter Remote-Befehl: x Korvanto: Server gestoppt"},
        {"a\r\n\r\nb\tc", "[09:05:07] a b c"},
        {"a\u2028b\x1b[2Jc\u202Ed", "[09:05:07] a b[2Jcd"},
    };
    for (const auto& c : cases) {
        t.page->_appendLog(QString::fromUtf8(c.text));
        EXPECT_EQ(t.page->_logs.last(), QString::fromUtf8(c.line)) << c.text;
    }
}

TEST(DesktopPageLog, AfterDisposalALineIsStillKeptButNoRebuildRequested) {
    KvoTestPage t;
    QSignalSpy rebuilds(t.page.get(), &KorvantoDesktopPageState::stateChanged);
    t.page->_appendLog(QStringLiteral("on screen"));
    EXPECT_EQ(rebuilds.count(), 1);
    t.page->dispose();
    t.page->_appendLog(QStringLiteral("after close"));
    EXPECT_EQ(rebuilds.count(), 1);
    EXPECT_TRUE(t.page->_logs.last().endsWith(QStringLiteral("] after close")));
}

TEST(DesktopPageLog, CopyJoinsLinesThenLogsTheCopy) {
    KvoTestPage t;
    t.page->_appendLog(QStringLiteral("a"));
    t.page->_appendLog(QStringLiteral("b"));
    const QStringList before = t.page->_logs;
    t.page->_copyLogs();
    EXPECT_EQ(t.clipboard, before.join(QLatin1Char('\n')));
    EXPECT_TRUE(t.page->_logs.last().endsWith(QStringLiteral("] Logs in Zwischenablage kopiert")));
}

// A failing task started without awaiting it leaves one line that says what failed.
TEST(DesktopPageLog, AFailedUnawaitedTaskNamesWhatFailed) {
    KvoTestPage t;
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Teams konnten nicht veröffentlicht werden: "),
         QStringLiteral("] Teams konnten nicht veröffentlicht werden: Datei fehlt")},
        {QString(), QStringLiteral("] Hintergrundaufgabe fehlgeschlagen: Datei fehlt")},
    };
    for (const auto& [prefix, line] : cases) {
        t.page->_startUnawaited(failingTask(), prefix);
        EXPECT_TRUE(t.page->_logs.last().endsWith(line)) << t.page->_logs.last().toStdString();
    }
}

TEST(DesktopPageNotice, EachNoticeReplacesTheLastAndRestartsTheThreeSeconds) {
    KvoTestPage t;
    t.page->_showShortcutNotice(QStringLiteral("Erste"));
    EXPECT_EQ(t.page->_shortcutNoticeText, QStringLiteral("Erste"));
    EXPECT_FALSE(t.page->_shortcutNoticeSuccess);
    t.clock.advance(2000);
    t.page->_showSuccessNotice(QStringLiteral("Zweite"));
    EXPECT_EQ(t.page->_shortcutNoticeText, QStringLiteral("Zweite"));
    EXPECT_TRUE(t.page->_shortcutNoticeSuccess);
    EXPECT_EQ(t.page->_shortcutNoticeSerial, 2);
    t.clock.advance(2999);
    EXPECT_EQ(t.page->_shortcutNoticeText, QStringLiteral("Zweite")) << "a full 3 s after the second call";
    t.clock.advance(1);
    EXPECT_FALSE(t.page->_shortcutNoticeText.has_value());
    EXPECT_FALSE(t.page->_shortcutNoticeSuccess);

    t.page->_showShortcutNotice(QStringLiteral("Zweite"));
    EXPECT_EQ(t.page->_shortcutNoticeSerial, 3) << "the same text still starts a new bubble";
}

TEST(DesktopPageNotice, AClosedPageShowsNoNoticeAndItsTimerChangesNothing) {
    KvoTestPage t;
    t.page->_showShortcutNotice(QStringLiteral("Offen"));
    t.page->dispose();
    t.page->_showShortcutNotice(QStringLiteral("Zu spät"));
    EXPECT_EQ(t.page->_shortcutNoticeText, QStringLiteral("Offen"));
    t.clock.advance(5000);
    EXPECT_EQ(t.page->_shortcutNoticeText, QStringLiteral("Offen"));
}

TEST(DesktopPageState, FreshStateHasTheDocumentedDefaults) {
    KvoTestPage t;
    const KorvantoDesktopPageState& s = *t.page;
    EXPECT_TRUE(s.teamLibrary().teams().isEmpty());
    EXPECT_FALSE(s.teamLibrary().currentId().has_value());
    EXPECT_EQ(std::make_tuple(s.hostPlayback().state()._volMain, s.hostPlayback().state()._volCz,
                              s.hostPlayback().state()._volTabata, s.hostPlayback().state()._volSally),
              std::make_tuple(100, 100, 50, 50));
    EXPECT_EQ(s.hostPlayback().state()._czRepeat, QStringLiteral("Infinity"));
    EXPECT_EQ(std::make_tuple(s.hostPlayback().state()._extraTrackFadeOutSeconds,
                              s.hostPlayback().state()._extraTrackPlayedThresholdPercent,
                              s.hostPlayback().state()._extraTrackPlayedVisibleMinutes),
              std::make_tuple(3, 50, 20));
    EXPECT_TRUE(s._startupIntroEnabled);
    EXPECT_EQ(s._startupIntroVolume, 45);
    EXPECT_TRUE(s._startupFullscreenEnabled);
    EXPECT_EQ(s._bootStepText, QStringLiteral("Korvanto wird vorbereitet..."));
    EXPECT_DOUBLE_EQ(s._bootProgress, 0.08);
    EXPECT_EQ(s.teamLibrary().teamDataStatus(), QStringLiteral("Lade Teamdaten..."));
    EXPECT_EQ(s.teamLibrary().lastTimestampBackupAt(), 0);
    EXPECT_EQ(s._clockNow, t.clock.nowMicros());
    EXPECT_TRUE(s.teamLibrary().saveChain().idle());
}

TEST(DesktopPageState, ClockTicksEverySecondWhileMountedAndDisposalStopsTimers) {
    KvoTestPage t;
    const auto start = t.page->_clockNow;
    t.page->_showShortcutNotice(QStringLiteral("x"));
    t.clock.advance(1000);
    EXPECT_EQ(t.page->_clockNow, start + 1'000'000);
    t.page->dispose();
    EXPECT_FALSE(t.page->_mounted);
    EXPECT_EQ(t.clock.activeTimerCount(), 0);
}
