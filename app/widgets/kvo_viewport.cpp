/*
 * Computes its readings from the stored size and insets on every call, so nothing cached can go
 * stale.
 */
#include "kvo_viewport.h"

#include <algorithm>

KvoViewport KvoViewport::fromSize(double width, double height, KvoInsets padding, KvoInsets viewInsets) {
    return {QSizeF(width, height), padding, viewInsets};
}

double KvoViewport::shortestSide() const {
    return std::min(width(), height());
}

KvoOrientation KvoViewport::orientation() const {
    return width() > height() ? KvoOrientation::landscape : KvoOrientation::portrait;
}

double KvoViewport::visibleHeight() const {
    return std::max(0.0, height() - padding.top - padding.bottom - viewInsets.top - viewInsets.bottom);
}

double KvoViewport::iosLandscapeLibraryContentInset(double leftSafeInset) {
    // A safe inset of 44 gives 46 - 15 = 31; up to 27 the result stays 14.
    return std::max(std::max(leftSafeInset + 2, 14.0) - 15, 14.0);
}
