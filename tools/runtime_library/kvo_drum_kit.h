#pragma once

#include <vector>

// The sounds of the built-in tracks' beat, synthesised (mono, at the given sample rate). Their noise
// comes from a fixed seed, so every build makes the same tracks.
namespace kvo_drum_kit {

std::vector<float> kick(int sampleRate);
std::vector<float> clap(int sampleRate);
// A closed hi-hat; open, it rings longer (the accent on the first count of an eight).
std::vector<float> hat(int sampleRate, bool open);
// A soft wooden tick: the seconds of a rest.
std::vector<float> tick(int sampleRate);

} // namespace kvo_drum_kit
