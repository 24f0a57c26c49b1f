#include "platform/hap/HapDecoderFrame.h"

#include "platform/hap/HapFrameParser.h"
#include "platform/testing/PLGuardedBytes.h"
#include "platform/testing/PLLogCapture.h"
#include "tests/HapTestFrames.h"

#include <gtest/gtest.h>

#include <functional>

using namespace haptest;
using namespace HapFormat;

namespace {

constexpr int W = 40, H = 20;   // 10 × 5 blocks
const QByteArray kDXT1 = blocks(W, H, 8, 1);
const QByteArray kDXT5 = blocks(W, H, 16, 2);
const QByteArray kRGTC = blocks(W, H, 8, 3);

// Runs `body` once with each block kernel the machine has: the byte shuffles where the processor
// has them, and the portable code.
void withEachKernel(const std::function<void()>& body)
{
    const bool shuffles = HapBlockDecoder::usesByteShuffles();
    for (const bool allowed : {true, false}) {
        if (allowed && !shuffles)
            continue;
        SCOPED_TRACE(allowed ? "byte shuffles" : "portable code");
        HapBlockDecoder::allowByteShuffles(allowed);
        body();
    }
    HapBlockDecoder::allowByteShuffles(true);
}

struct Good {
    const char* name;
    uint32_t subType;
    QByteArray packet;
    QList<QByteArray> planes;
};

}

TEST(HapDecoderFrame, UnpacksEveryPacking)
{
    const Good cases[] = {
        {"plain", HapCodecSubType::kHap, plainTexture(kTextureRGB_DXT1, kDXT1), {kDXT1}},
        {"plain, long header", HapCodecSubType::kHap, plainTexture(kTextureRGB_DXT1, kDXT1, true), {kDXT1}},
        {"snappy", HapCodecSubType::kHapAlpha, snappyTexture(kTextureRGBA_DXT5, kDXT5), {kDXT5}},
        {"one chunk", HapCodecSubType::kHapQ, chunkedTexture(kTextureYCoCg_DXT5, chunksOf(kDXT5, 1), false), {kDXT5}},
        {"chunks, no offsets", HapCodecSubType::kHap, chunkedTexture(kTextureRGB_DXT1, chunksOf(kDXT1, 5), false), {kDXT1}},
        {"chunks stored backwards", HapCodecSubType::kHap, chunkedTexture(kTextureRGB_DXT1, chunksOf(kDXT1, 7), true, true), {kDXT1}},
        {"padding after the frame", HapCodecSubType::kHap, plainTexture(kTextureRGB_DXT1, kDXT1) + QByteArray(16, '\0'), {kDXT1}},
        {"two planes", HapCodecSubType::kHapQAlpha,
         multiple({snappyTexture(kTextureYCoCg_DXT5, kDXT5), chunkedTexture(kTextureA_RGTC1, chunksOf(kRGTC, 3), true)}),
         {kDXT5, kRGTC}},
        {"bptc", HapCodecSubType::kHap7Alpha, plainTexture(kTextureRGBA_BPTC_UNORM, kDXT5), {kDXT5}},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.name);
        const PLGuardedBytes guarded(c.packet);
        auto f = HapDecoderFrame::create(guarded.bytes(), c.subType, QSize(W, H), 1.5);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->dxtPlaneCount(), c.planes.size());
        EXPECT_EQ(f->dxtDatas(), c.planes);
        EXPECT_EQ(f->dxtMinDataSizes().value(0), c.planes[0].size());
        EXPECT_EQ(f->imgSize(), QSizeF(W, H));
        EXPECT_EQ(f->presentationTime(), 1.5);
    }
}

TEST(HapDecoderFrame, RoundsBlockDataUpToWholeBlocks)
{
    const struct {
        QSize size;
        QSizeF blocked;   // 3 × 2 blocks each
    } rows[] = {
        {{10, 6}, {12, 8}},
        {{10, 5}, {12, 8}},   // a height that is not a multiple of 4 either
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.size.width() << " x " << r.size.height());
        const QByteArray b = blocks(r.size.width(), r.size.height(), 8);
        ASSERT_EQ(b.size(), 48);
        auto f = HapDecoderFrame::create(plainTexture(kTextureRGB_DXT1, b), HapCodecSubType::kHap, r.size);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->dxtImgSize(), r.blocked);
        EXPECT_EQ(f->imgSize(), QSizeF(r.size));
        EXPECT_EQ(f->dxtMinDataSizes(), QList<qsizetype>{48});
    }
}

