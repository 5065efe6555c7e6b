#pragma once

#include "kvo_viewport.h"

#include <QString>

#include <optional>

enum class KvoLayoutClass {
    phonePortrait,
    phoneLandscape,
    tabletPortrait,
    tabletLandscape,
    desktopCompact,
    desktop
};

QString kvoLayoutClassName(KvoLayoutClass layoutClass);

// The control sizes of one layout class; one constant record per class.
struct KvoLayoutMetrics {
    KvoLayoutClass layoutClass;
    std::optional<double> bevelBarHeight; // none: the bar takes its natural height
    double bevelBarHorizontalPadding;
    double bevelBarVerticalPadding;
    double bevelBarTitleSize;
    double headerIconSize;
    double headerButtonSize;
    double primaryButtonHeight;
    double primaryButtonHorizontalPadding;
    double primaryButtonVerticalPadding;
    double clockVerticalPadding;
    double clockLabelSize;
    double clockTimeSize;
    double clockTimeLetterSpacing;
    double pillMaxWidth;
    double pillHorizontalPadding;
    double pillVerticalPadding;
    double pillFontSize;

    static const KvoLayoutMetrics& forClass(KvoLayoutClass layoutClass);
    // The record of the viewport's class; called afresh on every build, so it follows resizing.
    static const KvoLayoutMetrics& of(const KvoViewport& viewport);

    // Insets of the stage view; a short landscape is a landscape view below 520 high.
    static double brimloTopInset(const KvoViewport& viewport);
    static double brimloHorizontalInset(const KvoViewport& viewport);
    static double brimloLandscapeBottomInset(const KvoViewport& viewport, double bottomSafePadding);
};

KvoLayoutClass classifyViewport(const KvoViewport& viewport);
