#include "kvo_ffmpeg_decode.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <new>

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct SwrFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

// Frames reserved beyond a header's estimate (see StreamDecoder::setUpResampler).
constexpr std::int64_t kEstimateSlackFrames = 4096;
// Beyond this a whole decode's buffer grows as data arrives instead of being reserved from a
// header's estimate (a streamed decode reserves by its own rule, see KvoPcmStream).
constexpr double kMaxReservedSeconds = 20.0 * 60.0;

// The part of an estimate a whole decode reserves up front.
std::size_t reservedFrames(KvoAudioFormat format, std::int64_t estimatedFrames) {
    const auto most = static_cast<std::int64_t>(kMaxReservedSeconds * format.sampleRate) + kEstimateSlackFrames;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(estimatedFrames, 0, most));
}
// The longest length taken from a header.
constexpr double kMaxStatedSeconds = 24.0 * 60.0 * 60.0;
// The longest silence a time stamp may ask for before a block; a larger gap is a damaged stream.
constexpr double kMaxSilenceGapSeconds = 60.0 * 60.0;

QString avErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

KvoDecodeFailure missing(const QString& path) {
    return {KvoAudioErrorKind::missing, QStringLiteral("Audiodatei nicht gefunden: %1").arg(path),
            KvoDecodeStage::open, AVERROR(ENOENT)};
}
KvoDecodeFailure unreadable(const QString& path, const QString& detail, KvoDecodeStage stage, int status) {
    QString text = QStringLiteral("Audiodatei konnte nicht gelesen werden: %1").arg(path);
    if (!detail.isEmpty()) {
        text += QStringLiteral(" (%1)").arg(detail);
    }
    return {KvoAudioErrorKind::unreadable, text, stage, status};
}
KvoDecodeFailure undecodable(const QString& path, const QString& detail, KvoDecodeStage stage, int status) {
    return {KvoAudioErrorKind::undecodable,
            QStringLiteral("Audiodatei konnte nicht dekodiert werden: %1 (%2)").arg(path, detail), stage,
            status};
}
KvoDecodeFailure undecodable(const QString& path, int status, KvoDecodeStage stage) {
    return undecodable(path, avErrorText(status), stage, status);
}
KvoDecodeFailure noMemory(const QString& path, KvoDecodeStage stage) {
    return undecodable(path, QStringLiteral("kein Speicher"), stage, AVERROR(ENOMEM));
}
KvoDecodeFailure cancelled(const QString& path) {
    return {KvoAudioErrorKind::cancelled, QStringLiteral("Dekodieren abgebrochen: %1").arg(path),
            KvoDecodeStage::read, AVERROR_EXIT};
}

int interruptCallback(void* opaque) {
    return static_cast<const KvoCancelToken*>(opaque)->isCancelled() ? 1 : 0;
}

// Receives the converted audio of one decode.
class DecodeTarget {
public:
    virtual ~DecodeTarget() = default;
    // Called once before the first block, with the format of the blocks and an estimate of the
    // number of frames (0 when unknown); `guessed` when the file does not state it (FFmpeg
    // estimated it from the bit rate).
    virtual void begin(KvoAudioFormat format, std::int64_t estimatedFrames, bool guessed) = 0;
    virtual void consume(const float* samples, int frames) = 0;
    // A target that may ask for the decode to go on elsewhere (a window, see KvoPcmStream): the
    // frame to go on at, asked between packets.
    virtual std::optional<std::int64_t> restartRequest() { return std::nullopt; }
    // The blocks from now on start at `frame`.
    virtual void beginSegment(std::int64_t /*frame*/) {}
    // The file ended after `frames` frames (`decoded`: since the last restart anything was decoded;
    // else the count is where the decode was before it): true when the decode is to go on elsewhere.
    virtual bool reachedEnd(std::int64_t /*frames*/, bool /*decoded*/) { return false; }
    // The decode is not wanted any more.
    virtual bool stopped() const { return false; }
};

// One decode of the first audio stream of a file into interleaved float blocks.
class StreamDecoder {
public:
    // A rate or channel count of 0 keeps the source's. With placeByTimestamps the decoded frames
    // are placed on the stream's time line (kvoDecodeFileForAnalyzer); otherwise they follow on.
    StreamDecoder(const QString& path, int rate, int channels, const KvoCancelToken& cancel,
                  DecodeTarget& target, bool placeByTimestamps = false)
        : m_path(path), m_rate(rate), m_channels(channels), m_cancel(cancel), m_target(target),
          m_placeByTimestamps(placeByTimestamps) {}

    ~StreamDecoder() { av_channel_layout_uninit(&m_outLayout); }

