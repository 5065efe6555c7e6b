// Log, notices and the record of the last host interaction.
#include "desktop_page_state.h"

#include "kvo_log_lines.h"
#include "util/kvo_clock.h"

namespace {

// Keeps the page's log and its one short-lived notice, both shown through rebuilds. A new notice
// replaces the one before it and clears itself after three seconds, unless _dismissShortcutNotice
// removes it first. Log lines, the notice timer and the host interaction mark all take their time
// from the clock in m_deps.
constexpr int kvoNoticeVisibleMs = 3000;

} // namespace

void KorvantoDesktopPageState::_appendLog(const QString& text) {
    const QString line = kvoFormatLogLine(m_deps.clock.nowMicros(), text);
    // Every line also goes to the program's output, so a headless run can be followed.
    qInfo("Korvanto: %s", qPrintable(line));
    kvoAppendLogLine(_logs, line);
    _requestRebuild();
}

QCoro::Task<> KorvantoDesktopPageState::_copyLogs() {
    // The text is joined before the confirmation is logged, so the copy does not contain that
    // line.
    m_deps.setClipboardText(_logs.join(QLatin1Char('\n')));
    _appendLog(QStringLiteral("Logs in Zwischenablage kopiert"));
    co_return;
}

void KorvantoDesktopPageState::_showShortcutNotice(const QString& text, bool success) {
    // Dropping the old timer first keeps it from clearing the new text: a notice at 0 ms followed
    // by one at 2000 ms goes at 5000 ms, not at 3000.
    _shortcutNoticeTimer.reset();
    if (_mounted) {
        _shortcutNoticeText = text;
        _shortcutNoticeSuccess = success;
        _shortcutNoticeSerial += 1;
        _requestRebuild();
    }
    _shortcutNoticeTimer = m_deps.clock.createTimer();
    _shortcutNoticeTimer->setSingleShot(true);
    connect(_shortcutNoticeTimer.get(), &KvoTimer::timeout, this, [this]() {
        if (!_mounted) {
            return;
        }
        _shortcutNoticeText.reset();
        _shortcutNoticeSuccess = false;
        _requestRebuild();
    });
    _shortcutNoticeTimer->start(kvoNoticeVisibleMs);
}

void KorvantoDesktopPageState::_showSuccessNotice(const QString& text) {
    _showShortcutNotice(text, true);
}

void KorvantoDesktopPageState::_dismissShortcutNotice(const QString& text) {
    // A newer notice with another text stays, along with its timer.
    if (!_shortcutNoticeText || *_shortcutNoticeText != text) {
        return;
    }
    _shortcutNoticeTimer.reset();
    _shortcutNoticeText.reset();
    _shortcutNoticeSuccess = false;
    if (_mounted) {
        _requestRebuild();
    }
}

void KorvantoDesktopPageState::_markHostInteraction() {
    _lastHostInteraction = m_deps.clock.nowMicros();
}
