/*
 * Pairs a texture with a source rectangle, a flipped flag and user info that may be read and
 * changed from several threads. Those three are guarded by lock_, while the texture pointer is
 * read without it.
 */
#include "platform/gpu/PLBuffer.h"

#include "platform/gpu/PLMTLTexture.h"

#include <cmath>

PLBuffer::PLBuffer(std::shared_ptr<PLMTLTexture> surface) : surface_(std::move(surface))
{
    if (surface_)
        srcRect_ = QRectF(0, 0, surface_->width(), surface_->height());
}

GLuint PLBuffer::name() const
{
    return surface_ ? surface_->name() : 0;
}

GLenum PLBuffer::target() const
{
    return surface_ ? surface_->target() : 0;
}

QSize PLBuffer::size() const
{
    return surface_ ? surface_->size() : QSize();
}

QRectF PLBuffer::srcRect() const
{
    std::lock_guard<std::mutex> g(lock_);
    return srcRect_;
}

void PLBuffer::setSrcRect(const QRectF& r)
{
    // A NaN or infinite value leaves the old rectangle in place. Negative sizes and areas outside
    // the texture are accepted.
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
        return;
    std::lock_guard<std::mutex> g(lock_);
    srcRect_ = r;
}

bool PLBuffer::flipped() const
{
    std::lock_guard<std::mutex> g(lock_);
    return flipped_;
}

void PLBuffer::setFlipped(bool flag)
{
    std::lock_guard<std::mutex> g(lock_);
    flipped_ = flag;
}

std::shared_ptr<MirxObject> PLBuffer::userInfo() const
{
    std::lock_guard<std::mutex> g(lock_);
    return userInfo_;
}

void PLBuffer::setUserInfo(std::shared_ptr<MirxObject> info)
{
    std::lock_guard<std::mutex> g(lock_);
    userInfo_ = std::move(info);
}

std::shared_ptr<PLBuffer> PLBuffer::copy() const
{
    auto c = std::make_shared<PLBuffer>(surface_);
    // Held across all three reads so the copy gets a matching set. The new object needs no lock,
    // as no other thread knows it yet. Texture and user info are shared, not duplicated.
    std::lock_guard<std::mutex> g(lock_);
    c->srcRect_ = srcRect_;
    c->flipped_ = flipped_;
    c->userInfo_ = userInfo_;
    return c;
}

QString PLBuffer::description() const
{
    const QSize s = size();
    // flipped() takes lock_ itself, so it must not be held here: std::mutex is not recursive.
    return QStringLiteral("<PLBuffer %1 x %2%3>").arg(s.width()).arg(s.height()).arg(flipped() ? ", flipped" : "");
}