TEST(HapDecoderFrame, MalformedFramesFailWithOneLine)
{
    const QByteArray good = plainTexture(kTextureRGB_DXT1, kDXT1);
    const QByteArray chunked = chunkedTexture(kTextureRGB_DXT1, chunksOf(kDXT1, 2), true);
    auto withByte = [](QByteArray b, int at, char v) {
        b[at] = v;
        return b;
    };
    // A chunked texture whose tables are given by hand.
    auto tables = [](const QByteArray& compressors, const QByteArray& sizes, const QByteArray& offsets,
                     const QByteArray& data) {
        QByteArray in = section(kSectionChunkCompressorTable, compressors) + section(kSectionChunkSizeTable, sizes);
        if (!offsets.isNull())
            in += section(kSectionChunkOffsetTable, offsets);
        return section(textureType(kTextureRGB_DXT1, kCompressorComplex), section(kSectionDecodeInstructions, in) + data);
    };
    const QByteArray half = kDXT1.left(kDXT1.size() / 2);
    const char none = char(kCompressorNone);
    const QByteArray ok2 = QByteArray(1, none) + QByteArray(1, none);
    const QByteArray sizes2 = le32(quint32(half.size())) + le32(quint32(half.size()));
    struct Bad {
        const char* name;
        uint32_t subType;
        QSize size;
        QByteArray packet;
    };
    const Bad cases[] = {
        {"empty", HapCodecSubType::kHap, {W, H}, QByteArray()},
        {"three header bytes", HapCodecSubType::kHap, {W, H}, good.left(3)},
        {"long header cut short", HapCodecSubType::kHap, {W, H}, plainTexture(kTextureRGB_DXT1, kDXT1, true).left(6)},
        {"section one byte past the end", HapCodecSubType::kHap, {W, H}, good.chopped(1)},
        {"long section past the end", HapCodecSubType::kHap, {W, H}, plainTexture(kTextureRGB_DXT1, kDXT1, true).chopped(1)},
        {"unknown texture format", HapCodecSubType::kHap, {W, H}, withByte(good, 3, char(0xA7))},
        {"unknown compressor", HapCodecSubType::kHap, {W, H}, withByte(good, 3, char(0x5B))},
        {"block data one block short", HapCodecSubType::kHap, {W, H}, plainTexture(kTextureRGB_DXT1, kDXT1.chopped(8))},
        {"block data one block long", HapCodecSubType::kHap, {W, H}, plainTexture(kTextureRGB_DXT1, kDXT1 + QByteArray(8, 'x'))},
        {"corrupt snappy", HapCodecSubType::kHap, {W, H},
         section(textureType(kTextureRGB_DXT1, kCompressorSnappy), le32(0xFFFFFFFF) + QByteArray(20, 'z'))},
        {"snappy of the wrong size", HapCodecSubType::kHap, {W, H}, snappyTexture(kTextureRGB_DXT1, kDXT1 + kDXT1)},
        {"chunked without instructions", HapCodecSubType::kHap, {W, H},
         section(textureType(kTextureRGB_DXT1, kCompressorComplex), section(kSectionChunkSizeTable, le32(4)) + kDXT1)},
        {"chunked with an empty payload", HapCodecSubType::kHap, {W, H},
         section(textureType(kTextureRGB_DXT1, kCompressorComplex), QByteArray())},
        {"no size table", HapCodecSubType::kHap, {W, H},
         section(textureType(kTextureRGB_DXT1, kCompressorComplex),
                 section(kSectionDecodeInstructions, section(kSectionChunkCompressorTable, ok2)) + kDXT1)},
        {"tables disagree", HapCodecSubType::kHap, {W, H}, tables(ok2, le32(quint32(kDXT1.size())), QByteArray(), kDXT1)},
        {"offset table disagrees", HapCodecSubType::kHap, {W, H}, tables(ok2, sizes2, le32(0), kDXT1)},
        {"chunk past the data", HapCodecSubType::kHap, {W, H},
         tables(ok2, le32(quint32(half.size())) + le32(quint32(half.size() + 1)), QByteArray(), kDXT1)},
        {"offset past the data", HapCodecSubType::kHap, {W, H},
         tables(ok2, sizes2, le32(0) + le32(0xFFFFFFF0), kDXT1)},
        {"chunks short of the picture", HapCodecSubType::kHap, {W, H}, tables(ok2, le32(8) + le32(8), QByteArray(), kDXT1)},
        {"chunk with unknown compressor", HapCodecSubType::kHap, {W, H},
         tables(QByteArray(1, none) + char(0x0C), sizes2, QByteArray(), kDXT1)},
        {"chunked frame cut short", HapCodecSubType::kHap, {W, H}, chunked.left(14)},
        {"size table past the instructions", HapCodecSubType::kHap, {W, H},
         section(textureType(kTextureRGB_DXT1, kCompressorComplex),
                 section(kSectionDecodeInstructions,
                         section(kSectionChunkCompressorTable, ok2) + section(kSectionChunkSizeTable, sizes2).chopped(1)) +
                     kDXT1)},
        {"a chunk's snappy data corrupt", HapCodecSubType::kHap, {W, H}, [&] {
             QList<Chunk> chunks = chunksOf(kDXT1, 2);
             // Past the length, a copy from before the start.
             chunks[1].stored = chunks[1].stored.left(2) + QByteArray(chunks[1].stored.size() - 2, char(0xFF));
             return chunkedTexture(kTextureRGB_DXT1, chunks, true);
         }()},
        {"snappy body cut short", HapCodecSubType::kHap, {W, H},
         section(textureType(kTextureRGB_DXT1, kCompressorSnappy), snappyOf(kDXT1).left(10))},
        {"unknown codec", 0x61766331, {W, H}, good},
        {"picture of no size", HapCodecSubType::kHap, {0, H}, good},
        {"picture too large", HapCodecSubType::kHap, {100000, 100000}, good},
        {"one plane for hap q alpha", HapCodecSubType::kHapQAlpha, {W, H}, plainTexture(kTextureYCoCg_DXT5, kDXT5)},
        {"dxt1 for hap q", HapCodecSubType::kHapQ, {W, H}, good},
        {"empty multiple-image section", HapCodecSubType::kHapQAlpha, {W, H}, multiple({})},
        {"inner section past the end", HapCodecSubType::kHapQAlpha, {W, H},
         multiple({plainTexture(kTextureYCoCg_DXT5, kDXT5), plainTexture(kTextureA_RGTC1, kRGTC).chopped(1)})},
        {"five textures", HapCodecSubType::kHapQAlpha, {W, H},
         multiple({good, good, good, good, good})},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        const PLGuardedBytes guarded(c.packet);
        // Unpacked at once, or checked and kept packed: refused alike.
        for (const bool packed : {false, true}) {
            SCOPED_TRACE(packed ? "packed" : "unpacked");
            PLLogCapture log;
            EXPECT_FALSE(packed ? HapDecoderFrame::createPacked({guarded.data(), guarded.size(), nullptr}, c.subType, c.size)
                                : HapDecoderFrame::create(guarded.bytes(), c.subType, c.size));
            EXPECT_EQ(log.count("bad hap frame"), 1);
            EXPECT_EQ(log.total(), 1);
        }
    }
}

