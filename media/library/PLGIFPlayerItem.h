#pragma once
// The prepared form of one GIF file, made by the GIF kind's load and handed to players as their
// static media source: the file's bytes (read once), one time range per frame, the picture size
// and rate. Preloading builds the timing table only, from the file's blocks; pixels are decoded
// (through QImageReader) when a frame is asked for.
//
// Time is counted in units of 1/600 s. A frame's delay is its graphic control block's, in
// hundredths of a second; a delay of 0 counts as 0.1 s and a frame without such a block takes the
// previous frame's delay (0.1 s for the first).
//
// Outside input: files over kMaxFileBytes are not read, at most kMaxFrames frames are listed,
// and a frame is decoded only when the picture is within kMaxFramePixels. A truncated file keeps
// the frames that were whole.
//
// Threads: made and preloaded on a loading thread; read from any thread. The frame table is a
// locked array, the bytes are guarded by their own lock.
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/MirxObject.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class PLGIFPlayerItem : public MirxObject {
public:
    static constexpr qint64 kTimescale = 600;
    static constexpr qint64 kMaxFileBytes = qint64(256) << 20;
    static constexpr qint64 kMaxFrames = 100000;
    static constexpr qint64 kMaxFramePixels = qint64(8192) * 8192;

    struct TimeRange {
        qint64 start = 0;      // units of 1/600 s
        qint64 duration = 0;
    };
    // What the blocks of a GIF say: the logical screen, and per frame the delay in hundredths of
    // a second (-1 for a frame without a graphic control block).
    struct Scan {
        QSize screen;
        QSize firstFrame;
        QList<int> delays;
    };
    static Scan scanGIF(const QByteArray& bytes, qint64 maxFrames = kMaxFrames);

    // A preloaded item for the file at `path`; null for an empty path.
    static std::shared_ptr<PLGIFPlayerItem> playerItemWithURL(const QString& path);
    explicit PLGIFPlayerItem(const QString& path);
    ~PLGIFPlayerItem() override;

    // Builds the frame table unless it has one (a prepared item is never prepared again).
    void doPreload();

    QString fileURL() const;   // null once released
    // The file's bytes, read on the first call; empty when the file cannot be read or is too big.
    QByteArray mediaData();
    qint64 durationUnits() const { return duration_.load(); }
    double durationSeconds() const { return double(durationUnits()) / kTimescale; }
    double fps() const { return fps_.load(); }
    QSizeF presentationSize() const;
    QSizeF naturalSize() const { return presentationSize(); }
    qint64 frameCount() const { return framesArray_.lockCount(); }
    QList<TimeRange> frameRanges() const { return framesArray_.lockCreateArrayCopy(); }
    QList<double> frameStartTimesSeconds() const;
    // The picture of frame `index`; null when there is none or it cannot be decoded.
    QImage newImageForFrameIndex(qint64 index);

    QString description() const override;

private:
    void preloadFromData(const QByteArray& bytes);

    std::atomic<bool> deleted_{false};
    mutable std::mutex lock_;   // path_, mediaData_, dataRead_, presentationSize_
    QString path_;
    QByteArray mediaData_;
    bool dataRead_ = false;
    QSizeF presentationSize_{1, 1};
    MutLockArray<TimeRange> framesArray_;
    std::atomic<qint64> duration_{0};
    std::atomic<double> fps_{8.0};
};
