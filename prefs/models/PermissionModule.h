#pragma once
// One permission the machine grants or withholds, as a row of the Permissions pane shows it: a
// status, a label, an error text with its remedy, and what the row's button says and does. This is
// the row's model; the row view (above this folder) reads it on the main thread and listens to
// onChanged. Modules whose probe can block run it on a queue of their own and come back through
// updateStatus, which always finishes on the main thread.
//
// On Linux there is no settings page to open: where macOS would offer one, a module answers a
// remedy (remedyText) that the row shows instead.
#include "platform/foundation/MirxObject.h"

#include <QColor>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

enum PermissionStatus : qint64 {
    PermissionStatusNotDetermined = 0,
    PermissionStatusAuthorized = 1,
    PermissionStatusDenied = 2,
    PermissionStatusRestricted = 3,
    PermissionStatusLimited = 4,
    PermissionStatusUnavailable = 5,
    PermissionStatusChecking = 6,
};

inline constexpr const char* PermissionModuleStatusDidChangeNotification = "PermissionModuleStatusDidChangeNotification";
inline constexpr const char* PermissionModuleStatusDidChangeUIDKey = "PermissionModuleStatusDidChangeUIDKey";
inline constexpr const char* PermissionModuleStatusDidChangeStatusKey = "PermissionModuleStatusDidChangeStatusKey";

class PermissionModule : public MirxObject, public std::enable_shared_from_this<PermissionModule> {
public:
    ~PermissionModule() override = default;

    // ---- what every module answers
    virtual QString permissionUID() const { return className(); }
    virtual QString permissionName() const { return QStringLiteral("Unknown Permission"); }
    virtual QString permissionDescription() const { return {}; }
    virtual qint64 currentStatus() const { return PermissionStatusNotDetermined; }
    virtual QString currentStatusString() const { return QStringLiteral("Unknown"); }
    virtual QString currentErrorString() const { return defaultErrorString(currentStatus(), permissionName()); }
    virtual bool statusCheckIsAsync() const { return false; }
    virtual void requestPermissionOrOpenSettings();
    // What the performer can do about it here; empty when nothing is needed.
    virtual QString remedyText() const { return {}; }
    virtual QString className() const = 0;

    // The button as updateButtonForCurrentStatus left it.
    QString buttonTitle() const { return buttonTitle_; }
    bool buttonEnabled() const { return buttonEnabled_; }

    QString customPermissionDescription() const { return customPermissionDescription_; }
    void setCustomPermissionDescription(const QString& text);
    QString descriptionText() const
    {
        return customPermissionDescription_.isNull() ? permissionDescription() : customPermissionDescription_;
    }

    // Refreshes the row: from another thread it queues itself on the main thread and returns.
    // Posts PermissionModuleStatusDidChangeNotification on the first update and on every change.
    virtual void updateStatus();

    // The status colours: green for authorised, red for denied, restricted and unavailable,
    // yellow for everything else (other values included).
    static QColor statusIndicatorColor(qint64 status);
    QColor statusIndicatorColor() const { return statusIndicatorColor(currentStatus()); }
    // "%@ permission has been denied..." by status; empty for authorised and unknown values.
    static QString defaultErrorString(qint64 status, const QString& name);

    // Set by the row view; called on the main thread after every refresh.
    std::function<void()> onChanged;

protected:
    PermissionModule() = default;
    virtual void updateButtonForCurrentStatus() { buttonEnabled_ = true; }
    void setButton(const QString& title, bool enabled)
    {
        buttonTitle_ = title;
        buttonEnabled_ = enabled;
    }
    void setButtonTitle(const QString& title) { buttonTitle_ = title; }
    // Runs updateStatus on the main thread if this module still exists then.
    void scheduleUpdateStatus();
    void baseUpdateStatus();

private:
    QString customPermissionDescription_;
    QString buttonTitle_;
    bool buttonEnabled_ = true;
    qint64 lastNotifiedStatus_ = 0;
    bool hasNotifiedOnce_ = false;
};
