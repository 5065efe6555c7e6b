/*
 * Plain functions that turn the inputs of the shared controls into the numbers, texts and colours
 * to show. They share no state, so each can be called alone and in whatever order. For the round
 * button, the flags first become a state, which then selects the colours or the name. Out-of-range
 * numbers are mostly clamped before rounding.
 */
#include "kvo_control_rules.h"

#include <algorithm>
#include <cmath>

int kvoVolumeBarShownValue(int value) {
    return std::clamp(value, 0, 100);
}

std::optional<int> kvoVolumeBarValueAt(double x, double maxWidth) {
    // An infinite or NaN width falls back to 1, so an x of 1 or more then reports 100.
    const double width = std::isfinite(maxWidth) ? maxWidth : 1.0;
    if (!(width > 0) || std::isnan(x)) {
        return std::nullopt;
    }
    // With x = 50 and width = 200 the fraction is 0.25 and the result 25; a drag past either end
    // stays at 0 or 100.
    const double fraction = std::clamp(x / width, 0.0, 1.0);
    return static_cast<int>(std::round(fraction * 100.0));
}

bool kvoVolumeBarShowsLabel(bool compact, double width, double labelWidth, double readoutWidth) {
    if (!compact) {
        return true;
    }
    // The compact row: padding 8 at both ends, the icon (15) and a gap of 8 on each side of the label.
    const double room = width - 2 * 8 - 15 - 2 * 8 - readoutWidth;
    // At width 130 with a readout of 34 the room is 130 - 16 - 15 - 16 - 34 = 49, so a label of 50
    // is left out.
    return width >= 130 && labelWidth <= room;
}

QStringList kvoRepeatBarLabels() {
    return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
            QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("∞")};
}

QStringList kvoRepeatBarValues() {
    return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
            QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("Infinity")};
}

int kvoRepeatBarSelectedIndex(const QString& value) {
    // Labels and values differ only in the last segment, so the sign has to be translated before
    // the lookup, which then gives 5.
    const QString read = value == QStringLiteral("∞") ? QStringLiteral("Infinity") : value;
    return static_cast<int>(kvoRepeatBarValues().indexOf(read));
}

KvoRoundButtonState kvoRoundControlButtonState(const QString& icon, bool highlighted, bool hasPressed,
                                               bool hasDoubleTap) {
    const bool enabled = hasPressed || hasDoubleTap;
    // Tested before enabled, so a highlighted restart button keeps its look even without a
    // handler.
    if (highlighted && icon == QLatin1String("restart")) {
        return KvoRoundButtonState::restartHighlight;
    }
    if (enabled && icon == QLatin1String("pause")) {
        return KvoRoundButtonState::playing;
    }
    return enabled ? KvoRoundButtonState::enabled : KvoRoundButtonState::disabled;
}

KvoRoundButtonColors kvoRoundControlButtonColors(KvoRoundButtonState state) {
    const auto argb = [](QRgb value) { return QColor::fromRgba(value); };
    switch (state) {
    case KvoRoundButtonState::restartHighlight:
        return {argb(0x29F97316), argb(0x61F97316), argb(0xFFFDBA74), argb(0x24F97316), 1.0};
    case KvoRoundButtonState::playing:
        return {argb(0xFF2DBF6C), argb(0xFF2DBF6C), argb(0xFF000000), QColor(Qt::transparent), 1.0};
    case KvoRoundButtonState::enabled:
        return {argb(0x14FFFFFF), argb(0x29FFFFFF), argb(0xFFF2F5FA), QColor(Qt::transparent), 1.0};
    case KvoRoundButtonState::disabled:
        break;
    }
    return {argb(0x08FFFFFF), argb(0x24B7C7E6), argb(0xFF9CA8BA), QColor(Qt::transparent), 0.45};
}

QString kvoRoundButtonStateName(KvoRoundButtonState state) {
    switch (state) {
    case KvoRoundButtonState::restartHighlight:
        return QStringLiteral("restartHighlight");
    case KvoRoundButtonState::playing:
        return QStringLiteral("playing");
    case KvoRoundButtonState::enabled:
        return QStringLiteral("enabled");
    case KvoRoundButtonState::disabled:
        return QStringLiteral("disabled");
    }
    return {};
}

int kvoBigPlayButtonIconSize(double size) {
    return size >= 100 ? 48 : 30;
}

double kvoBigPlayButtonCornerRadius(double size) {
    // The cap of 32 takes over from a size of about 84.
    return std::min(0.38 * size, 32.0);
}

bool kvoBevelBarTight(bool compact, KvoLayoutClass layoutClass) {
    return compact || layoutClass == KvoLayoutClass::phoneLandscape ||
           layoutClass == KvoLayoutClass::desktopCompact;
}

int kvoNoticeProgressPercent(double progress) {
    // Infinity also gives 0 here, not 100; NaN would pass through the clamp and has no valid
    // integer conversion.
    if (!std::isfinite(progress)) {
        return 0;
    }
    return static_cast<int>(std::round(std::clamp(progress, 0.0, 1.0) * 100.0));
}
