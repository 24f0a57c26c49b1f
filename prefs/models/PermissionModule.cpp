/*
 * Refreshes a permission row and announces status changes. Whatever thread a refresh starts on,
 * baseUpdateStatus does its work on the main thread: first the button, then onChanged, then the
 * notification if the status differs from the last one posted. The colour and error text are pure
 * functions of the status number.
 */
#include "prefs/models/PermissionModule.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"

void PermissionModule::requestPermissionOrOpenSettings()
{
    PLLog("PermissionModuleView: requestPermissionOrOpenSettings not implemented for %s", qPrintable(className()));
}

void PermissionModule::setCustomPermissionDescription(const QString& text)
{
    // descriptionText falls back to the module's own text for a null string, not for an empty one:
    // QString() restores the default, while "" shows a blank description.
    customPermissionDescription_ = text;
    if (onChanged)
        onChanged();
}

void PermissionModule::updateStatus()
{
    baseUpdateStatus();
}

void PermissionModule::scheduleUpdateStatus()
{
    std::weak_ptr<PermissionModule> weak = weak_from_this();
    // Calls the virtual updateStatus, so a subclass override runs as well; the requeue in
    // baseUpdateStatus repeats just the base part.
    runOnMain([weak] {
        if (auto self = weak.lock())
            self->updateStatus();
    });
}

void PermissionModule::baseUpdateStatus()
{
    if (!isMainThread()) {
        // The module may be gone by then.
        std::weak_ptr<PermissionModule> weak = weak_from_this();
        runOnMain([weak] {
            if (auto self = weak.lock())
                self->baseUpdateStatus();
        });
        return;
    }
    // The button comes before onChanged because the row reads buttonTitle and buttonEnabled from
    // that callback.
    updateButtonForCurrentStatus();
    if (onChanged)
        onChanged();
    const qint64 status = currentStatus();
    // The flag is needed because lastNotifiedStatus_ starts at 0, which is also NotDetermined.
    // Statuses 0, 0, 2 post 0 and 2; without the flag the first 0 would go unannounced.
    if (!hasNotifiedOnce_ || status != lastNotifiedStatus_) {
        // Recorded before posting, so an observer that refreshes this module again with the same
        // status causes no second post.
        lastNotifiedStatus_ = status;
        hasNotifiedOnce_ = true;
        NotificationCenter::defaultCenter().post(
            QString::fromLatin1(PermissionModuleStatusDidChangeNotification), this,
            {{QString::fromLatin1(PermissionModuleStatusDidChangeUIDKey), permissionUID()},
             {QString::fromLatin1(PermissionModuleStatusDidChangeStatusKey), status}});
    }
}

QColor PermissionModule::statusIndicatorColor(qint64 status)
{
    static const QColor green(40, 205, 65), red(255, 59, 48), yellow(255, 204, 0);
    switch (status) {
    case PermissionStatusAuthorized: return green;
    case PermissionStatusDenied:
    case PermissionStatusRestricted:
    case PermissionStatusUnavailable: return red;
    default: return yellow;
    }
}

QString PermissionModule::defaultErrorString(qint64 status, const QString& name)
{
    switch (status) {
    case PermissionStatusNotDetermined: return QStringLiteral("%1 permission has not been determined yet.").arg(name);
    case PermissionStatusDenied:
        return QStringLiteral("%1 permission has been denied. Open system settings to allow access.").arg(name);
    case PermissionStatusRestricted:
        return QStringLiteral("%1 is restricted by a system policy (e.g. parental controls or MDM).").arg(name);
    case PermissionStatusLimited: return QStringLiteral("%1 has limited access. Some features may not work as expected.").arg(name);
    case PermissionStatusUnavailable: return QStringLiteral("%1 is currently unavailable.").arg(name);
    case PermissionStatusChecking: return QStringLiteral("%1 status is being checked.").arg(name);
    default: return {};
    }
}
