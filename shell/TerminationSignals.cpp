/*
 * Brings termination signals onto the event loop through a pipe, since little may be done inside a
 * signal handler. The handler has no object to reach, so the write end and the in-use flag are
 * process-wide. The constructor publishes the write end before it installs the handlers, and the
 * destructor puts the old ones back before it closes the pipe.
 */
#include "shell/TerminationSignals.h"

#include "platform/foundation/PLLog.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

const int TerminationSignals::kSignals[3] = {SIGTERM, SIGINT, SIGHUP};

namespace {

std::atomic<int> gWriteFd{-1};
std::atomic<bool> gInUse{false};
struct sigaction gPrevious[3];

extern "C" void onTerminationSignal(int sig)
{
    // write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const int fd = gWriteFd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(sig);
        // Non-blocking: a full pipe already holds a request to quit.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal))
{
    // The losing object keeps installed_ false, so its destructor leaves the first one's handlers
    // and flag alone.
    if (gInUse.exchange(true)) {
        PLLog("\t\terr: termination signals are already routed, in %s", __func__);
        return;
    }
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        PLLog("\t\terr: no pipe for termination signals: %s", std::strerror(errno));
        gInUse.store(false);
        return;
    }
    gWriteFd.store(fds_[1]);
    notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readPipe(); });
    struct sigaction sa {};
    sa.sa_handler = &onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &sa, &gPrevious[i]);
    installed_ = true;
}

TerminationSignals::~TerminationSignals()
{
    if (!installed_)
        return;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    gWriteFd.store(-1);
    delete notifier_;
    notifier_ = nullptr;
    ::close(fds_[0]);
    ::close(fds_[1]);
    gInUse.store(false);
}

void TerminationSignals::readPipe()
{
    unsigned char bytes[16];
    // Drains the pipe until the non-blocking read finds it empty: two pending SIGTERMs come as two
    // bytes and give two calls.
    for (;;) {
        const ssize_t n = ::read(fds_[0], bytes, sizeof bytes);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            if (onSignal_)
                onSignal_(int(bytes[i]));
    }
}
