/*
 * Takes Hap frames through unpacking, texture upload and, where needed, the compute pass on a real
 * GL device, and compares the resulting pixels. The reference is either FFmpeg's decode of a movie
 * made on the spot by the ffmpeg tool, or the GPU's own sampling of the same hand-built blocks.
 * The fixture gives each test a temporary folder and a scene; decodeOnGpu turns a frame into RGBA
 * bytes and maxDifference reduces two pictures to one number to hold against a tolerance. The
 * remaining checks look at texture formats, sizes, flags and refusals without comparing pixels.
 */
#include "platform/hap/PLMTLHapDecoderFrame.h"

#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/gpu/tests/KeptBytes.h"
#include "platform/hap/HapDecoderFrame.h"
#include "platform/hap/PLMTLHapDecoderComputeScene.h"
#include "platform/testing/PLLogCapture.h"
#include "tests/HapTestFrames.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace haptest;

namespace {

// Both sides are multiples of 4, so the picture is 64 x 36 whole blocks and no edge block is
// clipped.
constexpr int W = 256, H = 144;

// The first video packet of a movie and FFmpeg's own decode of it (RGBA bytes, row 0 on top).
struct Reference {
    // Can be filled while rgba is empty: the packet is copied before FFmpeg tries to decode it.
    QByteArray packet;
    // First character in the high byte, the reverse of FFmpeg's tag.
    uint32_t codecSubType = 0;
    QSize size;
    QByteArray rgba;
};

bool makeMovie(const QString& path, const char* format, int chunks, const char* compressor)
{
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1x%2:rate=30").arg(W).arg(H),
                       "-frames:v", "3", "-c:v", "hap", "-format", format, "-chunks", QString::number(chunks),
                       "-compressor", compressor, path});
    // waitForFinished is also false when the tool could not be started, and the exit code means
    // something only after a normal exit, hence the order of the three conditions.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Reports no error of its own: each failure falls through to the frees at the end and leaves the
// later fields empty, so callers must check the subtype and the size of rgba.
Reference readFirstFrame(const QString& path)
{
    Reference r;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return r;
    // av_find_best_stream gives a negative error when there is no video stream, so the one test
    // stream >= 0 below covers both failures.
    const int stream = avformat_find_stream_info(fmt, nullptr) >= 0
                           ? av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                           : -1;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVCodecContext* dec = nullptr;
    if (stream >= 0) {
        const AVCodecParameters* par = fmt->streams[stream]->codecpar;
        const uint32_t tag = par->codec_tag;   // first character in the low byte
        // Reverses the four bytes: the tag of "Hap1" is 0x31706148 and becomes 0x48617031.
        r.codecSubType = (tag & 0xFF) << 24 | ((tag >> 8) & 0xFF) << 16 | ((tag >> 16) & 0xFF) << 8 | tag >> 24;
        r.size = QSize(par->width, par->height);
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        dec = codec ? avcodec_alloc_context3(codec) : nullptr;
        // The parameters carry the size and tag from the container into the decoder, so they must
        // be copied in before avcodec_open2.
        if (dec && avcodec_parameters_to_context(dec, par) >= 0 && avcodec_open2(dec, codec, nullptr) >= 0) {
            while (av_read_frame(fmt, pkt) >= 0) {
                if (pkt->stream_index == stream) {
                    // A deep copy, because av_packet_unref releases the packet's data.
                    r.packet = QByteArray(reinterpret_cast<const char*>(pkt->data), pkt->size);
                    // Each Hap frame stands alone, so one packet gives its picture at once, with
                    // no further input or flush.
                    if (avcodec_send_packet(dec, pkt) >= 0 && avcodec_receive_frame(dec, frame) >= 0) {
                        // RGBA or RGB0: four bytes a pixel in that order either way.
                        const bool hasAlpha = frame->format == AV_PIX_FMT_RGBA;
                        if (frame->format == AV_PIX_FMT_RGBA || frame->format == AV_PIX_FMT_RGB0) {
                            for (int y = 0; y < frame->height; ++y) {
                                // Rows are copied one at a time because linesize may be larger
                                // than width * 4; appending them drops that padding.
                                QByteArray row(reinterpret_cast<const char*>(frame->data[0] + y * frame->linesize[0]),
                                               frame->width * 4);
                                // The fourth byte of RGB0 has no defined value. Setting it to 255
                                // makes it comparable with the alpha of an opaque picture.
                                if (!hasAlpha)
                                    for (int x = 0; x < frame->width; ++x)
                                        row[x * 4 + 3] = char(0xFF);
                                r.rgba += row;
                            }
                        }
                    }
                    av_packet_unref(pkt);
                    // Ends after the first video packet whether or not it decoded; packets of
                    // other streams are released below and skipped.
                    break;
                }
                av_packet_unref(pkt);
            }
        }
    }
    // These calls accept pointers that are still null, so this one exit serves the paths that
    // failed early as well.
    avcodec_free_context(&dec);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return r;
}

