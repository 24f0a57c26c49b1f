/*
 * Guards one QImage and its unload flag with a single mutex, so a picture is tested, replaced or
 * handed out whole, and a reader's QImage stays valid after the stored one is dropped.
 */
#include "media/library/PLFileIcon.h"

QImage PLFileIcon::copy() const
{
    std::lock_guard guard(lock_);
    return icon_;
}

bool PLFileIcon::has() const
{
    std::lock_guard guard(lock_);
    return !icon_.isNull();
}

void PLFileIcon::set(const QImage& icon)
{
    std::lock_guard guard(lock_);
    icon_ = QImage();
    // QImage::copy duplicates the pixels, so they don't depend on the caller's buffer as a shared
    // assignment would.
    icon_ = icon.copy();
}

void PLFileIcon::take(const QImage& icon)
{
    std::lock_guard guard(lock_);
    icon_ = icon;
}

void PLFileIcon::clear()
{
    std::lock_guard guard(lock_);
    icon_ = QImage();
}

void PLFileIcon::releaseForUnload()
{
    std::lock_guard guard(lock_);
    if (releaseOnUnload_)
        icon_ = QImage();
}

bool PLFileIcon::releaseOnUnload() const
{
    std::lock_guard guard(lock_);
    return releaseOnUnload_;
}

void PLFileIcon::setReleaseOnUnload(bool on)
{
    std::lock_guard guard(lock_);
    releaseOnUnload_ = on;
}

bool PLFileIcon::keepOverUnloads()
{
    std::lock_guard guard(lock_);
    releaseOnUnload_ = false;
    return !icon_.isNull();
}