    std::optional<KvoDecodeFailure> run() {
        if (auto failure = checkFile()) {
            return failure;
        }
        if (auto failure = open()) {
            return failure;
        }
        return decodeAll();
    }

private:
    std::optional<KvoDecodeFailure> checkFile() const {
        const QFileInfo info(m_path);
        if (m_path.isEmpty() || !info.exists()) {
            return missing(m_path);
        }
        if (!info.isFile()) {
            return unreadable(m_path, QStringLiteral("keine Datei"), KvoDecodeStage::open, AVERROR(EISDIR));
        }
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly)) {
            return unreadable(m_path, file.errorString(), KvoDecodeStage::open, AVERROR(EACCES));
        }
        return std::nullopt;
    }

    std::optional<KvoDecodeFailure> open() {
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw) {
            return noMemory(m_path, KvoDecodeStage::open);
        }
        raw->interrupt_callback.callback = &interruptCallback;
        raw->interrupt_callback.opaque = const_cast<KvoCancelToken*>(&m_cancel);
        AVDictionary* options = nullptr;
        // Only the local file itself: no playlists or references that reach other files or the network.
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const QByteArray url = "file:" + QFileInfo(m_path).absoluteFilePath().toUtf8();
        int result = avformat_open_input(&raw, url.constData(), nullptr, &options);
        av_dict_free(&options);
        if (result < 0) {
            if (m_cancel.isCancelled()) {
                return cancelled(m_path);
            }
            if (result == AVERROR(ENOENT)) {
                return missing(m_path);
            }
            if (result == AVERROR(EACCES) || result == AVERROR(EIO)) {
                return unreadable(m_path, avErrorText(result), KvoDecodeStage::open, result);
            }
            return undecodable(m_path, result, KvoDecodeStage::open);
        }
        m_format.reset(raw);
        result = avformat_find_stream_info(m_format.get(), nullptr);
        if (m_cancel.isCancelled()) {
            return cancelled(m_path);
        }
        if (result < 0) {
            return undecodable(m_path, result, KvoDecodeStage::open);
        }
        for (unsigned i = 0; i < m_format->nb_streams; ++i) {
            if (m_stream < 0 && m_format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                m_stream = static_cast<int>(i);
            } else {
                m_format->streams[i]->discard = AVDISCARD_ALL;
            }
        }
        if (m_stream < 0) {
            return undecodable(m_path, QStringLiteral("keine Tonspur"), KvoDecodeStage::open,
                               AVERROR_STREAM_NOT_FOUND);
        }
        AVStream* stream = m_format->streams[m_stream];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) {
            return undecodable(m_path,
                               QStringLiteral("kein Decoder für %1")
                                   .arg(QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id))),
                               KvoDecodeStage::setup, AVERROR_DECODER_NOT_FOUND);
        }
        m_codec.reset(avcodec_alloc_context3(codec));
        if (!m_codec) {
            return noMemory(m_path, KvoDecodeStage::setup);
        }
        result = avcodec_parameters_to_context(m_codec.get(), stream->codecpar);
        if (result >= 0) {
            m_codec->pkt_timebase = stream->time_base;
            m_codec->thread_count = 1;
            result = avcodec_open2(m_codec.get(), codec, nullptr);
        }
        if (result < 0) {
            return undecodable(m_path, result, KvoDecodeStage::setup);
        }
        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE && stream->time_base.den > 0) {
            m_estimatedSeconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
            // MP4 states the exact length of the track (its edit list excludes the encoder's
            // padding), but the decoder still outputs the last frame whole.
            if (QByteArray(m_format->iformat->name).startsWith("mov,")) {
                m_exactSeconds = m_estimatedSeconds;
            }
        } else if (m_format->duration > 0) {
            m_estimatedSeconds = static_cast<double>(m_format->duration) / AV_TIME_BASE;
        }
        // A length from the bit rate is a guess: an MP3 without a table of contents, or joined
        // parts of other bit rates (FFmpeg says "using bitrate for duration").
        m_lengthGuessed = m_format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
        return std::nullopt;
    }

    std::optional<KvoDecodeFailure> decodeAll() {
        std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
        if (!packet || !m_frame) {
            return noMemory(m_path, KvoDecodeStage::setup);
        }
        for (;;) {
            if (m_cancel.isCancelled() || m_target.stopped()) {
                return cancelled(m_path);
            }
            if (const std::optional<std::int64_t> restart = m_target.restartRequest()) {
                if (auto failure = restartAt(*restart)) {
                    return failure;
                }
                continue;
            }
            const int read = av_read_frame(m_format.get(), packet.get());
            if (read < 0) {
                if (m_cancel.isCancelled()) {
                    return cancelled(m_path);
                }
                if (read == AVERROR(EIO)) {
                    return unreadable(m_path, avErrorText(read), KvoDecodeStage::read, read);
                }
                // The end of the file, or data past which nothing can be read: decode what came.
                if (auto failure = drain()) {
                    return failure;
                }
                if (m_target.reachedEnd(m_outPosition, !m_positionPending)) {
                    continue;
                }
                return std::nullopt;
            }
            if (packet->stream_index != m_stream) {
                av_packet_unref(packet.get());
                continue;
            }
            const int sent = avcodec_send_packet(m_codec.get(), packet.get());
            av_packet_unref(packet.get());
            // A damaged packet is skipped, as players do; the rest of the file still plays.
            if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
                return undecodable(m_path, sent, KvoDecodeStage::read);
            }
            if (auto failure = receiveFrames()) {
                return failure;
            }
        }
    }

    // The decoder's and the resampler's last frames, at the end of the file.
    std::optional<KvoDecodeFailure> drain() {
        avcodec_send_packet(m_codec.get(), nullptr);
        if (auto failure = receiveFrames()) {
            return failure;
        }
        if (auto failure = flushResampler()) {
            return failure;
        }
        if (m_framesOut == 0) {
            return undecodable(m_path, QStringLiteral("keine Audiodaten"), KvoDecodeStage::noAudio, 0);
        }
        return std::nullopt;
    }

    // Goes on decoding at output frame `frame`: seeks a little before it (an MP3 frame needs the one
    // before it) and drops what comes before the frame. A file that cannot seek is read from its
    // start again.
    std::optional<KvoDecodeFailure> restartAt(std::int64_t frame) {
        const AVStream* stream = m_format->streams[m_stream];
        const int rate = m_outFormat.sampleRate > 0 ? m_outFormat.sampleRate : 1;
        const std::int64_t lead = std::max<std::int64_t>(0, frame - rate / 5);
        // Placed blocks count their frames from the stream's time 0, others from the first frame.
        const std::int64_t origin = m_placeByTimestamps ? 0 : m_firstStamp;
        const std::int64_t stamp = origin + av_rescale_q(lead, AVRational{1, rate}, stream->time_base);
        int result = av_seek_frame(m_format.get(), m_stream, stamp, AVSEEK_FLAG_BACKWARD);
        if (result < 0) {
            result = av_seek_frame(m_format.get(), -1, 0, AVSEEK_FLAG_BYTE);
        }
        if (result < 0) {
            return undecodable(m_path, result, KvoDecodeStage::read);
        }
        avcodec_flush_buffers(m_codec.get());
        // What the resampler still holds belongs to the old place.
        m_swr.reset();
        m_restartFrame = frame;
        m_positionPending = true;
        m_target.beginSegment(frame);
        return std::nullopt;
    }

    std::optional<KvoDecodeFailure> receiveFrames() {
        for (;;) {
            const int received = avcodec_receive_frame(m_codec.get(), m_frame.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                return std::nullopt;
            }
            if (received == AVERROR_INVALIDDATA) {
                continue;
            }
            if (received < 0) {
                return undecodable(m_path, received, KvoDecodeStage::read);
            }
            auto failure = convert(m_frame.get());
            av_frame_unref(m_frame.get());
            if (failure) {
                return failure;
            }
        }
    }

    std::optional<KvoDecodeFailure> convert(const AVFrame* frame) {
        if (frame->nb_samples <= 0 || frame->sample_rate <= 0) {
            return std::nullopt;
        }
        const std::int64_t stamp = frame->best_effort_timestamp;
        bool restarted = false;
        if (!m_stamped) {
            // Output frame 0: the time line of a restart is counted from here.
            m_stamped = true;
            m_firstStamp = stamp != AV_NOPTS_VALUE ? stamp : 0;
        } else if (m_positionPending) {
            // The first frame after a restart: where it lies (where it was asked for without a stamp).
            m_positionPending = false;
            restarted = true;
            if (m_placeByTimestamps) {
                m_outPosition = stamp != AV_NOPTS_VALUE ? placedStart(stamp, m_outFormat.sampleRate) : m_restartFrame;
            } else {
                m_outPosition =
                    stamp != AV_NOPTS_VALUE
                        ? av_rescale_q_rnd(stamp - m_firstStamp, m_format->streams[m_stream]->time_base,
                                           AVRational{1, m_outFormat.sampleRate},
                                           static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX))
                        : m_restartFrame;
            }
        }
        AVChannelLayout inLayout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0) {
            const int count = frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels
                                                               : m_codec->ch_layout.nb_channels;
            if (count <= 0) {
                return undecodable(m_path, QStringLiteral("unbekannte Kanalzahl"), KvoDecodeStage::format,
                                   AVERROR_INVALIDDATA);
            }
            av_channel_layout_default(&inLayout, count);
        } else if (av_channel_layout_copy(&inLayout, &frame->ch_layout) < 0) {
            return noMemory(m_path, KvoDecodeStage::setup);
        }
        std::optional<KvoDecodeFailure> failure;
        const bool changed = !m_swr || frame->format != m_inFormat || frame->sample_rate != m_inRate ||
                             av_channel_layout_compare(&inLayout, &m_inLayout) != 0;
        if (m_inRate > 0 && frame->sample_rate != m_inRate) {
            // The placed length is counted in frames of the source's rate.
            m_placedFrames = av_rescale(m_placedFrames, frame->sample_rate, m_inRate);
        }
        if (restarted && m_placeByTimestamps) {
            // The time line goes on where this frame lies, not where the old place ended.
            m_placedFrames = stamp != AV_NOPTS_VALUE
                                 ? placedStart(stamp, frame->sample_rate)
                                 : av_rescale(m_restartFrame, frame->sample_rate, m_outFormat.sampleRate);
        }
        if (changed) {
            failure = flushResampler();
            if (!failure) {
                failure = setUpResampler(frame, inLayout);
            }
        }
        av_channel_layout_uninit(&inLayout);
        if (failure) {
            return failure;
        }
        const auto** input = const_cast<const std::uint8_t**>(frame->extended_data);
        int inputFrames = frame->nb_samples;
        std::vector<const std::uint8_t*> shifted;
        if (m_placeByTimestamps) {
            std::int64_t skip = 0;
            if (auto placeFailure = place(frame, skip)) {
                return placeFailure;
            }
            if (skip >= inputFrames) {
                return std::nullopt;
            }
            if (skip > 0) {
                shifted = shiftedInput(frame, static_cast<int>(skip));
                input = shifted.data();
                inputFrames -= static_cast<int>(skip);
            }
            m_placedFrames += inputFrames;
        }
        const int capacity = swr_get_out_samples(m_swr.get(), inputFrames);
        return deliver(capacity, input, inputFrames);
    }

    // Where a decoded frame lies on the stream's time line, in frames of its rate: its time stamp
    // rounded to the nearest frame (0 for a stamp of 0 or less); without a stamp it follows on.
    // A start beyond the audio so far is filled with silence; `skip` receives the number of the
    // frame's leading frames that overlap audio already placed.
    std::optional<KvoDecodeFailure> place(const AVFrame* frame, std::int64_t& skip) {
        const std::int64_t stamp = frame->best_effort_timestamp;
        if (stamp == AV_NOPTS_VALUE) {
            skip = 0;
            return std::nullopt;
        }
        const std::int64_t start = placedStart(stamp, frame->sample_rate);
        if (start > m_placedFrames) {
            // A damaged stamp must not make the decode fill the memory with silence.
            if (start - m_placedFrames >
                static_cast<std::int64_t>(kMaxSilenceGapSeconds * frame->sample_rate)) {
                return undecodable(m_path, QStringLiteral("Zeitstempel außerhalb der Tonspur"),
                                   KvoDecodeStage::read, AVERROR_INVALIDDATA);
            }
            const int injected = swr_inject_silence(m_swr.get(), static_cast<int>(start - m_placedFrames));
            if (injected < 0) {
                return undecodable(m_path, injected, KvoDecodeStage::read);
            }
            m_placedFrames = start;
        }
        skip = m_placedFrames - start;
        return std::nullopt;
    }

    // A stamp on the time line of placed frames at `rate`: rounded to the nearest frame, 0 for a
    // stamp of 0 or less.
    std::int64_t placedStart(std::int64_t stamp, int rate) const {
        return stamp <= 0 ? 0
                          : av_rescale_q_rnd(stamp, m_format->streams[m_stream]->time_base, AVRational{1, rate},
                                             static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    }

    // The frame's sample pointers advanced past its first `skip` frames.
    static std::vector<const std::uint8_t*> shiftedInput(const AVFrame* frame, int skip) {
        const auto format = static_cast<AVSampleFormat>(frame->format);
        const int bytes = av_get_bytes_per_sample(format);
        const int channels = std::max(1, frame->ch_layout.nb_channels);
        std::vector<const std::uint8_t*> shifted;
        if (av_sample_fmt_is_planar(format)) {
            for (int c = 0; c < channels; ++c) {
                shifted.push_back(frame->extended_data[c] + static_cast<std::ptrdiff_t>(skip) * bytes);
            }
        } else {
            shifted.push_back(frame->extended_data[0] + static_cast<std::ptrdiff_t>(skip) * bytes * channels);
        }
        return shifted;
    }

    std::optional<KvoDecodeFailure> setUpResampler(const AVFrame* frame, AVChannelLayout& inLayout) {
        if (!m_began) {
            const int outRate = m_rate > 0 ? m_rate : frame->sample_rate;
            if (m_channels > 0) {
                av_channel_layout_default(&m_outLayout, m_channels);
            } else if (av_channel_layout_copy(&m_outLayout, &inLayout) < 0) {
                return noMemory(m_path, KvoDecodeStage::setup);
            }
            m_outFormat = KvoAudioFormat{outRate, m_outLayout.nb_channels};
            if (m_exactSeconds > 0) {
                m_frameLimit = std::llround(m_exactSeconds * outRate);
            }
            // The whole length the file states: a streamed decode tells it as the duration at once.
            // (A damaged header may state anything; no track is longer than a day.)
            const double seconds = std::min(m_estimatedSeconds, kMaxStatedSeconds);
            m_target.begin(m_outFormat,
                           seconds > 0 ? static_cast<std::int64_t>(seconds * outRate) + kEstimateSlackFrames : 0,
                           m_lengthGuessed);
            m_began = true;
        }
        SwrContext* raw = nullptr;
        int result =
            swr_alloc_set_opts2(&raw, &m_outLayout, AV_SAMPLE_FMT_FLT, m_outFormat.sampleRate, &inLayout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        m_swr.reset(raw);
        if (result >= 0) {
            result = swr_init(m_swr.get());
        }
        if (result < 0) {
            m_swr.reset();
            return undecodable(m_path, result, KvoDecodeStage::setup);
        }
        m_inFormat = frame->format;
        m_inRate = frame->sample_rate;
        av_channel_layout_uninit(&m_inLayout);
        av_channel_layout_copy(&m_inLayout, &inLayout);
        return std::nullopt;
    }

    std::optional<KvoDecodeFailure> flushResampler() {
        if (!m_swr) {
            return std::nullopt;
        }
        auto failure = deliver(swr_get_out_samples(m_swr.get(), 0), nullptr, 0);
        m_swr.reset();
        return failure;
    }

    std::optional<KvoDecodeFailure> deliver(int capacity, const std::uint8_t** input, int inputFrames) {
        if (capacity <= 0) {
            return std::nullopt;
        }
        m_block.resize(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(m_outFormat.channels));
        auto* out = reinterpret_cast<std::uint8_t*>(m_block.data());
        const int converted = swr_convert(m_swr.get(), &out, capacity, input, inputFrames);
        if (converted < 0) {
            return undecodable(m_path, converted, KvoDecodeStage::read);
        }
        const std::int64_t room =
            m_frameLimit > 0 ? std::max<std::int64_t>(0, m_frameLimit - m_outPosition) : converted;
        const auto usable = static_cast<int>(std::min<std::int64_t>(converted, room));
        int skip = 0;
        if (m_restartFrame >= 0 && usable > 0) {
            skip = static_cast<int>(std::clamp<std::int64_t>(m_restartFrame - m_outPosition, 0, usable));
            if (skip < usable) {
                // The asked-for frame is reached; a seek that landed after it leaves a short gap
                // of silence.
                fillUpTo(m_outPosition);
                m_restartFrame = -1;
            }
        }
        if (usable > skip) {
            m_target.consume(m_block.data() + static_cast<std::ptrdiff_t>(skip) * m_outFormat.channels,
                             usable - skip);
            m_framesOut += usable - skip;
        }
        m_outPosition += usable;
        return std::nullopt;
    }

    // Silence from the frame a restart asked for up to `position` (a second at most; a seek that
    // far off places the audio at the asked-for frame). Placed frames keep their time line: up to
    // the longest gap a time stamp may ask for. A seek that landed before the frame needs none: the
    // frames before it were dropped, and `position` stays where the decode really is.
    void fillUpTo(std::int64_t position) {
        std::int64_t gap = position - m_restartFrame;
        const double mostSeconds = m_placeByTimestamps ? kMaxSilenceGapSeconds : 1.0;
        if (gap <= 0 || gap > static_cast<std::int64_t>(mostSeconds * m_outFormat.sampleRate)) {
            return;
        }
        const std::vector<float> silence(static_cast<std::size_t>(std::min<std::int64_t>(gap, 4096)) *
                                             static_cast<std::size_t>(m_outFormat.channels),
                                         0.0f);
        while (gap > 0) {
            const auto count = static_cast<int>(std::min<std::int64_t>(gap, 4096));
            m_target.consume(silence.data(), count);
            gap -= count;
        }
    }

    const QString m_path;
    const int m_rate;
    const int m_channels;
    const KvoCancelToken& m_cancel;
    DecodeTarget& m_target;
    const bool m_placeByTimestamps;
    std::int64_t m_placedFrames = 0; // frames on the time line so far, at the source's rate

    std::unique_ptr<AVFormatContext, FormatCloser> m_format;
    std::unique_ptr<AVCodecContext, CodecFreer> m_codec;
    std::unique_ptr<AVFrame, FrameFreer> m_frame;
    std::unique_ptr<SwrContext, SwrFreer> m_swr;
    int m_stream = -1;
    double m_estimatedSeconds = 0;
    double m_exactSeconds = 0;
    bool m_lengthGuessed = false;
    std::int64_t m_frameLimit = 0;

    int m_inFormat = -1;
    int m_inRate = 0;
    AVChannelLayout m_inLayout{};
    AVChannelLayout m_outLayout{};
    KvoAudioFormat m_outFormat;
    bool m_began = false;
    std::vector<float> m_block;
    std::int64_t m_framesOut = 0;
    // The output frame the next converted frame lies at.
    std::int64_t m_outPosition = 0;
    // The stamp of the first decoded frame (output frame 0), in the stream's time base.
    std::int64_t m_firstStamp = 0;
    bool m_stamped = false;
    // After a restart: the frame asked for (frames before it are dropped; -1 once reached), and
    // whether the position of the next decoded frame is still to be read from its stamp.
    std::int64_t m_restartFrame = -1;
    bool m_positionPending = false;

public:
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;
};

// Runs one decode; a failed allocation is a failure of this file, never of the process.
std::optional<KvoDecodeFailure> decodeInto(const QString& path, int rate, int channels,
                                           const KvoCancelToken& cancel, DecodeTarget& target,
                                           bool placeByTimestamps = false) {
    try {
        StreamDecoder decoder(path, rate, channels, cancel, target, placeByTimestamps);
        return decoder.run();
    } catch (const std::bad_alloc&) {
        return undecodable(path, QStringLiteral("nicht genug Arbeitsspeicher"), KvoDecodeStage::read,
                           AVERROR(ENOMEM));
    }
}

class PcmTarget final : public DecodeTarget {
public:
    void begin(KvoAudioFormat format, std::int64_t estimatedFrames, bool /*guessed*/) override {
        pcm->format = format;
        pcm->samples.reserve(reservedFrames(format, estimatedFrames) * static_cast<std::size_t>(format.channels));
    }
    void consume(const float* samples, int frames) override {
        const std::size_t count =
            static_cast<std::size_t>(frames) * static_cast<std::size_t>(pcm->format.channels);
        const std::size_t start = pcm->samples.size();
        pcm->samples.insert(pcm->samples.end(), samples, samples + count);
        // Float codecs can carry NaN or infinities; the mix must never see them.
        for (std::size_t i = start; i < pcm->samples.size(); ++i) {
            if (!std::isfinite(pcm->samples[i])) {
                pcm->samples[i] = 0.0f;
            }
        }
    }
    std::shared_ptr<KvoPcm> pcm = std::make_shared<KvoPcm>();
};

// The length of the first audio stream of a file in frames at `rate`, from the time stamps of its
// packets, read without decoding them (0 when it cannot be told or `stop` held).
std::int64_t scannedLengthFrames(const QString& path, int rate, const KvoCancelToken& cancel,
                                 const std::function<bool()>& stop) {
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw || rate <= 0) {
        avformat_free_context(raw);
        return 0;
    }
    raw->interrupt_callback.callback = &interruptCallback;
    raw->interrupt_callback.opaque = const_cast<KvoCancelToken*>(&cancel);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = "file:" + QFileInfo(path).absoluteFilePath().toUtf8();
    const int opened = avformat_open_input(&raw, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return 0;
    }
    const std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) {
        return 0;
    }
    int index = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (index < 0 && format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            index = static_cast<int>(i);
        } else {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (index < 0 || !packet) {
        return 0;
    }
    std::int64_t first = AV_NOPTS_VALUE;
    std::int64_t end = AV_NOPTS_VALUE;
    std::int64_t summed = 0;
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            const std::int64_t duration = std::max<std::int64_t>(0, packet->duration);
            summed += duration;
            if (packet->pts != AV_NOPTS_VALUE) {
                first = first == AV_NOPTS_VALUE ? packet->pts : std::min(first, packet->pts);
                end = end == AV_NOPTS_VALUE ? packet->pts + duration : std::max(end, packet->pts + duration);
            }
        }
        av_packet_unref(packet.get());
        if (cancel.isCancelled() || stop()) {
            return 0;
        }
    }
    const std::int64_t stamps = end != AV_NOPTS_VALUE ? end - first : summed;
    const double seconds = static_cast<double>(stamps) * av_q2d(format->streams[index]->time_base);
    return seconds > 0 ? static_cast<std::int64_t>(std::min(seconds, kMaxStatedSeconds) * rate) : 0;
}

