/*
 * Two thin adapters pass the questions of a media source on to a library item and keep no state
 * besides the pointer to it. _dataForLoadAtURL asks them for bytes first, so a load can succeed
 * although its URL names no readable file.
 */
#pragma once
// The prepared GIF and PDF items of the media library, seen as the static media source a load
// takes. A GIF item gives its frame table and pictures; a PDF backend takes only the bytes.
// Threads: any, as the items themselves.
#include "media/library/PLGIFPlayerItem.h"
#include "media/library/PLPDFPlayerItem.h"
#include "media/playback/static/PLMoviePlayerBackend.h"

#include <memory>

// A null item is allowed: the bytes come back empty, the optional values as nullopt and the
// picture as a null image, which sends _dataForLoadAtURL to the file instead.
class PLGIFPlayerItemMediaSource : public PLMoviePlayerStaticMediaSource {
public:
    explicit PLGIFPlayerItemMediaSource(std::shared_ptr<PLGIFPlayerItem> item) : item_(std::move(item)) {}
    QByteArray mediaData() override { return item_ ? item_->mediaData() : QByteArray(); }
    std::optional<double> durationSeconds() override { return item_ ? std::optional(item_->durationSeconds()) : std::nullopt; }
    std::optional<double> fps() override { return item_ ? std::optional(item_->fps()) : std::nullopt; }
    std::optional<QSizeF> naturalSize() override { return item_ ? std::optional(item_->naturalSize()) : std::nullopt; }
    std::optional<qint64> frameCount() override { return item_ ? std::optional(item_->frameCount()) : std::nullopt; }
    std::optional<QList<double>> frameStartTimesSeconds() override
    {
        return item_ ? std::optional(item_->frameStartTimesSeconds()) : std::nullopt;
    }
    // False without an item, when newImageForFrameIndex could give only null images.
    bool answersNewImageForFrameIndex() const override { return item_ != nullptr; }
    QImage newImageForFrameIndex(qint64 index) override { return item_ ? item_->newImageForFrameIndex(index) : QImage(); }

private:
    // Shared ownership keeps the item alive as long as the source; the pointer is const, so
    // reading it from several threads needs no lock.
    const std::shared_ptr<PLGIFPlayerItem> item_;
};

class PLPDFPlayerItemMediaSource : public PLMoviePlayerStaticMediaSource {
public:
    explicit PLPDFPlayerItemMediaSource(std::shared_ptr<PLPDFPlayerItem> item) : item_(std::move(item)) {}
    QByteArray mediaData() override { return item_ ? item_->mediaData() : QByteArray(); }
    std::optional<double> durationSeconds() override { return item_ ? std::optional(item_->durationSeconds()) : std::nullopt; }
    std::optional<double> fps() override { return item_ ? std::optional(item_->fps()) : std::nullopt; }
    // The item's presentation size is what counts as the natural size here.
    std::optional<QSizeF> naturalSize() override { return item_ ? std::optional(item_->presentationSize()) : std::nullopt; }
    std::optional<qint64> frameCount() override { return item_ ? std::optional(item_->frameCount()) : std::nullopt; }

private:
    const std::shared_ptr<PLPDFPlayerItem> item_;
};
