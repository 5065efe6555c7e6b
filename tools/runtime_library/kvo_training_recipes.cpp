/*
 * Each track is built by working out times in seconds and mixing drum sounds and spoken words into
 * a KvoTrackBuffer at those times. Because the buffer sums, words, beat and cues can be added in
 * any order, but its length must be known first. The gains only balance the sounds against each
 * other; the closing normalise sets the final level. Tempos must be above zero, since the beat
 * length is 60 divided by them.
 */
#include "kvo_training_recipes.h"

#include "kvo_drum_kit.h"
#include "kvo_track_buffer.h"

#include <QString>
#include <QStringList>

#include <cmath>

namespace {

// Counts fast enough for 160 beats per minute; cues at an easy pace.
constexpr int countSpeed = 230;
constexpr int cueSpeed = 175;
constexpr float voiceGain = 1.0f;
// About -3 dB: room for the AAC encoder, whose decoded samples overshoot the mix by a few per
// cent; a mix made up to full scale would come back clipped.
constexpr float peak = 0.708f;

// The index is the count minus one; the count-down relies on this order too.
const QStringList& countWords() {
    static const QStringList words = {
        QStringLiteral("eins"), QStringLiteral("zwei"),  QStringLiteral("drei"),   QStringLiteral("vier"),
        QStringLiteral("fünf"), QStringLiteral("sechs"), QStringLiteral("sieben"), QStringLiteral("acht"),
    };
    return words;
}

// The sounds of one track's beat.
struct Kit {
    // The sounds are synthesised once per track and then mixed in again for every hit.
    explicit Kit(int sampleRate)
        : kick(kvo_drum_kit::kick(sampleRate)), clap(kvo_drum_kit::clap(sampleRate)),
          closedHat(kvo_drum_kit::hat(sampleRate, false)), openHat(kvo_drum_kit::hat(sampleRate, true)),
          tick(kvo_drum_kit::tick(sampleRate)) {}
    std::vector<float> kick, clap, closedHat, openHat, tick;
};

// A four-on-the-floor beat from `from` for `seconds`: kick on every beat or every other one, clap
// on the others, hi-hats on the off-beats.
void addBeat(KvoTrackBuffer& track, const Kit& kit, double from, double seconds, double beat,
             bool kickOnEveryBeat) {
    // Only whole beats are played. The small tolerance keeps a quotient that rounding leaves a
    // hair under a whole number, say 59.9999999999 instead of 60, from losing its last beat.
    const auto beats = static_cast<int>(std::floor(seconds / beat + 1e-9));
    for (int i = 0; i < beats; ++i) {
        const double at = from + i * beat;
        if (kickOnEveryBeat || i % 2 == 0) {
            track.add(kit.kick, at, 0.6f);
        }
        if (i % 2 == 1) {
            track.add(kit.clap, at, 0.35f);
        }
        track.add(kit.closedHat, at + beat / 2, 0.2f);
    }
}

// "drei", "zwei", "eins" in the three seconds before `at`.
void addCountDown(KvoTrackBuffer& track, KvoSpokenWords& words, double at) {
    // Callers keep `at` at three seconds or more, as the lead-ins do, or the first words would be
    // cut at the start of the track.
    track.add(words.say(countWords().at(2), cueSpeed), at - 3.0, voiceGain);
    track.add(words.say(countWords().at(1), cueSpeed), at - 2.0, voiceGain);
    track.add(words.say(countWords().at(0), cueSpeed), at - 1.0, voiceGain);
}

} // namespace

KvoPcm kvoCountTrack(int beatsPerMinute, KvoSpokenWords& words, int sampleRate) {
    const double beat = 60.0 / beatsPerMinute;
    const double eight = 8 * beat;
    // Rounds up to whole eights lasting at least 64 s: at 160 beats per minute an eight takes 3 s,
    // which gives 22 eights or 66 s.
    const auto eights = static_cast<int>(std::ceil(64.0 / eight));
    KvoTrackBuffer track(sampleRate, eights * eight);
    const Kit kit(sampleRate);
    addBeat(track, kit, 0.0, track.seconds(), beat, false);
    for (int i = 0; i < eights * 8; ++i) {
        const double at = i * beat;
        if (i % 8 == 0) {
            track.add(kit.openHat, at, 0.3f);
        }
        track.add(words.say(countWords().at(i % 8), countSpeed), at, voiceGain);
    }
    track.normalise(peak);
    return track.toPcm();
}

