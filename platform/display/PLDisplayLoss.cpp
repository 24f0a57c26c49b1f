#include "platform/display/PLDisplayLoss.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <atomic>
#include <mutex>
#include <unistd.h>

namespace {

std::atomic<xcb_connection_t*> gConnection{nullptr};
QtMessageHandler gPreviousHandler = nullptr;

[[noreturn]] void endNow()
{
    // Only what is safe on any thread in any state: the process may be anywhere.
    static const char line[] = "Mirx: the X display connection is lost; ending now\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, sizeof(line) - 1);
    ::_exit(1);
}

// Xlib's way: GL calls on a thread find the display gone.
int onDisplayLost(Display*)
{
    endNow();
}

// Qt's way: its event reader finds the connection broken, warns, and calls exit(); the warning
// comes first, on the main thread.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (xcb_connection_t* c = gConnection.load(); c && xcb_connection_has_error(c)) {
        if (gPreviousHandler)
            gPreviousHandler(type, context, message);
        endNow();
    }
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
}

} // namespace

void PLDisplayLoss::endAtOnceWhenTheDisplayGoes()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        XSetIOErrorHandler(onDisplayLost);
        if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
            gConnection.store(x11->connection());
            gPreviousHandler = qInstallMessageHandler(onQtMessage);
        }
    });
}
