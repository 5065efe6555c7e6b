/*
 * Chooses between the desktop and the two touch layouts for a window size and works out paddings
 * and column widths. The choice tests whether the centre column would still hold the cut studio's
 * minimum width, using the same width functions that the view calls for its columns, so decision
 * and drawing agree. Free functions do the arithmetic, and the KvoHostLayout methods pass it on to
 * QML as numbers or maps.
 */
#include "kvo_host_layout.h"

#include "widgets/kvo_layout_metrics.h"
#include "widgets/kvo_viewport.h"

#include <algorithm>
#include <cmath>

// Touch viewports are settled by orientation alone. Other windows try desktop, then touch
// landscape, and end in touch portrait when neither leaves the centre wide enough.
KvoHostLayoutFrame kvoHostLayoutFrame(double width, double height, bool editMode) {
    const KvoViewport viewport = KvoViewport::fromSize(width, height);
    KvoHostLayoutFrame frame;
    const bool compact = classifyViewport(viewport) == KvoLayoutClass::desktopCompact;
    if (viewport.prefersTouchLayout()) {
        frame.kind =
            viewport.isLandscape() ? KvoHostLayoutKind::touchLandscape : KvoHostLayoutKind::touchPortrait;
    } else if (kvoDesktopCentreWidth(width, compact) >= kvoCutStudioMinWidth) {
        // The kind keeps its default here. The compact flag is set in this branch alone, so a
        // touch frame does not carry it even if the window was classified as compact.
        frame.compactDesktop = compact;
    } else if (viewport.isLandscape() && kvoTouchLandscapeCentreWidth(width) >= kvoCutStudioMinWidth) {
        frame.kind = KvoHostLayoutKind::touchLandscape;
    } else {
        frame.kind = KvoHostLayoutKind::touchPortrait;
    }
    // The condition groups as "touch or compact": both get 10, and just the roomy desktop gets 16.
    const double side = frame.kind != KvoHostLayoutKind::desktop || frame.compactDesktop ? 10 : 16;
    frame.padLeft = frame.padTop = frame.padRight = frame.padBottom = side;
    if (frame.kind == KvoHostLayoutKind::touchPortrait) {
        // Must follow the line that sets all four sides, which would otherwise overwrite it.
        frame.padBottom = editMode ? 140 : 86;
    }
    return frame;
}

// Measured with the cut studio closed, when both side columns are present. Compact at 1280: the
// row is 1260, less 240, 10, 10 and 300, leaves 700. Roomy at 1600: 1568 less 304, 16, 16 and 340
// leaves 892. A very narrow window gives a negative result, which fails the minimum test as it
// should.
double kvoDesktopCentreWidth(double windowWidth, bool compact) {
    // The row's own padding, as the frame gives it to a desktop window; the row is at most 2200 wide.
    const double pad = compact ? 10 : 16;
    const double row = std::min(std::max(0.0, windowWidth - 2 * pad), 2200.0);
    return row - kvoDesktopLeftColumnWidth(compact, false) - kvoDesktopColumnGap(compact) -
           kvoDesktopRightGap(compact, false) - kvoDesktopRightColumnWidth(compact, false);
}

double kvoTouchLandscapeCentreWidth(double windowWidth) {
    // Within the touch layouts' padding of 10, less the gaps of 12 after the left and the centre.
    const KvoTouchLandscapeFlex flex = kvoTouchLandscapeFlex(false);
    // At a window width of 1024, 980 remains to share; with flexes 180, 185 and 125, which sum to
    // 490, the centre gets 370.
    return kvoFlexWidths(std::max(0.0, windowWidth - 2 * 10 - 2 * 12), flex.left, flex.centre, flex.right).centre;
}

double kvoDesktopLeftColumnWidth(bool compact, bool cutStudioLayout) {
    if (compact) {
        return cutStudioLayout ? 190 : 240;
    }
    return cutStudioLayout ? 228 : 304;
}

double kvoDesktopRightColumnWidth(bool compact, bool cutStudioLayout) {
    // The cut studio layout has no right column; kvoDesktopRightGap drops to 0 with it, so no
    // empty gap remains at the edge.
    if (cutStudioLayout) {
        return 0;
    }
    return compact ? 300 : 340;
}

