#pragma once

#include "audio/engine/kvo_pcm.h"
#include "kvo_spoken_words.h"

// The tracks of the runtime folder's built-in library, made from the drum kit and spoken words.
// All are mono at the given sample rate.

// A count track: "eins" to "acht" on the beats over kick, clap and hi-hats, the first count of
// every eight with an open hi-hat. It holds whole eights only, about a minute of them, so that it
// repeats in time.
KvoPcm kvoCountTrack(int beatsPerMinute, KvoSpokenWords& words, int sampleRate);

// An interval session: a lead-in with a count-down, then rounds of work over a beat ("Los", the
// last three seconds counted down) and rest with a soft tick each second ("Pause", how many rounds
// remain, counted down into the next round), and "Geschafft" after the last work.
KvoPcm kvoIntervalTrack(int workSeconds, int restSeconds, int rounds, int beatsPerMinute,
                        KvoSpokenWords& words, int sampleRate);

// A steady up and down: after a lead-in, "runter" and "hoch" take turns every phase over a steady
// beat, a kick on every beat, for the given number of down-and-up cycles; then "Geschafft".
KvoPcm kvoUpDownTrack(int phaseSeconds, int cycles, int beatsPerMinute, KvoSpokenWords& words,
                      int sampleRate);
