#pragma once
// Plays a PDF document as a slide show of 8 pages a second: page i covers media time
// [i / 8, (i + 1) / 8). Pages are rendered with poppler at twice their point size over white
// (scaled down to fit one texture when that is too big),
// on a serial render queue, one page ahead and one behind the one shown; at most kMaxCachedPages
// stay as textures (the one farthest from the page being rendered goes first). Page 0 is
// rendered during the load, so the first refresh has a picture.
//
// Threads: as PLStaticMediaBackend; _textureForFrameIndex never waits for a render. The page
// state lives in a shared part that queued renders hold, so a render finishing after an unload
// or after the backend is gone changes nothing. Poppler is used by one thread at a time per
// backend (renderLock, taken before pdfLock).
#include "media/playback/static/PLStaticMediaBackend.h"

#include <QList>
#include <QSize>

class SerialQueue;

class PLPDFPlayerBackend : public PLStaticMediaBackend {
public:
    static constexpr qint64 kMaxCachedPages = 4;
    static constexpr qint64 kMaxPages = 100000;
    static constexpr qint64 kMaxPagePixels = qint64(8192) * 8192;
    static constexpr double kPageSeconds = 0.125;

    struct PDFSettings {
        Settings base;
        Dispatch renderQueue;   // where page renders run; a serial queue of the backend's own when empty
    };
    static std::shared_ptr<PLPDFPlayerBackend> create(PDFSettings settings = {});
    explicit PLPDFPlayerBackend(PDFSettings settings = {});
    ~PLPDFPlayerBackend() override;

    static bool canPlayURL(const QString& url);
    // The pixel size a page of `points` renders at: twice its point size, scaled down (shape
    // kept) to fit largestSide and kMaxPagePixels; empty for a page with no area.
    static QSize pixelSizeForPage(QSizeF points, int largestSide);

    std::optional<PLError> _loadMediaAtURL(const QString& url) override;
    void _unloadMedia() override;
    qint64 _frameIndexForMediaTime(double mediaTime) override;
    std::shared_ptr<PLMTLTextureImage> _textureForFrameIndex(qint64 index) override;
    void _renderPageIntoCache(qint64 index);
    double durationSeconds() const override;
    double fps() const override { return 8.0; }
    QSizeF naturalSize() const override;
    void loadVideoSyncSampleTimes(SyncTimesHandler completionHandler) override;

    qint64 pageCount() const;
    QList<qint64> cachedPages() const;      // ascending
    QList<qint64> pagesInFlight() const;    // ascending

    struct Pages;

private:
    std::shared_ptr<Pages> pages_;
    Dispatch renderDispatch_;
    std::unique_ptr<SerialQueue> renderQueue_;   // "com.palund.PLPDFPlayerBackend.render"
};
