/*
 * Computes the guide card's width and position from the page size, the card's height and the close
 * button, without keeping state. The width comes first, since both x and the overlap test depend
 * on it. A plain top or bottom placement follows, and only a card at the top is then moved off the
 * close button.
 */
#include "kvo_brimlo_guide_layout.h"

#include <algorithm>

namespace {

constexpr double guideCardMargin = 14;
constexpr double guideCardCloseGap = 10;

} // namespace

double kvoBrimloGuideCardWidth(double pageWidth, double pageHeight) {
    const bool landscape = pageWidth > pageHeight;
    // A 400 x 800 page gives min(520, 400 - 28) = 372; a page narrower than 28 gives 0, not a
    // negative width.
    return std::max(std::min(landscape ? 360.0 : 520.0, pageWidth - 2 * guideCardMargin), 0.0);
}

KvoBrimloGuideCardFrame kvoBrimloGuideCardFrame(const KvoBrimloGuideCardInputs& in) {
    const bool landscape = in.pageWidth > in.pageHeight;
    KvoBrimloGuideCardFrame frame;
    frame.width = kvoBrimloGuideCardWidth(in.pageWidth, in.pageHeight);
    frame.x = landscape ? in.pageWidth - guideCardMargin - frame.width : (in.pageWidth - frame.width) / 2;
    const bool top = in.atTop || (landscape && in.shortLandscapeStage);
    if (!top) {
        if (landscape) {
            frame.x = guideCardMargin;
        }
        frame.y = in.pageHeight - guideCardMargin - in.cardHeight;
        return frame;
    }
    frame.y = guideCardMargin;
    const bool underClose = !in.closeButton.isEmpty() && frame.x < in.closeButton.right() &&
                            frame.x + frame.width > in.closeButton.left() &&
                            frame.y < in.closeButton.bottom() + guideCardCloseGap;
    if (!underClose) {
        return frame;
    }
    // Example: page 800 x 400, button from x 740 with its bottom at 58, card 330 high. below is 68
    // but lowest is 56, so the card goes to x 740 - 10 - 360 = 370 and keeps y 14.
    const double below = in.closeButton.bottom() + guideCardCloseGap;
    const double lowest = in.pageHeight - guideCardMargin - in.cardHeight;
    const double besideX = in.closeButton.left() - guideCardCloseGap - frame.width;
    if (below <= lowest || besideX < guideCardMargin) {
        // Under the button; on a page too short for that, as low as the page allows.
        frame.y = std::max(std::min(below, lowest), guideCardMargin);
    } else {
        // Too short a page to go under the button: beside it at the top.
        frame.x = besideX;
    }
    return frame;
}
