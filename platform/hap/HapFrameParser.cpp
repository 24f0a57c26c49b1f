/*
 * Reads the nested sections of a Hap frame into a layout of offsets and sizes, without
 * decompressing or copying block data. parse() reads the outermost section and passes it, or each
 * section inside it, to parseTexture(), which goes on to parseChunks() when the texture is split
 * up. Each level confines its reads to the end of the section around it, so a bad size fails
 * there. Offsets all count from the start of the frame, which lets a layout be used with any
 * pointer to the same bytes.
 */
#include "platform/hap/HapFrameParser.h"

namespace {

// Frames hold one texture, or two for Hap Q Alpha; a few more are tolerated, no more.
constexpr int kMaxTextures = 4;

// A section header is a size followed by a type byte. `payload` counts from the start of the
// frame, past the header, and the next section begins at payload + size.
struct Section {
    uint8_t type = 0;
    qsizetype payload = 0;   // offset of the payload
    qsizetype size = 0;      // payload bytes
};

// Low byte first, put together byte by byte, so neither alignment nor the host's byte order
// matters: 10 02 00 gives 0x210, 528.
quint32 le24(const unsigned char* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16;
}

quint32 le32(const unsigned char* p)
{
    // The cast comes before the shift, since a byte of 0x80 or more shifted by 24 would not fit a
    // signed int.
    return le24(p) | quint32(p[3]) << 24;
}

// The section starting at `at`, which must end by `end`. A zero 24-bit size means the size
// follows in 32 bits.
bool readSection(const unsigned char* base, qsizetype at, qsizetype end, Section* s, QString* error)
{
    // `at` must not lie beyond `end`. Here and below the room left is compared with what is
    // needed, so no sum involving an untrusted size can overflow.
    if (end - at < 4) {
        *error = QStringLiteral("truncated section header at %1").arg(at);
        return false;
    }
    quint32 size = le24(base + at);
    s->type = base[at + 3];
    qsizetype header = 4;
    if (size == 0) {
        if (end - at < 8) {
            *error = QStringLiteral("truncated section header at %1").arg(at);
            return false;
        }
        // The long form has an 8 byte header: three zero bytes, the type, then the size. If that
        // is zero too, the section is simply empty.
        size = le32(base + at + 4);
        header = 8;
    }
    if (qsizetype(size) > end - at - header) {
        *error = QStringLiteral("section at %1 of %2 bytes runs past the end").arg(at).arg(size);
        return false;
    }
    s->payload = at + header;
    s->size = qsizetype(size);
    return true;
}

bool parseChunks(const unsigned char* base, const Section& texture, HapTextureLayout* out, QString* error)
{
    // The payload of a chunked texture is a section of decode instructions followed by the chunks'
    // bytes. The instructions hold tables with one entry per chunk: compressors and sizes are
    // required, offsets optional.
    const qsizetype end = texture.payload + texture.size;
    Section instructions;
    if (!readSection(base, texture.payload, end, &instructions, error))
        return false;
    if (instructions.type != HapFormat::kSectionDecodeInstructions) {
        *error = QStringLiteral("chunked texture without decode instructions (section type %1)")
                     .arg(instructions.type, 2, 16, QLatin1Char('0'));
        return false;
    }
    const Section* compressors = nullptr;
    const Section* sizes = nullptr;
    const Section* offsets = nullptr;
    // Copies of the table sections that outlive the loop's `s`; the pointers above are null until
    // their table is found. If a table appears twice, the later one counts.
    Section tables[3];
    const qsizetype instructionsEnd = instructions.payload + instructions.size;
    for (qsizetype at = instructions.payload; at < instructionsEnd;) {
        Section s;
        if (!readSection(base, at, instructionsEnd, &s, error))
            return false;
        // Moves on by at least the 4 header bytes each time, so the loop ends even on empty
        // sections.
        at = s.payload + s.size;
        // Later decoders may add instructions; those this one does not know are skipped.
        if (s.type == HapFormat::kSectionChunkCompressorTable)
            compressors = &(tables[0] = s);
        else if (s.type == HapFormat::kSectionChunkSizeTable)
            sizes = &(tables[1] = s);
        else if (s.type == HapFormat::kSectionChunkOffsetTable)
            offsets = &(tables[2] = s);
    }
    if (!compressors || !sizes) {
        *error = QStringLiteral("decode instructions lack the chunk %1 table").arg(compressors ? "size" : "compressor");
        return false;
    }
    const qsizetype count = compressors->size;
    // A compressor entry is one byte and the other entries are four, so 4 chunks need tables of 4,
    // 16 and, if present, 16 bytes. This agreement is what keeps the reads in the loop below
    // inside their tables.
    if (count == 0 || sizes->size != count * 4 || (offsets && offsets->size != count * 4)) {
        *error = QStringLiteral("chunk tables do not agree (%1 compressors, %2 size bytes, %3 offset bytes)")
                     .arg(count)
                     .arg(sizes->size)
                     .arg(offsets ? offsets->size : -1);
        return false;
    }
    // Chunk offsets count from the first byte after the decode instructions.
    const qsizetype dataStart = instructionsEnd;
    const qsizetype dataSize = end - dataStart;
    // Replaces the range parseTexture() set, which still included the instructions.
    out->offset = dataStart;
    out->size = dataSize;
    out->chunks.reserve(count);
    qsizetype running = 0;
    for (qsizetype i = 0; i < count; ++i) {
        HapChunkLayout c;
        c.compressor = base[compressors->payload + i];
        c.size = qsizetype(le32(base + sizes->payload + i * 4));
        // Without an offset table the chunks lie back to back: sizes of 100 and 50 give offsets 0
        // and 100.
        const qsizetype rel = offsets ? qsizetype(le32(base + offsets->payload + i * 4)) : running;
        // A chunk is stored or snappy; it cannot itself be split into chunks.
        if (c.compressor != HapFormat::kCompressorNone && c.compressor != HapFormat::kCompressorSnappy) {
            *error = QStringLiteral("chunk %1 has unknown compressor %2").arg(i).arg(c.compressor, 2, 16, QLatin1Char('0'));
            return false;
        }
        // The offset is tested first, so the subtraction after it cannot go negative.
        if (rel > dataSize || c.size > dataSize - rel) {
            *error = QStringLiteral("chunk %1 (%2 bytes at %3) runs past the %4 bytes of chunk data")
                         .arg(i)
                         .arg(c.size)
                         .arg(rel)
                         .arg(dataSize);
            return false;
        }
        // Turned from an offset within the chunk data into one from the start of the frame.
        c.offset = dataStart + rel;
        running = rel + c.size;
        out->chunks.append(c);
    }
    return true;
}

bool parseTexture(const unsigned char* base, const Section& s, HapTextureLayout* out, QString* error)
{
    // The type byte holds two things: the low four bits name the texture format and the high four
    // the compressor. 0xAB splits into format 0x0B, which is DXT1, and compressor 0x0A.
    out->textureFormat = HapFormat::textureFormatFromSectionType(s.type & 0x0F);
    out->compressor = uint8_t(s.type >> 4);
    if (!out->textureFormat) {
        *error = QStringLiteral("unknown texture format in section type %1").arg(s.type, 2, 16, QLatin1Char('0'));
        return false;
    }
    // Right as it stands for a texture of one piece; parseChunks() narrows it for a chunked one.
    out->offset = s.payload;
    out->size = s.size;
    switch (out->compressor) {
    case HapFormat::kCompressorNone:
    case HapFormat::kCompressorSnappy:
        return true;
    case HapFormat::kCompressorComplex:
        return parseChunks(base, s, out, error);
    default:
        *error = QStringLiteral("unknown compressor in section type %1").arg(s.type, 2, 16, QLatin1Char('0'));
        return false;
    }
}

}

