/*
 * Encodes float samples into an audio file through FFmpeg, choosing container and codec by the
 * file's extension. The two public write functions each hand a fresh writer a callback that
 * supplies samples block by block, so the encoding path holds one block at a time. A block goes
 * from the callback through the sample converter into the encoder, and the packets that come out
 * go to the container. The header must be written before the first packet, and the encoder flushed
 * before the trailer. Errors come back as text, and an empty string means success.
 */
#include "kvo_audio_file_writer.h"

#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

QString kvoAvErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

namespace {

// Muxer and encoder are FFmpeg's own names, so a row works only if the linked FFmpeg was built
// with both. The suffix is lower case and has no dot, because the lookup compares exactly.
struct Recipe {
    const char* suffix;
    const char* muxer;
    const char* encoder;
};

// The container and codec of each extension.
constexpr Recipe recipes[] = {
    {"wav", "wav", "pcm_s16le"}, {"flac", "flac", "flac"}, {"mp3", "mp3", "libmp3lame"},
    {"m4a", "ipod", "aac"},      {"aac", "adts", "aac"},   {"ogg", "ogg", "libvorbis"},
    {"opus", "opus", "libopus"}, {"mpeg", "mpeg", "mp2"},  {"mpg", "mpeg", "mp2"},
};

// The caller lowers the suffix first, so "Song.MP3" arrives as "mp3". Without a match all three
// pointers are null, and write tests the muxer before using any of them.
Recipe recipeFor(const QString& suffix) {
    for (const Recipe& recipe : recipes) {
        if (suffix == QLatin1String(recipe.suffix)) {
            return recipe;
        }
    }
    return {nullptr, nullptr, nullptr};
}

class FileWriter {
public:
    // FFmpeg's objects are released here, which lets write return early at any step. The file
    // handle is closed before the context that holds it is freed; the other free functions accept
    // members that are still null.
    ~FileWriter() {
        if (m_output) {
            if (!(m_output->oformat->flags & AVFMT_NOFILE) && m_output->pb) {
                avio_closep(&m_output->pb);
            }
            avformat_free_context(m_output);
        }
        avcodec_free_context(&m_codec);
        swr_free(&m_swr);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
    }

