/*
 * Fits the role selection page into the space it is given. One scale, taken from the tighter of
 * width and height against a reference size, drives the card, header and gap sizes and decides,
 * with the orientation, which texts are shown. KvoRoleSelectionRules hands the result to the views
 * as a map, without the reference sizes.
 */
#include "kvo_role_selection_layout.h"

#include <algorithm>
#include <cmath>

KvoRoleSelectionLayout kvoRoleSelectionLayout(double availableWidth, double availableHeight) {
    KvoRoleSelectionLayout layout;
    const double width = std::isfinite(availableWidth) ? availableWidth : 0;
    const double height = std::isfinite(availableHeight) ? availableHeight : 0;
    layout.landscape = width > height;
    layout.referenceWidth = layout.landscape ? 1180 : 430;
    layout.referenceHeight = layout.landscape ? 470 : 760;
    layout.margin = layout.landscape ? 18 : 10;
    const double usableWidth = std::max(width - 2 * layout.margin, 1.0);
    const double usableHeight = std::max(height - 2 * layout.margin, 1.0);
    // An upright page of 390 x 844 leaves 370 x 824: 370 / 430 = 0.86 is below 824 / 760 = 1.08,
    // so the scale is 0.86.
    layout.scale = std::clamp(
        std::min(usableWidth / layout.referenceWidth, usableHeight / layout.referenceHeight), 0.72, 1.06);
    // The lower scale limit can make the card too wide: a page 300 wide has 280 usable, less than
    // 430 * 0.72 = 309.6, so 280 is taken.
    layout.cardWidth = std::min(layout.referenceWidth * layout.scale, usableWidth);
    layout.headerHeight = 58 * layout.scale;
    layout.roleCardHeight = (layout.landscape ? 205 : 180) * layout.scale;
    layout.roleCardGap = (layout.landscape ? 20 : 16) * layout.scale;
    layout.showSubtitle = !(layout.landscape && layout.scale <= 0.95);
    layout.showDescription = !layout.landscape && layout.scale > 0.95;
    layout.showNote = !layout.landscape && layout.scale > 1.05;
    layout.showRememberHint = !layout.landscape;
    return layout;
}

QVariantMap KvoRoleSelectionRules::layout(double width, double height) const {
    const KvoRoleSelectionLayout l = kvoRoleSelectionLayout(width, height);
    return {{QStringLiteral("landscape"), l.landscape},
            {QStringLiteral("margin"), l.margin},
            {QStringLiteral("scale"), l.scale},
            {QStringLiteral("cardWidth"), l.cardWidth},
            {QStringLiteral("headerHeight"), l.headerHeight},
            {QStringLiteral("roleCardHeight"), l.roleCardHeight},
            {QStringLiteral("roleCardGap"), l.roleCardGap},
            {QStringLiteral("showSubtitle"), l.showSubtitle},
            {QStringLiteral("showDescription"), l.showDescription},
            {QStringLiteral("showNote"), l.showNote},
            {QStringLiteral("showRememberHint"), l.showRememberHint}};
}
