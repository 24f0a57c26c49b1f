// Feeds arbitrary bytes to the Hap frame section reader as a demuxed packet. Every section and
// chunk it answers must lie inside the packet; frames it reads are then unpacked as the decoder
// does, for each Hap codec, at the picture size of the seed frames (32 × 16).
#include "bench/fuzz/FuzzSupport.h"
#include "platform/hap/HapDecoderFrame.h"
#include "platform/hap/HapFrameParser.h"

#include <cstdlib>

namespace {
void within(qsizetype offset, qsizetype size, qsizetype from, qsizetype to)
{
    if (offset < from || size < 0 || offset > to || size > to - offset)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QByteArray packet = fuzz::bytes(data, size);
    QString error;
    const auto layout = HapFrameParser::parse(packet.constData(), packet.size(), &error);
    if (!layout) {
        if (error.isEmpty())
            std::abort();   // every refusal says why
        return 0;
    }
    if (layout->textures.isEmpty())
        std::abort();
    bool chunked = false;
    for (const HapTextureLayout& t : layout->textures) {
        within(t.offset, t.size, 0, packet.size());
        if (!HapFormat::textureFormatFromSectionType(HapFormat::sectionTypeFromTextureFormat(t.textureFormat)))
            std::abort();
        for (const HapChunkLayout& c : t.chunks)
            within(c.offset, c.size, t.offset, t.offset + t.size);
        chunked = chunked || t.chunks.size() > 1;
    }
    // Frames of several chunks unpack on the decoder's own thread pool; this target stays on one thread.
    if (chunked)
        return 0;
    for (uint32_t codec : {HapCodecSubType::kHap, HapCodecSubType::kHapAlpha, HapCodecSubType::kHapQ,
                           HapCodecSubType::kHapQAlpha, HapCodecSubType::kHap7Alpha, HapCodecSubType::kHapHDR}) {
        const auto frame = HapDecoderFrame::create(packet, codec, QSize(32, 16));
        if (!frame)
            continue;
        const QList<QByteArray> planes = frame->dxtDatas();
        const QList<uint32_t> formats = frame->dxtTextureFormats();
        if (planes.size() != formats.size())
            std::abort();
        for (qsizetype i = 0; i < planes.size(); ++i)
            if (planes[i].size() != qsizetype(8 * 4) * HapFormat::bytesPerBlock(formats[i]))
                std::abort();   // 32 × 16 pixels are 8 × 4 blocks
        // The same packet kept packed and decoded to RGBA on the CPU, as a software renderer takes it.
        const auto packed = HapDecoderFrame::createPacked(HapPacketBytes{packet.constData(), packet.size(), nullptr},
                                                          codec, QSize(32, 16));
        if (!packed || !packed->decodesToRGBA())
            continue;
        uint8_t rgba[32 * 16 * 4];
        HapDecodeBuffers buffers;
        packed->decodeRGBA(HapRGBAPicture{rgba, 32 * 4, 32, 16}, &buffers);
    }
    return 0;
}
