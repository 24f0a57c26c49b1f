#pragma once
// The hand-off between an effect's render pass and whatever previews it: while watched, the pass
// puts the image it gets (side 0) and the one it gives (side 1) of every frame; the watcher takes
// the latest of each on main. Unwatched, a pass costs one atomic load and keeps nothing, so no
// image of a frame stays referenced.
//
// Threads: put from the pass (a busy hand-off skips that frame's image, the pass never waits);
// setWatched and take from the watcher's thread. Locks: lock_ (a leaf, held only to swap).
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>

class PLMTLTextureImage;

class VidFXPreviewTap {
public:
    bool watched() const { return watched_.load(std::memory_order_acquire); }
    // Unwatching drops what is held.
    void setWatched(bool watched);

    // Side 0 or 1; an empty image is handed on too (the frame had none).
    void put(int side, std::shared_ptr<PLMTLTextureImage> image);
    // Whether that side got an image since the last take; `image` gets it.
    bool take(int side, std::shared_ptr<PLMTLTextureImage>& image);

private:
    std::atomic<bool> watched_{false};
    std::mutex lock_;
    std::shared_ptr<PLMTLTextureImage> images_[2];
    bool fresh_[2] = {false, false};
};
