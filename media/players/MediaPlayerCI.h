#pragma once
// Plays image-filter generators (file kind 8, whose path is the filter's name) through a
// CIFilterHolder: each pass the holder renders its filter's output at the file player's render
// size into a new frame; without a filter the frame stays empty. It also draws the generated test
// pictures (PLGeneratedPictureFile) at the render size, again whenever that size changes.
// Threads: loads on the work queue or inline on main (the holder change moves to main); rendering
// on the render thread; the picture and its size are handed over without a lock the pass waits on.
#include "hosts/CIFilterHolder.h"
#include "media/players/MediaPlayerGeneratorSource.h"
#include "platform/basics/PLAtomicRect.h"
#include "platform/basics/PLPublished.h"

#include <atomic>

class PLGeneratedPictureFile;
class PLMTLTextureImage;

class MediaPlayerCI : public MediaPlayerGeneratorSource<CIFilterHolder> {
public:
    MediaPlayerCI();
    static const GeneratorSourceTraits& kindTraits();

    void loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes) override;
    void setPlayerSize(const QSizeF& size) override;
    std::shared_ptr<PLFrame> allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer) override;
    void prepareToBeDeleted() override;

    // The picture being drawn instead of a filter, if any.
    std::shared_ptr<PLGeneratedPictureFile> picture() const;

protected:
    void unloadHolder() override;
    // Only while the holder has a filter.
    bool listsUIBuilderGroup() const override;

private:
    void _setPicture(const std::shared_ptr<PLGeneratedPictureFile>& picture);
    std::shared_ptr<PLFrame> _renderPicture(const std::shared_ptr<PLGeneratedPictureFile>& picture, bool redraw);

    PLPublished<PLGeneratedPictureFile> picture_;   // a pass's copy is never the last
    // A writer stores the size before it raises redraw_; the pass lowers redraw_ before it reads
    // the size, so a size it misses is drawn at the next pass.
    PLAtomicRect size_{QRectF(QPointF(0, 0), QSizeF())};
    std::atomic<bool> redraw_{true};
    std::shared_ptr<PLMTLTextureImage> pictureTexture_;   // render thread
};
