/*
 * Turns a GIF's bytes into a table of frame start times and durations without decoding pixels, and
 * decodes single pictures on request. Preloading goes from mediaData, which reads the file,
 * through scanGIF, which collects raw delays block by block, to preloadFromData, which makes
 * ranges, duration and rate of them. newImageForFrameIndex decodes from the same kept bytes and
 * relies on the table being filled first. lock_ covers the bytes, path and picture size and the
 * frame table has its own lock; neither is held during scanning or decoding.
 */
#include "media/library/PLGIFPlayerItem.h"

#include "platform/files/PLNativeFileName.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

constexpr qint64 kDefaultDelayUnits = PLGIFPlayerItem::kTimescale / 10;   // 0.1 s

// A little reader over the bytes that never reads past their end.
struct Bytes {
    const QByteArray& data;
    qsizetype pos = 0;
    bool has(qsizetype n) const { return n >= 0 && pos + n <= data.size(); }
    // u8 and u16 advance without a bounds check of their own, so the caller has to ask has()
    // first. u16 is little-endian: 0x2C 0x01 gives 300.
    unsigned u8() { return quint8(data[pos++]); }
    unsigned u16() { const unsigned v = quint8(data[pos]) | (unsigned(quint8(data[pos + 1])) << 8); pos += 2; return v; }
    // Skips data sub-blocks up to and with their terminator; false when the bytes end first.
    bool skipSubBlocks()
    {
        while (has(1)) {
            const unsigned n = u8();
            if (n == 0)
                return true;
            if (!has(n))
                return false;
            pos += n;
        }
        return false;
    }
};

// The top bit says whether a table follows, and the low three bits n give 2^(n+1) colours of three
// bytes each: 0x80 gives 6 bytes, 0x87 gives 768.
qsizetype colorTableBytes(unsigned packed)
{
    return (packed & 0x80) ? 3 * (qsizetype(1) << ((packed & 7) + 1)) : 0;
}

} // namespace

PLGIFPlayerItem::Scan PLGIFPlayerItem::scanGIF(const QByteArray& data, qint64 maxFrames)
{
    Scan scan;
    Bytes b{data};
    // 13 bytes cover the signature and the whole screen descriptor, so the fixed reads below need
    // no further checks.
    if (!b.has(13) || !(data.startsWith("GIF87a") || data.startsWith("GIF89a")))
        return scan;
    b.pos = 6;
    const unsigned w = b.u16();
    const unsigned h = b.u16();
    const unsigned packed = b.u8();
    b.pos += 2;   // background colour, aspect
    scan.screen = QSize(int(w), int(h));
    if (!b.has(colorTableBytes(packed)))
        return scan;
    b.pos += colorTableBytes(packed);

    int pendingDelay = -1;
    while (b.has(1) && scan.delays.size() < maxFrames) {
        const unsigned introducer = b.u8();
        if (introducer == 0x3B)   // trailer
            break;
        if (introducer == 0x21) {
            if (!b.has(1))
                break;
            const unsigned label = b.u8();
            // The six bytes are size, flags, two of delay, transparent index and terminator. The
            // terminator is left for skipSubBlocks below, which also steps over other extensions;
            // a control block of another size is skipped with no delay taken.
            if (label == 0xF9 && b.has(6) && quint8(data[b.pos]) == 4) {
                b.pos += 2;   // block size, packed fields
                pendingDelay = int(b.u16());
                b.pos += 1;   // transparent index
            }
            if (!b.skipSubBlocks())
                break;
            continue;
        }
        if (introducer != 0x2C || !b.has(9))
            break;
        b.pos += 4;   // left, top
        const unsigned fw = b.u16();
        const unsigned fh = b.u16();
        const unsigned fpacked = b.u8();
        if (!b.has(colorTableBytes(fpacked) + 1))
            break;
        b.pos += colorTableBytes(fpacked) + 1;   // local colours, LZW minimum code size
        if (!b.skipSubBlocks())
            break;   // a frame whose data was cut off is not listed
        if (scan.delays.isEmpty())
            scan.firstFrame = QSize(int(fw), int(fh));
        scan.delays.append(pendingDelay);
        // A delay belongs to the next frame only; without this reset a frame lacking a control
        // block would report its predecessor's value instead of -1.
        pendingDelay = -1;
    }
    return scan;
}

std::shared_ptr<PLGIFPlayerItem> PLGIFPlayerItem::playerItemWithURL(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    auto item = std::make_shared<PLGIFPlayerItem>(path);
    item->doPreload();
    return item;
}

