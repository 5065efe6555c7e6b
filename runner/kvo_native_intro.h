#pragma once

#include <QPointer>
#include <QString>
#include <QWindow>

// The intro video next to the program.
QString kvoNativeIntroVideoPath(const QString& programDir);

// The start-up intro before the main window: when the saved settings ask for it (player mode,
// intro not switched off) and a display, libmpv and the video are there, a black window
// "Korvanto" of 1280 x 720 plays the video until a left click, Escape, closing, or 8.3 s after it
// was loaded; F11 toggles its fullscreen. Returns whether the main window starts fullscreen: the
// setting (defaultFullscreen when it is missing), changed by every F11 of the intro. While the
// intro shows, frontWindow points at its window.
bool kvoPlayNativeIntro(bool defaultFullscreen, QPointer<QWindow>& frontWindow);