// A packed frame made with only its sizes checked leaves its snappy data to the decode: corrupt
// data of the right stated size makes a frame, whose decode then fails without a line or a
// write past its buffers, while whole data decodes as a fully checked frame does.
TEST(HapDecoderFrame, SizesOnlyFramesRefuseCorruptDataAsTheyDecode)
{
    QList<Chunk> corruptChunks = chunksOf(kDXT1, 2);
    // Past the length, a copy from before the start.
    corruptChunks[1].stored = corruptChunks[1].stored.left(2) + QByteArray(corruptChunks[1].stored.size() - 2, char(0xFF));
    QByteArray truncatedBody = snappyOf(kDXT1);
    truncatedBody = truncatedBody.left(truncatedBody.size() / 2);
    const struct {
        const char* name;
        QByteArray packet;
    } corrupt[] = {
        {"a chunk's snappy data corrupt", chunkedTexture(kTextureRGB_DXT1, corruptChunks, true)},
        {"snappy body cut short", section(textureType(kTextureRGB_DXT1, kCompressorSnappy), truncatedBody)},
    };
    HapDecodeBuffers buffers;
    for (const auto& c : corrupt) {
        SCOPED_TRACE(c.name);
        const PLGuardedBytes guarded(c.packet);
        PLLogCapture log;
        const auto frame = HapDecoderFrame::createPacked({guarded.data(), guarded.size(), nullptr},
                                                         HapCodecSubType::kHap, QSize(W, H), 0.0, false);
        ASSERT_TRUE(frame);
        std::vector<uint8_t> rgba(W * H * 4, 0);
        EXPECT_FALSE(frame->decodeRGBA({rgba.data(), W * 4, W, H}, &buffers));
        EXPECT_FALSE(frame->unpackBlocks(&buffers)) << "its first half refuses it";
        EXPECT_EQ(log.total(), 0);
        // Checked when made, the same packet is refused there.
        EXPECT_FALSE(HapDecoderFrame::createPacked({guarded.data(), guarded.size(), nullptr}, HapCodecSubType::kHap,
                                                   QSize(W, H)));
    }
    // Sizes that do not add up are refused at once either way.
    const PLGuardedBytes wrongSize(snappyTexture(kTextureRGB_DXT1, kDXT1 + kDXT1));
    PLLogCapture log;
    EXPECT_FALSE(HapDecoderFrame::createPacked({wrongSize.data(), wrongSize.size(), nullptr}, HapCodecSubType::kHap,
                                               QSize(W, H), 0.0, false));
    EXPECT_EQ(log.count("bad hap frame"), 1);
    const PLGuardedBytes whole(chunkedTexture(kTextureRGB_DXT1, chunksOf(kDXT1, 3), true));
    const auto frame = HapDecoderFrame::createPacked({whole.data(), whole.size(), nullptr}, HapCodecSubType::kHap,
                                                     QSize(W, H), 0.0, false);
    ASSERT_TRUE(frame);
    std::vector<uint8_t> rgba(W * H * 4, 0), expected(W * H * 4, 0);
    EXPECT_TRUE(frame->decodeRGBA({rgba.data(), W * 4, W, H}, &buffers));
    HapBlockDecoder::decode(kTextureRGB_DXT1, reinterpret_cast<const uint8_t*>(kDXT1.constData()), 0, (W / 4) * (H / 4),
                            {expected.data(), W * 4, W, H});
    EXPECT_TRUE(rgba == expected);
}

