/*
 * Keeps the five fields of a thumbnail entry behind one mutex and hands them out by value. An
 * entry starts either newly allocated by createWithName or by overwriting an old one with reuse.
 * Both take the region from the texture once; setTex later leaves srcRect_ as it was. Two getters
 * called in a row take the lock twice, so another thread's write may fall between them.
 */
#include "app/canvas/LayerThumbGenObj.h"

#include "platform/gpu/PLMTLTextureImage.h"

std::shared_ptr<LayerThumbGenObj> LayerThumbGenObj::createWithName(const QString& name,
                                                                   std::shared_ptr<PLMTLTextureImage> tex)
{
    if (name.isNull())
        return nullptr;
    return std::make_shared<LayerThumbGenObj>(name, std::move(tex));
}

// The region is read through tex_ because the parameter has already been moved from; this relies
// on tex_ being declared before srcRect_.
LayerThumbGenObj::LayerThumbGenObj(const QString& name, std::shared_ptr<PLMTLTextureImage> tex)
    : name_(name), tex_(std::move(tex)), srcRect_(tex_ ? tex_->srcRect() : QRectF())
{
}

LayerThumbGenObj::LayerThumbGenObj(const LayerThumbGenObj& other)
{
    // One hold of the source's lock covers the five reads, so the copy is a consistent moment of
    // the other entry.
    std::lock_guard g(other.lock_);
    name_ = other.name_;
    tex_ = other.tex_;
    srcRect_ = other.srcRect_;
    atlasRect_ = other.atlasRect_;
    alphaFlag_ = other.alphaFlag_;
}

std::shared_ptr<LayerThumbGenObj> LayerThumbGenObj::copy() const
{
    return std::make_shared<LayerThumbGenObj>(*this);
}

void LayerThumbGenObj::reuse(const QString& name, std::shared_ptr<PLMTLTextureImage> tex)
{
    name_ = name;
    tex_ = std::move(tex);
    srcRect_ = tex_ ? tex_->srcRect() : QRectF();
    // Placement and alpha mark belong to the previous request and would otherwise carry over.
    atlasRect_ = QRectF();
    alphaFlag_ = false;
}

QString LayerThumbGenObj::name() const
{
    std::lock_guard g(lock_);
    return name_;
}

void LayerThumbGenObj::setName(const QString& name)
{
    std::lock_guard g(lock_);
    name_ = name;
}

std::shared_ptr<PLMTLTextureImage> LayerThumbGenObj::tex() const
{
    std::lock_guard g(lock_);
    return tex_;
}

void LayerThumbGenObj::setTex(std::shared_ptr<PLMTLTextureImage> tex)
{
    {
        std::lock_guard g(lock_);
        // The swap leaves the old texture in the parameter, which outlives the inner block, so a
        // last reference is released after the lock.
        tex_.swap(tex);
    }
}

QRectF LayerThumbGenObj::srcRect() const
{
    std::lock_guard g(lock_);
    return srcRect_;
}

void LayerThumbGenObj::setSrcRect(const QRectF& rect)
{
    std::lock_guard g(lock_);
    srcRect_ = rect;
}

QRectF LayerThumbGenObj::atlasRect() const
{
    std::lock_guard g(lock_);
    return atlasRect_;
}

void LayerThumbGenObj::setAtlasRect(const QRectF& rect)
{
    std::lock_guard g(lock_);
    atlasRect_ = rect;
}

bool LayerThumbGenObj::alphaFlag() const
{
    std::lock_guard g(lock_);
    return alphaFlag_;
}

void LayerThumbGenObj::setAlphaFlag(bool flag)
{
    std::lock_guard g(lock_);
    alphaFlag_ = flag;
}
