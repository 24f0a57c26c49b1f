#include "media/playback/avf/PLAVFHapVideoOutput.h"

#include "media/playback/PLAssetTrack.h"
#include "media/playback/PLMoviePlayerTrackInfo.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLLogRepeats.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/hap/HapDecoderFrame.h"
#include "platform/hap/HapFrameParser.h"
#include "platform/hap/PLMTLHapDecoderComputeScene.h"
#include "platform/hap/PLMTLHapDecoderFrame.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <utility>

namespace {

// A container's tag has its first character in the low byte.
uint32_t subTypeOfTag(uint32_t tag)
{
    return (tag & 0xFF) << 24 | ((tag >> 8) & 0xFF) << 16 | ((tag >> 16) & 0xFF) << 8 | tag >> 24;
}

// The variant a frame's textures make, for containers that do not name it; 0 when none does.
uint32_t subTypeOfLayout(const HapFrameLayout& layout)
{
    using namespace HapFormat;
    const auto& t = layout.textures;
    if (t.size() == 2)
        return t[0].textureFormat == kTextureYCoCg_DXT5 && t[1].textureFormat == kTextureA_RGTC1
                   ? HapCodecSubType::kHapQAlpha
                   : 0;
    if (t.size() != 1)
        return 0;
    switch (t[0].textureFormat) {
    case kTextureRGB_DXT1: return HapCodecSubType::kHap;
    case kTextureRGBA_DXT5: return HapCodecSubType::kHapAlpha;
    case kTextureYCoCg_DXT5: return HapCodecSubType::kHapQ;
    case kTextureRGBA_BPTC_UNORM: return HapCodecSubType::kHap7Alpha;
    case kTextureRGB_BPTC_SIGNED_FLOAT:
    case kTextureRGB_BPTC_UNSIGNED_FLOAT: return HapCodecSubType::kHapHDR;
    default: return 0;
    }
}

} // namespace

bool PLAVFHapVideoOutput::canHandleTrackInfo(const std::shared_ptr<PLMoviePlayerTrackInfo>& info)
{
    return info && info->trackType() == PLMoviePlayerTrackInfo::TrackTypeVideo && info->requiresCustomPipeline()
           && HapCodecSubType::isHap(info->codecSubType());
}

PLAVFHapVideoOutput::PLAVFHapVideoOutput(std::shared_ptr<PLMoviePlayerTrackInfo> info) : info_(std::move(info)) {}

PLAVFHapVideoOutput::~PLAVFHapVideoOutput()
{
    // Their work writes into the buffers below.
    for (auto& queue : decodeAhead_)
        queue.reset();
}

std::shared_ptr<PLAVFHapVideoOutput> PLAVFHapVideoOutput::create(std::shared_ptr<PLMoviePlayerTrackInfo> info)
{
    return std::shared_ptr<PLAVFHapVideoOutput>(new PLAVFHapVideoOutput(std::move(info)));
}

PLMTLHapDecoderComputeScene* PLAVFHapVideoOutput::computeScene()
{
    // Made on first need, on the decode thread: plain Hap never needs it, and making it on the
    // load thread held every load back by a GL context.
    if (!_scene && !sceneFailed_) {
        _scene = PLMTLHapDecoderComputeScene::create(RenderProperties::global().device());
        if (!_scene) {
            sceneFailed_ = true;
            PLLog("\t\terr: couldn't make hap decoder compute scene in %s", __func__);
        }
    }
    return _scene.get();
}

bool PLAVFHapVideoOutput::openDecoder(const AVStream* stream, QString* message)
{
    if (open_ || !stream) {
        *message = QStringLiteral("decoder already open");
        return false;
    }
    const AVCodecParameters* par = stream->codecpar;
    if (par->width <= 0 || par->height <= 0 || qint64(par->width) * par->height > PLAssetTrack::kMaxDecodePixels) {
        *message = QStringLiteral("picture size out of bounds");
        return false;
    }
    const AVRational tb = stream->time_base;
    if (tb.num <= 0 || tb.den <= 0) {
        *message = QStringLiteral("no time base");
        return false;
    }
    // Only the container's own tag names the variant (the track summary says plain Hap for any
    // Hap track without one); otherwise each packet's textures tell.
    const uint32_t tagged = subTypeOfTag(par->codec_tag);
    codecSubType_ = HapCodecSubType::isHap(tagged) ? tagged : 0;
    imgSize_ = QSize(par->width, par->height);
    timeBase_ = av_q2d(tb);
    open_ = true;
    return true;
}

