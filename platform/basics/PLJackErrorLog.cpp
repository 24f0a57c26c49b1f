#include "platform/basics/PLJackErrorLog.h"

#include "platform/basics/PLLogLimiter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <pthread.h>

namespace {

thread_local bool quietHere = false;

// libjack cancels its threads when a client closes, and one of them may be in here: a cancel
// taken inside the log's locks or the limiter's first construction would abort the program or
// leave a lock held, so it waits until libjack has the thread back.
struct NoCancelHere {
    NoCancelHere() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &was); }
    ~NoCancelHere() { pthread_setcancelstate(was, nullptr); }
    int was = 0;
};

} // namespace

void PLJackErrorLine(const char* text)
{
    if (quietHere)
        return;
    const NoCancelHere noCancel;
    static PLLogLimiter limiter(1, std::chrono::seconds(60), std::chrono::seconds(1));
    std::uint64_t left = 0;
    if (!limiter.admit(0, PLLogLimiter::Clock::now(), &left))
        return;
    if (left)
        PLLog("JACK: %s (%llu more left out)", PLLogBoundedUtf8(text ? text : "").constData(),
              static_cast<unsigned long long>(left));
    else
        PLLog("JACK: %s", PLLogBoundedUtf8(text ? text : "").constData());
}

PLJackQuiet::PLJackQuiet(bool quiet) : was_(quietHere) { quietHere = quiet; }

PLJackQuiet::~PLJackQuiet() { quietHere = was_; }
