#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

// The rules of the audio-sync delay: the milliseconds by which the shown playback position lags
// while playing, 0 to 2000, and the controls that set it.

// The delay clamped to 0..2000 ms.
int kvoClampAnalyzerDelayMs(std::int64_t delayMs);

// The value the stepper's digits field commits: its trimmed text as an integer, or the current
// value when it does not parse (an empty field); clamped.
int kvoAnalyzerDelayFromText(const QString& text, int currentMs);

// The stepper's minus buttons work above 0, its plus buttons below 2000.
bool kvoAnalyzerDelayCanDecrease(int valueMs);
bool kvoAnalyzerDelayCanIncrease(int valueMs);

// The preset chips of the audio-sync dialog in their order, and a chip's label.
QList<int> kvoAnalyzerDelayPresets();
QString kvoAnalyzerDelayPresetLabel(int presetMs);

// The rules above for the stepper and the audio-sync dialog. Stateless: one per engine.
class KvoAnalyzerDelayRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE int clamp(double delayMs) const;
    Q_INVOKABLE int fromText(const QString& text, int currentMs) const;
    Q_INVOKABLE bool canDecrease(int valueMs) const { return kvoAnalyzerDelayCanDecrease(valueMs); }
    Q_INVOKABLE bool canIncrease(int valueMs) const { return kvoAnalyzerDelayCanIncrease(valueMs); }
    // [{value, label}] in the chips' order.
    Q_INVOKABLE QVariantList presets() const;
};