void PLAVFHapVideoOutput::rememberBad(int64_t pts)
{
    if (badFrames_.size() >= kMaxRememberedBadFrames)
        badFrames_.erase(badFrames_.begin());
    badFrames_.insert(pts);
}

std::shared_ptr<HapDecoderFrame> PLAVFHapVideoOutput::frameForPacket(const char* data, int size, int64_t pts,
                                                                      std::shared_ptr<const void> owner,
                                                                      bool checkCompressed)
{
    if (badFrames_.count(pts))
        return nullptr;   // logged when it was first read
    auto bad = [&] {
        rememberBad(pts);
        return std::shared_ptr<HapDecoderFrame>();
    };
    // A damaged or overwritten file has many bad packets: each kind is logged once, then counted.
    if (!data || size <= 0) {
        PLLogRepeats::shared().logLine(QByteArrayLiteral("PLAVFHapVideoOutput empty"),
                                       QByteArray("ERR: empty hap frame at ") + QByteArray::number(double(pts) * timeBase_, 'f', 3)
                                           + " in " + __func__);
        return bad();
    }
    uint32_t subType = codecSubType_;
    if (!subType) {
        QString error;
        const auto layout = HapFrameParser::parse(data, size, &error);
        subType = layout ? subTypeOfLayout(*layout) : 0;
        if (!subType) {
            PLLogRepeats::shared().logLine(QByteArrayLiteral("PLAVFHapVideoOutput unreadable"),
                                           QByteArray("ERR: unreadable hap frame at ")
                                               + QByteArray::number(double(pts) * timeBase_, 'f', 3) + " in " + __func__ + ": "
                                               + PLLogBounded(layout ? QStringLiteral("textures of no hap variant") : error));
            return bad();
        }
    }
    // The frame copies what it unpacks; the packet's bytes are only read during the call, unless
    // the owner keeps them for a frame left packed until its picture is decoded.
    const double time = double(pts) * timeBase_;
    auto frame = owner && HapCodecSubType::decodesToRGBA(subType) && PLMTLHapDecoderFrame::decodesOnCPU()
                     ? HapDecoderFrame::createPacked({data, size, std::move(owner)}, subType, imgSize_, time,
                                                     checkCompressed)
                     : HapDecoderFrame::create(QByteArray::fromRawData(data, size), subType, imgSize_, time);
    return frame ? frame : bad();
}

void PLAVFHapVideoOutput::flushDecoder()
{
    takeHeld();   // a seek: the picture held back is not the next one any more
}

std::shared_ptr<PLAVFHapVideoOutput::Held> PLAVFHapVideoOutput::takeHeld()
{
    if (!held_)
        return nullptr;
    // Waits on the decode's own flag, without the round trip through the queue's thread that a
    // sync costs every picture.
    held_->done.wait(0);
    return std::exchange(held_, nullptr);
}

