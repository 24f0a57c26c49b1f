#pragma once
// Builders of Hap frames for the tests: sections in the short or long header form, plain,
// snappy and chunked textures, and frames of several textures.
#include "platform/hap/HapFrameParser.h"

#include <QByteArray>
#include <QList>

#include <snappy.h>

namespace haptest {

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// A section; the long form (zero 24-bit size, then 32 bits) when asked or when it must be.
inline QByteArray section(uint8_t type, const QByteArray& payload, bool longForm = false)
{
    const quint32 n = quint32(payload.size());
    QByteArray h;
    if (longForm || n == 0 || n > 0xFFFFFF) {
        h = QByteArray(3, '\0') + char(type) + le32(n);
    } else {
        h = le32(n).left(3) + char(type);
    }
    return h + payload;
}

inline QByteArray snappyOf(const QByteArray& raw)
{
    std::string out;
    snappy::Compress(raw.constData(), size_t(raw.size()), &out);
    return QByteArray(out.data(), qsizetype(out.size()));
}

inline uint8_t textureType(uint32_t format, uint8_t compressor)
{
    return uint8_t(compressor << 4 | HapFormat::sectionTypeFromTextureFormat(format));
}

inline QByteArray plainTexture(uint32_t format, const QByteArray& blocks, bool longForm = false)
{
    return section(textureType(format, HapFormat::kCompressorNone), blocks, longForm);
}

inline QByteArray snappyTexture(uint32_t format, const QByteArray& blocks)
{
    return section(textureType(format, HapFormat::kCompressorSnappy), snappyOf(blocks));
}

struct Chunk {
    QByteArray stored;   // as it lies in the frame
    uint8_t compressor;
};

// Splits `blocks` into `count` chunks, every odd one snappy-packed. With `reversed` the chunk
// data lies last chunk first, which only an offset table can describe.
inline QList<Chunk> chunksOf(const QByteArray& blocks, int count)
{
    QList<Chunk> out;
    const qsizetype step = (blocks.size() + count - 1) / count;
    for (int i = 0; i < count; ++i) {
        const QByteArray raw = blocks.mid(i * step, step);
        out.append(i % 2 ? Chunk{snappyOf(raw), HapFormat::kCompressorSnappy} : Chunk{raw, HapFormat::kCompressorNone});
    }
    return out;
}

inline QByteArray chunkedTexture(uint32_t format, const QList<Chunk>& chunks, bool withOffsets, bool reversed = false)
{
    QByteArray compressors, sizes, offsets, data;
    QList<quint32> at(chunks.size(), 0);
    for (int k = 0; k < chunks.size(); ++k) {
        const int i = reversed ? int(chunks.size()) - 1 - k : k;
        at[i] = quint32(data.size());
        data += chunks[i].stored;
    }
    for (int i = 0; i < chunks.size(); ++i) {
        compressors += char(chunks[i].compressor);
        sizes += le32(quint32(chunks[i].stored.size()));
        offsets += le32(at[i]);
    }
    QByteArray instructions = section(HapFormat::kSectionChunkCompressorTable, compressors) +
                              section(HapFormat::kSectionChunkSizeTable, sizes);
    if (withOffsets)
        instructions += section(HapFormat::kSectionChunkOffsetTable, offsets);
    return section(textureType(format, HapFormat::kCompressorComplex),
                   section(HapFormat::kSectionDecodeInstructions, instructions) + data);
}

inline QByteArray multiple(const QList<QByteArray>& textures)
{
    QByteArray payload;
    for (const QByteArray& t : textures)
        payload += t;
    return section(HapFormat::kSectionMultipleImages, payload);
}

// Block data of a picture of w × h with recognisable bytes.
inline QByteArray blocks(int w, int h, int bytesPerBlock, int seed = 1)
{
    QByteArray b(qsizetype((w + 3) / 4) * ((h + 3) / 4) * bytesPerBlock, '\0');
    for (qsizetype i = 0; i < b.size(); ++i)
        b[i] = char((i * 7 + seed * 13 + (i >> 5)) & 0xFF);
    return b;
}

}