double kvoDesktopColumnGap(bool compact) {
    return compact ? 10 : 16;
}

double kvoDesktopRightGap(bool compact, bool cutStudioLayout) {
    return cutStudioLayout ? 0 : kvoDesktopColumnGap(compact);
}

KvoTouchLandscapeFlex kvoTouchLandscapeFlex(bool cutStudioLayout) {
    if (cutStudioLayout) {
        // The right share is 1 and not 0, in line with the minimum kvoAnimatedFlex enforces. With
        // 902 available the columns are 232, 668 and 2.
        return {116, 334, 1};
    }
    return {180, 185, 125};
}

// Makes a value from a running animation usable as a whole flex factor from 1 to 1000: 0.4 becomes
// 1, 250.5 becomes 251, and a non-finite value becomes 1 before it can reach the integer cast.
int kvoAnimatedFlex(double value) {
    if (!std::isfinite(value)) {
        return 1;
    }
    return static_cast<int>(std::clamp(std::round(value), 1.0, 1000.0));
}

KvoFlexWidths kvoFlexWidths(double available, double leftFlex, double centreFlex, double rightFlex) {
    const int left = kvoAnimatedFlex(leftFlex);
    const int centre = kvoAnimatedFlex(centreFlex);
    const int right = kvoAnimatedFlex(rightFlex);
    // Each factor is at least 1, so the total is at least 3 and the divisions cannot fail. Being a
    // double, it also keeps the shares fractional.
    const double total = left + centre + right;
    // Negative space counts as none, giving three zero widths.
    const double space = std::max(0.0, available);
    return {space * left / total, space * centre / total, space * right / total};
}

QVariantMap KvoHostLayout::frame(double width, double height, bool editMode) const {
    const KvoHostLayoutFrame f = kvoHostLayoutFrame(width, height, editMode);
    // Starts as "desktop" and is replaced for the touch kinds; these strings and the map keys are
    // what QML compares and reads, so a change must be made on both sides.
    QString kind = QStringLiteral("desktop");
    if (f.kind == KvoHostLayoutKind::touchLandscape) {
        kind = QStringLiteral("touchLandscape");
    } else if (f.kind == KvoHostLayoutKind::touchPortrait) {
        kind = QStringLiteral("touchPortrait");
    }
    return {{QStringLiteral("kind"), kind},           {QStringLiteral("compactDesktop"), f.compactDesktop},
            {QStringLiteral("padLeft"), f.padLeft},   {QStringLiteral("padTop"), f.padTop},
            {QStringLiteral("padRight"), f.padRight}, {QStringLiteral("padBottom"), f.padBottom}};
}

double KvoHostLayout::desktopLeftWidth(bool compact, bool cutStudioLayout) const {
    return kvoDesktopLeftColumnWidth(compact, cutStudioLayout);
}

double KvoHostLayout::desktopRightWidth(bool compact, bool cutStudioLayout) const {
    return kvoDesktopRightColumnWidth(compact, cutStudioLayout);
}

double KvoHostLayout::desktopRightGap(bool compact, bool cutStudioLayout) const {
    return kvoDesktopRightGap(compact, cutStudioLayout);
}

QVariantMap KvoHostLayout::touchLandscapeFlex(bool cutStudioLayout) const {
    const KvoTouchLandscapeFlex flex = kvoTouchLandscapeFlex(cutStudioLayout);
    return {{QStringLiteral("left"), flex.left},
            {QStringLiteral("centre"), flex.centre},
            {QStringLiteral("right"), flex.right}};
}

// Applies the same rounding and limits as the layout decision, so widths drawn during an animation
// follow the whole factors, not the raw values.
QVariantMap KvoHostLayout::flexWidths(double available, double leftFlex, double centreFlex,
                                      double rightFlex) const {
    const KvoFlexWidths widths = kvoFlexWidths(available, leftFlex, centreFlex, rightFlex);
    return {{QStringLiteral("left"), widths.left},
            {QStringLiteral("centre"), widths.centre},
            {QStringLiteral("right"), widths.right}};
}
