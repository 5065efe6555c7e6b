#pragma once

#include <Qt>

class QObject;
class QQuickItem;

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

// What keeps Space and P from acting: the page's route is not the topmost (another page lies
// above it), something is open over the page (a dialog, a sheet, a menu or a picker), or the
// keyboard focus is in an editable text field, which keeps its Space.
struct KvoShortcutBlockers {
    bool routeCurrent = true;
    int openOverlays = 0;
    bool focusInEditableText = false;

    bool blocked() const { return !routeCurrent || openOverlays > 0 || focusInEditableText; }
};

// How much lies open over the page: the visible popups in the window's overlay layer (menus,
// sheets, the built-in pickers; QtQuick.Controls puts every open popup there) and the visible
// dialog views in the page's dialog layer (the items marked with kvoDialogViewProperty). Either
// layer may be null.
int kvoOpenOverlayCount(const QQuickItem* overlayLayer, const QQuickItem* dialogLayer);

// The property that marks an item of the dialog layer as a dialog view.
inline constexpr char kvoDialogViewProperty[] = "kvoDialogView";
