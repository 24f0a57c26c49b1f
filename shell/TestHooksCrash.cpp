/*
 * Arms a one-shot timer whose callback, run from the event loop, writes through a null pointer.
 */
#include "shell/TestHooksCrash.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"

#include <QTimer>

namespace {
// Volatile makes the compiler load the pointer at run time, so it cannot assume null and drop the
// write.
int* volatile gNowhere = nullptr;
} // namespace

// Not static and not inlined: the report's frames must name it.
__attribute__((noinline)) void mirxTestHookCrashHere()
{
    *gNowhere = 1;
}

void TestHooksCrash::applyAtLaunch()
{
    const QString key = QStringLiteral("testHookCrashAfterLaunch");
    UserDefaults& d = UserDefaults::standardUserDefaults();
    // Tests presence, not value: a delay of 0 still crashes, once the event loop runs.
    if (!d.hasKey(key))
        return;
    const int ms = int(d.integerForKey(key));
    PLLog("\t\ttest hooks: crashing in %d ms", ms);
    QTimer::singleShot(ms, [] { mirxTestHookCrashHere(); });
}
