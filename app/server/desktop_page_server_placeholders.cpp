// PLACEHOLDERS for the host server's start, restart and self-poll. The boot and the F5 shortcut
// already call them; the host server replaces this file with the real operations. Until then the
// server never runs (_serverRunning stays false), so the boot loads the local state itself.
#include "main/desktop_page_state.h"

QCoro::Task<> KorvantoDesktopPageState::_startServer(bool autoStart) {
    Q_UNUSED(autoStart);
    co_return;
}

void KorvantoDesktopPageState::_startStatePolling() {}

QCoro::Task<> KorvantoDesktopPageState::_restartServerFromShortcut() {
    if (_serverStarting) {
        co_return;
    }
    _appendLog(QStringLiteral("F5: Server wird neu gestartet..."));
    co_await _startServer(false);
}
