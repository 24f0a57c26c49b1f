/*
 * Works out what each permission row shows, its status, text, remedy and button, by probing the
 * Linux system: opening device nodes, asking D-Bus for service names, looking at the X11 display
 * and listing folders. Device, bus and full-disk probes run on queue_ with a weak pointer to the
 * module, store their result in it and then call baseUpdateStatus(). The screen and user-folder
 * rows look again whenever their status is asked. Those two and the full-disk row report "not
 * determined" until a request has set hasProbed_.
 */
#include "prefs/models/DevicePermissionModules.h"

#include "prefs/models/PLPermissionBus.h"

#include "platform/foundation/PLPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QString kChangePermissions = QStringLiteral("Change Permissions");
const QString kCheckAvailability = QStringLiteral("Check Availability");

// These two codes mean access was refused. Other failures, such as a busy device, say nothing
// about the user's rights.
bool isPermissionError(int e)
{
    return e == EACCES || e == EPERM;
}

// A folder lists: what makes the row count it as accessible.
bool lists(const QString& path)
{
    // A folder needs read permission to give its names and execute permission to be entered. One
    // with mode 0444 can be read but not entered by its owner, so it does not count.
    QDir dir(path);
    return dir.exists() && dir.isReadable() && QFileInfo(path).isExecutable();
}
} // namespace

// ---- capture-like rows

