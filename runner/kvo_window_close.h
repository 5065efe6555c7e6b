#pragma once

#include <functional>

class QWindow;

// Closing the main window (its close button, the desktop's "close") ends the program the way a
// termination signal does: the window goes at once, and `quit` runs on the event loop (it ends it,
// at once or after a last word to other devices). The application must not quit by itself when
// its last window closes (QGuiApplication::setQuitOnLastWindowClosed(false)), or the loop would
// end before that last word.
void kvoQuitOnWindowClose(QWindow& window, std::function<void()> quit);
