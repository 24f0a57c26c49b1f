#include "platform/hap/HapDecoderFrame.h"

#include "platform/foundation/PLLog.h"
#include "platform/hap/HapFrameParser.h"

#include "platform/basics/PLParallelJobs.h"

#include <QThreadPool>

#include <snappy.h>


namespace {

// Larger than any texture a device here makes; bounds the allocation before decompression.
constexpr int kMaxDimension = 16384;

// The texture formats each codec subtype's planes may have, in plane order.
QList<QList<uint32_t>> expectedPlanes(uint32_t subType)
{
    using namespace HapFormat;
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
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

bool unpack(const char* src, qsizetype size, uint8_t compressor, char* dst, qsizetype expected)
{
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
    size_t n = 0;
    if (!snappy::GetUncompressedLength(src, size_t(size), &n) || n > size_t(INT32_MAX))
        return -1;
    return qsizetype(n);
}

bool runChunks(int count, const std::function<bool(int)>& job)
{
    return PLRunParallelJobs(chunkPool(), count, job);
}

bool unpackTexture(const char* frame, const HapTextureLayout& t, qsizetype expected, QByteArray* out, QString* error)
{
    if (t.compressor != HapFormat::kCompressorComplex) {
        const qsizetype n = unpackedSize(frame + t.offset, t.size, t.compressor);
        if (n != expected) {
            *error = QStringLiteral("block data of %1 bytes where the picture takes %2").arg(n).arg(expected);
            return false;
        }
        out->resize(expected);
        if (!unpack(frame + t.offset, t.size, t.compressor, out->data(), expected)) {
            *error = QStringLiteral("corrupt compressed block data");
            return false;
        }
        return true;
    }
    const int count = int(t.chunks.size());
    QList<qsizetype> starts(count + 1, 0);
    for (int i = 0; i < count; ++i) {
        const HapChunkLayout& c = t.chunks[i];
        const qsizetype n = unpackedSize(frame + c.offset, c.size, c.compressor);
        if (n < 0 || n > expected - starts[i]) {
            *error = QStringLiteral("chunk %1 unpacks past the %2 bytes the picture takes").arg(i).arg(expected);
            return false;
        }
        starts[i + 1] = starts[i] + n;
    }
    if (starts[count] != expected) {
        *error = QStringLiteral("chunks unpack to %1 bytes where the picture takes %2").arg(starts[count]).arg(expected);
        return false;
    }
    out->resize(expected);
    char* dst = out->data();
    const bool ok = runChunks(count, [&](int i) {
        const HapChunkLayout& c = t.chunks[i];
        return unpack(frame + c.offset, c.size, c.compressor, dst + starts[i], starts[i + 1] - starts[i]);
    });
    if (!ok)
        *error = QStringLiteral("corrupt compressed chunk");
    return ok;
}

}

bool HapRunInParallel(int count, const std::function<bool(int)>& job)
{
    return count <= 0 || runChunks(count, job);
}

bool HapCodecSubType::isHap(uint32_t codecSubType)
{
    return !expectedPlanes(codecSubType).isEmpty();
}

std::shared_ptr<HapDecoderFrame> HapDecoderFrame::create(const QByteArray& packet, uint32_t codecSubType,
                                                         const QSize& imgSize, double presentationTime)
{
    auto fail = [&](const QString& why) {
        PLLog("ERR: bad hap frame (%s, %d x %d, %lld bytes): %s", qPrintable(fourCCString(codecSubType)),
              imgSize.width(), imgSize.height(), (long long)packet.size(), qPrintable(why));
        return std::shared_ptr<HapDecoderFrame>();
    };
    const QList<QList<uint32_t>> expected = expectedPlanes(codecSubType);
    if (expected.isEmpty())
        return fail(QStringLiteral("not a hap codec"));
    if (imgSize.width() < 1 || imgSize.height() < 1 || imgSize.width() > kMaxDimension ||
        imgSize.height() > kMaxDimension)
        return fail(QStringLiteral("picture size out of range"));
    QString error;
    const std::optional<HapFrameLayout> layout = HapFrameParser::parse(packet.constData(), packet.size(), &error);
    if (!layout)
        return fail(error);
    if (layout->textures.size() != expected.size())
        return fail(QStringLiteral("%1 textures where the codec has %2").arg(layout->textures.size()).arg(expected.size()));

    std::shared_ptr<HapDecoderFrame> f(new HapDecoderFrame);
    f->codecSubType_ = codecSubType;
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
        const qsizetype want = qsizetype(bw) * bh * HapFormat::bytesPerBlock(t.textureFormat);
        if (!unpackTexture(packet.constData(), t, want, &p.data, &error))
            return fail(QStringLiteral("texture %1: %2").arg(i).arg(error));
        f->planes_.append(std::move(p));
    }
    return f;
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
        out.append(p.data.size());
    return out;
}

QList<QByteArray> HapDecoderFrame::dxtDatas() const
{
    QList<QByteArray> out;
    for (const Plane& p : planes_)
        out.append(p.data);
    return out;
}

std::shared_ptr<MirxObject> HapDecoderFrame::userInfo() const
{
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
