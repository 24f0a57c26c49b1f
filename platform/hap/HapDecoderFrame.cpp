/*
 * Turns Hap packets into frames of block data, and frames into RGBA pixels. make() does the work
 * behind both factories: it parses the packet into a layout of offsets, holds that against the
 * planes the codec subtype calls for, then unpacks the planes or only checks their sizes. A packed
 * frame keeps packet and layout, and unpacks later by one of two routes: unpackedPlanes() fills
 * the frame itself under a lock, while unpackPlane() fills the caller's buffers and leaves the
 * frame alone. unpackBlocks() must come before decodeUnpacked() on the same buffers; decodeRGBA()
 * runs the two in that order.
 */
#include "platform/hap/HapDecoderFrame.h"

#include "platform/foundation/PLLog.h"
#include "platform/hap/HapFrameParser.h"

#include "platform/basics/PLParallelJobs.h"

#include <QThreadPool>

#include <atomic>
#include <functional>

#include <snappy.h>


namespace {

// Larger than any texture a device here makes; bounds the allocation before decompression.
constexpr int kMaxDimension = 16384;

// The texture formats each codec subtype's planes may have, in plane order.
QList<QList<uint32_t>> expectedPlanes(uint32_t subType)
{
    using namespace HapFormat;
    // The outer list has one entry per plane and the inner one the formats that plane may take, so
    // Hap HDR is one plane with two choices while Hap Q Alpha is two planes with one each. An
    // empty result is how callers recognise a code that is not Hap.
    switch (subType) {
    case HapCodecSubType::kHap: return {{kTextureRGB_DXT1}};
    case HapCodecSubType::kHapAlpha: return {{kTextureRGBA_DXT5}};
    case HapCodecSubType::kHapQ: return {{kTextureYCoCg_DXT5}};
    case HapCodecSubType::kHapQAlpha: return {{kTextureYCoCg_DXT5}, {kTextureA_RGTC1}};
    case HapCodecSubType::kHap7Alpha: return {{kTextureRGBA_BPTC_UNORM}};
    case HapCodecSubType::kHapHDR: return {{kTextureRGB_BPTC_UNSIGNED_FLOAT, kTextureRGB_BPTC_SIGNED_FLOAT}};
    default: return {};
    }
}

QString fourCCString(uint32_t code)
{
    // Goes from the high byte down, so 0x48617031 gives "Hap1". Bytes outside printable ASCII
    // become '?', which keeps a garbage code from upsetting the log line.
    QString s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        s += (c >= 0x20 && c < 0x7F) ? QChar(c) : QChar('?');
    }
    return s;
}