class StreamTarget final : public DecodeTarget {
public:
    StreamTarget(KvoPcmStream& stream, const QString& path, const KvoCancelToken& cancel)
        : m_stream(stream), m_path(path), m_cancel(cancel) {}
    void begin(KvoAudioFormat format, std::int64_t estimatedFrames, bool guessed) override {
        m_stream.begin(format, std::max<std::int64_t>(0, estimatedFrames - kEstimateSlackFrames), guessed);
    }
    void consume(const float* samples, int frames) override {
        m_stream.append(samples, frames);
        if (m_stream.lengthWanted()) {
            // The decode outgrew the length the file states, or that length was guessed: the real
            // one is read from its packets (the reader is still far behind, within what was decoded).
            scanLength();
        }
    }
    std::optional<std::int64_t> restartRequest() override { return m_stream.restartRequest(); }
    void beginSegment(std::int64_t frame) override { m_stream.beginSegment(frame); }
    bool reachedEnd(std::int64_t frames, bool decoded) override {
        if (!m_stream.windowed()) {
            return false;
        }
        if (!decoded && m_stream.knownFrames() < 0) {
            // A seek past the data of a file cut short decoded nothing: its packets tell where it ends.
            scanLength();
        }
        return m_stream.reachedEnd(decoded ? frames : -1);
    }
    bool stopped() const override { return m_stream.windowed() && m_stream.writerStops(); }

private:
    void scanLength() {
        m_stream.setScannedLength(scannedLengthFrames(m_path, m_stream.format().sampleRate, m_cancel,
                                                      [this]() { return m_stream.writerStops(); }));
    }

