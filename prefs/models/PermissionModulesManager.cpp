/*
 * Keeps the permission rows in the order they were added, tells the host about additions and
 * removals, and refreshes rows on request. Window decisions combine a refresh with
 * statusAsksForWindow, which sorts status numbers into denied, undecided and neither.
 */
#include "prefs/models/PermissionModulesManager.h"

void PermissionModulesManager::addModules(const QList<Module>& modules)
{
    for (const Module& m : modules) {
        // Skips null pointers and modules already listed, including one added earlier in this same
        // call. The comparison is by pointer, so two objects with the same UID both get in, and
        // getModuleByUID then finds the earlier one.
        if (!m || modules_.contains(m))
            continue;
        modules_.append(m);
        if (onModuleAdded)
            onModuleAdded(m);
        // Comes after onModuleAdded, so a row view made there can set onChanged in time for the
        // first refresh.
        m->updateStatus();
    }
}

void PermissionModulesManager::removeModules(const QList<Module>& modules)
{
    for (const Module& m : modules) {
        if (modules_.removeOne(m) && onModuleRemoved)
            onModuleRemoved(m);
    }
}

PermissionModulesManager::Module PermissionModulesManager::getModuleByUID(const QString& uid) const
{
    for (const Module& m : modules_) {
        if (m->permissionUID() == uid)
            return m;
    }
    return {};
}

PermissionModulesManager::Module PermissionModulesManager::getModuleByName(const QString& name) const
{
    for (const Module& m : modules_) {
        if (m->permissionName() == name)
            return m;
    }
    return {};
}

void PermissionModulesManager::updateAllStatuses()
{
    // Walks a copy, since a refresh runs callbacks that may add or remove rows.
    for (const Module& m : QList<Module>(modules_))
        m->updateStatus();
}

bool PermissionModulesManager::statusAsksForWindow(qint64 status, unsigned mask)
{
    switch (status) {
    case PermissionStatusDenied:
    case PermissionStatusRestricted:
    case PermissionStatusUnavailable: return (mask & PermissionWindowShowIfDenied) != 0;
    case PermissionStatusNotDetermined:
    case PermissionStatusLimited:
    case PermissionStatusChecking: return (mask & PermissionWindowShowIfUndecided) != 0;
    default: return false;
    }
}

bool PermissionModulesManager::updateStatusesAndCheckShow(unsigned mask, const QStringList* uids)
{
    // A null pointer means all rows; an empty list matches none and gives false.
    if (!uids) {
        updateAllStatuses();
        for (const Module& m : modules_) {
            if (statusAsksForWindow(m->currentStatus(), mask))
                return true;
        }
        return false;
    }
    bool show = false;
    for (const Module& m : QList<Module>(modules_)) {
        if (!uids->contains(m->permissionUID()))
            continue;
        m->updateStatus();
        // No early return here: the remaining listed rows still get their refresh after one has
        // asked.
        if (!show)
            show = statusAsksForWindow(m->currentStatus(), mask);
    }
    return show;
}
