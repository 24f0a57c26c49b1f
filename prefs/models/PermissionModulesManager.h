#pragma once
// The ordered list of permission rows a host shows (the Permissions pane, a window of its own).
// Rows are laid out by the host's view; the list, lookups and refreshes live here. Main thread.
#include "prefs/models/PermissionModule.h"

#include <QList>
#include <QStringList>

#include <memory>

enum PermissionWindowShowMask : unsigned {
    PermissionWindowShowIfDenied = 1,
    PermissionWindowShowIfUndecided = 2,
};

class PermissionModulesManager {
public:
    using Module = std::shared_ptr<PermissionModule>;

    double moduleHeight() const { return moduleHeight_; }
    void setModuleHeight(double height) { moduleHeight_ = height; }
    QList<Module> modules() const { return modules_; }

    // Appends each module not yet listed, in order, tells the host, and updates it.
    void addModules(const QList<Module>& modules);
    void removeModules(const QList<Module>& modules);
    Module getModuleByUID(const QString& uid) const;
    Module getModuleByName(const QString& name) const;
    void updateAllStatuses();

    // Whether a row with this status asks for the window under the mask: 2, 3 and 5 when it holds
    // ShowIfDenied, 0, 4 and 6 when it holds ShowIfUndecided; 1 and unknown values never.
    static bool statusAsksForWindow(qint64 status, unsigned mask);
    // Updates the rows (all, or those whose UID is listed) and answers whether one asks.
    bool updateStatusesAndCheckShow(unsigned mask, const QStringList* uids = nullptr);

    // Set by the host: a row to add to, or take out of, its view.
    std::function<void(const Module&)> onModuleAdded;
    std::function<void(const Module&)> onModuleRemoved;

private:
    QList<Module> modules_;
    double moduleHeight_ = 90.0;
};