TEST(HapFrameParser, ChunkLayoutFollowsTheTables)
{
    const QList<Chunk> chunks = chunksOf(kDXT1, 3);
    const QByteArray packet = chunkedTexture(kTextureRGB_DXT1, chunks, true, true);
    QString error;
    const auto layout = HapFrameParser::parse(packet.constData(), packet.size(), &error);
    ASSERT_TRUE(layout) << error.toStdString();
    ASSERT_EQ(layout->textures.size(), 1);
    const HapTextureLayout& t = layout->textures[0];
    EXPECT_EQ(t.compressor, kCompressorComplex);
    ASSERT_EQ(t.chunks.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.chunks[i].compressor, chunks[i].compressor);
        EXPECT_EQ(packet.mid(t.chunks[i].offset, t.chunks[i].size), chunks[i].stored);
    }
    EXPECT_GT(t.chunks[0].offset, t.chunks[2].offset);   // stored backwards
}

namespace {

// The RGBA texel (x, y) of a decoded picture `w` wide.
QByteArray texel(const std::vector<uint8_t>& rgba, int w, int x, int y)
{
    return QByteArray(reinterpret_cast<const char*>(rgba.data()) + (qsizetype(y) * w + x) * 4, 4);
}

QByteArray rgbaBytes(int r, int g, int b, int a)
{
    const char bytes[4] = {char(r), char(g), char(b), char(a)};
    return QByteArray(bytes, 4);
}

}

TEST(HapBlockDecoder, DecodesEachFormatsRules)
{
    // Texels 0 .. 3 of the first row pick indices 0 .. 3; the rest pick 0.
    const QByteArray colourIndices("\xE4\0\0\0", 4);
    const QByteArray alphaIndices("\x88\xC6\xFA\0\0\0", 6);   // 0, 1, 2, .. 7 in the first two rows
    // Red and blue end points, and the same the other way round (three colours and black for DXT1).
    const QByteArray redBlue = QByteArray("\x00\xF8\x1F\x00", 4) + colourIndices;
    const QByteArray blueRed = QByteArray("\x1F\x00\x00\xF8", 4) + colourIndices;
    struct Case {
        const char* name;
        uint32_t format;
        QByteArray block;
        QList<QByteArray> firstTexels;   // from texel 0 on, row by row
        bool opaque;
    };
    const Case cases[] = {
        {"dxt1, four colours", kTextureRGB_DXT1, redBlue,
         {rgbaBytes(255, 0, 0, 255), rgbaBytes(0, 0, 255, 255), rgbaBytes(170, 0, 85, 255), rgbaBytes(85, 0, 170, 255)},
         true},
        {"dxt1, three colours and opaque black", kTextureRGB_DXT1, blueRed,
         {rgbaBytes(0, 0, 255, 255), rgbaBytes(255, 0, 0, 255), rgbaBytes(127, 0, 127, 255), rgbaBytes(0, 0, 0, 255)},
         true},
        {"dxt5, eight alphas", kTextureRGBA_DXT5, QByteArray("\xFF\x00", 2) + alphaIndices + blueRed,
         {rgbaBytes(0, 0, 255, 255), rgbaBytes(255, 0, 0, 0), rgbaBytes(85, 0, 170, 218), rgbaBytes(170, 0, 85, 182)},
         false},
        {"dxt5, six alphas, 0 and 255", kTextureRGBA_DXT5, QByteArray("\x00\xFF", 2) + alphaIndices + redBlue,
         {rgbaBytes(255, 0, 0, 0), rgbaBytes(0, 0, 255, 255), rgbaBytes(170, 0, 85, 51), rgbaBytes(85, 0, 170, 102),
          rgbaBytes(255, 0, 0, 153), rgbaBytes(255, 0, 0, 204), rgbaBytes(255, 0, 0, 0), rgbaBytes(255, 0, 0, 255)},
         false},
        {"dxt5, opaque", kTextureRGBA_DXT5, QByteArray("\xFF\xFF\0\0\0\0\0\0", 8) + redBlue, {rgbaBytes(255, 0, 0, 255)},
         true},
        // Lumas 250 and 10 (texel 1); Co 28/31 (231 widened, +103), Cg 32/63 (130, +2) at scale
        // 1: red clamps at 255, blue at 0.
        {"scaled ycocg, clamped", kTextureYCoCg_DXT5, QByteArray("\xFA\x0A\x08\0\0\0\0\0", 8) + QByteArray("\x00\xE4\0\0\0\0\0\0", 8),
         {rgbaBytes(255, 252, 145, 255), rgbaBytes(111, 12, 0, 255), rgbaBytes(255, 252, 145, 255)}, true},
        // Luma 128, Co and Cg both -128 at scale 1: blue is raised by 256 and clamps at 255.
        {"scaled ycocg, blue raised past a byte", kTextureYCoCg_DXT5, QByteArray("\x80\x80\0\0\0\0\0\0", 8) + QByteArray(8, '\0'),
         {rgbaBytes(128, 0, 255, 255)}, true},
        // Only the alpha bytes change: the colour plane's are kept (0x11 here).
        {"rgtc1 into alpha", kTextureA_RGTC1, QByteArray("\x40\x80", 2) + alphaIndices,
         {rgbaBytes(0x11, 0x11, 0x11, 0x40), rgbaBytes(0x11, 0x11, 0x11, 0x80), rgbaBytes(0x11, 0x11, 0x11, 76)}, false},
    };
    withEachKernel([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(HapBlockDecoder::decodes(c.format));
            std::vector<uint8_t> rgba(4 * 4 * 4, 0x11);
            const HapRGBAPicture out{rgba.data(), 16, 4, 4};
            EXPECT_EQ(HapBlockDecoder::decode(c.format, reinterpret_cast<const uint8_t*>(c.block.constData()), 0, 1, out),
                      c.opaque);
            for (int i = 0; i < c.firstTexels.size(); ++i)
                EXPECT_EQ(texel(rgba, 4, i % 4, i / 4).toHex(), c.firstTexels[i].toHex()) << "texel " << i;
        }
    });
    EXPECT_FALSE(HapBlockDecoder::decodes(kTextureRGBA_BPTC_UNORM));
}