uint32_t HapFormat::textureFormatFromSectionType(uint8_t type)
{
    // Only the low four bits count, so a whole section type may be passed as well. 0 stands for
    // unknown, and parseTexture() relies on it.
    switch (type & 0x0F) {
    case 0x0B: return kTextureRGB_DXT1;
    case 0x0E: return kTextureRGBA_DXT5;
    case 0x0F: return kTextureYCoCg_DXT5;
    case 0x01: return kTextureA_RGTC1;
    case 0x0C: return kTextureRGBA_BPTC_UNORM;
    case 0x02: return kTextureRGB_BPTC_UNSIGNED_FLOAT;
    case 0x03: return kTextureRGB_BPTC_SIGNED_FLOAT;
    default: return 0;
    }
}

uint8_t HapFormat::sectionTypeFromTextureFormat(uint32_t textureFormat)
{
    // Searches through the function above instead of keeping a second table, so a new format must
    // be added to this list as well as to that switch.
    for (uint8_t t : {0x0B, 0x0E, 0x0F, 0x01, 0x0C, 0x02, 0x03})
        if (textureFormatFromSectionType(t) == textureFormat)
            return t;
    return 0;
}

int HapFormat::bytesPerBlock(uint32_t textureFormat)
{
    // A block covers 16 texels, so 8 bytes make half a byte per texel and 16 make one. Unknown
    // formats give 0.
    switch (textureFormat) {
    case kTextureRGB_DXT1:
    case kTextureA_RGTC1:
        return 8;
    case kTextureRGBA_DXT5:
    case kTextureYCoCg_DXT5:
    case kTextureRGBA_BPTC_UNORM:
    case kTextureRGB_BPTC_SIGNED_FLOAT:
    case kTextureRGB_BPTC_UNSIGNED_FLOAT:
        return 16;
    default:
        return 0;
    }
}

std::optional<HapFrameLayout> HapFrameParser::parse(const char* data, qsizetype size, QString* error)
{
    QString ignored;
    // Points a null `error` at a local string, so the helpers can write messages without testing
    // for null.
    if (!error)
        error = &ignored;
    if (!data || size <= 0) {
        *error = QStringLiteral("empty frame");
        return std::nullopt;
    }
    const auto* base = reinterpret_cast<const unsigned char*>(data);
    Section top;
    // Only this first section is read; bytes after it in the packet are ignored.
    if (!readSection(base, 0, size, &top, error))
        return std::nullopt;
    HapFrameLayout layout;
    if (top.type == HapFormat::kSectionMultipleImages) {
        const qsizetype end = top.payload + top.size;
        for (qsizetype at = top.payload; at < end;) {
            Section s;
            if (!readSection(base, at, end, &s, error))
                return std::nullopt;
            // Tested before the section is parsed, so a fifth texture fails the frame instead of
            // being dropped.
            if (layout.textures.size() == kMaxTextures) {
                *error = QStringLiteral("more than %1 textures in one frame").arg(kMaxTextures);
                return std::nullopt;
            }
            HapTextureLayout t;
            if (!parseTexture(base, s, &t, error))
                return std::nullopt;
            layout.textures.append(t);
            at = s.payload + s.size;
        }
        // Reached when the outer section has no payload, as the loop then never runs.
        if (layout.textures.isEmpty()) {
            *error = QStringLiteral("multiple-image section holds no texture");
            return std::nullopt;
        }
        return layout;
    }
    // Any other outer type is taken as the frame's single texture, and parseTexture() refuses it
    // if the format or compressor is unknown.
    HapTextureLayout t;
    if (!parseTexture(base, top, &t, error))
        return std::nullopt;
    layout.textures.append(t);
    return layout;
}