bool PLAVFHapVideoOutput::decodePacket(const AVPacket* packet, const PictureSink& sink)
{
    if (!open_)
        return false;
    const auto handOut = [&](const std::shared_ptr<Held>& held) {
        if (held->done.load() < 0)
            return;   // its blocks did not decode
        Picture picture{held->picture.frame->presentationTime(),
                        [this, held] { return upload(held->picture.frame, &held->picture); }};
        sink(picture);
    };
    if (!packet) {
        // The end: the picture held back is the last.
        if (auto held = takeHeld())
            handOut(held);
        return true;
    }
    const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (ts == AV_NOPTS_VALUE)
        return false;
    // A reference to the packet (a copy only when it is not reference-counted) keeps its bytes
    // for a frame left packed until it is decoded on the CPU.
    std::shared_ptr<const AVPacket> ref;
    if (PLMTLHapDecoderFrame::decodesOnCPU())
        ref.reset(av_packet_clone(packet), [](const AVPacket* p) {
            auto* q = const_cast<AVPacket*>(p);
            av_packet_free(&q);
        });
    const AVPacket* bytes = ref ? ref.get() : packet;
    // A frame for the decode ahead is made with only its sizes checked: its snappy data is checked
    // by unpacking it below, not walked through first, which held up every picture by as long
    // and read the data twice.
    auto frame = frameForPacket(reinterpret_cast<const char*>(bytes->data), bytes->size, ts,
                                ref ? std::shared_ptr<const void>(ref) : nullptr, !ref);
    if (!frame)
        return false;
    if (ref && frame->decodesToRGBA()) {
        if (!decodeAhead_[0])
            for (auto& queue : decodeAhead_)
                queue = std::make_unique<SerialQueue>(QStringLiteral("HapDecodeAhead"));
        // Its chunks unpack (where its snappy data is checked), then its blocks decode, on a
        // thread of their own, while the picture before ends its decode on the other and goes out.
        auto held = std::make_shared<Held>(PLMTLHapDecoderFrame::pictureFor(frame, &buffers_, &aheadRows_[nextAheadRows_]));
        nextAheadRows_ ^= 1;
        HapDecodeBuffers* blocks = &aheadBlocks_[nextAhead_];
        SerialQueue& queue = *decodeAhead_[nextAhead_];
        nextAhead_ ^= 1;
        queue.async([held, blocks] {
            const auto set = [](std::atomic<int>& flag, int result) {
                flag.store(result);
                flag.notify_all();
            };
            try {
                const bool unpacked = held->picture.frame->unpackBlocks(blocks);
                set(held->unpacked, unpacked ? 1 : -1);
                set(held->done, unpacked && PLMTLHapDecoderFrame::decodeUnpackedPicture(held->picture, *blocks) ? 1 : -1);
            } catch (...) {
                // Refused as a bad packet, or not handed out; the queue logs what was thrown.
                if (!held->unpacked.load())
                    set(held->unpacked, -1);
                set(held->done, -1);
                throw;
            }
        });
        if (auto before = takeHeld())
            handOut(before);   // uploaded, where it is not mapped, beside this one's decode
        held->unpacked.wait(0);
        if (held->unpacked.load() < 0) {
            held->done.wait(0);
            // Refused as frameForPacket refuses a packet: logged once, skipped when read again,
            // and never handed out.
            PLLog("ERR: bad hap frame at %.3f in %s: its compressed block data does not unpack", double(ts) * timeBase_,
                  __func__);
            rememberBad(ts);
            return false;
        }
        held_ = held;
        return true;
    }
    auto before = takeHeld();
    if (before)
        handOut(before);
    Picture picture{frame->presentationTime(), [this, frame] { return textureForFrame(frame); }};
    sink(picture);
    return true;
}

std::shared_ptr<PLMTLTextureImage> PLAVFHapVideoOutput::textureForFrame(const std::shared_ptr<HapDecoderFrame>& frame)
{
    return upload(frame, nullptr);
}

std::shared_ptr<PLMTLTextureImage> PLAVFHapVideoOutput::upload(const std::shared_ptr<HapDecoderFrame>& frame,
                                                               PLMTLHapDecodedPicture* decoded)
{
    auto queue = RenderProperties::global().bgCmdQueue();
    auto pool = PLMTLPool::global();
    if (!frame || !queue || !pool)
        return nullptr;
    auto commandBuffer = queue->commandBuffer();
    auto decoderFrame = decoded ? PLMTLHapDecoderFrame::createUploaded(*decoded, commandBuffer.get())
                        : PLMTLHapDecoderFrame::decodesOnCPU()
                            ? PLMTLHapDecoderFrame::createDecoded(frame, commandBuffer.get(), &buffers_)
                            : PLMTLHapDecoderFrame::create(frame, commandBuffer.get());
    std::shared_ptr<PLMTLTextureImage> texture;
    if (decoderFrame && decoderFrame->requiresFurtherProcessing()) {
        auto* scene = computeScene();
        texture = scene ? pool->bgra8TexSized(decoderFrame->imgSize()) : nullptr;
        if (!texture || !scene->renderFrame(decoderFrame, texture, commandBuffer.get())) {
            PLLog("\t\terr: problem rendering hap frame in %s", __func__);
            texture.reset();
        }
    } else if (decoderFrame) {
        texture = decoderFrame->textureA();
    }
    frame->setUserInfo(texture);
    commandBuffer->commit();
    // GPU work (compressed uploads, the Hap Q pass) is waited for, so that the display thread
    // only ever picks up finished textures. Pixels the CPU decoded went up as a plain copy and
    // carry their write fence, which whoever draws them waits for on the GPU, as the native
    // output's uploads do: waiting here would wait for the drawing besides on a software
    // rasterizer, where every fence is the last of all its contexts' work.
    if (!decoderFrame || !decoderFrame->decodedOnCPU())
        commandBuffer->waitUntilCompleted();
    return texture;
}
