#pragma once

#include "audio/engine/kvo_audio_format.h"

#include <QObject>

#include <functional>

class KvoAudioMixer;

// Where the mix goes: pulls rendered blocks from the mixer on the output's mixing thread, tells
// the mixer which frame is being heard, and applies posted commands when woken.
class KvoAudioOutput : public QObject {
    Q_OBJECT
public:
    // Receives every block handed to the sink, on the mixing thread (measurements and tests).
    using BlockTap = std::function<void(const float* interleaved, int frames)>;

    using QObject::QObject;
    ~KvoAudioOutput() override = default;

    // The format the mixer and every source must have.
    virtual KvoAudioFormat format() const = 0;
    // Starts pulling from the mixer; the mixer must stay alive until stop() returned.
    virtual void start(KvoAudioMixer& mixer) = 0;
    // Stops pulling; after it returns the mixer is not touched again.
    virtual void stop() = 0;
    // Thread-safe: apply the mixer's waiting commands soon.
    virtual void wake() = 0;
    // True while a real device plays the mix (false for the null output and after a fallback).
    virtual bool hasDevice() const = 0;
    // The sink's buffer: how far the mix runs ahead of what is heard, in ms.
    virtual int bufferMs() const = 0;

    // Set before start().
    void setBlockTap(BlockTap tap) { m_tap = std::move(tap); }

protected:
    const BlockTap& blockTap() const { return m_tap; }

private:
    BlockTap m_tap;
};
