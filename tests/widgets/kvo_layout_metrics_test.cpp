/*
 * Checks how a view's size becomes a layout class and which measures follow from it. KvoViewport
 * holds the size with optional insets and answers named questions about it, classifyViewport
 * reduces it to one class, and KvoLayoutMetrics supplies the record of that class. Many sizes sit
 * right at a threshold or one below it, so a comparison that slips from "less than" to "at most"
 * fails.
 */
#include "widgets/kvo_layout_metrics.h"

#include <gtest/gtest.h>

namespace {

using C = KvoLayoutClass;

TEST(ClassifyViewport, DecidesByWidthThenShorterSide) {
    struct Case {
        double w, h;
        C expected;
    };
    // From a width of 1000 on, the result is a desktop class, and the full one needs a height of
    // 820, so even 1000x400 is desktopCompact. Below that the shorter side decides: under 600 is a
    // phone, otherwise a tablet. 800x599 is therefore phoneLandscape and 600x800 tabletPortrait. A
    // square counts as portrait.
    const Case table[] = {
        {999, 900, C::tabletLandscape}, {1000, 819, C::desktopCompact}, {1000, 820, C::desktop},
        {1280, 720, C::desktopCompact}, {1920, 1080, C::desktop},       {599, 800, C::phonePortrait},
        {600, 800, C::tabletPortrait},  {800, 599, C::phoneLandscape},  {700, 700, C::tabletPortrait},
        {1000, 400, C::desktopCompact}, {0, 0, C::phonePortrait},
    };
    for (const Case& c : table) {
        EXPECT_EQ(classifyViewport(KvoViewport::fromSize(c.w, c.h)), c.expected) << c.w << "x" << c.h;
    }
}

TEST(LayoutMetrics, EachClassHasItsRecord) {
    // Counts from 0 to desktop, so it relies on desktop being the last enumerator; a class added
    // after it would go unchecked. Since a record names its own class, records in the wrong order
    // show up here.
    for (int i = 0; i <= static_cast<int>(C::desktop); ++i) {
        EXPECT_EQ(KvoLayoutMetrics::forClass(static_cast<C>(i)).layoutClass, static_cast<C>(i));
    }
    // 1280 is wide enough for desktop but 720 is below 820, so of() must pick the desktopCompact
    // record.
    const KvoLayoutMetrics& compact = KvoLayoutMetrics::of(KvoViewport::fromSize(1280, 720));
    EXPECT_EQ(compact.bevelBarHeight, 50.0);
    EXPECT_EQ(compact.clockTimeSize, 42);
    EXPECT_EQ(compact.clockTimeLetterSpacing, -1.0);
    EXPECT_EQ(compact.pillMaxWidth, 200);
    const KvoLayoutMetrics& phoneLandscape = KvoLayoutMetrics::forClass(C::phoneLandscape);
    EXPECT_EQ(phoneLandscape.bevelBarHeight, 36.0);
    EXPECT_EQ(phoneLandscape.bevelBarTitleSize, 13.5);
    EXPECT_EQ(phoneLandscape.headerButtonSize, 28);
    EXPECT_EQ(phoneLandscape.primaryButtonVerticalPadding, 6);
    const KvoLayoutMetrics& desktop = KvoLayoutMetrics::forClass(C::desktop);
    // This class leaves the bar height unset, so code that reads it has to test the optional
    // first.
    EXPECT_FALSE(desktop.bevelBarHeight.has_value());
    EXPECT_EQ(desktop.bevelBarHorizontalPadding, 20);
    EXPECT_EQ(desktop.clockVerticalPadding, 24);
    EXPECT_EQ(desktop.clockTimeLetterSpacing, -2.0);
    const KvoLayoutMetrics& tabletPortrait = KvoLayoutMetrics::forClass(C::tabletPortrait);
    EXPECT_EQ(tabletPortrait.bevelBarVerticalPadding, 14);
    EXPECT_EQ(tabletPortrait.clockTimeSize, 56);
    EXPECT_EQ(KvoLayoutMetrics::forClass(C::tabletLandscape).clockTimeLetterSpacing, -1.6);
    EXPECT_EQ(KvoLayoutMetrics::forClass(C::phonePortrait).clockLabelSize, 11);
}

TEST(Viewport, NamedTestsAreStrict) {
    const KvoViewport square = KvoViewport::fromSize(700, 700);
    // Landscape needs a width greater than the height; equal sides are portrait.
    EXPECT_EQ(square.orientation(), KvoOrientation::portrait);
    EXPECT_FALSE(square.isShortLandscape());
    EXPECT_FALSE(square.prefersTouchLayout()); // 700 is not below 700
    EXPECT_TRUE(KvoViewport::fromSize(699, 900).prefersTouchLayout());
    EXPECT_FALSE(KvoViewport::fromSize(600, 900).isPhone());
    EXPECT_TRUE(KvoViewport::fromSize(599, 900).isPhone());
    EXPECT_TRUE(KvoViewport::fromSize(649, 900).usesCompactControlCenter());
    EXPECT_TRUE(KvoViewport::fromSize(800, 519).isShortLandscape());
    // 400x519 is just as short as 800x519, but only the one wider than high counts as short
    // landscape.
    EXPECT_TRUE(KvoViewport::fromSize(400, 519).hasShortHeight());
    EXPECT_FALSE(KvoViewport::fromSize(400, 519).isShortLandscape());
    EXPECT_TRUE(KvoViewport::fromSize(900, 599).isCompactFormLandscape());
    EXPECT_TRUE(KvoViewport::fromSize(1600, 899).usesCompactLandscapeMenu());
    EXPECT_FALSE(KvoViewport::fromSize(1600, 900).usesCompactLandscapeMenu());
}

TEST(Viewport, VisibleHeightNeverNegative) {
    // Both sets of insets come off in full: 400 - 120 - 300 would be -20 and is raised to 0, while
    // 800 - 50 - 100 leaves 650.
    EXPECT_EQ(KvoViewport::fromSize(300, 400, {0, 60, 0, 60}, {0, 0, 0, 300}).visibleHeight(), 0);
    EXPECT_EQ(KvoViewport::fromSize(300, 800, {0, 20, 0, 30}, {0, 0, 0, 100}).visibleHeight(), 650);
}

TEST(Viewport, LibraryContentInset) {
    // The result is 13 less than the inset but at least 14: 40 gives 27, 27 lands exactly on 14,
    // and 0 is raised to it.
    EXPECT_EQ(KvoViewport::iosLandscapeLibraryContentInset(0), 14);
    EXPECT_EQ(KvoViewport::iosLandscapeLibraryContentInset(27), 14);
    EXPECT_EQ(KvoViewport::iosLandscapeLibraryContentInset(40), 27);
}

TEST(LayoutMetrics, BrimloInsets) {
    const KvoViewport shortLandscape = KvoViewport::fromSize(900, 480);
    const KvoViewport landscape = KvoViewport::fromSize(1000, 700);
    const KvoViewport portrait = KvoViewport::fromSize(700, 1000);
    // 900x480 is landscape as well as short, so the short case has to take precedence to give 2
    // instead of 6.
    EXPECT_EQ(KvoLayoutMetrics::brimloTopInset(shortLandscape), 2);
    EXPECT_EQ(KvoLayoutMetrics::brimloTopInset(landscape), 6);
    EXPECT_EQ(KvoLayoutMetrics::brimloTopInset(portrait), 16);
    EXPECT_EQ(KvoLayoutMetrics::brimloHorizontalInset(shortLandscape), 6);
    EXPECT_EQ(KvoLayoutMetrics::brimloHorizontalInset(landscape), 16);
    EXPECT_EQ(KvoLayoutMetrics::brimloHorizontalInset(portrait), 16);
    // The values fit a share of the inset with a lower bound. In short landscape 40 gives 11.2, or
    // 28 percent; the same share of 16 would be 4.48, and 6 is returned. The taller landscape
    // gives 8.8 for 16, and portrait keeps 8 even with no inset.
    EXPECT_EQ(KvoLayoutMetrics::brimloLandscapeBottomInset(shortLandscape, 16), 6);
    EXPECT_DOUBLE_EQ(KvoLayoutMetrics::brimloLandscapeBottomInset(shortLandscape, 40), 11.2);
    EXPECT_DOUBLE_EQ(KvoLayoutMetrics::brimloLandscapeBottomInset(landscape, 16), 8.8);
    EXPECT_EQ(KvoLayoutMetrics::brimloLandscapeBottomInset(portrait, 0), 8);
}

} // namespace
