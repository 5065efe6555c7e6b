/*
 * Small stateless rules for a cut's card: number colour, progress, texts and how a time field is
 * edited. The "--:--" text stands for a time that is not set and is swapped for what each place
 * shows instead.
 */
#include "kvo_cut_card_rules.h"

#include "widgets/kvo_viewport.h"

#include <algorithm>
#include <cmath>

namespace {

const QString noTime = QStringLiteral("--:--");
const QString noEnd = QStringLiteral("Ohne Ende");

} // namespace

QColor kvoCutNumberColor(int number) {
    // Odd numbers are blue, even ones green.
    return number % 2 != 0 ? QColor(0xFF2196D3u) : QColor(0xFF2DBF6Cu);
}

double kvoCutCardProgress(double progress) {
    // NaN is caught here because std::clamp would hand it back unchanged; it becomes 0, as does
    // minus infinity, while plus infinity becomes 1.
    if (!std::isfinite(progress)) {
        return std::isnan(progress) ? 0.0 : (progress > 0 ? 1.0 : 0.0);
    }
    return std::clamp(progress, 0.0, 1.0);
}

QString kvoCutDeleteTooltip(bool deleteEnabled) {
    return deleteEnabled ? QStringLiteral("Cut löschen")
                         : QStringLiteral("Während der Wiedergabe nicht verfügbar");
}

bool kvoTimeFieldTypedInPlace(double windowWidth, double windowHeight, bool hasSubmitHandler) {
    return hasSubmitHandler && !KvoViewport::fromSize(windowWidth, windowHeight).prefersTouchLayout();
}

QString kvoTimeFieldInlineValue(const QString& value) {
    // An unset time starts the typing with an empty field.
    return value == noTime ? QString() : value;
}

QString kvoTimeFieldHint(const QString& label) {
    // Upper and lower case do not matter, so "Ende" matches as well.
    return label.toLower() == QLatin1String("ende") ? noEnd : noTime;
}

QString kvoTimeFieldBoxText(const QString& value) {
    return value == noTime ? noEnd : value;
}

QString kvoCutMarkModeTooltip(bool cutMarkMode, bool english) {
    if (cutMarkMode) {
        return english ? QStringLiteral("Close cut marking") : QStringLiteral("Cut-Markierung schließen");
    }
    return english ? QStringLiteral("Mark cut") : QStringLiteral("Cut markieren");
}
