#include "platform/display/PLDisplayLoss.h"

#include <X11/Xlib.h>

#include <mutex>
#include <unistd.h>

namespace {

int onDisplayLost(Display*)
{
    // Only what is safe on any thread in any state: the process may be anywhere.
    static const char line[] = "Mirx: the X display connection is lost; ending now\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, sizeof(line) - 1);
    ::_exit(1);
}

} // namespace

void PLDisplayLoss::endAtOnceWhenTheDisplayGoes()
{
    static std::once_flag installed;
    std::call_once(installed, [] { XSetIOErrorHandler(onDisplayLost); });
}