namespace {
// DXT1 and DXT5 texel by texel, straight from their rules, as a reference the decoder's runs of
// blocks are held to.
QByteArray referenceTexel(uint32_t format, const uint8_t* block, int i)
{
    const uint8_t* colour = format == kTextureRGBA_DXT5 ? block + 8 : block;
    const unsigned c0 = colour[0] | colour[1] << 8, c1 = colour[2] | colour[3] << 8;
    const auto channel = [](unsigned c, int shift, int bits) {
        const unsigned v = (c >> shift) & ((1u << bits) - 1);
        return bits == 5 ? int(v << 3 | v >> 2) : int(v << 2 | v >> 4);
    };
    const int e[2][3] = {{channel(c0, 11, 5), channel(c0, 5, 6), channel(c0, 0, 5)},
                         {channel(c1, 11, 5), channel(c1, 5, 6), channel(c1, 0, 5)}};
    const int index = int(colour[4 + i / 4] >> (2 * (i % 4))) & 3;
    const bool four = format == kTextureRGBA_DXT5 || c0 > c1;
    int rgb[3];
    for (int ch = 0; ch < 3; ++ch) {
        const int a = e[0][ch], b = e[1][ch];
        rgb[ch] = index < 2 ? e[index][ch] : four ? (index == 2 ? (2 * a + b) / 3 : (a + 2 * b) / 3) : index == 2 ? (a + b) / 2 : 0;
    }
    int alpha = 255;
    if (format == kTextureRGBA_DXT5) {
        const int a0 = block[0], a1 = block[1];
        uint64_t bits = 0;
        for (int k = 0; k < 6; ++k)
            bits |= uint64_t(block[2 + k]) << (8 * k);
        const int j = int(bits >> (3 * i)) & 7;
        alpha = j == 0 ? a0 : j == 1 ? a1 : a0 > a1 ? ((8 - j) * a0 + (j - 1) * a1) / 7
                                      : j == 6 ? 0 : j == 7 ? 255 : ((6 - j) * a0 + (j - 1) * a1) / 5;
    }
    return rgbaBytes(rgb[0], rgb[1], rgb[2], alpha);
}
}

// Random blocks over a picture with edge blocks on two sides, decoded as one run and as short
// runs that start and end inside rows of blocks: every texel as the rules give it, and nothing
// written past the picture's width.
TEST(HapBlockDecoder, EveryBlockOfARunDecodesByTheRules)
{
    const int w = 26, h = 11, stride = 30 * 4;   // 7 × 3 blocks, the last column and row cut
    const int perRow = (w + 3) / 4, count = perRow * ((h + 3) / 4);
    withEachKernel([&] {
    for (const uint32_t format : {kTextureRGB_DXT1, kTextureRGBA_DXT5}) {
        const int bytes = format == kTextureRGB_DXT1 ? 8 : 16;
        std::vector<uint8_t> data(size_t(count) * bytes);
        uint32_t seed = 12345;
        for (uint8_t& b : data)
            b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        for (const int run : {count, 3, 1}) {
            SCOPED_TRACE(testing::Message() << std::hex << format << std::dec << ", runs of " << run);
            std::vector<uint8_t> rgba(size_t(stride) * h, 0x11);
            const HapRGBAPicture out{rgba.data(), stride, w, h};
            for (int first = 0; first < count; first += run)
                HapBlockDecoder::decode(format, data.data() + size_t(first) * bytes, first, std::min(run, count - first), out);
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < stride / 4; ++x) {
                    const QByteArray want = x < w ? referenceTexel(format, data.data() + size_t((y / 4) * perRow + x / 4) * bytes,
                                                                   (y % 4) * 4 + x % 4)
                                                  : QByteArray(4, char(0x11));
                    if (texel(rgba, stride / 4, x, y) != want && ++wrong <= 3)
                        ADD_FAILURE() << "texel " << x << ", " << y << ": " << texel(rgba, stride / 4, x, y).toHex().constData()
                                      << " where the rules give " << want.toHex().constData();
                }
            EXPECT_EQ(wrong, 0);
        }
    }
    });
}