// Our road: unpack, upload (the blocks, or with `decoded` the picture decoded on the CPU), the
// compute pass when the frame needs it; the picture as RGBA bytes.
QByteArray decodeOnGpu(const std::shared_ptr<HapDecoderFrame>& hap, PLMTLHapDecoderComputeScene* scene,
                       bool decoded = false)
{
    // The upload and the pass are recorded into the same command buffer, in that order. Any
    // failure returns an empty array, which callers catch by comparing sizes.
    auto cb = RenderProperties::global().bgCmdQueue()->commandBuffer();
    auto frame = decoded ? PLMTLHapDecoderFrame::createDecoded(hap, cb.get()) : PLMTLHapDecoderFrame::create(hap, cb.get());
    if (!frame || !frame->textureA())
        return {};
    // When no pass is needed, texture A already is the picture and is read back directly.
    std::shared_ptr<PLMTLTextureImage> out = frame->textureA();
    if (frame->requiresFurtherProcessing()) {
        // The pass writes to a separate BGRA8 texture of the image's size. The read below asks for
        // GL_RGBA, so the bytes come out in the reference's order whatever the storage order.
        out = PLMTLPool::global()->bgra8TexSized(frame->imgSize());
        if (!scene->renderFrame(frame, out, cb.get()))
            return {};
    }
    cb->commit();
    // Without the wait the texture could be read before the recorded work is done.
    cb->waitUntilCompleted();
    const QSize s = out->texture()->size();
    QByteArray rgba(qsizetype(s.width()) * s.height() * 4, '\0');
    if (!out->texture()->getBytes(rgba.data(), 0, QRect(QPoint(), s), GL_RGBA, GL_UNSIGNED_BYTE))
        return {};
    return rgba;
}

// The largest difference of one channel (every fourth byte from `channel`), or of all with -1.
int maxDifference(const QByteArray& a, const QByteArray& b, int channel = -1)
{
    // Only the common length is compared, and two empty arrays give 0, so callers assert equal
    // sizes first. The bytes go through uint8_t because plain char may be signed: 0x01 and 0xFF
    // must be 254 apart, not 2.
    int worst = 0;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        if (channel < 0 || i % 4 == channel)
            worst = std::max(worst, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
    return worst;
}

// GoogleTest builds a new fixture for each test, so no movie file or scene state passes from one
// test to another.
class HapGpu : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, which is why the tests use
        // scene without checking it again.
        ASSERT_TRUE(gputest::device()) << "OpenGL 4.5 core is not available";
        ASSERT_TRUE(dir.isValid());
        scene = PLMTLHapDecoderComputeScene::create(gputest::device());
        ASSERT_TRUE(scene);
    }
    Reference movie(const char* format, int chunks, const char* compressor)
    {
        // The name holds all three parameters, so the cases of one test do not overwrite each
        // other's movies.
        const QString path = dir.filePath(QStringLiteral("%1-%2-%3.mov").arg(format).arg(chunks).arg(compressor));
        // EXPECT, since the fatal ASSERT forms cannot be used in a function that returns a value.
        // The caller's checks on the Reference stop the test.
        EXPECT_TRUE(makeMovie(path, format, chunks, compressor)) << "the ffmpeg tool could not make " << path.toStdString();
        return readFirstFrame(path);
    }
    QTemporaryDir dir;
    std::unique_ptr<PLMTLHapDecoderComputeScene> scene;
};

}

