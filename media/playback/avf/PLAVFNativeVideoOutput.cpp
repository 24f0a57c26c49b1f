#include "media/playback/avf/PLAVFNativeVideoOutput.h"

#include "media/playback/PLAssetTrack.h"
#include "media/playback/PLMoviePlayerTrackInfo.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <thread>

bool PLAVFNativeVideoOutput::canHandleTrackInfo(const std::shared_ptr<PLMoviePlayerTrackInfo>& info)
{
    return info && info->trackType() == PLMoviePlayerTrackInfo::TrackTypeVideo && info->isNativelyDecodable();
}

PLAVFNativeVideoOutput::PLAVFNativeVideoOutput(std::shared_ptr<PLMoviePlayerTrackInfo> info) : info_(std::move(info)) {}

PLAVFNativeVideoOutput::~PLAVFNativeVideoOutput()
{
    avcodec_free_context(&codec_);
    av_frame_free(&frame_);
    sws_freeContext(sws_);
}

bool PLAVFNativeVideoOutput::openDecoder(const AVStream* stream, QString* message)
{
    if (codec_ || !stream) {
        *message = QStringLiteral("decoder already open");
        return false;
    }
    const AVCodecParameters* par = stream->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) {
        *message = QStringLiteral("no decoder for %1").arg(QString::fromUtf8(avcodec_get_name(par->codec_id)));
        return false;
    }
    if (par->width <= 0 || par->height <= 0 || qint64(par->width) * par->height > PLAssetTrack::kMaxDecodePixels) {
        *message = QStringLiteral("picture size out of bounds");
        return false;
    }
    codec_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    if (!codec_ || !frame_ || avcodec_parameters_to_context(codec_, par) < 0) {
        *message = QStringLiteral("no memory");
        return false;
    }
    codec_->pkt_timebase = stream->time_base;
    codec_->thread_count = int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    const int rc = avcodec_open2(codec_, codec, nullptr);
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        *message = QString::fromUtf8(text);
        return false;
    }
    timeBase_ = av_q2d(stream->time_base);
    return true;
}

void PLAVFNativeVideoOutput::flushDecoder()
{
    if (codec_)
        avcodec_flush_buffers(codec_);
}

bool PLAVFNativeVideoOutput::decodePacket(const AVPacket* packet, const PictureSink& sink)
{
    if (!codec_)
        return false;
    const int sent = avcodec_send_packet(codec_, packet);
    while (avcodec_receive_frame(codec_, frame_) == 0) {
        qint64 ts = frame_->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = frame_->pts;
        if (ts != AV_NOPTS_VALUE && !(frame_->flags & AV_FRAME_FLAG_CORRUPT)) {
            Picture picture{double(ts) * timeBase_, [this] { return textureForFrame(frame_); }};
            sink(picture);
        }
        av_frame_unref(frame_);
    }
    return sent >= 0 || sent == AVERROR_EOF;
}

std::shared_ptr<PLMTLTextureImage> PLAVFNativeVideoOutput::textureForFrame(const AVFrame* frame)
{
    auto pool = PLMTLPool::global();
    if (!pool || !frame)
        return nullptr;
    const int w = frame->width, h = frame->height;
    if (w <= 0 || h <= 0 || qint64(w) * h > PLAssetTrack::kMaxDecodePixels)
        return nullptr;
    if (PLAVFYUVScene::handlesFrame(frame) && !yuvScene_.failed()) {
        if (auto image = yuvScene_.convert(frame))
            return image;
        if (!yuvScene_.failed())
            return nullptr;
    }
    const unsigned char* bytes = nullptr;
    qsizetype stride = 0;
    const auto format = AVPixelFormat(frame->format);
    if ((format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_BGR0) && frame->linesize[0] >= w * 4) {
        bytes = frame->data[0];
        stride = frame->linesize[0];
    } else {
        sws_ = sws_getCachedContext(sws_, w, h, format, w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws_) {
            PLLog("\t\terr: no converter from %s in %s", av_get_pix_fmt_name(format), __func__);
            return nullptr;
        }
        const int* coefficients = sws_getCoefficients(
            frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
        sws_setColorspaceDetails(sws_, coefficients, frame->color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0,
                                 1 << 16, 1 << 16);
        stride = qsizetype(w) * 4;
        bgra_.resize(size_t(stride) * h);
        unsigned char* dst[4] = {bgra_.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {int(stride), 0, 0, 0};
        if (sws_scale(sws_, frame->data, frame->linesize, 0, h, dst, dstStride) != h)
            return nullptr;
        bytes = bgra_.data();
    }
    auto image = pool->bgra8TexSized(QSizeF(w, h));
    if (!image || !image->texture()->replaceRegion(QRect(0, 0, w, h), 0, bytes, stride))
        return nullptr;
    return image;
}