    KvoPcmStream& m_stream;
    const QString& m_path;
    const KvoCancelToken& m_cancel;
};

class Mono16Target final : public DecodeTarget {
public:
    void begin(KvoAudioFormat format, std::int64_t estimatedFrames, bool /*guessed*/) override {
        m_channels = format.channels;
        result.sampleRate = format.sampleRate;
        result.samples.reserve(reservedFrames(format, estimatedFrames));
    }
    void consume(const float* samples, int frames) override {
        for (int i = 0; i < frames; ++i) {
            double sum = 0;
            for (int c = 0; c < m_channels; ++c) {
                sum += samples[static_cast<std::ptrdiff_t>(i) * m_channels + c];
            }
            const double scaled = std::clamp(sum / m_channels * 32768.0, -32768.0, 32767.0);
            result.samples.push_back(static_cast<std::int16_t>(std::lrint(scaled)));
        }
    }
    KvoMonoPcm16 result;

private:
    int m_channels = 1;
};

// Turns the decoded blocks into the analyzer's mono samples and hands the steering to its sink.
class AnalyzerTarget final : public DecodeTarget {
public:
    explicit AnalyzerTarget(KvoAnalyzerSink& sink) : m_sink(sink) {}
    void begin(KvoAudioFormat format, std::int64_t /*estimatedFrames*/, bool /*guessed*/) override {
        m_channels = format.channels;
        m_sink.begin(format.sampleRate);
    }
    void consume(const float* samples, int frames) override {
        m_mono.resize(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            double sum = 0;
            for (int c = 0; c < m_channels; ++c) {
                const float value = samples[static_cast<std::ptrdiff_t>(i) * m_channels + c];
                const double pcm16 = std::isfinite(value)
                                         ? std::clamp(std::nearbyint(value * 32768.0), -32768.0, 32767.0)
                                         : 0.0;
                sum += pcm16 / 32768.0;
            }
            m_mono[static_cast<std::size_t>(i)] = static_cast<float>(sum / m_channels);
        }
        m_sink.consume(m_mono.data(), frames);
    }
    std::optional<std::int64_t> restartRequest() override { return m_sink.restartRequest(); }
    void beginSegment(std::int64_t frame) override { m_sink.beginSegment(frame); }
    bool reachedEnd(std::int64_t frames, bool /*decoded*/) override { return m_sink.reachedEnd(frames); }
    bool stopped() const override { return m_sink.stopped(); }

private:
    KvoAnalyzerSink& m_sink;
    int m_channels = 1;
    std::vector<float> m_mono;
};