// Each movie's packet goes through both roads, and each result must lie within the case's
// tolerance of FFmpeg's picture.
TEST_F(HapGpu, MatchesFfmpegDecodeOfTheSameFrame)
{
    struct Case {
        const char* format;
        int chunks;
        const char* compressor;
        uint32_t subType;
        int tolerance;   // per channel; DXT blocks decode alike, YCoCg goes through float maths
    };
    // Each format comes with one chunk and with four, so the unpacker meets both for each of them.
    const Case cases[] = {
        {"hap", 1, "snappy", HapCodecSubType::kHap, 2},
        {"hap", 4, "none", HapCodecSubType::kHap, 2},
        {"hap_alpha", 1, "none", HapCodecSubType::kHapAlpha, 2},
        {"hap_alpha", 4, "snappy", HapCodecSubType::kHapAlpha, 2},
        {"hap_q", 1, "snappy", HapCodecSubType::kHapQ, 4},
        {"hap_q", 4, "snappy", HapCodecSubType::kHapQ, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " chunks " + std::to_string(c.chunks) + " " + c.compressor);
        const Reference ref = movie(c.format, c.chunks, c.compressor);
        // A movie that could not be read has subtype 0 and stops the test here.
        ASSERT_EQ(ref.codecSubType, c.subType);
        ASSERT_EQ(ref.rgba.size(), W * H * 4) << "FFmpeg could not decode the movie";
        auto hap = HapDecoderFrame::create(ref.packet, ref.codecSubType, ref.size);
        ASSERT_TRUE(hap);
        // The compressed blocks sampled by GL, and the picture decoded on the CPU.
        for (const bool decoded : {false, true}) {
            SCOPED_TRACE(decoded ? "decoded on the CPU" : "blocks uploaded");
            const QByteArray ours = decodeOnGpu(hap, scene.get(), decoded);
            ASSERT_EQ(ours.size(), ref.rgba.size());
            EXPECT_LE(maxDifference(ours, ref.rgba), c.tolerance);
        }
    }
}

