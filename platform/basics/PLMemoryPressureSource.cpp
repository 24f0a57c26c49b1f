#include "platform/basics/PLMemoryPressureSource.h"

#include <QSocketNotifier>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool PLMemoryPressureSource::start(QObject* owner, std::function<void()> handler)
{
    const int fd = ::open("/proc/pressure/memory", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    static const char trigger[] = "some 200000 2000000";
    if (::write(fd, trigger, std::strlen(trigger) + 1) < 0) {
        ::close(fd);
        return false;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Exception, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(handler)] { handler(); });
    QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
    return true;
}
