#pragma once

#include "audio/engine/kvo_audio_output.h"
#include "audio/engine/kvo_virtual_sink.h"

#include <atomic>
#include <cstdint>
#include <memory>

// An output without a device whose clock moves only when advance() is called: the engine runs
// exactly as with a device, on the thread this object lives on, and positions follow the
// virtual clock. `bufferMs` models the queue of a device (0: what is mixed is heard at once).
class KvoNullAudioOutput final : public KvoAudioOutput {
    Q_OBJECT
public:
    explicit KvoNullAudioOutput(KvoAudioFormat format = {}, int bufferMs = 0, QObject* parent = nullptr);
    ~KvoNullAudioOutput() override;

    KvoAudioFormat format() const override { return m_format; }
    void start(KvoAudioMixer& mixer) override;
    void stop() override;
    void wake() override;
    bool hasDevice() const override { return false; }
    int bufferMs() const override { return m_bufferMs; }

    // Lets time pass on the virtual clock: mixes it, hears it and reports positions.
    void advance(std::int64_t ms) { advanceMicros(ms * 1000); }
    void advanceMicros(std::int64_t micros);

private:
    void applyCommands();

    const KvoAudioFormat m_format;
    const int m_bufferMs;
    std::unique_ptr<KvoVirtualSink> m_sink;
    std::atomic<bool> m_wakePending{false};
};
