/*
 * Stores private copies of the entries next to the atlas they were drawn in. Both the constructor
 * and setObjects pass their input through stripped, so the stored entries start without a texture.
 * Replaced or dropped contents are moved into variables that outlive the lock guard, which keeps
 * their destructors outside the lock.
 */
#include "app/canvas/LayerThumbGenResults.h"

#include "app/canvas/LayerThumbGenObj.h"
#include "platform/gpu/PLMTLTextureImage.h"

std::shared_ptr<LayerThumbGenResults> LayerThumbGenResults::createWithObjects(
    const QList<std::shared_ptr<LayerThumbGenObj>>& objects, std::shared_ptr<PLMTLTextureImage> atlasTex)
{
    return std::make_shared<LayerThumbGenResults>(objects, std::move(atlasTex));
}

LayerThumbGenResults::LayerThumbGenResults(const QList<std::shared_ptr<LayerThumbGenObj>>& objects,
                                           std::shared_ptr<PLMTLTextureImage> atlasTex)
    : objects_(stripped(objects)), atlasTexture_(std::move(atlasTex))
{
}

QList<std::shared_ptr<LayerThumbGenObj>> LayerThumbGenResults::stripped(
    const QList<std::shared_ptr<LayerThumbGenObj>>& objects)
{
    QList<std::shared_ptr<LayerThumbGenObj>> out;
    out.reserve(objects.size());
    for (const auto& o : objects) {
        if (!o)
            continue;
        auto c = o->copy();
        // Clearing the copy leaves the caller's request with its texture.
        c->setTex(nullptr);
        out.append(std::move(c));
    }
    return out;
}

QList<std::shared_ptr<LayerThumbGenObj>> LayerThumbGenResults::resultObjects() const
{
    // The list is copied but its pointers lead to the stored entries, so a setter called on one is
    // seen by other holders.
    std::lock_guard g(lock_);
    return objects_;
}

void LayerThumbGenResults::setObjects(const QList<std::shared_ptr<LayerThumbGenObj>>& objects)
{
    // Built before locking, so the entries' own locks are not taken inside this one.
    auto fresh = stripped(objects);
    std::lock_guard g(lock_);
    objects_.swap(fresh);
}

std::shared_ptr<PLMTLTextureImage> LayerThumbGenResults::atlasTexture() const
{
    std::lock_guard g(lock_);
    return atlasTexture_;
}

void LayerThumbGenResults::setAtlasTexture(std::shared_ptr<PLMTLTextureImage> tex)
{
    std::lock_guard g(lock_);
    atlasTexture_.swap(tex);
}

void LayerThumbGenResults::prepareToBeDeleted()
{
    // Declared before the guard and therefore destroyed after it, once the lock is released.
    std::shared_ptr<PLMTLTextureImage> atlas;
    QList<std::shared_ptr<LayerThumbGenObj>> objects;
    std::lock_guard g(lock_);
    atlas.swap(atlasTexture_);
    objects.swap(objects_);
}
