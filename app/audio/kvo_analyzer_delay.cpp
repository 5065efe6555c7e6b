/*
 * Brings delays from text and from QML numbers into range through one integer clamp. The QML
 * object stores no delay: it forwards to the free functions and wraps the presets in maps that QML
 * can read.
 */
#include "kvo_analyzer_delay.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

int kvoClampAnalyzerDelayMs(std::int64_t delayMs) {
    return static_cast<int>(std::clamp<std::int64_t>(delayMs, 0, 2000));
}

int kvoAnalyzerDelayFromText(const QString& text, int currentMs) {
    bool ok = false;
    const qlonglong parsed = text.trimmed().toLongLong(&ok);
    // Text too large for 64 bits also fails to parse and keeps the current value; "-5" parses and
    // becomes 0.
    return kvoClampAnalyzerDelayMs(ok ? parsed : currentMs);
}

bool kvoAnalyzerDelayCanDecrease(int valueMs) {
    return valueMs > 0;
}

bool kvoAnalyzerDelayCanIncrease(int valueMs) {
    return valueMs < 2000;
}

QList<int> kvoAnalyzerDelayPresets() {
    return {0, 150, 250, 380};
}

QString kvoAnalyzerDelayPresetLabel(int presetMs) {
    if (presetMs == 0) {
        return QStringLiteral("0 ms · Direkt");
    }
    return QString::number(presetMs) + QStringLiteral(" ms");
}

int KvoAnalyzerDelayRules::clamp(double delayMs) const {
    if (std::isnan(delayMs)) {
        return 0;
    }
    // Casting a double beyond the integer range is undefined, so it is narrowed first: infinity
    // becomes 1.0e9 and then 2000.
    return kvoClampAnalyzerDelayMs(static_cast<std::int64_t>(std::clamp(delayMs, -1.0e9, 1.0e9)));
}

int KvoAnalyzerDelayRules::fromText(const QString& text, int currentMs) const {
    return kvoAnalyzerDelayFromText(text, currentMs);
}

QVariantList KvoAnalyzerDelayRules::presets() const {
    QVariantList list;
    for (const int preset : kvoAnalyzerDelayPresets()) {
        list.append(QVariantMap{{QStringLiteral("value"), preset},
                                {QStringLiteral("label"), kvoAnalyzerDelayPresetLabel(preset)}});
    }
    return list;
}
