/*
 * Turns text into mono float samples by running a speech program and reading the WAV data it
 * writes to its standard output. say() first looks in m_spoken; on a miss it runs the process,
 * parses the output with kvoReadSpokenWav(), brings it to m_sampleRate and trims the silence
 * around it. Failures on that path are thrown as std::runtime_error before anything is stored, so
 * a text that failed is spoken anew at the next call.
 */
#include "kvo_spoken_words.h"

#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace {

// Goes from the highest byte down: the bytes 22 56 (hex) give 0x5622, which is 22050. The cast to
// an unsigned byte keeps values from 0x80 up from being sign-extended. Callers make sure that at +
// size lies within the bytes.
std::uint32_t littleEndian(const QByteArray& bytes, qsizetype at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
    }
    return value;
}

// The samples between the first and the last one above the threshold, with a few milliseconds of
// lead and tail so the voice starts and ends softly.
std::vector<float> trimmed(const std::vector<float>& samples, int sampleRate) {
    constexpr float threshold = 0.02f;
    const auto loud = [](float sample) { return std::abs(sample) > threshold; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    // Nothing but silence gives an empty result, which say() reports as an error.
    if (first == samples.end()) {
        return {};
    }
    // base() of the reverse iterator points one past the last loud sample, so it already is an
    // exclusive end.
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    // A two-hundredth of a second, 5 ms: 220 samples at 44100 Hz.
    const auto margin = static_cast<std::ptrdiff_t>(sampleRate / 200);
    const auto begin = std::max(samples.begin(), first - margin);
    const auto end = std::min(samples.end(), last + margin);
    return {begin, end};
}

// Linear interpolation to the track's rate: the voice's few kilohertz need nothing finer.
std::vector<float> resampled(const std::vector<float>& samples, int from, int to) {
    // The empty case must leave here, as samples.size() - 1 below would wrap around.
    if (from == to || samples.empty()) {
        return samples;
    }
    // Counts the output positions that do not pass the last input sample. Three samples from 22050
    // to 44100 Hz give floor(2 * 2) + 1 = 5, at the positions 0, 0.5, 1, 1.5 and 2.
    const auto count =
        static_cast<std::size_t>(std::floor(static_cast<double>(samples.size() - 1) * to / from) + 1);
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double position = static_cast<double>(i) * from / to;
        const auto left = static_cast<std::size_t>(position);
        // On the last input sample there is no right neighbour, so it stands in for its own.
        const std::size_t right = std::min(left + 1, samples.size() - 1);
        const auto fraction = static_cast<float>(position - static_cast<double>(left));
        out[i] = samples[left] + fraction * (samples[right] - samples[left]);
    }
    return out;
}

} // namespace

std::vector<float> kvoReadSpokenWav(const QByteArray& wav, int& sampleRate) {
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE") {
        throw std::runtime_error("espeak-ng gave no WAV audio");
    }
    // The chunks follow the 12-byte RIFF header, each with a 4-byte id, a 4-byte size and its
    // body. Ids other than the two handled here are skipped.
    qsizetype at = 12;
    bool haveFormat = false;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const std::uint32_t size = littleEndian(wav, at + 4, 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            // Within the format chunk, offset 0 holds the coding (1 is PCM), 2 the channels, 4 the
            // sample rate and 14 the bits per sample.
            if (size < 16 || body + 16 > wav.size() || littleEndian(wav, body, 2) != 1 ||
                littleEndian(wav, body + 2, 2) != 1 || littleEndian(wav, body + 14, 2) != 16) {
                throw std::runtime_error("espeak-ng gave WAV audio other than 16-bit mono PCM");
            }
            sampleRate = static_cast<int>(littleEndian(wav, body + 4, 4));
            // A rate of zero counts as no format, because resampled() divides by it.
            haveFormat = sampleRate > 0;
        } else if (id == "data") {
            if (!haveFormat) {
                throw std::runtime_error("espeak-ng gave WAV audio without its format");
            }
            // Written to a pipe, the data's size stands for "until the end".
            const qsizetype available = (wav.size() - body) / 2;
            // The smaller of the two counts wins, so a size larger than the bytes that arrived
            // never reads past the end.
            const qsizetype count = std::min<qsizetype>(available, size / 2);
            std::vector<float> samples(static_cast<std::size_t>(count));
            for (qsizetype i = 0; i < count; ++i) {
                // The cast brings the sign back: 0xFFFF becomes -1. Dividing by 32768 then gives
                // values from -1 to just below 1.
                const auto value = static_cast<std::int16_t>(littleEndian(wav, body + 2 * i, 2));
                samples[static_cast<std::size_t>(i)] = static_cast<float>(value) / 32768.0f;
            }
            return samples;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 6.
        at = body + static_cast<qsizetype>(size) + (size & 1);
    }
    throw std::runtime_error("espeak-ng gave WAV audio without samples");
}

KvoSpokenWords::KvoSpokenWords(QString espeakProgram, int sampleRate)
    : m_program(std::move(espeakProgram)), m_sampleRate(sampleRate) {}

const std::vector<float>& KvoSpokenWords::say(const QString& text, int wordsPerMinute) {
    // The speed is part of the key, as the same text at another speed is another sound. The number
    // ends at the first space, so two different pairs never share a key.
    const QString key = QString::number(wordsPerMinute) + QLatin1Char(' ') + text;
    if (const auto it = m_spoken.constFind(key); it != m_spoken.constEnd()) {
        return *it;
    }
    QProcess espeak;
    // The arguments go as a list without a shell, so a text with spaces or quotes stays one
    // argument.
    espeak.start(m_program, {QStringLiteral("-v"), QStringLiteral("de"), QStringLiteral("-s"),
                             QString::number(wordsPerMinute), QStringLiteral("--stdout"), text});
    // Also false when the program could not be started, or is still running after 30 seconds.
    if (!espeak.waitForFinished(30000) || espeak.exitStatus() != QProcess::NormalExit ||
        espeak.exitCode() != 0) {
        throw std::runtime_error(QStringLiteral("%1 could not speak \"%2\" with its German voice: %3 %4")
                                     .arg(m_program, text, espeak.errorString(),
                                          QString::fromLocal8Bit(espeak.readAllStandardError()).trimmed())
                                     .toStdString());
    }
    int rate = 0;
    std::vector<float> samples = kvoReadSpokenWav(espeak.readAllStandardOutput(), rate);
    // Resampled first, so that the margin trimmed() keeps is counted at the track's rate.
    samples = trimmed(resampled(samples, rate, m_sampleRate), m_sampleRate);
    if (samples.empty()) {
        throw std::runtime_error(
            QStringLiteral("%1 spoke \"%2\" as silence").arg(m_program, text).toStdString());
    }
    return *m_spoken.insert(key, std::move(samples));
}