// A picture whose sides are no multiple of 4 keeps its own texels: the blocks' overhang is not
// written, and a row stride wider than the picture keeps its padding.
TEST(HapBlockDecoder, ClipsEdgeBlocksToThePicture)
{
    const int w = 6, h = 5, stride = 40;   // 2 × 2 blocks
    const QByteArray white("\xFF\xFF\xFF\xFF\0\0\0\0", 8);
    const QByteArray four = white + white + white + white;
    withEachKernel([&] {
        std::vector<uint8_t> rgba(size_t(stride) * h + 8, 0x11);
        HapBlockDecoder::decode(kTextureRGB_DXT1, reinterpret_cast<const uint8_t*>(four.constData()), 0, 4,
                                {rgba.data(), stride, w, h});
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < stride / 4; ++x)
                EXPECT_EQ(rgba[size_t(y) * stride + size_t(x) * 4], x < w ? 0xFF : 0x11) << x << ", " << y;
        EXPECT_EQ(rgba[size_t(stride) * h], 0x11);
    });
}

// A picture of a frame's size goes past the caches where its rows lie on 16-byte bounds, and
// through them where they do not: both give the portable code's texels, in runs that start and
// end inside rows of blocks, and leave the rows' padding alone.
TEST(HapBlockDecoder, LargePicturesDecodeAlikeWhereverTheirRowsLie)
{
    if (!HapBlockDecoder::usesByteShuffles())
        GTEST_SKIP() << "no byte shuffles on this processor";
    const int w = 1030, h = 258;   // over 1 MB, the last column and row of blocks cut
    const int perRow = (w + 3) / 4, count = perRow * ((h + 3) / 4);
    struct Layout {
        const char* name;
        int offset;   // bytes past a 64-byte bound
        int stride;
    };
    const Layout layouts[] = {{"aligned rows", 0, 1032 * 4},
                              {"rows 4 bytes off their bound", 4, 1032 * 4},
                              {"a stride of no 16 bytes", 0, w * 4 + 4}};
    for (const uint32_t format : {kTextureRGB_DXT1, kTextureRGBA_DXT5, kTextureYCoCg_DXT5}) {
        const int bytes = format == kTextureRGB_DXT1 ? 8 : 16;
        std::vector<uint8_t> data(size_t(count) * bytes);
        uint32_t seed = 777;
        for (uint8_t& b : data)
            b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        for (const Layout& layout : layouts)
            for (const int run : {count, 37}) {
                SCOPED_TRACE(testing::Message() << std::hex << format << std::dec << ", " << layout.name << ", runs of " << run);
                const size_t size = size_t(layout.stride) * h;
                std::vector<uint8_t> shuffled(size + 128, 0x11), portable(size + 128, 0x11);
                const auto at = [&](std::vector<uint8_t>& v) {
                    const uintptr_t base = (reinterpret_cast<uintptr_t>(v.data()) + 63) / 64 * 64;
                    return HapRGBAPicture{reinterpret_cast<uint8_t*>(base) + layout.offset, layout.stride, w, h};
                };
                const HapRGBAPicture a = at(shuffled), b = at(portable);
                bool opaqueA = true, opaqueB = true;
                for (int first = 0; first < count; first += run)
                    opaqueA &= HapBlockDecoder::decode(format, data.data() + size_t(first) * bytes, first,
                                                       std::min(run, count - first), a);
                HapBlockDecoder::allowByteShuffles(false);
                for (int first = 0; first < count; first += run)
                    opaqueB &= HapBlockDecoder::decode(format, data.data() + size_t(first) * bytes, first,
                                                       std::min(run, count - first), b);
                HapBlockDecoder::allowByteShuffles(true);
                EXPECT_EQ(opaqueA, opaqueB);
                int wrong = 0;
                for (size_t i = 0; i < size; ++i)
                    if (a.rgba[i] != b.rgba[i] && ++wrong <= 3)
                        ADD_FAILURE() << "byte " << i << ": " << int(a.rgba[i]) << " where the portable code gives "
                                      << int(b.rgba[i]);
                EXPECT_EQ(wrong, 0);
            }
    }
}

