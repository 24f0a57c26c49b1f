#pragma once
// One thumbnail request, and later one atlas entry: the name of the layer (or
// "Canvas/Main Output"), its output picture of the pass (may be none), the picture's region of
// the texture, where the entry was drawn in the atlas (y up from the atlas's bottom) and
// whether it shows the alpha channel. Copies copy all five fields.
// Any thread: each field is read and written under the entry's own lock (reuse aside).
#include <QRectF>
#include <QString>

#include <memory>
#include <mutex>

class PLMTLTextureImage;

class LayerThumbGenObj {
public:
    // nullptr for a null name; the region is the texture's srcRect, all zero without one.
    static std::shared_ptr<LayerThumbGenObj> createWithName(const QString& name,
                                                            std::shared_ptr<PLMTLTextureImage> tex);
    LayerThumbGenObj(const QString& name, std::shared_ptr<PLMTLTextureImage> tex);
    LayerThumbGenObj(const LayerThumbGenObj& other);
    LayerThumbGenObj& operator=(const LayerThumbGenObj&) = delete;
    std::shared_ptr<LayerThumbGenObj> copy() const;
    // Makes it a new request for `name` and `tex`, as createWithName would, without the lock:
    // only for its sole holder (no other reference exists, so no other thread can read it).
    void reuse(const QString& name, std::shared_ptr<PLMTLTextureImage> tex);

    QString name() const;
    void setName(const QString& name);
    std::shared_ptr<PLMTLTextureImage> tex() const;
    void setTex(std::shared_ptr<PLMTLTextureImage> tex);
    QRectF srcRect() const;
    void setSrcRect(const QRectF& rect);
    QRectF atlasRect() const;
    void setAtlasRect(const QRectF& rect);
    bool alphaFlag() const;
    void setAlphaFlag(bool flag);

private:
    mutable std::mutex lock_;
    QString name_;
    std::shared_ptr<PLMTLTextureImage> tex_;
    QRectF srcRect_;
    QRectF atlasRect_;
    bool alphaFlag_ = false;
};