qint64 PLCaptureNodesValue(const QString& folder, const QString& namePattern, bool openForReading)
{
    // QDir::System is needed because device nodes are not regular files and would otherwise be
    // left out of the list.
    const QStringList names = QDir(folder).entryList({namePattern}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    // A folder that does not exist lists nothing either, so it also ends here as "no device".
    if (names.isEmpty())
        return CaptureLikePermissionModule::kNoDevice;
    // The first node that opens, or fails for a reason other than permission, settles the answer.
    // With two nodes, the first refused and the second opened, the result is 3.
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        // O_NONBLOCK keeps the open from waiting on the device, and O_CLOEXEC keeps the descriptor
        // from passing to a program started meanwhile. When it fails, errno is read below before
        // another call can change it.
        const int fd = ::open(path.constData(), (openForReading ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return 3;
        }
        // A device in use by another program is still ours to open later.
        if (!isPermissionError(errno))
            return 3;
    }
    // Reached only when there was at least one node and every one was refused for lack of
    // permission.
    return 2;
}

// Turns the raw value into the status shared by the rows. A value outside the known ones, such as
// the -1 stored when the bus does not answer, counts as not determined.
qint64 CaptureLikePermissionModule::currentStatus() const
{
    switch (systemValue()) {
    case 0: return PermissionStatusNotDetermined;
    case 1: return PermissionStatusRestricted;
    case 2: return PermissionStatusDenied;
    case 3: return PermissionStatusAuthorized;
    case kNoDevice: return PermissionStatusUnavailable;
    default: return PermissionStatusNotDetermined;
    }
}

// Unlike currentStatus(), this keeps 0 and an unknown value apart: 0 reads "Needs Auth" and -1
// reads "Unknown".
QString CaptureLikePermissionModule::humanReadableStringForAuthorization(qint64 value)
{
    switch (value) {
    case 0: return QStringLiteral("Needs Auth");
    case 1: return QStringLiteral("Restricted");
    case 2: return QStringLiteral("Denied");
    case 3: return QStringLiteral("Authorized");
    case kNoDevice: return QStringLiteral("Unavailable");
    default: return QStringLiteral("Unknown");
    }
}

QString CaptureLikePermissionModule::currentStatusString() const
{
    return humanReadableStringForAuthorization(systemValue());
}

QString CaptureLikePermissionModule::currentErrorString() const
{
    // The value is read once for the range check; a value outside 0 to kNoDevice has no error
    // text.
    const qint64 v = systemValue();
    if (v < 0 || v > kNoDevice)
        return {};
    QString text = defaultErrorString(currentStatus(), permissionName());
    const QString remedy = remedyText();
    // The specific remedy takes the place of the general hint. The sentence must match the wording
    // of defaultErrorString() exactly: if that changes, nothing is removed here and the remedy is
    // still appended after it.
    if (!text.isEmpty() && !remedy.isEmpty())
        text.replace(QStringLiteral(" Open system settings to allow access."), QString()).append(QLatin1Char(' ') + remedy);
    return text;
}

void CaptureLikePermissionModule::updateButtonForCurrentStatus()
{
    // Not asked yet (0) and denied (2) share the same enabled button. Restricted (1) disables it,
    // because there a click could change nothing.
    switch (systemValue()) {
    case 0:
    case 2: setButton(allowTitle(), true); break;
    case 1: setButton(QStringLiteral("Restricted"), false); break;
    case 3: setButton(kChangePermissions, true); break;
    case kNoDevice: setButton(QStringLiteral("Check Again"), true); break;
    default: break;   // an unknown value keeps the button as it is
    }
}

void DeviceNodePermissionModule::updateStatus()
{
    // The job holds only a weak pointer, so a queued probe does not keep the module alive. The
    // module must be owned by a shared_ptr; otherwise the pointer is empty and the result is
    // dropped.
    std::weak_ptr<PermissionModule> weak = weak_from_this();
    // Folder and pattern are copied into the job, so the probe itself never touches the module.
    queue_.async([weak, folder = devicesFolder, pattern = namePattern_] {
        const qint64 value = PLCaptureNodesValue(folder, pattern, false);
        // The module is locked only after the probe, which may take a while. The value is stored
        // before baseUpdateStatus(), so whatever that call refreshes sees the new one.
        if (auto self = std::static_pointer_cast<DeviceNodePermissionModule>(weak.lock())) {
            self->cachedValue_ = value;
            self->baseUpdateStatus();
        }
    });
}

QString DeviceNodePermissionModule::remedyText() const
{
    // A refused node is answered with the group to join. Logging in again is part of the remedy
    // because a session keeps the groups it started with.
    switch (systemValue()) {
    case 2: return QStringLiteral("Add your user to the \"%1\" group and log in again.").arg(group_);
    case kNoDevice: return noDeviceRemedy_;
    default: return {};
    }
}

void BluetoothPermissionModule::updateStatus()
{
    std::weak_ptr<PermissionModule> weak = weak_from_this();
    queue_.async([weak] {
        // Locked before the bus is asked, so a module already gone costs no query; one still there
        // stays alive until the answer is stored.
        auto self = std::static_pointer_cast<BluetoothPermissionModule>(weak.lock());
        if (!self)
            return;
        // True selects the system bus, where BlueZ registers its name. A registered name alone
        // counts as authorized (3); no adapter is looked for. A bus that does not answer is kept
        // apart as -1, since it does not show that the service is missing.
        switch (PLPermissionBusHasName(true, QStringLiteral("org.bluez"))) {
        case PLBusAnswer::Present: self->cachedValue_ = 3; break;
        case PLBusAnswer::Absent: self->cachedValue_ = kNoDevice; break;
        case PLBusAnswer::NoBus: self->cachedValue_ = -1; break;
        }
        self->baseUpdateStatus();
    });
}

QString BluetoothPermissionModule::remedyText() const
{
    switch (systemValue()) {
    case kNoDevice: return QStringLiteral("Start the Bluetooth service (bluetooth.service, BlueZ).");
    case -1: return QStringLiteral("The system bus does not answer, so Bluetooth can't be asked.");
    default: return {};
    }
}

// ---- notifications

QString NotificationPermissionModule::humanReadableStringForUNAuthorizationStatus(qint64 value)
{
    // The numbers differ from those of the capture rows: here 1 is denied and 2 authorized, while
    // there 1 is restricted and 2 denied. Values must not be passed from one scale to the other.
    switch (value) {
    case 0: return QStringLiteral("Needs Auth");
    case 1: return QStringLiteral("Denied");
    case 2: return QStringLiteral("Authorized");
    case 3: return QStringLiteral("Provisional");
    default: return QStringLiteral("Unknown");
    }
}

qint64 NotificationPermissionModule::currentStatus() const
{
    // cached_ is written on queue_ and may be read elsewhere, hence the load(). The -1 for a
    // silent bus falls to the default and reads as not determined.
    switch (cached_.load()) {
    case 0: return PermissionStatusNotDetermined;
    case 1: return PermissionStatusDenied;
    case 2: return PermissionStatusAuthorized;
    case 3: return PermissionStatusLimited;
    default: return PermissionStatusNotDetermined;
    }
}

QString NotificationPermissionModule::currentErrorString() const
{
    // Authorized (2) and the -1 of a silent bus both give an empty text.
    switch (cached_.load()) {
    case 0: return QStringLiteral("Notification permission has not been requested yet.");
    case 1: return QStringLiteral("Notifications have been denied.") + QLatin1Char(' ') + remedyText();
    case 3: return QStringLiteral("Notifications are provisional. Alerts may be delivered quietly.");
    default: return {};
    }
}

QString NotificationPermissionModule::remedyText() const
{
    switch (cached_.load()) {
    case 1: return QStringLiteral("No notification service runs: start your desktop's notification daemon.");
    case -1: return QStringLiteral("The session bus does not answer, so notifications can't be shown.");
    default: return {};
    }
}

void NotificationPermissionModule::updateButtonForCurrentStatus()
{
    switch (cached_.load()) {
    case 2: setButton(kChangePermissions, true); break;
    case 3: setButton(QStringLiteral("Provisional"), false); break;
    // Covers not asked, denied and no bus: in all three the button stays enabled, so the user can
    // try again.
    default: setButton(QStringLiteral("Allow Notifications"), true); break;
    }
}

void NotificationPermissionModule::updateStatus()
{
    std::weak_ptr<PermissionModule> weak = weak_from_this();
    queue_.async([weak] {
        auto self = std::static_pointer_cast<NotificationPermissionModule>(weak.lock());
        if (!self)
            return;
        // False selects the session bus, since the notification daemon belongs to the desktop
        // session. This probe stores 2, 1 or -1; the values 0 and 3 handled in the other methods
        // do not come from it.
        switch (PLPermissionBusHasName(false, QStringLiteral("org.freedesktop.Notifications"))) {
        case PLBusAnswer::Present: self->cached_ = 2; break;
        case PLBusAnswer::Absent: self->cached_ = 1; break;
        case PLBusAnswer::NoBus: self->cached_ = -1; break;
        }
        self->baseUpdateStatus();
    });
}

// ---- screen capture

bool ScreenCapturePermissionModule::xDisplayAvailable()
{
    // A DISPLAY that is set but empty counts as unset.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    // With a running GUI application, DISPLAY alone is not enough: a Wayland session may set it
    // for XWayland while Qt itself runs on Wayland. Only Qt's X11 plugin, "xcb", then counts.
    // Without an application DISPLAY decides.
    return !qGuiApp || QGuiApplication::platformName() == QLatin1String("xcb");
}

qint64 ScreenCapturePermissionModule::currentStatus() const
{
    // hasProbed_ only records that the user asked for the check. The answer is not stored but
    // worked out afresh on every call.
    if (!hasProbed_)
        return PermissionStatusNotDetermined;
    return xDisplayAvailable() ? PermissionStatusAuthorized : PermissionStatusDenied;
}

QString ScreenCapturePermissionModule::currentStatusString() const
{
    if (!hasProbed_)
        return QStringLiteral("Not Checked");
    return xDisplayAvailable() ? QStringLiteral("Authorized") : QStringLiteral("Denied");
}

QString ScreenCapturePermissionModule::currentErrorString() const
{
    if (!hasProbed_)
        return QStringLiteral("Click \"Check Availability\" to check screen capture permission.\nThis may trigger a system prompt.");
    return xDisplayAvailable() ? QString() : QStringLiteral("Screen capture is not available. ") + remedyText();
}

QString ScreenCapturePermissionModule::remedyText() const
{
    return hasProbed_ && !xDisplayAvailable() ? QStringLiteral("Start Mirx in an X11 session (or under XWayland with DISPLAY set).")
                                              : QString();
}

void ScreenCapturePermissionModule::updateButtonForCurrentStatus()
{
    if (!hasProbed_)
        setButton(kCheckAvailability, true);
    else
        setButton(xDisplayAvailable() ? kChangePermissions : QStringLiteral("Allow Screen Capture"), true);
}

void ScreenCapturePermissionModule::requestPermissionOrOpenSettings()
{
    // Set before updateStatus(), because the status, text and button all look at this flag first
    // and would otherwise still say "not checked".
    hasProbed_ = true;
    updateStatus();
}

// ---- user folders

QStringList DiskAccessPermissionModule::defaultDirectories()
{
    QStringList out;
    for (auto loc : {QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation, QStandardPaths::DesktopLocation,
                     QStandardPaths::PicturesLocation, QStandardPaths::MusicLocation, QStandardPaths::MoviesLocation}) {
        // The contains() test below lists a folder once when two XDG entries point to it, so it is
        // not counted twice.
        const QString path = QStandardPaths::writableLocation(loc);
        // An unset XDG folder falls back to home itself, which is not one of these folders.
        if (!path.isEmpty() && QDir(path) != QDir::home() && !out.contains(path))
            out.append(path);
    }
    return out;
}

void DiskAccessPermissionModule::probeDirectories()
{
    // The names are thrown away; this only touches each folder. The counts come later from
    // accessibleAndTotalCounts().
    for (const QString& path : directories_)
        (void)QDir(path).entryList();
    hasProbed_ = true;
}

// Folders that do not exist are left out of both counts. With six folders, one missing and one
// unreadable, readable is 4 and total is 5. Either pointer may be null when that count is not
// wanted.
void DiskAccessPermissionModule::accessibleAndTotalCounts(qulonglong* readable, qulonglong* total) const
{
    qulonglong r = 0, t = 0;
    for (const QString& path : directories_) {
        if (!QFileInfo(path).isDir())
            continue;
        ++t;
        r += lists(path) ? 1 : 0;
    }
    if (readable)
        *readable = r;
    if (total)
        *total = t;
}

qint64 DiskAccessPermissionModule::currentStatus() const
{
    if (!hasProbed_)
        return PermissionStatusNotDetermined;
    qulonglong r = 0, t = 0;
    accessibleAndTotalCounts(&r, &t);
    // With five existing folders, 5 readable is authorized, 4 is limited and 0 is denied. When
    // none of the folders exists both counts are 0, which compares equal and reads as authorized.
    return r == t ? PermissionStatusAuthorized : r > 0 ? PermissionStatusLimited : PermissionStatusDenied;
}

QString DiskAccessPermissionModule::currentStatusString() const
{
    switch (currentStatus()) {
    case PermissionStatusAuthorized: return QStringLiteral("Authorized");
    case PermissionStatusLimited: return QStringLiteral("Partial Access");
    case PermissionStatusDenied: return QStringLiteral("No Access");
    default: return QStringLiteral("Not Checked");
    }
}

QString DiskAccessPermissionModule::currentErrorString() const
{
    qulonglong r = 0, t = 0;
    accessibleAndTotalCounts(&r, &t);
    switch (currentStatus()) {
    case PermissionStatusAuthorized: return {};
    case PermissionStatusLimited:
        // The remedy goes in last because it holds folder names: a "%1" inside one would be
        // replaced by any arg() that came after it.
        return QStringLiteral("Only %1 of %2 checked user directories are accessible.\n%3").arg(r).arg(t).arg(remedyText());
    case PermissionStatusDenied: return QStringLiteral("No user directories are accessible. ") + remedyText();
    default:
        return QStringLiteral("Click \"Check Availability\" to probe directory access.\nThis may trigger system permission prompts.");
    }
}

QString DiskAccessPermissionModule::remedyText() const
{
    const qint64 s = currentStatus();
    if (s != PermissionStatusLimited && s != PermissionStatusDenied)
        return {};
    QStringList unreadable;
    // Uses the same two tests as accessibleAndTotalCounts(), so the folders named here are exactly
    // those that count as present but not readable.
    for (const QString& path : directories_) {
        if (QFileInfo(path).isDir() && !lists(path))
            unreadable.append(path);
    }
    return QStringLiteral("Give your user read access to %1 (chmod u+rx).").arg(unreadable.join(QStringLiteral(", ")));
}

void DiskAccessPermissionModule::updateButtonForCurrentStatus()
{
    // Only the title changes here; whether the button is enabled is left as it was.
    setButtonTitle(currentStatus() == PermissionStatusAuthorized ? kChangePermissions
                   : hasProbed_                                 ? QStringLiteral("Allow File Access")
                                                                : kCheckAvailability);
}

void DiskAccessPermissionModule::requestPermissionOrOpenSettings()
{
    // The folders are touched on the first request only. Later clicks just refresh, which is
    // enough because currentStatus() counts the folders again each time.
    if (!hasProbed_)
        probeDirectories();
    updateStatus();
}

// ---- full disk access

QStringList FullDiskAccessPermissionModule::defaultProtectedPaths()
{
    // The videos folder can come back empty and the others may not exist on a given system; the
    // probe drops such entries from its total.
    return {QStandardPaths::writableLocation(QStandardPaths::MoviesLocation), QStringLiteral("/media"), QStringLiteral("/mnt"),
            QStringLiteral("/run/media/") + qEnvironmentVariable("USER")};
}

void FullDiskAccessPermissionModule::requestPermissionOrOpenSettings()
{
    // The order of the two tests matters. exchange() claims the probe, so a second click while one
    // runs only refreshes. Once hasProbed_ is set, the exchange is skipped; otherwise it would set
    // probing_ with no job to clear it, and the row would stay at "Checking...".
    if (hasProbed_ || probing_.exchange(true)) {
        updateStatus();
        return;
    }
    updateStatus();   // shows "Checking..."
    std::weak_ptr<PermissionModule> weak = weak_from_this();
    // The job works on copies of the paths and the flag and writes to the module only at the end.
    const QStringList paths = protectedPaths_;
    const bool volumes = probesVolumes_;
    queue_.async([weak, paths, volumes] {
        auto self = std::static_pointer_cast<FullDiskAccessPermissionModule>(weak.lock());
        if (!self)
            return;
        // Set by any refusal among volumes or paths. A path that fails for another reason is left
        // out of the accessible count but does not set it.
        bool anyError = false;
        qulonglong vAcc = 0, vTotal = 0;
        if (volumes) {
            for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
                // Filtering by mount point keeps out system mounts such as /proc. With "/",
                // "/media/usb" and "/proc" mounted, two volumes are counted. The trailing slashes
                // in the prefixes mean a mount at "/mnt" itself does not match, while "/mnt/disk"
                // does.
                const QString root = v.rootPath();
                // Only where media can live: the root and the mounts of disks and shares.
                if (!v.isValid() || !v.isReady()
                    || !(root == QLatin1String("/") || root.startsWith(QLatin1String("/media/"))
                         || root.startsWith(QLatin1String("/mnt/")) || root.startsWith(QLatin1String("/run/media/"))))
                    continue;
                ++vTotal;
                if (lists(root))
                    ++vAcc;
                else
                    anyError = true;
            }
        }
        // Starts from every path and goes down by one for each that is empty or missing. Four
        // paths with one missing give a total of 3.
        qulonglong pAcc = 0, pTotal = qulonglong(paths.size());
        for (const QString& path : paths) {
            const QFileInfo info(path);
            if (path.isEmpty() || !info.exists()) {
                --pTotal;
                continue;
            }
            if (info.isDir()) {
                if (lists(path))
                    ++pAcc;
                else
                    anyError = true;
                continue;
            }
            // Paths that are not folders are tested by really opening them. O_NONBLOCK keeps the
            // open from hanging on something like a named pipe.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                ++pAcc;
            } else if (isPermissionError(errno)) {
                anyError = true;
            }
        }
        // The results are stored before the flags, so that a reader who sees hasProbed_ set finds
        // the counts in place.
        self->volumeAccessible_ = vAcc;
        self->volumeTotal_ = vTotal;
        self->protectedAccessible_ = pAcc;
        self->protectedTotal_ = pTotal;
        self->anyPermissionError_ = anyError;
        self->hasProbed_ = true;
        // Cleared after hasProbed_ is set. The other way round there would be a moment with both
        // false, in which the row would read "Not Checked" and a click could start a second probe.
        self->probing_ = false;
        self->baseUpdateStatus();
    });
}