// The peaks of a file, per frame up to kMaxPeaks of them; a longer file keeps the peak of every
// two neighbours as one as often as needed, so hours of audio take no more memory than that.
class PeakTarget final : public DecodeTarget {
public:
    static constexpr std::size_t kMaxPeaks = std::size_t{1} << 22;

    void begin(KvoAudioFormat format, std::int64_t estimatedFrames, bool /*guessed*/) override {
        m_channels = format.channels;
        peaks.reserve(std::min(reservedFrames(format, estimatedFrames), kMaxPeaks));
    }
    void consume(const float* samples, int frames) override {
        for (int i = 0; i < frames; ++i) {
            float peak = 0;
            for (int c = 0; c < m_channels; ++c) {
                peak = std::max(peak, std::fabs(samples[static_cast<std::ptrdiff_t>(i) * m_channels + c]));
            }
            m_peak = std::max(m_peak, std::isfinite(peak) ? peak : 0.0f);
            if (++m_inPeak == framesPerPeak) {
                add();
            }
        }
        totalFrames += frames;
    }
    // Keeps the peak of the last frames that did not fill a whole peak.
    void end() {
        if (m_inPeak > 0) {
            add(true);
        }
    }
    std::vector<float> peaks;
    std::int64_t framesPerPeak = 1;
    std::int64_t totalFrames = 0;

private:
    void add(bool last = false) {
        if (peaks.size() == kMaxPeaks) {
            for (std::size_t k = 0; k < kMaxPeaks / 2; ++k) {
                peaks[k] = std::max(peaks[2 * k], peaks[2 * k + 1]);
            }
            peaks.resize(kMaxPeaks / 2);
            framesPerPeak *= 2;
            // The frames so far fill half of a peak now: it goes on gathering.
            if (!last) {
                return;
            }
        }
        peaks.push_back(m_peak);
        m_peak = 0;
        m_inPeak = 0;
    }