    // `fill(start, count, out)` writes the interleaved samples of frames [start, start + count).
    QString write(const QString& path, KvoAudioFormat format, std::int64_t frames, int bitRate,
                  const std::function<void(std::int64_t, int, float*)>& fill) {
        const Recipe recipe = recipeFor(QFileInfo(path).suffix().toLower());
        if (!recipe.muxer) {
            return QStringLiteral("unknown extension");
        }
        const QByteArray file = path.toUtf8();
        int result = avformat_alloc_output_context2(&m_output, nullptr, recipe.muxer, file.constData());
        if (result < 0)
            return kvoAvErrorText(result);
        // Searched by name and not by codec id, so mp3 is encoded by libmp3lame or not at all.
        const AVCodec* encoder = avcodec_find_encoder_by_name(recipe.encoder);
        if (!encoder)
            return QStringLiteral("no encoder %1").arg(QLatin1String(recipe.encoder));
        AVStream* stream = avformat_new_stream(m_output, nullptr);
        m_codec = avcodec_alloc_context3(encoder);
        if (!stream || !m_codec)
            return QStringLiteral("no memory");
        m_codec->sample_rate = format.sampleRate;
        av_channel_layout_default(&m_codec->ch_layout, format.channels);
        m_codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        m_codec->bit_rate = bitRate;
        // One tick is one audio frame, so a block's pts is the index of its first frame: at 48000
        // Hz, pts 48000 is one second.
        m_codec->time_base = AVRational{1, format.sampleRate};
        m_codec->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        // Containers such as MP4 keep the codec's setup data in their header. The encoder has to
        // know this before avcodec_open2.
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER) {
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if ((result = avcodec_open2(m_codec, encoder, nullptr)) < 0)
            return kvoAvErrorText(result);
        if ((result = avcodec_parameters_from_context(stream->codecpar, m_codec)) < 0)
            return kvoAvErrorText(result);
        // This is only a request: avformat_write_header may choose another time base, which is why
        // drainPackets rescales the packets.
        stream->time_base = m_codec->time_base;
        if ((result = avio_open(&m_output->pb, file.constData(), AVIO_FLAG_WRITE)) < 0)
            return kvoAvErrorText(result);
        if ((result = avformat_write_header(m_output, nullptr)) < 0)
            return kvoAvErrorText(result);

        AVChannelLayout layout{};
        av_channel_layout_default(&layout, format.channels);
        // The rate is the same on both sides, so only layout and sample format change and a block
        // keeps its frame count.
        result = swr_alloc_set_opts2(&m_swr, &m_codec->ch_layout, m_codec->sample_fmt, m_codec->sample_rate,
                                     &layout, AV_SAMPLE_FMT_FLT, format.sampleRate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (result < 0 || (result = swr_init(m_swr)) < 0)
            return kvoAvErrorText(result);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_frame || !m_packet)
            return QStringLiteral("no memory");

        // The encoder sets its frame size when opened. PCM leaves it at 0 and takes any length, so
        // 1024 is then just a block size.
        const int frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 1024;
        const bool smallLast =
            (encoder->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) ||
            m_codec->frame_size == 0;
        std::vector<float> block;
        for (std::int64_t start = 0; start < frames; start += frameSize) {
            int count = static_cast<int>(std::min<std::int64_t>(frameSize, frames - start));
            block.assign(static_cast<std::size_t>(frameSize * format.channels), 0.0f);
            fill(start, count, block.data());
            // The block was zeroed before the fill, so the padding is silence. With a frame size
            // of 1152 and 3000 frames, the last block starts at 2304 and holds 696 real frames,
            // sent as 1152 if the encoder takes no short one.
            if (count < frameSize && !smallLast) {
                count = frameSize;
            }
            if (QString error = encodeFrame(block.data(), count, start); !error.isEmpty())
                return error;
        }
        // A null frame announces the end of input; only then does the encoder give out the packets
        // it still holds back.
        if ((result = avcodec_send_frame(m_codec, nullptr)) < 0)
            return kvoAvErrorText(result);
        if (QString error = drainPackets(stream); !error.isEmpty())
            return error;
        if ((result = av_write_trailer(m_output)) < 0)
            return kvoAvErrorText(result);
        return {};
    }

private:
    QString encodeFrame(const float* data, int count, std::int64_t pts) {
        // The unref also resets the fields, so count, format and layout are set anew before
        // av_frame_get_buffer, which sizes the buffer from them.
        av_frame_unref(m_frame);
        m_frame->nb_samples = count;
        m_frame->format = m_codec->sample_fmt;
        m_frame->sample_rate = m_codec->sample_rate;
        av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout);
        int result = av_frame_get_buffer(m_frame, 0);
        if (result < 0)
            return kvoAvErrorText(result);
        const auto* input = reinterpret_cast<const std::uint8_t*>(data);
        result = swr_convert(m_swr, m_frame->data, count, &input, count);
        if (result < 0)
            return kvoAvErrorText(result);
        m_frame->pts = pts;
        if ((result = avcodec_send_frame(m_codec, m_frame)) < 0)
            return kvoAvErrorText(result);
        return drainPackets(m_output->streams[0]);
    }

    QString drainPackets(AVStream* stream) {
        for (;;) {
            const int result = avcodec_receive_packet(m_codec, m_packet);
            // Both codes are normal ends: EAGAIN means the encoder wants more input, EOF that the
            // flush is complete. One frame may yield no packet or several.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return {};
            if (result < 0)
                return kvoAvErrorText(result);
            av_packet_rescale_ts(m_packet, m_codec->time_base, stream->time_base);
            m_packet->stream_index = stream->index;
            // The call takes over the packet's data and leaves m_packet blank, ready for the next
            // receive.
            const int written = av_interleaved_write_frame(m_output, m_packet);
            if (written < 0)
                return kvoAvErrorText(written);
        }
    }

    AVFormatContext* m_output = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_swr = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
};

} // namespace

QString kvoWriteAudioFile(const QString& path, const KvoPcm& pcm, int bitRate) {
    FileWriter writer;
    const int channels = pcm.format.channels;
    return writer.write(path, pcm.format, pcm.frames(), bitRate, [&pcm, channels](std::int64_t start, int count, float* out) {
        // Frame n begins at element n * channels: in stereo, a block starting at frame 1024 starts
        // at element 2048.
        const float* data = pcm.samples.data() + start * channels;
        std::copy(data, data + static_cast<std::ptrdiff_t>(count) * channels, out);
    });
}

QString kvoWriteGeneratedAudioFile(const QString& path, KvoAudioFormat format, std::int64_t frames,
                                   const std::function<float(std::int64_t)>& value, int bitRate) {
    FileWriter writer;
    return writer.write(path, format, frames, bitRate, [&value, format](std::int64_t start, int count, float* out) {
        for (int i = 0; i < count; ++i) {
            const float sample = value(start + i);
            for (int c = 0; c < format.channels; ++c) {
                out[static_cast<std::ptrdiff_t>(i) * format.channels + c] = sample;
            }
        }
    });
}