// The byte shuffles' arithmetic (thirds, middles, sevenths and fifths in 16-bit lanes, Hap Q's
// scales in float lanes) against the portable code over every pair of DXT5 alpha (or luma) end
// points and every pair of values each colour channel's end points can widen to, every index in
// use: the same texels and the same opacity.
TEST(HapBlockDecoder, ByteShufflesDecodeAsThePortableCode)
{
    if (!HapBlockDecoder::usesByteShuffles())
        GTEST_SKIP() << "no byte shuffles on this processor";
    // 256 x 256 blocks: block (i, j) takes alpha end points i, j and colour end points from k = i
    // and k = j: 5-bit channels k % 32, the 6-bit one k % 64 then (k + 7) % 64 for the top half.
    const int perRow = 256, rows = 256, w = perRow * 4, h = rows * 4;
    const auto colour = [](int k, bool top) {
        const unsigned g = unsigned(top ? (k + 7) % 64 : k % 64);
        return uint16_t(unsigned(k % 32) << 11 | g << 5 | unsigned((k * 5) % 32));
    };
    // Indices 0 .. 3 (colours) and 0 .. 7 (alphas) in every row's texels, varied by block.
    const auto fill = [&](uint32_t format) {
        const int bytes = format == kTextureRGB_DXT1 ? 8 : 16;
        std::vector<uint8_t> data(size_t(perRow) * rows * bytes);
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < perRow; ++i) {
                uint8_t* b = data.data() + (size_t(j) * perRow + i) * bytes;
                if (bytes == 16) {
                    b[0] = uint8_t(i);
                    b[1] = uint8_t(j);
                    uint64_t bits = 0;
                    for (int t = 0; t < 16; ++t)
                        bits |= uint64_t((t + i + j) & 7) << (3 * t);
                    for (int k = 0; k < 6; ++k)
                        b[2 + k] = uint8_t(bits >> (8 * k));
                    b += 8;
                }
                const uint16_t c0 = colour(i, j >= 128), c1 = colour(j, i >= 128);
                b[0] = uint8_t(c0);
                b[1] = uint8_t(c0 >> 8);
                b[2] = uint8_t(c1);
                b[3] = uint8_t(c1 >> 8);
                for (int y = 0; y < 4; ++y)
                    b[4 + y] = uint8_t(0xE4 >> (2 * ((i + y) & 3)) | 0xE4 << (8 - 2 * ((i + y) & 3)));
            }
        return data;
    };
    for (const uint32_t format : {kTextureRGB_DXT1, kTextureRGBA_DXT5, kTextureYCoCg_DXT5}) {
        SCOPED_TRACE(testing::Message() << std::hex << format);
        const std::vector<uint8_t> data = fill(format);
        std::vector<uint8_t> shuffled(size_t(w) * h * 4, 0x11), portable(size_t(w) * h * 4, 0x22);
        const bool opaqueShuffled = HapBlockDecoder::decode(format, data.data(), 0, perRow * rows, {shuffled.data(), w * 4, w, h});
        HapBlockDecoder::allowByteShuffles(false);
        const bool opaquePortable = HapBlockDecoder::decode(format, data.data(), 0, perRow * rows, {portable.data(), w * 4, w, h});
        HapBlockDecoder::allowByteShuffles(true);
        EXPECT_EQ(opaqueShuffled, opaquePortable);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (texel(shuffled, w, x, y) != texel(portable, w, x, y) && ++wrong <= 3)
                    ADD_FAILURE() << "texel " << x << ", " << y << ": " << texel(shuffled, w, x, y).toHex().constData()
                                  << " where the portable code gives " << texel(portable, w, x, y).toHex().constData();
        EXPECT_EQ(wrong, 0);
    }
    // One translucent texel in the last block of a run, and none: the run's answer follows it.
    const QByteArray opaque = QByteArray("\xFF\xFF\0\0\0\0\0\0", 8) + QByteArray("\x00\xF8\x1F\x00\xE4\0\0\0", 8);
    QByteArray translucent = opaque;
    translucent[1] = char(0xFE);   // eight alphas from 255 to 254: index 1 at texel 0 is 254
    translucent[2] = char(0x01);
    std::vector<uint8_t> rgba(8 * 4 * 4);
    EXPECT_TRUE(HapBlockDecoder::decode(kTextureRGBA_DXT5, reinterpret_cast<const uint8_t*>((opaque + opaque).constData()), 0,
                                        2, {rgba.data(), 32, 8, 4}));
    EXPECT_FALSE(HapBlockDecoder::decode(kTextureRGBA_DXT5, reinterpret_cast<const uint8_t*>((opaque + translucent).constData()),
                                         0, 2, {rgba.data(), 32, 8, 4}));
}

