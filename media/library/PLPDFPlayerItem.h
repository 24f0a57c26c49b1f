#pragma once
// The prepared form of one PDF document, made by the PDF kind's load and handed to players as
// their static media source: the file's bytes (read once), one 1/8 s time range per page (a
// document plays as a slide show at 8 pages a second), the first page's size and page pictures
// on request, read through poppler.
//
// Outside input: files over kMaxFileBytes are not read, at most kMaxPages pages are listed, and a
// page picture is rendered at 72 dpi, scaled down when it would exceed kMaxPagePixels. Poppler's
// own messages are silenced once, for the process.
//
// Threads: made and preloaded on a loading thread; read from any thread. The poppler document is
// used under the item's document lock only (it is not safe from two threads at once).
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/MirxObject.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace Poppler {
class Document;
}

class PLPDFPlayerItem : public MirxObject {
public:
    static constexpr qint64 kTimescale = 600;
    static constexpr qint64 kPageUnits = kTimescale / 8;   // 0.125 s
    static constexpr qint64 kMaxFileBytes = qint64(512) << 20;
    static constexpr qint64 kMaxPages = 100000;
    static constexpr qint64 kMaxPagePixels = qint64(8192) * 8192;

    struct TimeRange {
        qint64 start = 0;   // units of 1/600 s
        qint64 duration = 0;
    };

    // A preloaded item for the file at `path`; null for an empty path.
    static std::shared_ptr<PLPDFPlayerItem> playerItemWithURL(const QString& path);
    explicit PLPDFPlayerItem(const QString& path);
    ~PLPDFPlayerItem() override;

    // Reads the document and lists its pages unless that was done.
    void doPreload();

    QString fileURL() const;   // null once released
    QByteArray mediaData();    // empty when the file cannot be read or is too big
    qint64 durationUnits() const { return duration_.load(); }
    double durationSeconds() const { return double(durationUnits()) / kTimescale; }
    double fps() const { return 8.0; }
    QSizeF presentationSize() const;   // the first page in points (pixels at 72 dpi); 1 x 1 before
    qint64 frameCount() const { return framesArray_.lockCount(); }
    QList<TimeRange> frameRanges() const { return framesArray_.lockCreateArrayCopy(); }
    // Page `index` over white; null when there is none or it cannot be rendered.
    QImage newImageForFrameIndex(qint64 index);

    QString description() const override;

private:
    std::atomic<bool> deleted_{false};
    mutable std::mutex lock_;   // path_, mediaData_, dataRead_, presentationSize_
    QString path_;
    QByteArray mediaData_;
    bool dataRead_ = false;
    QSizeF presentationSize_{1, 1};
    std::mutex docLock_;   // doc_
    std::unique_ptr<Poppler::Document> doc_;
    MutLockArray<TimeRange> framesArray_;
    std::atomic<qint64> duration_{0};
};