// Chunks go to their own pool: frames are decoded on the callers' decoding threads, and the
// chunk work must never queue behind unrelated jobs of the global pool.
QThreadPool& chunkPool()
{
    // Made on first use and never deleted, so no pool destructor runs at program exit. The
    // initialisation of a local static is thread-safe, so several decoding threads may arrive here
    // first together.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        // At least two threads, even where idealThreadCount() reports one.
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

bool unpack(const char* src, qsizetype size, uint8_t compressor, char* dst, qsizetype expected)
{
    // Stored bytes must fill their place exactly. The snappy branch has no use for `expected`: it
    // writes as many bytes as the data's own header announces, so callers must first have held
    // that length against the destination, as unpackedStarts() does.
    if (compressor == HapFormat::kCompressorNone) {
        if (size != expected)
            return false;
        memcpy(dst, src, size_t(size));
        return true;
    }
    return snappy::RawUncompress(src, size_t(size), dst);
}

// The unpacked size of a run of bytes, -1 when it cannot be told.
qsizetype unpackedSize(const char* src, qsizetype size, uint8_t compressor)
{
    if (compressor == HapFormat::kCompressorNone)
        return size;
    // Reads only the length at the head of the snappy data and decompresses nothing, so it costs
    // little and says nothing about whether the rest is intact. Lengths above INT32_MAX count as
    // unreadable.
    size_t n = 0;
    if (!snappy::GetUncompressedLength(src, size_t(size), &n) || n > size_t(INT32_MAX))
        return -1;
    return qsizetype(n);
}

bool runChunks(int count, const std::function<bool(int)>& job)
{
    return PLRunParallelJobs(chunkPool(), count, job);
}

// Where each chunk of a chunked texture starts in the unpacked block data (and, last, where the
// data ends, which must be `expected`); one entry for a texture of one piece. With `validate`,
// snappy data is also checked through to its end, as a packed frame must be before it is kept.
bool unpackedStarts(const char* frame, const HapTextureLayout& t, qsizetype expected, bool validate,
                    QList<qsizetype>* starts, QString* error)
{
    // Answers true without looking when validation is off or the bytes are not snappy, since
    // stored bytes have no structure to check.
    const auto valid = [&](qsizetype offset, qsizetype size, uint8_t compressor) {
        return !validate || compressor != HapFormat::kCompressorSnappy
               || snappy::IsValidCompressedBuffer(frame + offset, size_t(size));
    };
    if (t.compressor != HapFormat::kCompressorComplex) {
        const qsizetype n = unpackedSize(frame + t.offset, t.size, t.compressor);
        // Also catches the -1 of an unreadable length, as `expected` is never negative.
        if (n != expected) {
            *error = QStringLiteral("block data of %1 bytes where the picture takes %2").arg(n).arg(expected);
            return false;
        }
        if (!valid(t.offset, t.size, t.compressor)) {
            *error = QStringLiteral("corrupt compressed block data");
            return false;
        }
        *starts = {0, expected};
        return true;
    }
    const int count = int(t.chunks.size());
    // One entry more than there are chunks, so that chunk i always spans starts[i] to starts[i +
    // 1], the last one included.
    starts->fill(0, count + 1);
    for (int i = 0; i < count; ++i) {
        const HapChunkLayout& c = t.chunks[i];
        const qsizetype n = unpackedSize(frame + c.offset, c.size, c.compressor);
        // Comparing with the room left, rather than adding first, keeps the sum from overflowing
        // and every start at or below `expected`. With 32 bytes expected and chunks of 20 and 16,
        // the second has 12 left and is refused.
        if (n < 0 || n > expected - (*starts)[i]) {
            *error = QStringLiteral("chunk %1 unpacks past the %2 bytes the picture takes").arg(i).arg(expected);
            return false;
        }
        (*starts)[i + 1] = (*starts)[i] + n;
    }
    // The loop has ruled out too much data, so this catches too little, which would leave the end
    // of the picture's blocks unwritten.
    if (starts->last() != expected) {
        *error = QStringLiteral("chunks unpack to %1 bytes where the picture takes %2").arg(starts->last()).arg(expected);
        return false;
    }
    // The costly walk through the snappy data comes last, once the cheap size checks have passed,
    // and is shared out one chunk per job.
    if (validate && !runChunks(count, [&](int i) { return valid(t.chunks[i].offset, t.chunks[i].size, t.chunks[i].compressor); })) {
        *error = QStringLiteral("corrupt compressed chunk");
        return false;
    }
    return true;
}

// Unpacks chunk `i` (or the whole of a texture of one piece) to where `starts` puts it.
bool unpackChunk(const char* frame, const HapTextureLayout& t, const QList<qsizetype>& starts, int i, char* dst)
{
    // A texture of one piece is job 0 alone, with starts {0, size}, so callers can run
    // starts.size() - 1 jobs without telling the two cases apart.
    if (t.compressor != HapFormat::kCompressorComplex)
        return unpack(frame + t.offset, t.size, t.compressor, dst, starts[1]);
    const HapChunkLayout& c = t.chunks[i];
    // The destination ranges of different chunks do not overlap, so jobs can write into one buffer
    // without a lock.
    return unpack(frame + c.offset, c.size, c.compressor, dst + starts[i], starts[i + 1] - starts[i]);
}

bool unpackTexture(const char* frame, const HapTextureLayout& t, qsizetype expected, QByteArray* out, QString* error)
{
    QList<qsizetype> starts;
    // Must pass before anything is unpacked: it proves that each chunk's announced length fits its
    // part of the output. Validation is off because the decompression right after finds corrupt
    // data itself.
    if (!unpackedStarts(frame, t, expected, false, &starts, error))
        return false;
    out->resize(expected);
    // data() may detach the array, so it is called once here and the jobs share the plain pointer.
    char* dst = out->data();
    const bool ok = runChunks(int(starts.size()) - 1, [&](int i) { return unpackChunk(frame, t, starts, i, dst); });
    if (!ok)
        *error = QStringLiteral("corrupt compressed %1").arg(starts.size() > 2 ? "chunk" : "block data");
    return ok;
}

// Rows of blocks per job when whole block data is decoded in parallel: enough jobs for any
// pool to share out evenly, each long enough to outweigh its hand-off.
constexpr int kBlockRowsPerJob = 8;

// Decodes whole block data, rows of blocks in parallel; `translucent` is set when a texel has
// alpha below 255.
bool decodeBlockRows(uint32_t format, const uint8_t* blocks, const HapRGBAPicture& out, std::atomic<bool>* translucent)
{
    const int perRow = out.blocksPerRow(), rows = (out.height + 3) / 4;
    const int bytes = HapFormat::bytesPerBlock(format);
    // The job count is rounded up. A 1920 x 1080 picture has 270 rows of 480 blocks and so 34
    // jobs; the last starts at row 264, block 126720, and takes the 6 rows left, 2880 blocks.
    return runChunks((rows + kBlockRowsPerJob - 1) / kBlockRowsPerJob, [&](int job) {
        const qsizetype first = qsizetype(job) * kBlockRowsPerJob * perRow;
        const qsizetype count = qsizetype(std::min(kBlockRowsPerJob, rows - job * kBlockRowsPerJob)) * perRow;
        // The pointer is moved to the run's first block, while `first` still counts from the
        // picture's start, because decode() needs it to place the pixels. The answer is about
        // opacity, not success. Jobs only ever set the flag to true, so their order does not
        // matter.
        if (!HapBlockDecoder::decode(format, blocks + first * bytes, first, count, out))
            *translucent = true;
        // Never reports failure, as any bytes of the right length decode to some picture.
        return true;
    });
}

} // namespace

