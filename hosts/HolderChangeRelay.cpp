#include "hosts/HolderChangeRelay.h"

#include <QMetaObject>

void HolderChangeRelay::mark(int bits)
{
    if (pending_.fetch_or(bits) != 0)
        return;   // a drain is already queued
    std::lock_guard g(lock_);
    // Posting to a live object is safe from any thread; the receiver cannot die while the lock
    // is held, and the queued call dies with it.
    if (receiver_)
        QMetaObject::invokeMethod(receiver_, [this] {
            if (const int b = take())
                apply_(b);
        }, Qt::QueuedConnection);
}

void HolderChangeRelay::detach()
{
    std::lock_guard g(lock_);
    receiver_ = nullptr;
}
