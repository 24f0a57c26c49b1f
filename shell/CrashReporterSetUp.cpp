/*
 * Collects what the crash handler is installed with; the e-mail is read from the standard defaults
 * during the call, so it must be stored by then.
 */
#include "shell/CrashReporterSetUp.h"

#include "MirxVersion.h"
#include "platform/basics/PLCrashReportController.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/UserDefaults.h"

void installMirxCrashReporter()
{
    PLCrashReportController::install(PLSupportFolder(QStringLiteral("Crash Reports")), QStringLiteral(MIRX_VERSION_STRING),
                                     UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("crashReporterEmail")));
}
