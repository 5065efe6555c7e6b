#pragma once

#include <QList>
#include <QString>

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