KvoPcm kvoIntervalTrack(int workSeconds, int restSeconds, int rounds, int beatsPerMinute,
                        KvoSpokenWords& words, int sampleRate) {
    constexpr double leadIn = 10.0;
    constexpr double tail = 3.0;
    const double beat = 60.0 / beatsPerMinute;
    const int round = workSeconds + restSeconds;
    // The last round has no rest, so one is taken off: 8 rounds of 20 s and 10 s last 10 + 240 -
    // 10 + 3 = 243 s.
    KvoTrackBuffer track(sampleRate, leadIn + rounds * round - restSeconds + tail);
    const Kit kit(sampleRate);

    track.add(words.say(QStringLiteral("Power Intervall"), cueSpeed), 1.0, voiceGain);
    track.add(words.say(QStringLiteral("%1 Runden, %2 Sekunden Arbeit, %3 Sekunden Pause")
                            .arg(rounds)
                            .arg(workSeconds)
                            .arg(restSeconds),
                        cueSpeed),
              2.5, voiceGain);
    // Rounds start a fixed work plus rest apart, and the beat restarts with each one, so "Los"
    // falls on a kick at any tempo. The count-down into a round is added by that round itself and
    // sounds over the end of the rest before it.
    for (int r = 0; r < rounds; ++r) {
        const double start = leadIn + r * round;
        const double stop = start + workSeconds;
        addCountDown(track, words, start);
        track.add(words.say(QStringLiteral("Los"), cueSpeed), start, voiceGain);
        addBeat(track, kit, start, workSeconds, beat, true);
        addCountDown(track, words, stop);
        // Leaving here skips the rest after the last work, and means that `left` below is at least
        // 1.
        if (r + 1 == rounds) {
            track.add(words.say(QStringLiteral("Geschafft"), cueSpeed), stop, voiceGain);
            break;
        }
        track.add(words.say(QStringLiteral("Pause"), cueSpeed), stop, voiceGain);
        const int left = rounds - r - 1;
        const QString remaining =
            left == 1 ? QStringLiteral("letzte Runde") : QStringLiteral("noch %1 Runden").arg(left);
        track.add(words.say(remaining, cueSpeed), stop + 1.2, voiceGain);
        // Ticks fall strictly inside the rest: for 10 s they sound at 1 to 9, leaving second 0 to
        // "Pause" and second 10 to the next "Los".
        for (int s = 1; s < restSeconds; ++s) {
            track.add(kit.tick, stop + s, 0.3f);
        }
    }
    track.normalise(peak);
    return track.toPcm();
}

KvoPcm kvoUpDownTrack(int phaseSeconds, int cycles, int beatsPerMinute, KvoSpokenWords& words,
                      int sampleRate) {
    constexpr double leadIn = 8.0;
    constexpr double tail = 3.0;
    const double beat = 60.0 / beatsPerMinute;
    const double moving = 2.0 * phaseSeconds * cycles;
    KvoTrackBuffer track(sampleRate, leadIn + moving + tail);
    const Kit kit(sampleRate);

    track.add(words.say(QStringLiteral("Kraft Ausdauer"), cueSpeed), 1.0, voiceGain);
    // A single arg call fills both %1 places.
    track.add(words.say(QStringLiteral("%1 Sekunden runter, %1 Sekunden hoch").arg(phaseSeconds), cueSpeed),
              2.5, voiceGain);
    addCountDown(track, words, leadIn);
    // One unbroken beat runs through all phases, so a change of direction lands on a kick only if
    // a phase holds whole beats: 4 s at 120 beats per minute is 8 beats, at 100 it is 6.67.
    addBeat(track, kit, leadIn, moving, beat, true);
    // A cycle is two phases, the even ones down and the odd ones up.
    for (int phase = 0; phase < 2 * cycles; ++phase) {
        const double at = leadIn + phase * phaseSeconds;
        track.add(kit.openHat, at, 0.3f);
        track.add(words.say(phase % 2 == 0 ? QStringLiteral("runter") : QStringLiteral("hoch"), cueSpeed), at,
                  voiceGain);
    }
    // This word starts where the beat ends and has to fit in the tail, as the buffer drops what
    // runs past its end.
    track.add(words.say(QStringLiteral("Geschafft"), cueSpeed), leadIn + moving, voiceGain);
    track.normalise(peak);
    return track.toPcm();
}
