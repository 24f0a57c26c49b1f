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
        PLLogCapture log;
        EXPECT_FALSE(HapDecoderFrame::create(guarded.bytes(), c.subType, c.size));
        EXPECT_EQ(log.count("bad hap frame"), 1);
        EXPECT_EQ(log.total(), 1);
    }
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
