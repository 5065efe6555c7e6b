#pragma once

#include <QSizeF>

// Insets in logical pixels.
struct KvoInsets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

enum class KvoOrientation { portrait, landscape };

// The facts of one screen size with the named tests every screen uses. Thresholds are strict:
// a shorter side of exactly 600 is not below 600.
struct KvoViewport {
    QSizeF size;
    KvoInsets padding;    // safe area
    KvoInsets viewInsets; // on-screen keyboard

    static KvoViewport fromSize(double width, double height, KvoInsets padding = {},
                                KvoInsets viewInsets = {});

    double width() const { return size.width(); }
    double height() const { return size.height(); }
    double shortestSide() const;
    // Landscape when wider than high; a square is portrait.
    KvoOrientation orientation() const;
    bool isLandscape() const { return orientation() == KvoOrientation::landscape; }

    bool isPhone() const { return shortestSide() < 600; }
    bool prefersTouchLayout() const { return shortestSide() < 700; }
    bool usesCompactControlCenter() const { return width() < 650; }
    bool hasShortHeight() const { return height() < 520; }
    bool isShortLandscape() const { return isLandscape() && height() < 520; }
    bool isCompactFormLandscape() const { return isLandscape() && height() < 600; }
    bool usesCompactLandscapeMenu() const { return isLandscape() && height() < 900; }
    // The height less the vertical safe-area padding and keyboard insets, never below 0.
    double visibleHeight() const;

    // The library card's content inset for a left safe inset x: the larger of 14 and x - 13.
    static double iosLandscapeLibraryContentInset(double leftSafeInset);
};
