// Makes the packed start-up intro and logo of the runtime folder: a short clip of our own
// animated logo with a two-tone chime (it doubles as a speaker test), and the logo as a PNG and,
// on the pages' dark background, as a JPEG beside it (logo.jpg, which the update page shows).
// Usage: make_intro_clip <intro.mp4> <logo.png>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Width and height stay even: YUV 4:2:0 keeps one pair of chroma samples per 2 by 2 pixels, here
// planes of 320 by 180.
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 25;
// Besides the length, this sets the pace of the logo's reveal, the key frame distance and the
// number of audio samples.
constexpr int kFrames = 40; // 1.6 s
constexpr int kSampleRate = 44100;

// Draws ring, triangle and name in sizes taken from the area's height, so the square still and the
// wide clip share it. For a height of 360 the radius is 79.2, the centre lies at y 151.2 and the
// text starts at y 250.2. The reveal must lie in 0 to 1, as it is also used as an alpha value.
void drawLogo(QPainter& p, const QRectF& area, double reveal) {
    const QColor green(0x2D, 0xBF, 0x6C);
    const QPointF centre(area.center().x(), area.center().y() - area.height() * 0.08);
    const double radius = area.height() * 0.22;
    p.setRenderHint(QPainter::Antialiasing);
    QPen ring(green, radius * 0.16, Qt::SolidLine, Qt::RoundCap);
    p.setPen(ring);
    // Qt counts arc angles in sixteenths of a degree, from three o'clock and counter-clockwise. 90
    // * 16 therefore starts at the top and a negative span runs clockwise: a reveal of 0.5 gives
    // -2880, half a turn.
    p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90 * 16,
              static_cast<int>(-360 * 16 * reveal));
    // A play triangle inside the ring.
    QPainterPath play;
    play.moveTo(centre.x() - radius * 0.32, centre.y() - radius * 0.45);
    play.lineTo(centre.x() + radius * 0.5, centre.y());
    play.lineTo(centre.x() - radius * 0.32, centre.y() + radius * 0.45);
    play.closeSubpath();
    QColor fill = green;
    fill.setAlphaF(static_cast<float>(reveal));
    p.fillPath(play, fill);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(static_cast<int>(area.height() * 0.12));
    font.setWeight(QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, area.height() * 0.012);
    p.setFont(font);
    QColor text(0xF2, 0xF5, 0xFA);
    text.setAlphaF(static_cast<float>(reveal));
    p.setPen(text);
    p.drawText(QRectF(area.left(), centre.y() + radius * 1.25, area.width(), area.height() * 0.2),
               Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("KORVANTO"));
}