bool HapCodecSubType::isHap(uint32_t codecSubType)
{
    return !expectedPlanes(codecSubType).isEmpty();
}

bool HapCodecSubType::decodesToRGBA(uint32_t codecSubType)
{
    const QList<QList<uint32_t>> planes = expectedPlanes(codecSubType);
    // Every format a plane may have must decode here, since the code alone does not tell which one
    // a frame will use.
    for (const QList<uint32_t>& formats : planes)
        for (uint32_t format : formats)
            if (!HapBlockDecoder::decodes(format))
                return false;
    // An unknown code has no planes and passes the loop untouched, so it has to be turned down
    // here.
    return !planes.isEmpty();
}

namespace {
void logBadFrame(uint32_t codecSubType, const QSize& imgSize, qsizetype size, const QString& why)
{
    PLLog("ERR: bad hap frame (%s, %d x %d, %lld bytes): %s", qPrintable(fourCCString(codecSubType)), imgSize.width(),
          imgSize.height(), (long long)size, qPrintable(why));
}
} // namespace

std::shared_ptr<HapDecoderFrame> HapDecoderFrame::create(const QByteArray& packet, uint32_t codecSubType,
                                                         const QSize& imgSize, double presentationTime)
{
    // The packet is only read during this call; the frame holds its own unpacked copy and the
    // caller may drop the bytes afterwards.
    return make(packet.constData(), packet.size(), codecSubType, imgSize, presentationTime, Keep::Unpacked);
}

std::shared_ptr<HapDecoderFrame> HapDecoderFrame::createPacked(HapPacketBytes packet, uint32_t codecSubType,
                                                               const QSize& imgSize, double presentationTime,
                                                               bool checkCompressed)
{
    auto f = make(packet.data, packet.size, codecSubType, imgSize, presentationTime,
                  checkCompressed ? Keep::PackedChecked : Keep::PackedSizesOnly);
    // Handed over only after make() has read through packet.data. The layout holds offsets rather
    // than pointers, so it stays right for the kept packet, whose `owner` keeps the bytes alive as
    // long as the frame.
    if (f)
        f->packet_ = std::move(packet);
    return f;
}