    int m_channels = 1;
    float m_peak = 0;
    std::int64_t m_inPeak = 0;
};

// The waveform of peaks over `framesPerPeak` frames each (see kvoWaveformFromFramePeaks): a slice
// takes every peak whose frames it touches.
std::vector<float> waveformFromPeaks(const std::vector<float>& peaks, std::int64_t framesPerPeak,
                                     std::int64_t totalFrames, int points) {
    if (points <= 0) {
        return {};
    }
    std::vector<float> waveform(static_cast<std::size_t>(points), 0.0f);
    const auto count = static_cast<std::int64_t>(peaks.size());
    const std::int64_t total = std::min(totalFrames, count * framesPerPeak);
    if (total <= 0) {
        return waveform;
    }
    float overall = 0;
    for (int i = 0; i < points; ++i) {
        const std::int64_t begin = total * i / points;
        // A file shorter than the point count still gives every slice one frame.
        const std::int64_t end = std::min(total, std::max(begin + 1, total * (i + 1) / points));
        const std::int64_t first = std::min(count - 1, begin / framesPerPeak);
        const std::int64_t last = std::clamp<std::int64_t>((end + framesPerPeak - 1) / framesPerPeak, first + 1, count);
        const float peak = *std::max_element(peaks.begin() + first, peaks.begin() + last);
        waveform[static_cast<std::size_t>(i)] = peak;
        overall = std::max(overall, peak);
    }
    if (overall > 0) {
        for (float& value : waveform) {
            value /= overall;
        }
    }
    return waveform;
}

} // namespace