// Sends one frame and writes each packet the encoder has ready. Encoders may hold frames back, so
// a call can write no packet or several; a null frame ends the input and makes the loop drain what
// was held.
bool encodeFrame(AVCodecContext* codec, AVFrame* frame, AVStream* stream, AVFormatContext* format) {
    if (avcodec_send_frame(codec, frame) < 0) {
        return false;
    }
    AVPacket* packet = av_packet_alloc();
    while (avcodec_receive_packet(codec, packet) == 0) {
        // Packets come in the codec's time base, but the muxer expects the stream's, which writing
        // the header may have changed. With a stream base of 1/12800, frame 5 at 25 fps becomes
        // 2560.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer sorts packets of both streams by time and takes over the packet's data,
        // leaving it blank for the next turn.
        av_interleaved_write_frame(format, packet);
    }
    av_packet_free(&packet);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Qt needs the application object before fonts can be used, even when painting only into
    // images.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_intro_clip <intro.mp4> <logo.png>\n");
        return 2;
    }
    QImage logo(512, 512, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    {
        QPainter p(&logo);
        // Shifting the area down by 40 puts the ring's centre at y 255, about the middle of the
        // 512 pixel image, as drawLogo places it above the area's centre.
        drawLogo(p, QRectF(0, 40, 512, 512), 1.0);
    }
    const QString logoPath = QString::fromLocal8Bit(argv[2]);
    logo.save(logoPath);
    // JPEG has no alpha channel, so the transparent logo is first painted onto an opaque image.
    QImage flat(logo.size(), QImage::Format_RGB32);
    flat.fill(QColor(0x03, 0x06, 0x0D));
    {
        QPainter p(&flat);
        p.drawImage(0, 0, logo);
    }
    const QFileInfo logoFile(logoPath);
    // Only the last suffix is replaced: logo.v2.png gives logo.v2.jpg.
    flat.save(logoFile.dir().filePath(logoFile.completeBaseName() + QStringLiteral(".jpg")), "JPG", 90);

    AVFormatContext* format = nullptr;
    avformat_alloc_output_context2(&format, nullptr, "mp4", argv[1]);
    // H.264 is preferred; MPEG-4 takes its place where FFmpeg was built without an H.264 encoder.
    const AVCodec* videoCodec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!videoCodec) {
        videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    }
    AVStream* videoStream = avformat_new_stream(format, nullptr);
    AVCodecContext* video = avcodec_alloc_context3(videoCodec);
    video->width = kWidth;
    video->height = kHeight;
    // With a tick of one frame, a frame's index is its timestamp.
    video->time_base = AVRational{1, kFps};
    video->framerate = AVRational{kFps, 1};
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->gop_size = kFrames;
    video->bit_rate = 300000;
    if (videoCodec->id == AV_CODEC_ID_H264) {
        av_opt_set(video->priv_data, "preset", "slow", 0);
        av_opt_set(video->priv_data, "crf", "30", 0);
    }
    // Formats with this flag, such as MP4, keep the codec's setup data in the file header instead
    // of the packets. The codec flag only counts when set before the encoder is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) {
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (avcodec_open2(video, videoCodec, nullptr) < 0) {
        std::fprintf(stderr, "video encoder failed\n");
        return 1;
    }
    // Copied after opening, as the encoder fills in its setup data only then.
    avcodec_parameters_from_context(videoStream->codecpar, video);
    videoStream->time_base = video->time_base;

    const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVStream* audioStream = avformat_new_stream(format, nullptr);
    AVCodecContext* audio = avcodec_alloc_context3(audioCodec);
    audio->sample_rate = kSampleRate;
    // Planar float has one buffer per channel, so with one channel all samples lie in data[0].
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&audio->ch_layout, 1);
    audio->bit_rate = 64000;
    audio->time_base = AVRational{1, kSampleRate};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) {
        audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (avcodec_open2(audio, audioCodec, nullptr) < 0) {
        std::fprintf(stderr, "audio encoder failed\n");
        return 1;
    }
    avcodec_parameters_from_context(audioStream->codecpar, audio);
    audioStream->time_base = audio->time_base;

    // The header describes both streams, so it can be written only after both encoders are open
    // and their parameters copied.
    if (avio_open(&format->pb, argv[1], AVIO_FLAG_WRITE) < 0 || avformat_write_header(format, nullptr) < 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }

    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    // Needs format and size set first. Rows may be padded for alignment, which is why the pixel
    // loop steps by linesize and not by the width.
    av_frame_get_buffer(frame, 0);
    for (int i = 0; i < kFrames; ++i) {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(QColor(0x03, 0x06, 0x0D));
        {
            QPainter p(&image);
            // The reveal takes 60% of the clip: frame 12 is at 0.5, frame 24 at 1.0, and the
            // finished logo then stands still to the end.
            const double t = static_cast<double>(i) / (kFrames * 0.6);
            drawLogo(p, QRectF(0, 0, kWidth, kHeight), std::min(1.0, t));
        }
        // The encoder may still hold a reference to the last picture; this gives the frame a
        // buffer of its own before it is overwritten.
        av_frame_make_writable(frame);
        for (int y = 0; y < kHeight; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
                // BT.601 luma in limited range: black gives 16 and white 235.
                frame->data[0][y * frame->linesize[0] + x] =
                    static_cast<uint8_t>(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b));
                // The upper left pixel of each 2 by 2 block supplies the chroma for the whole
                // block. Greys give 128 in both planes.
                if (y % 2 == 0 && x % 2 == 0) {
                    frame->data[1][(y / 2) * frame->linesize[1] + x / 2] =
                        static_cast<uint8_t>(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b));
                    frame->data[2][(y / 2) * frame->linesize[2] + x / 2] =
                        static_cast<uint8_t>(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b));
                }
            }
        }
        frame->pts = i;
        encodeFrame(video, frame, videoStream, format);
    }
    // The null frame drains the encoder; without it the frames it still holds would be lost.
    encodeFrame(video, nullptr, videoStream, format);
    av_frame_free(&frame);

    // The chime: 660 Hz, then 880 Hz, each with a soft attack and decay.
    const int totalSamples = kSampleRate * kFrames / kFps;
    AVFrame* samples = av_frame_alloc();
    samples->format = AV_SAMPLE_FMT_FLTP;
    // The AAC encoder takes blocks of a fixed size, known once it is open. At 1024 samples, the
    // 70560 samples of the clip need 69 blocks, and the last 96 samples are silence.
    samples->nb_samples = audio->frame_size;
    samples->sample_rate = kSampleRate;
    av_channel_layout_copy(&samples->ch_layout, &audio->ch_layout);
    av_frame_get_buffer(samples, 0);
    for (int start = 0; start < totalSamples; start += audio->frame_size) {
        av_frame_make_writable(samples);
        auto* out = reinterpret_cast<float*>(samples->data[0]);
        for (int k = 0; k < audio->frame_size; ++k) {
            const int n = start + k;
            const double t = static_cast<double>(n) / kSampleRate;
            const double note = t < 0.5 ? 660.0 : 880.0;
            // Time within the current note, so that the envelope starts anew at 0.5 s.
            const double local = t < 0.5 ? t : t - 0.5;
            // The attack rises over 1/40 s and the decay has brought the first note to about 0.22
            // when the second begins. 660 Hz makes 330 whole turns in that half second and 880 Hz
            // makes 440, so the sine crosses zero at the change.
            const double envelope = std::min(1.0, local * 40.0) * std::exp(-local * 3.0);
            out[k] =
                n < totalSamples ? static_cast<float>(0.35 * envelope * std::sin(2 * M_PI * note * t)) : 0.0f;
        }
        samples->pts = start;
        encodeFrame(audio, samples, audioStream, format);
    }
    encodeFrame(audio, nullptr, audioStream, format);
    av_frame_free(&samples);

    // Completes the file with the index of all packets, so both encoders must have been drained
    // and the output must still be open.
    av_write_trailer(format);
    avio_closep(&format->pb);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_free_context(format);
    return 0;
}