std::shared_ptr<HapDecoderFrame> HapDecoderFrame::make(const char* data, qsizetype size, uint32_t codecSubType,
                                                       const QSize& imgSize, double presentationTime, Keep keep)
{
    auto fail = [&](const QString& why) {
        logBadFrame(codecSubType, imgSize, size, why);
        return std::shared_ptr<HapDecoderFrame>();
    };
    const bool unpack = keep == Keep::Unpacked;
    const QList<QList<uint32_t>> expected = expectedPlanes(codecSubType);
    if (expected.isEmpty())
        return fail(QStringLiteral("not a hap codec"));
    // Checked before any size is computed. At the limit a plane has 4096 x 4096 blocks of at most
    // 16 bytes, 268435456 bytes in all, which stays below the INT32_MAX that unpackedSize()
    // accepts.
    if (imgSize.width() < 1 || imgSize.height() < 1 || imgSize.width() > kMaxDimension ||
        imgSize.height() > kMaxDimension)
        return fail(QStringLiteral("picture size out of range"));
    QString error;
    std::optional<HapFrameLayout> layout = HapFrameParser::parse(data, size, &error);
    if (!layout)
        return fail(error);
    // With the counts equal, the loop below can index the parsed textures by the expected plane
    // number.
    if (layout->textures.size() != expected.size())
        return fail(QStringLiteral("%1 textures where the codec has %2").arg(layout->textures.size()).arg(expected.size()));

    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<HapDecoderFrame> f(new HapDecoderFrame);
    f->codecSubType_ = codecSubType;
    // Rounds up to whole blocks: a width of 1921 takes 481 blocks, so dxtImgSize_ is 1924 wide
    // while imgSize_ stays 1921.
    const int bw = (imgSize.width() + 3) / 4;
    const int bh = (imgSize.height() + 3) / 4;
    f->dxtImgSize_ = QSizeF(bw * 4, bh * 4);
    f->imgSize_ = QSizeF(imgSize);
    f->presentationTime_ = presentationTime;
    for (int i = 0; i < expected.size(); ++i) {
        const HapTextureLayout& t = layout->textures[i];
        if (!expected[i].contains(t.textureFormat))
            return fail(QStringLiteral("texture %1 has format %2, not one of the codec's").arg(i).arg(t.textureFormat, 0, 16));
        Plane p;
        p.textureFormat = t.textureFormat;
        // For 1920 x 1080 in DXT1 this is 480 x 270 x 8 = 1036800 bytes. It is the size all later
        // unpacking is held to.
        p.size = qsizetype(bw) * bh * HapFormat::bytesPerBlock(t.textureFormat);
        QList<qsizetype> starts;
        // For a packed frame the starts serve only the check and are dropped; they are worked out
        // again from the chunk headers when the data is unpacked.
        const bool ok = unpack ? unpackTexture(data, t, p.size, &p.data, &error)
                               : unpackedStarts(data, t, p.size, keep == Keep::PackedChecked, &starts, &error);
        if (!ok)
            return fail(QStringLiteral("texture %1: %2").arg(i).arg(error));
        f->planes_.append(std::move(p));
    }
    // Moved only after the loop, which still reads the layout. No lock is needed, as no other
    // thread has seen the frame yet.
    if (!unpack) {
        f->layout_ = std::move(*layout);
        f->unpacked_ = false;
    }
    return f;
}

const QList<HapDecoderFrame::Plane>& HapDecoderFrame::unpackedPlanes() const
{
    // Held through the whole unpacking, so a second caller waits instead of unpacking again. The
    // reference may be read after the lock is released because planes_ is not altered once
    // unpacked_ is true.
    std::lock_guard g(unpackLock_);
    if (!unpacked_) {
        // The sizes were checked when the frame was made and add up; snappy data left unwalked
        // then may still be corrupt, which the unpacking finds.
        for (int i = 0; i < planes_.size(); ++i) {
            QString error;
            if (!unpackTexture(packet_.data, layout_.textures[i], planes_[i].size, &planes_[i].data, &error))
                PLLog("ERR: hap plane %d did not unpack: %s", i, qPrintable(error));
        }
        // Set even when a plane failed, so a corrupt packet is unpacked and logged once and not on
        // every call.
        unpacked_ = true;
    }
    return planes_;
}

bool HapDecoderFrame::decodesToRGBA() const
{
    for (const Plane& p : planes_)
        if (!HapBlockDecoder::decodes(p.textureFormat))
            return false;
    return !planes_.isEmpty();
}

bool HapDecoderFrame::fits(const HapRGBAPicture& out) const
{
    // The size must match exactly because decodeBlockRows() derives the number of blocks from
    // `out`; a larger picture would read past the end of the block data. At most two planes, as
    // HapDecodeBuffers has two slots.
    return out.rgba && out.width == int(imgSize_.width()) && out.height == int(imgSize_.height()) &&
           out.stride >= qsizetype(out.width) * 4 && decodesToRGBA() && planes_.size() <= 2;
}

bool HapDecoderFrame::decodeRGBA(const HapRGBAPicture& out, HapDecodeBuffers* buffers, bool* opaque) const
{
    // The picture is checked before the unpacking, so a mismatch costs no decompression.
    return buffers && fits(out) && unpackBlocks(buffers) && decodeUnpacked(out, *buffers, opaque);
}

bool HapDecoderFrame::unpackBlocks(HapDecodeBuffers* buffers) const
{
    if (!buffers || !decodesToRGBA() || planes_.size() > 2)
        return false;
    // Clears what the previous frame left, so that after a failure the planes not reached are null
    // and decodeUnpacked() refuses them rather than decoding old blocks.
    buffers->planeBlocks[0] = buffers->planeBlocks[1] = nullptr;
    for (int i = 0; i < planes_.size(); ++i)
        if (!unpackPlane(i, buffers))
            return false;
    return true;
}

