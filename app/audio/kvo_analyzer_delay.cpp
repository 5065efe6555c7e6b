#include "kvo_analyzer_delay.h"

#include <algorithm>

int kvoClampAnalyzerDelayMs(std::int64_t delayMs) {
    return static_cast<int>(std::clamp<std::int64_t>(delayMs, 0, 2000));
}

int kvoAnalyzerDelayFromText(const QString& text, int currentMs) {
    bool ok = false;
    const qlonglong parsed = text.trimmed().toLongLong(&ok);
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
