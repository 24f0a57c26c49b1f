/*
 * Opens a private Xlib connection, picks one CRTC and moves its gamma ramps between floats of 0 to
 * 1 and the server's 16-bit entries. An X error arrives through a process-wide handler and not as
 * a return value, so the handler counts errors per connection. A read or write clears that count,
 * sends its request, waits for the server and takes the count again to learn whether it worked.
 * The counts of all open displays sit behind one lock.
 */
#include "platform/display/PLXRandRGammaDisplay.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <QList>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// A ramp larger than this is not a display's: nothing is allocated for it.
constexpr int kLargestRamp = 65536;

unsigned short toRamp(float v)
{
    if (!(v > 0.0f))   // NaN too
        return 0;
    if (v >= 1.0f)
        return 65535;
    // 0.5 gives 32767.5, which rounds to 32768. Both ends were handled above, so the result fits
    // 16 bits.
    return static_cast<unsigned short>(std::lround(double(v) * 65535.0));
}

// The primary output's CRTC, else the first CRTC that shows a mode; 0 when none.
RRCrtc mainCrtc(Display* display, Window root, XRRScreenResources* resources)
{
    const RROutput primary = XRRGetOutputPrimary(display, root);
    if (primary != None) {
        if (XRROutputInfo* info = XRRGetOutputInfo(display, resources, primary)) {
            const RRCrtc crtc = info->crtc;
            XRRFreeOutputInfo(info);
            // A primary output that is switched off has no CRTC; the search then goes on to the
            // list below.
            if (crtc != None)
                return crtc;
        }
    }
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (!info)
            continue;
        const bool shows = info->mode != None;
        XRRFreeCrtcInfo(info);
        if (shows)
            return resources->crtcs[i];
    }
    return None;
}

// Xlib's own error handler ends the process: a CRTC that went away with its monitor must only
// fail the call. Errors on our connections are counted; others go to the handler before ours.
std::mutex gErrorLock;
QList<Display*> gOurDisplays;   // under gErrorLock
// Index i here belongs to gOurDisplays[i], so both lists must grow and shrink together under one
// hold of the lock.
QList<int> gOurErrors;          // errors seen per display, under gErrorLock
XErrorHandler gPreviousHandler = nullptr;

int onXError(Display* display, XErrorEvent* event)
{
    {
        std::lock_guard g(gErrorLock);
        const qsizetype i = gOurDisplays.indexOf(display);
        if (i >= 0) {
            ++gOurErrors[i];
            return 0;
        }
    }
    // Called after the lock is released, so a foreign handler can't hold up the counting for our
    // connections.
    return gPreviousHandler ? gPreviousHandler(display, event) : 0;
}

void watchErrors(Display* display)
{
    static std::once_flag installed;
    // Once only: a second install would get onXError itself back as the previous handler, and a
    // foreign error would then call it without end.
    std::call_once(installed, [] { gPreviousHandler = XSetErrorHandler(onXError); });
    std::lock_guard g(gErrorLock);
    gOurDisplays.append(display);
    gOurErrors.append(0);
}

void unwatchErrors(Display* display)
{
    std::lock_guard g(gErrorLock);
    const qsizetype i = gOurDisplays.indexOf(display);
    if (i >= 0) {
        gOurDisplays.removeAt(i);
        gOurErrors.removeAt(i);
    }
}

// Errors seen on the display since the last call.
int takeErrors(Display* display)
{
    std::lock_guard g(gErrorLock);
    const qsizetype i = gOurDisplays.indexOf(display);
    if (i < 0)
        return 0;
    const int n = gOurErrors[i];
    gOurErrors[i] = 0;
    return n;
}

} // namespace

struct PLXRandRGammaDisplay::X {
    Display* display = nullptr;
    RRCrtc crtc = None;
    XRRCrtcGamma* ramp = nullptr;   // gammaSize() entries, reused by every write