bool HapDecoderFrame::decodeUnpacked(const HapRGBAPicture& out, const HapDecodeBuffers& buffers, bool* opaque) const
{
    if (!fits(out))
        return false;
    // The alpha plane writes only alpha, over what the colour plane wrote.
    std::atomic<bool> translucent{false};
    for (int i = 0; i < planes_.size(); ++i)
        if (!buffers.planeBlocks[i] || !decodeBlockRows(planes_[i].textureFormat, buffers.planeBlocks[i], out, &translucent))
            return false;
    // Written only on success; after a false return the caller's value is as it was.
    if (opaque)
        *opaque = !translucent;
    return true;
}

bool HapDecoderFrame::unpackPlane(int plane, HapDecodeBuffers* buffers) const
{
    // Block data comes from one of three places: the frame's own planes if they are unpacked, the
    // packet itself if it is stored uncompressed, or the caller's vector after decompression. Only
    // the last writes block data.
    QByteArray data;
    bool unpacked = false;
    {
        // Held just long enough to take a reference to the bytes, which QByteArray shares rather
        // than copies. If the planes are still packed, the rest works from the packet and layout,
        // which do not change after creation.
        std::lock_guard g(unpackLock_);
        unpacked = unpacked_;
        if (unpacked)
            data = planes_[plane].data;
    }
    QByteArray& kept = buffers->planeKept[plane];
    if (unpacked) {
        if (data.size() != planes_[plane].size)
            return false;
        // The buffers hold their own reference, so the pointer taken from it stays valid until the
        // next unpack into them.
        kept = std::move(data);
        buffers->planeBlocks[plane] = reinterpret_cast<const uint8_t*>(kept.constData());
        return true;
    }
    // Lets go of an earlier frame's block data, which the buffers would otherwise keep in memory.
    kept.clear();
    const HapTextureLayout& t = layout_.textures[plane];
    const qsizetype size = planes_[plane].size;
    if (t.compressor == HapFormat::kCompressorNone) {
        // Nothing is copied: the pointer leads into the packet, so this frame must live until the
        // blocks are decoded.
        buffers->planeBlocks[plane] = reinterpret_cast<const uint8_t*>(packet_.data + t.offset);
        return true;
    }
    QList<qsizetype> starts;
    QString error;
    if (!unpackedStarts(packet_.data, t, size, false, &starts, &error))
        return false;
    // Each plane has its own vector, because both must still be there when decodeUnpacked() runs.
    std::vector<uint8_t>& blocks = plane == 0 ? buffers->blocks : buffers->secondBlocks;
    // Only ever grows, so it may be longer than this plane; the block count comes from the picture
    // and not from the vector's size.
    if (blocks.size() < size_t(size))
        blocks.resize(size_t(size));
    char* dst = reinterpret_cast<char*>(blocks.data());
    const int count = int(starts.size()) - 1;
    // The chunks are unpacked together, then the blocks decoded in rows over the whole pool: a
    // movie has few chunks (often 4), and decoding each where it was unpacked would leave all but
    // that many cores idle while the decode, the longer part, runs.
    if (!runChunks(count, [&](int i) { return unpackChunk(packet_.data, t, starts, i, dst); }))
        return false;
    buffers->planeBlocks[plane] = blocks.data();
    return true;
}

QList<uint32_t> HapDecoderFrame::dxtTextureFormats() const
{
    QList<uint32_t> out;
    for (const Plane& p : planes_)
        out.append(p.textureFormat);
    return out;
}

QList<qsizetype> HapDecoderFrame::dxtMinDataSizes() const
{
    QList<qsizetype> out;
    for (const Plane& p : planes_)
        out.append(p.size);
    return out;
}

QList<QByteArray> HapDecoderFrame::dxtDatas() const
{
    QList<QByteArray> out;
    // Makes a packed frame unpack all its planes on the calling thread's time. The arrays returned
    // share their bytes with the frame.
    for (const Plane& p : unpackedPlanes())
        out.append(p.data);
    return out;
}

std::shared_ptr<MirxObject> HapDecoderFrame::userInfo() const
{
    // A lock apart from unpackLock_, so this never waits for a frame being unpacked.
    std::lock_guard g(lock_);
    return userInfo_;
}

void HapDecoderFrame::setUserInfo(std::shared_ptr<MirxObject> info)
{
    std::lock_guard g(lock_);
    userInfo_ = std::move(info);
}

QString HapDecoderFrame::description() const
{
    return QStringLiteral("<HapDecoderFrame %1 %2x%3 t=%4>")
        .arg(fourCCString(codecSubType_))
        .arg(imgSize_.width())
        .arg(imgSize_.height())
        .arg(presentationTime_);
}
