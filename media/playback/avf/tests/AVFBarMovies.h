#pragma once
// Counter movies that survive lossy texture compression, made once per test program: frame N
// shows N in binary as eight bars across the top 16 rows (bar b, 16 pixels wide, white when
// bit b is set), and a gradient that changes with N below them, for comparing decodes.
#include "AVFTestMovies.h"

#include <QHash>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace avftest {

constexpr int kBarW = 128, kBarH = 64;

// Codec names as the ffmpeg tool takes them: "h264", "hap", "hap_alpha", "hap_q". At most 256
// frames, as the bars count them.
inline QString barMovie(const QString& codec, int frames = kFrames)
{
    static std::mutex lock;
    static QHash<QString, QString> made;
    std::lock_guard g(lock);
    const QString key = frames == kFrames ? codec : QStringLiteral("%1-%2").arg(codec).arg(frames);
    if (made.contains(key))
        return made.value(key);
    const QString bars = QStringLiteral("255*mod(floor(N/pow(2,floor(X/16))),2)");
    const QString src = QStringLiteral("color=black:size=%1x%2:rate=30,format=rgba,geq="
                                       "r='if(lt(Y,16),%3,X*2)':g='if(lt(Y,16),%3,Y*4+N)':"
                                       "b='if(lt(Y,16),%3,mod(X+Y+N*3,256))':a='if(lt(Y,16),255,X+Y*2)'")
                            .arg(kBarW)
                            .arg(kBarH)
                            .arg(bars);
    QStringList args{"-f", "lavfi", "-i", src, "-frames:v", QString::number(frames)};
    QString out;
    if (codec == QLatin1String("h264")) {
        out = movieDir().filePath(QStringLiteral("bars-%1.mp4").arg(key));
        args += {"-c:v", "libx264", "-qp", "0", "-g", "15", "-bf", "2", "-pix_fmt", "yuv420p", out};
    } else {
        out = movieDir().filePath(QStringLiteral("bars-%1.mov").arg(key));
        args += {"-c:v", "hap", "-format", codec, out};
    }
    if (!runFFmpeg(args))
        out.clear();
    made.insert(key, out);
    return out;
}

// A texture's pixels as RGBA bytes, row 0 first; empty when it cannot be read.
inline QByteArray rgbaOf(const std::shared_ptr<PLMTLTextureImage>& image)
{
    if (!image)
        return {};
    const int w = image->width(), h = image->height();
    QByteArray px(qsizetype(w) * h * 4, '\0');
    if (!image->texture()->getBytes(px.data(), w * 4, QRect(0, 0, w, h), GL_RGBA, GL_UNSIGNED_BYTE))
        return {};
    return px;
}

// The frame number the bars of a texture show; -1 for no texture, -2 when unreadable.
inline int barIndexOf(const std::shared_ptr<PLMTLTextureImage>& image)
{
    if (!image)
        return -1;
    const QByteArray px = rgbaOf(image);
    if (px.isEmpty() || image->width() < kBarW || image->height() < 16)
        return -2;
    int n = 0;
    for (int b = 0; b < 8; ++b)
        if (uint8_t(px[(qsizetype(8) * image->width() + b * 16 + 8) * 4]) > 127)
            n |= 1 << b;
    return n;
}

// FFmpeg's own decode of every frame of a movie's video track, as RGBA bytes (alpha 255 when
// the decode has none); empty entries for frames it could not give as RGBA.
inline QList<QByteArray> ffmpegFrames(const QString& path)
{
    QList<QByteArray> frames;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return frames;
    const int stream = avformat_find_stream_info(fmt, nullptr) >= 0
                           ? av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                           : -1;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVCodecContext* dec = nullptr;
    const AVCodec* codec = stream >= 0 ? avcodec_find_decoder(fmt->streams[stream]->codecpar->codec_id) : nullptr;
    if (codec && (dec = avcodec_alloc_context3(codec))
        && avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar) >= 0
        && avcodec_open2(dec, codec, nullptr) >= 0) {
        auto take = [&] {
            while (avcodec_receive_frame(dec, frame) >= 0) {
                QByteArray rgba;
                if (frame->format == AV_PIX_FMT_RGBA || frame->format == AV_PIX_FMT_RGB0) {
                    for (int y = 0; y < frame->height; ++y) {
                        QByteArray row(reinterpret_cast<const char*>(frame->data[0] + y * frame->linesize[0]),
                                       frame->width * 4);
                        if (frame->format == AV_PIX_FMT_RGB0)
                            for (int x = 0; x < frame->width; ++x)
                                row[x * 4 + 3] = char(0xFF);
                        rgba += row;
                    }
                }
                frames.append(rgba);
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == stream && avcodec_send_packet(dec, pkt) >= 0)
                take();
            av_packet_unref(pkt);
        }
        avcodec_send_packet(dec, nullptr);
        take();
    }
    avcodec_free_context(&dec);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return frames;
}

// The largest difference of one channel (every fourth byte from `channel`), or of all with -1.
inline int maxDifference(const QByteArray& a, const QByteArray& b, int channel = -1)
{
    int worst = a.size() == b.size() ? 0 : 256;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        if (channel < 0 || i % 4 == channel)
            worst = std::max(worst, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
    return worst;
}

} // namespace avftest
