#pragma once
// FFmpeg's own time to a movie's first picture, in this process: open, read the stream info,
// optionally seek to the start, decode the first picture (no upload). The outside baseline of
// the trigger-latency benches. Milliseconds; negative on failure. Link libavformat and libavcodec.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QElapsedTimer>
#include <QString>

inline double benchFFmpegFirstFrame(const QString& path, bool seekToStart = false)
{
    QElapsedTimer timer;
    timer.start();
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return -1;
    const int stream = avformat_find_stream_info(fmt, nullptr) >= 0
                           ? av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                           : -1;
    const AVCodec* codec = stream >= 0 ? avcodec_find_decoder(fmt->streams[stream]->codecpar->codec_id) : nullptr;
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool got = false;
    if (dec && avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar) >= 0
        && avcodec_open2(dec, codec, nullptr) >= 0
        && (!seekToStart || av_seek_frame(fmt, stream, 0, AVSEEK_FLAG_BACKWARD) >= 0)) {
        while (!got && av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == stream && avcodec_send_packet(dec, pkt) >= 0)
                got = avcodec_receive_frame(dec, frame) >= 0;
            av_packet_unref(pkt);
        }
        if (!got && avcodec_send_packet(dec, nullptr) >= 0)
            got = avcodec_receive_frame(dec, frame) >= 0;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return got ? ms : -1;
}
