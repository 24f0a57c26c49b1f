/*
 * Wraps a shared texture with per-image state that passes on several threads can read and change.
 * The texture pointer is fixed at construction, and each changeable field is an atomic of its own,
 * so single values are consistent but no two fields are tied together. `create` and `copy` build
 * images through the same recycling allocator; `populateStruct` turns the current fields into the
 * record shaders read.
 */
#include "platform/gpu/PLMTLTextureImage.h"

#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLRecyclingAllocator.h"

#include <cmath>
#include <cstring>
#include <limits>

std::shared_ptr<PLMTLTextureImage> PLMTLTextureImage::create(std::shared_ptr<PLMTLTexture> texture)
{
    if (!texture)
        return nullptr;
    // The object and its reference counts share one block from the recycling allocator.
    return std::allocate_shared<PLMTLTextureImage>(PLRecyclingAllocator<PLMTLTextureImage>(), std::move(texture));
}

// Unlike `create`, the constructor accepts a null texture; the image then reports size 0 and keeps
// the rectangle's default until `setSrcRect`. The NaN time means "not stamped".
PLMTLTextureImage::PLMTLTextureImage(std::shared_ptr<PLMTLTexture> texture)
    : texture_(std::move(texture)), time_(std::numeric_limits<double>::quiet_NaN())
{
    if (texture_)
        srcRect_.store(QRectF(0, 0, texture_->width(), texture_->height()));
}

QRectF PLMTLTextureImage::srcRect() const
{
    return srcRect_.load();
}

std::shared_ptr<PLMTLTexture> PLMTLTextureImage::iosfc() const
{
    return texture_ && texture_->isIOSurfaceBacked() ? texture_ : nullptr;
}

QSizeF PLMTLTextureImage::size() const
{
    return texture_ ? QSizeF(texture_->width(), texture_->height()) : QSizeF();
}

int PLMTLTextureImage::width() const
{
    return texture_ ? texture_->width() : 0;
}

int PLMTLTextureImage::height() const
{
    return texture_ ? texture_->height() : 0;
}

void PLMTLTextureImage::setSrcRect(const QRectF& rect)
{
    // One bad component refuses the whole rectangle, so the previous one stays in force.
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) ||
        !std::isfinite(rect.height()))
        return;
    srcRect_.store(rect);
}

bool PLMTLTextureImage::flipH() const
{
    return flipH_.load();
}

void PLMTLTextureImage::setFlipH(bool flag)
{
    flipH_.store(flag);
}

bool PLMTLTextureImage::flipV() const
{
    return flipV_.load();
}

void PLMTLTextureImage::setFlipV(bool flag)
{
    flipV_.store(flag);
}

bool PLMTLTextureImage::preferDeletion() const
{
    return preferDeletion_.load();
}

void PLMTLTextureImage::setPreferDeletion(bool flag)
{
    preferDeletion_.store(flag);
}

std::shared_ptr<MirxObject> PLMTLTextureImage::supportingObject() const
{
    return supportingObject_.load(std::memory_order_acquire);
}

void PLMTLTextureImage::setSupportingObject(std::shared_ptr<MirxObject> object)
{
    // The old object is let go here, after the swap.
    const auto old = supportingObject_.exchange(std::move(object), std::memory_order_acq_rel);
}

double PLMTLTextureImage::time() const
{
    return time_.load();
}

void PLMTLTextureImage::setTime(double seconds)
{
    time_.store(seconds);
}

double PLMTLTextureImage::duration() const
{
    return duration_.load();
}

void PLMTLTextureImage::setDuration(double seconds)
{
    duration_.store(seconds);
}

bool PLMTLTextureImage::hasTimestamp() const
{
    return !std::isnan(time_.load());
}

bool PLMTLTextureImage::matchesTimestamp(const PLMTLTextureImage* other) const
{
    if (!other)
        return false;
    const double mine = time();
    const double theirs = other->time();
    // Times are compared exactly, with no tolerance: 0.5 matches only 0.5. Two unstamped images do
    // not match, as both hold NaN.
    return !std::isnan(mine) && !std::isnan(theirs) && mine == theirs;
}

std::shared_ptr<PLMTLTextureImage> PLMTLTextureImage::copy() const
{
    // The texture is shared, not duplicated. Fields are loaded one by one, so a setter running on
    // another thread may show in some of the copied fields and not in others.
    auto c = std::allocate_shared<PLMTLTextureImage>(PLRecyclingAllocator<PLMTLTextureImage>(), texture_);
    c->srcRect_.store(srcRect());
    c->flipH_.store(flipH());
    c->flipV_.store(flipV());
    c->preferDeletion_.store(preferDeletion());
    c->opaque_.store(opaque());
    c->drawnOnce_.store(drawnOnce());
    c->time_.store(time_.load());
    c->duration_.store(duration());
    c->supportingObject_.store(supportingObject(), std::memory_order_release);
    c->cpuPicture_.store(cpuPicture(), std::memory_order_release);
    return c;
}

void PLMTLTextureImage::populateStruct(void* out) const
{
    // `out` needs room for the full 96 bytes but no particular alignment, since the record is
    // built locally and copied bytewise.
    if (!out)
        return;
    PLMTLTextureImageStruct s{};
    const QRectF r = srcRect();
    const float w = float(width());
    const float h = float(height());
    s.srcRect[0] = float(r.x());
    s.srcRect[1] = float(r.y());
    s.srcRect[2] = float(r.width());
    s.srcRect[3] = float(r.height());
    s.textureSize[0] = w;
    s.textureSize[1] = h;
    // An image without a texture has width 0 and gets 0 here instead of infinity; a width of 1920
    // gives about 0.00052.
    s.textureSize[2] = w > 0 ? 1.0f / w : 0.0f;
    s.textureSize[3] = h > 0 ? 1.0f / h : 0.0f;
    // The first two entries stay 0 from the initialisation of `s`.
    s.dstRect[2] = float(r.width());
    s.dstRect[3] = float(r.height());
    s.flips[0] = flipH() ? 1.0f : 0.0f;
    s.flips[1] = flipV() ? 1.0f : 0.0f;
    for (float& v : s.scale)
        v = 1.0f;
    memcpy(out, &s, sizeof s);
}

QString PLMTLTextureImage::description() const
{
    const QRectF r = srcRect();
    // The last two places take an empty string when a flip is off, so an image mirrored only
    // sideways ends in "64 x 32, flipH>".
    return QStringLiteral("<PLMTLTextureImage %1 x %2, src (%3, %4) %5 x %6%7%8>")
        .arg(width())
        .arg(height())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .arg(flipH() ? QStringLiteral(", flipH") : QString())
        .arg(flipV() ? QStringLiteral(", flipV") : QString());
}
