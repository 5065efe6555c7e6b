/*
 * Sorts a viewport into a layout class and hands out the constant record of control sizes for it.
 * KvoLayoutMetrics::of chains classifyViewport into forClass, which uses the enum value as an
 * index, so the rows of kRecords must keep the order of KvoLayoutClass. The brimlo insets are
 * worked out from the viewport itself and do not use the records.
 */
#include "kvo_layout_metrics.h"

#include <algorithm>
#include <array>

namespace {

using C = KvoLayoutClass;

// clang-format off
const std::array<KvoLayoutMetrics, 6> kRecords{{
    // class               bar    hPad vPad title icon btn  prim pH  pV  clkV lbl time  spacing pillW pH pV font
    {C::phonePortrait,     {},    14,  12,  18,   18,  36,  44,  18, 10, 18,  11, 48,  -1.2,   220,  12, 4, 11},
    {C::phoneLandscape,    36.0,  10,  3,   13.5, 15,  28,  30,  12, 6,  10,  9,  34,  -0.4,   170,  10, 3, 10},
    {C::tabletPortrait,    {},    16,  14,  18,   18,  36,  44,  18, 10, 22,  12, 56,  -1.8,   220,  12, 4, 11},
    {C::tabletLandscape,   {},    16,  12,  18,   18,  36,  44,  18, 10, 20,  12, 54,  -1.6,   220,  12, 4, 11},
    {C::desktopCompact,    50.0,  14,  7,   16,   17,  34,  38,  16, 8,  10,  10, 42,  -1.0,   200,  10, 3, 10},
    {C::desktop,           {},    20,  16,  18,   18,  36,  44,  18, 10, 24,  12, 60,  -2.0,   220,  12, 4, 11},
}};
// clang-format on

} // namespace

QString kvoLayoutClassName(KvoLayoutClass layoutClass) {
    switch (layoutClass) {
    case C::phonePortrait:
        return QStringLiteral("phonePortrait");
    case C::phoneLandscape:
        return QStringLiteral("phoneLandscape");
    case C::tabletPortrait:
        return QStringLiteral("tabletPortrait");
    case C::tabletLandscape:
        return QStringLiteral("tabletLandscape");
    case C::desktopCompact:
        return QStringLiteral("desktopCompact");
    case C::desktop:
        return QStringLiteral("desktop");
    }
    return {};
}

const KvoLayoutMetrics& KvoLayoutMetrics::forClass(KvoLayoutClass layoutClass) {
    // There is no range check, so the argument must be one of the enumerators. The reference
    // points into static data and stays valid.
    return kRecords[static_cast<std::size_t>(layoutClass)];
}

const KvoLayoutMetrics& KvoLayoutMetrics::of(const KvoViewport& viewport) {
    return forClass(classifyViewport(viewport));
}

KvoLayoutClass classifyViewport(const KvoViewport& viewport) {
    // Width is tested first and wins over orientation: 1000 x 820 is desktop, 1000 x 819 is
    // desktopCompact, and 800 x 600 falls through to the tablet test below.
    if (viewport.width() >= 1000) {
        return viewport.height() >= 820 ? C::desktop : C::desktopCompact;
    }
    if (viewport.shortestSide() >= 600) {
        return viewport.isLandscape() ? C::tabletLandscape : C::tabletPortrait;
    }
    return viewport.isLandscape() ? C::phoneLandscape : C::phonePortrait;
}

double KvoLayoutMetrics::brimloTopInset(const KvoViewport& viewport) {
    if (!viewport.isLandscape()) {
        return 16;
    }
    return viewport.isShortLandscape() ? 2 : 6;
}

double KvoLayoutMetrics::brimloHorizontalInset(const KvoViewport& viewport) {
    return viewport.isShortLandscape() ? 6 : 16;
}

double KvoLayoutMetrics::brimloLandscapeBottomInset(const KvoViewport& viewport, double bottomSafePadding) {
    if (viewport.isShortLandscape()) {
        // A padding of 34 gives 9.52 here and 18.7 below; with no padding the floors of 6 and 8
        // apply.
        return std::max(0.28 * bottomSafePadding, 6.0);
    }
    return std::max(0.55 * bottomSafePadding, 8.0);
}