// However a frame's block data is packed, decoding it kept packed (the chunks unpacked and decoded
// together, a block split between two chunks too) gives the picture that decoding its unpacked
// block data gives.
TEST(HapDecoderFrame, PackedFramesDecodeAsTheirBlockData)
{
    const QByteArray rgtc = blocks(W, H, 8, 4);
    const Good cases[] = {
        {"plain", HapCodecSubType::kHap, plainTexture(kTextureRGB_DXT1, kDXT1), {kDXT1}},
        {"snappy", HapCodecSubType::kHapAlpha, snappyTexture(kTextureRGBA_DXT5, kDXT5), {kDXT5}},
        {"chunks on block bounds", HapCodecSubType::kHapQ, chunkedTexture(kTextureYCoCg_DXT5, chunksOf(kDXT5, 4), false), {kDXT5}},
        {"chunks splitting blocks, stored backwards", HapCodecSubType::kHap,
         chunkedTexture(kTextureRGB_DXT1, chunksOf(kDXT1, 3), true, true), {kDXT1}},
        {"chunks smaller than a block", HapCodecSubType::kHapAlpha, chunkedTexture(kTextureRGBA_DXT5, chunksOf(kDXT5, 70), true),
         {kDXT5}},
        {"two planes", HapCodecSubType::kHapQAlpha,
         multiple({chunkedTexture(kTextureYCoCg_DXT5, chunksOf(kDXT5, 3), false), chunkedTexture(kTextureA_RGTC1, chunksOf(rgtc, 5), true)}),
         {kDXT5, rgtc}},
    };
    HapDecodeBuffers buffers;
    for (const Good& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = [&] {
            std::vector<uint8_t> rgba(W * H * 4, 0);
            const uint32_t formats[2] = {HapDecoderFrame::create(c.packet, c.subType, QSize(W, H))->dxtTextureFormats()[0],
                                         kTextureA_RGTC1};
            for (int i = 0; i < c.planes.size(); ++i)
                HapBlockDecoder::decode(formats[i], reinterpret_cast<const uint8_t*>(c.planes[i].constData()), 0,
                                        (W / 4) * (H / 4), {rgba.data(), W * 4, W, H});
            return rgba;
        }();
        const PLGuardedBytes guarded(c.packet);
        const auto packed = HapDecoderFrame::createPacked({guarded.data(), guarded.size(), nullptr}, c.subType, QSize(W, H));
        const auto unpacked = HapDecoderFrame::create(c.packet, c.subType, QSize(W, H));
        ASSERT_TRUE(packed && unpacked);
        EXPECT_TRUE(packed->decodesToRGBA());
        for (const auto& frame : {packed, unpacked}) {
            std::vector<uint8_t> rgba(W * H * 4, 0);
            EXPECT_TRUE(frame->decodeRGBA({rgba.data(), W * 4, W, H}, &buffers));
            EXPECT_TRUE(rgba == expected);
        }
        // In its two halves, as the decode ahead runs them: one frame's blocks decode from its
        // buffers while the next frame's chunks unpack into others.
        HapDecodeBuffers first, second;
        ASSERT_TRUE(packed->unpackBlocks(&first));
        ASSERT_TRUE(unpacked->unpackBlocks(&second));
        bool allOpaque = true;
        for (size_t i = 3; i < expected.size(); i += 4)
            allOpaque = allOpaque && expected[i] == 255;
        for (const auto& [frame, blocks] : {std::pair{packed, &first}, std::pair{unpacked, &second}}) {
            std::vector<uint8_t> rgba(W * H * 4, 0);
            bool opaque = !allOpaque;
            EXPECT_TRUE(frame->decodeUnpacked({rgba.data(), W * 4, W, H}, *blocks, &opaque));
            EXPECT_TRUE(rgba == expected);
            EXPECT_EQ(opaque, allOpaque);
        }
        // The block data itself, for the compressed road, is unpacked when asked for.
        EXPECT_EQ(packed->dxtDatas(), c.planes);
        std::vector<uint8_t> again(W * H * 4, 0);
        EXPECT_TRUE(packed->decodeRGBA({again.data(), W * 4, W, H}, &buffers));
        EXPECT_TRUE(again == expected);
    }
    // A frame of Hap 7 Alpha does not decode here, nor into a picture of another size.
    auto bptc = HapDecoderFrame::create(plainTexture(kTextureRGBA_BPTC_UNORM, kDXT5), HapCodecSubType::kHap7Alpha, QSize(W, H));
    std::vector<uint8_t> rgba(W * H * 4, 0);
    ASSERT_TRUE(bptc);
    EXPECT_FALSE(bptc->decodesToRGBA());
    EXPECT_FALSE(bptc->decodeRGBA({rgba.data(), W * 4, W, H}, &buffers));
    auto hap = HapDecoderFrame::create(plainTexture(kTextureRGB_DXT1, kDXT1), HapCodecSubType::kHap, QSize(W, H));
    EXPECT_FALSE(hap->decodeRGBA({rgba.data(), W * 4, W - 4, H}, &buffers));
    EXPECT_TRUE(HapCodecSubType::decodesToRGBA(HapCodecSubType::kHapQAlpha));
    EXPECT_FALSE(HapCodecSubType::decodesToRGBA(HapCodecSubType::kHapHDR));
}
