#pragma once

// The main deck's display block laying out after its ready line changed. A sound layout moves the
// block's content a few times and then rests; a layout that feeds back on itself (the content's
// width changes its wrapped height, which changes the width again) never ends its polish and
// holds the window's thread. The watch counts the content's width changes and, past a bound, cuts
// such a cycle by clearing the block's track error, so the fault shows as a count and not a hang.

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include <functional>

struct KvoDeckSettling {
    // The content's width changes while the change was laid out and drawn.
    int widthChanges = 0;
    // The bound was passed and the cycle cut.
    bool cut = false;
    // The window's polish ended (it waited no longer than a deadline for it).
    bool rests = false;
};

// The display block's content (objectName "mainDeckScreenContent") among the visible items below
// the item; none when it is not shown.
QQuickItem* kvoShownDeckContent(QQuickItem* from);

// Runs the change, then lets the window lay out until no item waits for a polish, watching the
// deck content below `from`. Width changes beyond `bound` cut the cycle.
KvoDeckSettling kvoDeckSettleAfter(QQuickWindow& window, QQuickItem* from, const std::function<void()>& change,
                                   int bound = 60);

// The window sizes the deck is checked at: the offscreen platform's own square, a phone upright and
// across, a tablet both ways, a desktop.
struct KvoDeckWindowShape {
    int width;
    int height;
};
inline constexpr KvoDeckWindowShape kvoDeckWindowShapes[] = {{800, 800},  {390, 844},  {844, 390},
                                                             {820, 1180}, {1180, 820}, {1920, 1080}};

// Track errors as the host words them, one of every length from `shortest` to `longest` (from 40
// on): a library file that is missing or one that cannot be decoded, named by one word of letters
// of every width or by words and spaces, so that the ready line breaks inside the path or between
// words.
QStringList kvoDeckErrorTexts(int shortest, int longest);
