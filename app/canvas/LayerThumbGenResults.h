#pragma once
// A finished thumbnail atlas and the entries placed in it. The entries are copies whose
// pictures were dropped, so that a result keeps no layer's frame alive.
// Any thread: both fields are swapped under the result's lock.
#include <QList>

#include <memory>
#include <mutex>

class LayerThumbGenObj;
class PLMTLTextureImage;

class LayerThumbGenResults {
public:
    static std::shared_ptr<LayerThumbGenResults> createWithObjects(const QList<std::shared_ptr<LayerThumbGenObj>>& objects,
                                                                   std::shared_ptr<PLMTLTextureImage> atlasTex);
    LayerThumbGenResults(const QList<std::shared_ptr<LayerThumbGenObj>>& objects,
                         std::shared_ptr<PLMTLTextureImage> atlasTex);

    // A plain copy of the entries.
    QList<std::shared_ptr<LayerThumbGenObj>> resultObjects() const;
    QList<std::shared_ptr<LayerThumbGenObj>> objects() const { return resultObjects(); }
    void setObjects(const QList<std::shared_ptr<LayerThumbGenObj>>& objects);
    std::shared_ptr<PLMTLTextureImage> atlasTexture() const;
    void setAtlasTexture(std::shared_ptr<PLMTLTextureImage> tex);
    // Releases the atlas and empties the entries.
    void prepareToBeDeleted();

private:
    static QList<std::shared_ptr<LayerThumbGenObj>> stripped(const QList<std::shared_ptr<LayerThumbGenObj>>& objects);

    mutable std::mutex lock_;
    QList<std::shared_ptr<LayerThumbGenObj>> objects_;
    std::shared_ptr<PLMTLTextureImage> atlasTexture_;
};
