#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

// Words spoken by espeak-ng's German voice, as mono samples at the track's sample rate with the
// silence before and after the voice cut off. Each text is spoken once and kept.
class KvoSpokenWords {
public:
    KvoSpokenWords(QString espeakProgram, int sampleRate);

    // The text spoken at the given speed (words per minute). Throws std::runtime_error when
    // espeak-ng cannot be run, has no German voice or gives no audio.
    const std::vector<float>& say(const QString& text, int wordsPerMinute);

private:
    QString m_program;
    int m_sampleRate;
    QHash<QString, std::vector<float>> m_spoken;
};

// The 16-bit mono samples of a WAV file as espeak-ng writes it to its standard output (its sizes
// may stand for "unknown"), as -1..1, with its sample rate. Throws std::runtime_error for anything
// else.
std::vector<float> kvoReadSpokenWav(const QByteArray& wav, int& sampleRate);
