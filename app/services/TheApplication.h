#pragma once
// The application object. It owns what must exist before any window or controller: the one-time
// carry-over of the previous major version's settings, the process-wide set-up (the fixed top
// nodes of the address space, fonts, user and recording folders), the folders every resource
// manager asks for, the hardware-learn flag, and the "uninspect" operations every subsystem runs
// before it changes what the inspectors show. The Qt application object that main() makes is
// TheApplicationObject (app/panels), which runs the class set-up and filters input.
// Main thread only, except hardwareLearnFlag / setHardwareLearnFlag / hlmColor and the folder
// queries, which any thread may call.
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class UserDefaults;

class TheApplication {
public:
    // ---- Class set-up
    // Carry-over of the previous version's settings on the standard defaults, once per process.
    static void load();
    // The carry-over itself: unless "PortedM5Prefs" is set, copies every key of the old domain
    // (a property-list file) that `current` does not hold, except "colors", "colorTheme" and
    // "PLPasteboard"; then sets "PortedM5Prefs", also when there is no old domain.
    static void portPreviousVersionSettings(UserDefaults& current, const QString& oldDomainPath);
    // "com.palund.Mirx5.plist" beside the current defaults file.
    static QString previousVersionDomainPath();
    // Runs once per process: address-space nodes, fonts, folders.
    static void initialize();

    // ---- Folders ("~" is expanded; a trailing slash is kept)
    static QString customUserPath();
    static void verifyUserPath();
    static QList<QUrl> appScopedISFDirectories();
    static QString customRecordingDest();
    static void verifyRecordingDest();
    static QString expandTilde(const QString& path);

    // ---- Hardware learn
    static bool hardwareLearnFlag();
    // Posts "HardwareLearnFlagChangedNotification" on the calling thread, only on a change.
    static void setHardwareLearnFlag(bool on);
    static QColor hlmColor();

    // ---- System
    // No whenever outside requests are not allowed (MIRX_NETWORK=loopback), when no web domain
    // is set, or when no network interface is up with a routable address.
    static bool isInternetAvailable();
    static QString webDomain();
    static void setWebDomain(const QString& domain);
    static void loadFonts();

    // ---- Uninspect family: each runs the "uninspectAll" of the classes it names
    // (ApplicationSeams::uninspectAll)
    static void uninspectLowLevelUIItems();
    static void uninspectLowLevelUIItemsExceptClass(const QString& className);
    static void uninspectAssets();
    static void uninspectLayers();
    static void uninspectFiles();
    static void uninspectVideoInputs();
    static void uninspectPresets();
    static void uninspectNumFXChains();
    static void uninspectPlugins();
    static void uninspectFuckingEverything();

    // ---- Lock screen (ApplicationSeams; until its controller sets them the lock is never active)
    static bool isLockScreenActive();

    // The about panel's image.
    static QImage aboutImage();

    TheApplication() = delete;
};