    ~X()
    {
        if (ramp)
            XRRFreeGamma(ramp);
        if (display) {
            // Closing still talks to the server and can bring late errors, so the display stays
            // watched until it is closed; afterwards the pointer serves only as a key.
            XCloseDisplay(display);
            unwatchErrors(display);
        }
    }
};

std::unique_ptr<PLGammaDisplay> PLGammaDisplay::openMainDisplay(QString* error)
{
    return PLXRandRGammaDisplay::open(error);
}

std::unique_ptr<PLXRandRGammaDisplay> PLXRandRGammaDisplay::open(QString* error)
{
    auto fail = [error](const char* why) {
        if (error)
            *error = QString::fromLatin1(why);
        return nullptr;
    };
    // Owns the connection from here on, so each early return closes it and stops the watching.
    auto x = std::make_unique<X>();
    x->display = XOpenDisplay(nullptr);
    if (!x->display)
        return fail("no X display");
    watchErrors(x->display);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // RandR 1.3 brought in the primary output and the current-resources query used below.
    if (!XRRQueryExtension(x->display, &eventBase, &errorBase) || !XRRQueryVersion(x->display, &major, &minor)
        || major < 1 || (major == 1 && minor < 3))
        return fail("no RandR 1.3 on the X display");
    const Window root = DefaultRootWindow(x->display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x->display, root);
    if (!resources)
        return fail("no RandR screen resources");
    x->crtc = mainCrtc(x->display, root, resources);
    XRRFreeScreenResources(resources);
    if (x->crtc == None)
        return fail("no CRTC shows a mode");
    const int size = XRRGetCrtcGammaSize(x->display, x->crtc);
    // A display without a ramp still opens; readGamma and writeGamma then return false.
    if (size > 0 && size <= kLargestRamp) {
        x->ramp = XRRAllocGamma(size);
        if (!x->ramp)
            return fail("no memory for the gamma ramp");
    }
    const uint32_t reported = size > 0 ? uint32_t(size) : 0;
    return std::unique_ptr<PLXRandRGammaDisplay>(new PLXRandRGammaDisplay(std::move(x), reported));
}

PLXRandRGammaDisplay::PLXRandRGammaDisplay(std::unique_ptr<X> x, uint32_t size) : x_(std::move(x)), size_(size) {}

// Defined here, where X is a complete type, because unique_ptr needs that to delete it.
PLXRandRGammaDisplay::~PLXRandRGammaDisplay() = default;

bool PLXRandRGammaDisplay::readGamma(float* red, float* green, float* blue)
{
    if (!x_->ramp)
        return false;
    // Drops what earlier calls left, so the count taken below is this request's alone.
    takeErrors(x_->display);
    XRRCrtcGamma* now = XRRGetCrtcGamma(x_->display, x_->crtc);
    if (!now || takeErrors(x_->display) != 0) {
        if (now)
            XRRFreeGamma(now);
        return false;
    }
    // The caller's arrays hold size_ entries, so a ramp of another length is refused and nothing
    // is copied.
    const bool same = now->size == int(size_);
    if (same) {
        for (uint32_t i = 0; i < size_; ++i) {
            red[i] = float(now->red[i]) / 65535.0f;
            green[i] = float(now->green[i]) / 65535.0f;
            blue[i] = float(now->blue[i]) / 65535.0f;
        }
    }
    XRRFreeGamma(now);
    return same;
}

bool PLXRandRGammaDisplay::writeGamma(const float* red, const float* green, const float* blue)
{
    if (!x_->ramp)
        return false;
    for (uint32_t i = 0; i < size_; ++i) {
        x_->ramp->red[i] = toRamp(red[i]);
        x_->ramp->green[i] = toRamp(green[i]);
        x_->ramp->blue[i] = toRamp(blue[i]);
    }
    // An error left over from before would make a good write report failure.
    takeErrors(x_->display);
    XRRSetCrtcGamma(x_->display, x_->crtc, x_->ramp);
    // A round trip, so that a refused write is known here and not on a later call.
    XSync(x_->display, False);
    return takeErrors(x_->display) == 0;
}
