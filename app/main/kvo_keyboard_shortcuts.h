#pragma once

#include <Qt>

class QObject;

// What a key press on the host page does.
enum class KvoShortcutAction { none, restartServer, f6Notice, playMain, pausePlayback };

struct KvoShortcutDecision {
    // Handled keys go no further (no other control sees them).
    bool handled = false;
    KvoShortcutAction action = KvoShortcutAction::none;
};

// Whether the host is idle: nothing plays (main, extra track, count track, training special), no
// cut capture runs, no cut is active and no extra track is active.
struct KvoHostActivity {
    bool mainPlaying = false;
    bool extraTrackPlaying = false;
    bool countTrackPlaying = false;
    bool specialPlaying = false;
    bool cutCaptureRunning = false;
    bool cutActive = false;
    bool extraTrackActive = false;

    bool idle() const {
        return !mainPlaying && !extraTrackPlaying && !countTrackPlaying && !specialPlaying &&
               !cutCaptureRunning && !cutActive && !extraTrackActive;
    }
};

// The page's shortcuts. Only first key-down events count (no repeats, no releases); keys are
// matched by their logical key. F5 and F6 act always; Space and P only when the shortcuts are not
// blocked and neither Ctrl, Meta nor Alt is held (Shift does not count). Space plays the main track
// when the host is idle, P pauses everything when it is not; both are handled either way.
KvoShortcutDecision kvoDecideShortcut(int key, Qt::KeyboardModifiers modifiers, bool keyDown, bool autoRepeat,
                                      bool blocked, bool hostIdle);

// Whether the object that has the keyboard focus is an editable text field or lies inside one.
bool kvoFocusInEditableText(const QObject* focusObject);