KvoDecodeResult<KvoPcmPtr> kvoDecodeFileToPcm(const QString& path, KvoAudioFormat format,
                                              const KvoCancelToken& cancel) {
    PcmTarget target;
    KvoDecodeResult<KvoPcmPtr> result;
    result.failure = decodeInto(path, format.sampleRate, format.channels, cancel, target);
    if (result.ok()) {
        result.value = std::move(target.pcm);
    }
    return result;
}

std::optional<KvoDecodeFailure> kvoDecodeFileToStream(const QString& path, KvoAudioFormat format,
                                                      const KvoCancelToken& cancel, KvoPcmStream& stream) {
    StreamTarget target(stream, path, cancel);
    stream.addWriterCancel(cancel);
    std::optional<KvoDecodeFailure> failure =
        decodeInto(path, format.sampleRate, format.channels, cancel, target);
    if (!failure && stream.windowed()) {
        // A window's decode ends only when nobody wants it any more.
        failure = cancelled(path);
    }
    if (failure) {
        stream.fail(failure->kind, failure->message);
    } else {
        stream.finish();
    }
    return failure;
}

KvoDecodeResult<KvoMonoPcm16> kvoDecodeFileToMono16(const QString& path, int sampleRate,
                                                    const KvoCancelToken& cancel) {
    Mono16Target target;
    KvoDecodeResult<KvoMonoPcm16> result;
    result.failure = decodeInto(path, sampleRate, 0, cancel, target);
    if (result.ok()) {
        result.value = std::move(target.result);
    }
    return result;
}

std::optional<KvoDecodeFailure> kvoDecodeFileForAnalyzer(const QString& path, int sampleRate,
                                                         const KvoCancelToken& cancel, KvoAnalyzerSink& sink) {
    AnalyzerTarget target(sink);
    return decodeInto(path, sampleRate, 0, cancel, target, true);
}

KvoDecodeResult<std::vector<float>> kvoDecodeFileToWaveform(const QString& path, int points,
                                                            const KvoCancelToken& cancel) {
    PeakTarget target;
    KvoDecodeResult<std::vector<float>> result;
    result.failure = decodeInto(path, 0, 0, cancel, target);
    if (result.ok()) {
        target.end();
        result.value = waveformFromPeaks(target.peaks, target.framesPerPeak, target.totalFrames, points);
    }
    return result;
}

std::vector<float> kvoWaveformFromFramePeaks(const std::vector<float>& framePeaks, int points) {
    return waveformFromPeaks(framePeaks, 1, static_cast<std::int64_t>(framePeaks.size()), points);
}