qint64 FullDiskAccessPermissionModule::currentStatus() const
{
    // Tested first, so a running probe shows as checking whatever the counts hold.
    if (probing_)
        return PermissionStatusChecking;
    if (!hasProbed_)
        return PermissionStatusNotDetermined;
    if (totalAccessible() == totalChecked() && !anyPermissionError_)
        return PermissionStatusAuthorized;
    // With five places checked, 4 accessible is limited and 0 is denied.
    return totalAccessible() > 0 ? PermissionStatusLimited : PermissionStatusDenied;
}

QString FullDiskAccessPermissionModule::currentStatusString() const
{
    switch (currentStatus()) {
    case PermissionStatusChecking: return QStringLiteral("Checking...");
    case PermissionStatusAuthorized: return QStringLiteral("Authorized");
    case PermissionStatusLimited: return QStringLiteral("Partial Acccess");
    case PermissionStatusDenied: return QStringLiteral("No Access");
    default: return QStringLiteral("Not Checked");
    }
}

QString FullDiskAccessPermissionModule::currentErrorString() const
{
    switch (currentStatus()) {
    case PermissionStatusChecking: return defaultErrorString(PermissionStatusChecking, permissionName());
    case PermissionStatusNotDetermined: return QStringLiteral("Click \"Check Availability\" to check Full Disk Access status.");
    case PermissionStatusAuthorized: return {};
    default:
        // Serves both limited and denied. With 4 of 5 accessible it reads "Could not access 1 of 5
        // checked locations."
        return QStringLiteral("Could not access %1 of %2 checked locations.\n%3")
            .arg(totalChecked() - totalAccessible())
            .arg(totalChecked())
            .arg(remedyText());
    }
}

QString FullDiskAccessPermissionModule::remedyText() const
{
    const qint64 s = currentStatus();
    return s == PermissionStatusLimited || s == PermissionStatusDenied
               ? QStringLiteral("Give your user read access to the mounted volumes and media folders.")
               : QString();
}

void FullDiskAccessPermissionModule::updateButtonForCurrentStatus()
{
    switch (currentStatus()) {
    // Disabled while the probe runs; the job's closing baseUpdateStatus() comes after probing_ is
    // cleared, so by then the status is no longer "checking".
    case PermissionStatusChecking: setButton(QStringLiteral("Checking..."), false); break;
    case PermissionStatusNotDetermined: setButton(kCheckAvailability, true); break;
    case PermissionStatusAuthorized: setButton(kChangePermissions, true); break;
    default: setButton(QStringLiteral("Allow Full Disk Access"), true); break;
    }
}
