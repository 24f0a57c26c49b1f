#include "render/fx/VidFXPreviewTap.h"

#include "platform/gpu/PLMTLTextureImage.h"

#include <utility>

void VidFXPreviewTap::setWatched(bool watched)
{
    watched_.store(watched, std::memory_order_release);
    if (watched)
        return;
    std::shared_ptr<PLMTLTextureImage> dropped[2];
    std::lock_guard g(lock_);
    for (int i = 0; i < 2; ++i) {
        dropped[i] = std::move(images_[i]);
        fresh_[i] = false;
    }
}

void VidFXPreviewTap::put(int side, std::shared_ptr<PLMTLTextureImage> image)
{
    if (side < 0 || side > 1 || !watched())
        return;
    std::unique_lock g(lock_, std::try_to_lock);
    // Looked at again under the lock: an unwatch that just dropped everything keeps it dropped.
    if (!g.owns_lock() || !watched())
        return;
    // The image replaced goes after the lock is let go.
    std::swap(images_[side], image);
    fresh_[side] = true;
    g.unlock();
}

bool VidFXPreviewTap::take(int side, std::shared_ptr<PLMTLTextureImage>& image)
{
    if (side < 0 || side > 1)
        return false;
    std::lock_guard g(lock_);
    if (!fresh_[side])
        return false;
    fresh_[side] = false;
    image = std::move(images_[side]);
    images_[side].reset();
    return true;
}
