/*
 * Turns four-character codes and capture formats into text, and keeps the process's one shared
 * capture backend in a mutex-guarded slot that is filled on first use or by setShared().
 */
#include "platform/capture/PLCaptureBackend.h"

#include "platform/capture/PLV4L2CaptureBackend.h"

#include <mutex>

QString PLStringFromFourCC(uint32_t code)
{
    QString s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xff);
        s += (c >= 32 && c < 127) ? QChar::fromLatin1(c) : QChar(u'?');
    }
    return s;
}

QString PLCaptureFormat::description() const
{
    QString s = QStringLiteral("%1 x %2, '%3'").arg(width).arg(height).arg(PLStringFromFourCC(pixelFormat));
    // A duration of 0 means unknown and leaves the rate out; 1/25 prints as "25.00 fps".
    if (minFrameDuration > 0)
        s += QStringLiteral(", %1 fps").arg(1.0 / minFrameDuration, 0, 'f', 2);
    return s;
}

namespace {
std::mutex sharedLock;
std::shared_ptr<PLCaptureBackend>& sharedSlot()
{
    static std::shared_ptr<PLCaptureBackend> backend;
    return backend;
}
} // namespace

std::shared_ptr<PLCaptureBackend> PLCaptureBackend::shared()
{
    // Held through creation, so two first callers get the same backend.
    std::lock_guard g(sharedLock);
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<PLV4L2CaptureBackend>();
    return slot;
}

void PLCaptureBackend::setShared(std::shared_ptr<PLCaptureBackend> backend)
{
    std::lock_guard g(sharedLock);
    sharedSlot() = std::move(backend);
}
