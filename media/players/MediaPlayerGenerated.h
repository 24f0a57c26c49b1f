#pragma once
// Plays generated pictures (PLGeneratedPictureFile) in the generator slot of a file player: the
// picture is drawn at the file player's render size, again whenever that size changes; the file
// player's pacer decides how often it is asked. Any other file fails to load.
// Threads: loads on the work queue or main thread; rendering on the render thread. The picture
// and the size are handed over under a small lock.
#include "media/players/MediaPlayer.h"

#include <mutex>

class PLGeneratedPictureFile;
class PLMTLTextureImage;

class MediaPlayerGenerated : public MediaPlayer {
public:
    MediaPlayerGenerated();

    QString className() const override { return QStringLiteral("MediaPlayerGenerated"); }
    void loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes) override;
    void eject() override;
    void setPlayerSize(const QSizeF& size) override;
    std::shared_ptr<PLFrame> allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer) override;

private:
    mutable std::mutex lock_;   // the fields below
    std::shared_ptr<PLGeneratedPictureFile> picture_;
    QSizeF size_;
    bool redraw_ = true;
    std::shared_ptr<PLMTLTextureImage> texture_;   // render thread
};