// A picture decoded on the CPU keeps its size when its sides are no multiple of 4 (edge blocks
// clipped) and shows what the GPU shows of the same blocks: sampled as they are, or through the
// Hap Q pass. The blocks are of every kind (DXT1 of three colours among them, whose fourth the
// GPU takes as transparent black where Hap's RGB blocks mean opaque black: alpha is compared for
// the formats that carry it). Only pictures of alpha 255 throughout are marked opaque.
TEST_F(HapGpu, DecodedPicturesKeepTheirSizeAndMatchTheBlocksOnTheGpu)
{
    using namespace HapFormat;
    const QByteArray allOpaque = [] {
        QByteArray b = blocks(16, 8, 16);
        // A DXT5 block starts with 8 bytes of alpha: two end points and the 3-bit indices. With
        // both end points 0xFF and every index 0, all 16 pixels get alpha 255, while the colour
        // half keeps its pattern. A 16 x 8 picture has 8 such blocks, 128 bytes.
        for (qsizetype i = 0; i < b.size(); i += 16)
            b.replace(i, 8, QByteArray("\xFF\xFF\0\0\0\0\0\0", 8));
        return b;
    }();
    HapDecodeBuffers kept;   // an output's: the pictures' bytes stay with their images
    // 10 x 6 takes 3 x 2 blocks and 13 x 5 takes 4 x 2, both clipped to the right and below; 16 x
    // 8 fills its blocks exactly.
    for (const QSize size : {QSize(10, 6), QSize(16, 8), QSize(13, 5)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        const int w = size.width(), h = size.height();
        // withAlpha says whether the two roads are compared in alpha too, opaque what the decoded
        // image must report. Hap Q sets both: it has no alpha plane, yet its alpha must agree on
        // both roads.
        const struct {
            const char* name;
            uint32_t subType;
            QByteArray packet;
            bool withAlpha;
            bool opaque;
        } cases[] = {
            {"hap", HapCodecSubType::kHap, plainTexture(kTextureRGB_DXT1, blocks(w, h, 8)), false, true},
            {"hap alpha", HapCodecSubType::kHapAlpha, plainTexture(kTextureRGBA_DXT5, blocks(w, h, 16)), true, false},
            {"hap q", HapCodecSubType::kHapQ, plainTexture(kTextureYCoCg_DXT5, blocks(w, h, 16)), true, true},
            {"hap q alpha", HapCodecSubType::kHapQAlpha,
             multiple({plainTexture(kTextureYCoCg_DXT5, blocks(w, h, 16)), plainTexture(kTextureA_RGTC1, blocks(w, h, 8, 3))}),
             true, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            auto hap = HapDecoderFrame::create(c.packet, c.subType, size, 0.5);
            ASSERT_TRUE(hap);
            auto cb = RenderProperties::global().bgCmdQueue()->commandBuffer();
            // The same frame is made twice, without and with the caller's buffers, since only the
            // second may keep the picture's bytes.
            const auto frame = PLMTLHapDecoderFrame::createDecoded(hap, cb.get());
            const auto keeping = PLMTLHapDecoderFrame::createDecoded(hap, cb.get(), &kept);
            cb->commit();
            ASSERT_TRUE(frame && frame->textureA());
            EXPECT_FALSE(frame->textureA()->cpuPicture()) << "no buffers of the caller's, no bytes kept";
            // Kept with padded rows, the bytes are the texture's texels row for row.
            ASSERT_TRUE(keeping && keeping->textureA());
            EXPECT_EQ(gputest::texelsUnlikeKeptBytes(*keeping->textureA()), 0);
            EXPECT_TRUE(frame->decodedOnCPU());
            // The CPU road delivers finished BGRA even for Hap Q and Hap Q Alpha, so neither a
            // pass nor a second texture is left over.
            EXPECT_FALSE(frame->requiresFurtherProcessing());
            EXPECT_FALSE(frame->textureB());
            EXPECT_EQ(frame->textureA()->texture()->pixelFormat(), PLMTLPixelFormat::BGRA8Unorm);
            EXPECT_EQ(frame->textureA()->texture()->size(), size);
            EXPECT_TRUE(frame->textureA()->hasTimestamp());
            EXPECT_EQ(frame->textureA()->opaque(), c.opaque);
            const QByteArray decoded = decodeOnGpu(hap, scene.get(), true), gpu = decodeOnGpu(hap, scene.get(), false);
            ASSERT_EQ(decoded.size(), qsizetype(w) * h * 4);
            ASSERT_EQ(gpu.size(), decoded.size());
            // Going channel by channel lets a failure name the channel.
            for (int ch = 0; ch < (c.withAlpha ? 4 : 3); ++ch)
                EXPECT_LE(maxDifference(decoded, gpu, ch), 2) << "channel " << ch;
            // Plain Hap skips alpha in the comparison above, so the decoded alpha is checked here
            // to be exactly 255.
            if (!c.withAlpha) {
                EXPECT_EQ(maxDifference(decoded, QByteArray(decoded.size(), char(0xFF)), 3), 0);
            }
        }
    }
    // Hap Alpha of alpha 255 throughout is opaque; Hap 7 Alpha goes up as its blocks.
    auto opaqueAlpha = HapDecoderFrame::create(plainTexture(kTextureRGBA_DXT5, allOpaque), HapCodecSubType::kHapAlpha,
                                               QSize(16, 8));
    auto bptc = HapDecoderFrame::create(plainTexture(kTextureRGBA_BPTC_UNORM, blocks(16, 8, 16)), HapCodecSubType::kHap7Alpha,
                                        QSize(16, 8));
    ASSERT_TRUE(opaqueAlpha && bptc);
    auto cb = RenderProperties::global().bgCmdQueue()->commandBuffer();
    const auto opaque = PLMTLHapDecoderFrame::createDecoded(opaqueAlpha, cb.get());
    const auto blocksOnly = PLMTLHapDecoderFrame::createDecoded(bptc, cb.get());
    cb->commit();
    ASSERT_TRUE(opaque && opaque->textureA() && blocksOnly && blocksOnly->textureA());
    EXPECT_TRUE(opaque->textureA()->opaque());
    // createDecoded still gives a usable frame for Hap 7 Alpha, holding the block texture;
    // decodedOnCPU tells the two outcomes apart.
    EXPECT_FALSE(blocksOnly->decodedOnCPU());
    EXPECT_EQ(blocksOnly->textureA()->texture()->pixelFormat(), PLMTLPixelFormat::BC7_RGBAUnorm);
}

// Joins the colour blocks of an FFmpeg-made Hap Q frame with a hand-made alpha plane, so colour
// can be held against FFmpeg's picture and alpha against a known value.
TEST_F(HapGpu, HapQAlphaTakesAlphaFromItsSecondPlane)
{
    const Reference ref = movie("hap_q", 1, "snappy");
    ASSERT_EQ(ref.rgba.size(), W * H * 4);
    auto q = HapDecoderFrame::create(ref.packet, ref.codecSubType, ref.size);
    ASSERT_TRUE(q);
    // RGTC1 blocks of one alpha value: both end points 0x40, every index 0.
    QByteArray alpha;
    // 64 x 36 blocks of 8 bytes, 18432 bytes in all.
    for (int i = 0; i < (W / 4) * (H / 4); ++i)
        alpha += QByteArray("\x40\x40\0\0\0\0\0\0", 8);
    // The colour goes in plain and the alpha snappy-packed, so one frame mixes two ways of storing
    // its textures.
    const QByteArray packet = multiple({plainTexture(HapFormat::kTextureYCoCg_DXT5, q->dxtDatas()[0]),
                                        snappyTexture(HapFormat::kTextureA_RGTC1, alpha)});
    auto m = HapDecoderFrame::create(packet, HapCodecSubType::kHapQAlpha, ref.size);
    ASSERT_TRUE(m);
    auto cb = RenderProperties::global().bgCmdQueue()->commandBuffer();
    auto frame = PLMTLHapDecoderFrame::create(m, cb.get());
    cb->commit();
    ASSERT_TRUE(frame->textureB());
    EXPECT_EQ(frame->textureA()->texture()->pixelFormat(), PLMTLPixelFormat::BC3_RGBA);
    EXPECT_EQ(frame->textureB()->texture()->pixelFormat(), PLMTLPixelFormat::BC4_RUnorm);
    EXPECT_EQ(frame->textureB()->time(), frame->textureA()->time());
    const QByteArray ours = decodeOnGpu(m, scene.get());
    ASSERT_EQ(ours.size(), ref.rgba.size());
    // The reference knows nothing of the added alpha plane, so only the colour channels are
    // compared with it.
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_LE(maxDifference(ours, ref.rgba, ch), 4);
    // No tolerance here: with equal end points nothing is interpolated, and 0x40 must come through
    // the pass unchanged.
    EXPECT_EQ(maxDifference(ours, QByteArray(ours.size(), char(0x40)), 3), 0);
}

TEST_F(HapGpu, FullHdHapUploadsWholeBlockRows)
{
    // DXT1 takes half a byte a pixel: 480 x 270 blocks of 8 bytes are 1036800 bytes. That would
    // fit the short header's 24-bit size, so the long form is asked for explicitly below.
    const QByteArray zeros(1920 * 1080 / 2, '\0');
    auto hap = HapDecoderFrame::create(plainTexture(HapFormat::kTextureRGB_DXT1, zeros, true), HapCodecSubType::kHap,
                                       QSize(1920, 1080));
    ASSERT_TRUE(hap);
    // Bytes per pixel row times the 4 rows of a block: 1036800 / 1080 * 4 = 3840, which is 480
    // blocks of 8 bytes.
    EXPECT_EQ(hap->dxtMinDataSizes()[0] / 1080 * 4, 3840);
    auto frame = PLMTLHapDecoderFrame::create(hap, nullptr);
    ASSERT_TRUE(frame && frame->textureA());
    EXPECT_FALSE(frame->requiresFurtherProcessing());
    EXPECT_FALSE(frame->textureB());
    EXPECT_EQ(frame->textureA()->texture()->pixelFormat(), PLMTLPixelFormat::BC1_RGBA);
    EXPECT_EQ(frame->textureA()->texture()->size(), QSize(1920, 1080));
    EXPECT_TRUE(frame->textureA()->hasTimestamp());
}

TEST_F(HapGpu, SceneRefusesFramesItCannotConvert)
{
    auto slug = scene->slugTexture();
    ASSERT_TRUE(slug);
    EXPECT_EQ(slug->texture()->size(), QSize(16, 16));
    EXPECT_EQ(slug->texture()->pixelFormat(), PLMTLPixelFormat::RGBA32Float);
    auto hap = HapDecoderFrame::create(plainTexture(HapFormat::kTextureRGB_DXT1, blocks(8, 8, 8)), HapCodecSubType::kHap,
                                       QSize(8, 8));
    auto frame = PLMTLHapDecoderFrame::create(hap, nullptr);
    // A valid target, so that it cannot be the cause of the refusals below.
    auto target = PLMTLPool::global()->bgra8TexSized(QSizeF(8, 8));
    auto cb = RenderProperties::global().bgCmdQueue()->commandBuffer();
    // Must exist before the calls whose messages it is asked for.
    PLLogCapture log;
    EXPECT_FALSE(scene->renderFrame(frame, target, cb.get()));
    EXPECT_TRUE(log.has("frame doesn't require additional processing"));
    EXPECT_FALSE(scene->renderFrame(nullptr, target, cb.get()));
    EXPECT_FALSE(scene->renderFrame(frame, target, nullptr));
    // A refused frame must not stay behind as the scene's input.
    EXPECT_FALSE(scene->inputFrame());
    cb->commit();
    // An unknown format falls back to BGRA8Unorm and is logged in hexadecimal, hence 1234 in the
    // message.
    EXPECT_EQ(MTLPixelFormatFromHapTextureFormat(0x1234), PLMTLPixelFormat::BGRA8Unorm);
    EXPECT_TRUE(log.has("ERR: unrecognized texture format (1234) in MTLPixelFormatFromHapTextureFormat"));
    EXPECT_EQ(MTLPixelFormatFromHapTextureFormat(HapFormat::kTextureRGBA_BPTC_UNORM), PLMTLPixelFormat::BC7_RGBAUnorm);
    // Scaled YCoCg lies in ordinary DXT5 blocks, so the texture format is BC3 and turning it into
    // RGB is left to the pass.
    EXPECT_EQ(MTLPixelFormatFromHapTextureFormat(HapFormat::kTextureYCoCg_DXT5), PLMTLPixelFormat::BC3_RGBA);
    EXPECT_EQ(MTLPixelFormatFromHapTextureFormat(HapFormat::kTextureRGB_BPTC_SIGNED_FLOAT), PLMTLPixelFormat::BC6H_RGBFloat);
    EXPECT_EQ(MTLPixelFormatFromHapTextureFormat(HapFormat::kTextureRGB_BPTC_UNSIGNED_FLOAT), PLMTLPixelFormat::BC6H_RGBUfloat);
}
