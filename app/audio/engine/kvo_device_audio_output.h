#pragma once

#include "audio/engine/kvo_audio_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QThread>

#include <atomic>
#include <memory>

// The system's default output device through QAudioSink, fed from a dedicated audio thread that
// mixes a few milliseconds at a time into a small sink buffer; a busy UI thread never delays it.
// Without a device, or when the device cannot be opened or fails, the mix goes on silently in
// real time (positions still advance) and the log says so once.
class KvoDeviceAudioOutput final : public KvoAudioOutput {
    Q_OBJECT
public:
    static constexpr int kDefaultBufferMs = 40;

    // The system's default output device.
    explicit KvoDeviceAudioOutput(int bufferMs = kDefaultBufferMs, QObject* parent = nullptr);
    // The given device; a null device plays silently.
    KvoDeviceAudioOutput(const QAudioDevice& device, int bufferMs, QObject* parent = nullptr);
    ~KvoDeviceAudioOutput() override;

    KvoAudioFormat format() const override { return m_format; }
    void start(KvoAudioMixer& mixer) override;
    void stop() override;
    void wake() override;
    bool hasDevice() const override;
    int bufferMs() const override { return m_bufferMs; }

    // Audio written to the sink and not yet heard, in ms, as of the audio thread's last look.
    double queuedMs() const;

private:
    class Worker;

    const int m_bufferMs;
    QAudioDevice m_device;
    QAudioFormat m_sinkFormat;
    KvoAudioFormat m_format;
    QThread m_thread;
    Worker* m_worker = nullptr;
};