PLGIFPlayerItem::PLGIFPlayerItem(const QString& path) : path_(path) {}

PLGIFPlayerItem::~PLGIFPlayerItem()
{
    deleted_.store(true);
    framesArray_.lockRemoveAllObjects();
}

QString PLGIFPlayerItem::fileURL() const
{
    if (deleted_.load())
        return {};
    std::lock_guard g(lock_);
    return path_;
}

QSizeF PLGIFPlayerItem::presentationSize() const
{
    std::lock_guard g(lock_);
    return presentationSize_;
}

QString PLGIFPlayerItem::description() const
{
    return QStringLiteral("<PLGIFPlayerItem %1 %2>")
        .arg(QFileInfo(fileURL()).fileName())
        .arg(quintptr(this), 0, 16);
}

QByteArray PLGIFPlayerItem::mediaData()
{
    std::lock_guard g(lock_);
    if (!dataRead_) {
        // Set before the attempt, so a failed or refused read is not tried again and later calls
        // return the empty array. Holding lock_ throughout makes a second thread wait instead of
        // reading the file twice.
        dataRead_ = true;
        QFile f;
        if (!PLNativeFileName::openForReading(f, path_)) {
            PLLog("\t\terr: couldn't read %s, %s", PLLogBoundedPath(path_).constData(), "-[PLGIFPlayerItem mediaData]");
        } else if (f.size() > kMaxFileBytes) {
            PLLog("\t\terr: %s is too large to play (%lld bytes), %s",
                  PLLogBoundedPath(path_).constData(), static_cast<long long>(f.size()),
                  "-[PLGIFPlayerItem mediaData]");
        } else {
            mediaData_ = f.read(kMaxFileBytes);
        }
    }
    return mediaData_;
}

void PLGIFPlayerItem::doPreload()
{
    if (deleted_.load() || framesArray_.lockCount() > 0)
        return;
    const QByteArray bytes = mediaData();
    if (!bytes.isEmpty())
        preloadFromData(bytes);
}

void PLGIFPlayerItem::preloadFromData(const QByteArray& bytes)
{
    const Scan scan = scanGIF(bytes);
    if (scan.delays.isEmpty()) {
        PLLog("\t\terr: frameCount was %ld", 0L);
        return;
    }
    // The first frame's size stands in when the screen has a zero side. If both are empty the size
    // stays 1 x 1, but the timing is still built.
    const QSize size = scan.screen.isEmpty() ? scan.firstFrame : scan.screen;
    if (size.isEmpty())
        PLLog("\t\terr: img nil in %s", "-[PLGIFPlayerItem _preloadFramesFromData:]");
    else {
        std::lock_guard g(lock_);
        presentationSize_ = QSizeF(size);
    }

    QList<TimeRange> ranges;
    ranges.reserve(scan.delays.size());
    qint64 start = 0;
    // Carried over from frame to frame, which is how -1 inherits: {5, -1, 0, -1} gives 30, 30, 60
    // and 60 units.
    qint64 delay = kDefaultDelayUnits;
    for (const int cs : scan.delays) {
        if (cs > 0)
            delay = qint64(cs) * kTimescale / 100;   // hundredths are whole milliseconds, 6 units each
        else if (cs == 0)
            delay = kDefaultDelayUnits;
        ranges.append(TimeRange{start, delay});
        start += delay;
    }
    auto g = framesArray_.writeGuard();
    framesArray_.array() = ranges;
    duration_.store(start);
    fps_.store(start > 0 ? double(ranges.size()) / (double(start) / kTimescale) : 0.0);
}

QList<double> PLGIFPlayerItem::frameStartTimesSeconds() const
{
    QList<double> out;
    for (const TimeRange& r : framesArray_.lockCreateArrayCopy())
        out.append(double(r.start) / kTimescale);
    return out;
}

QImage PLGIFPlayerItem::newImageForFrameIndex(qint64 index)
{
    if (deleted_.load() || index < 0 || index >= frameCount())
        return {};
    const QSizeF size = presentationSize();
    // The product is taken in 64 bits because 65535 x 65535 does not fit an int.
    if (qint64(size.width()) * qint64(size.height()) > kMaxFramePixels)
        return {};
    // The buffer reads from this local array, which therefore has to outlive the reader. Each call
    // starts again at frame 0, so the cost grows with the index.
    QByteArray bytes = mediaData();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    QImage image;
    // GIF frames build on the ones before them, so the reader walks up to the one asked for.
    for (qint64 i = 0; i <= index; ++i) {
        image = reader.read();
        if (image.isNull())
            return {};
    }
    return image;
}
