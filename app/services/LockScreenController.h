#pragma once
// Lock mode: with "lockMode" on, the Window menu offers "Lock Main Screen" (Ctrl+Shift+L), which
// puts a black borderless window with the lock image in front of everything on the main screen;
// while it is up (isLockScreenActive) the application drops clicks and Ctrl-key input (app/panels)
// and the menu actions, file opening and editing windows do nothing. Two switches: enabled (the
// setting and the menu item, moved by the preferences) and active (the window exists, moved only
// by the item or its shortcut). Disabling leaves a window that is up in place.
//
// Class level only. Every operation that touches the window or the menu runs under the class
// lock (recursive: the item's action activates under it). The callers are on the main thread,
// except isLockScreenActive, which any thread may ask.
#include <QRect>
#include <QSize>
#include <QString>

class QAction;

class LockScreenController {
public:
    static const QString kLockScreenEnableChangeNotification;   // "kLockScreenEnableChangeNotification"
    static const QString& lockItemTitle();                      // "Lock Main Screen"

    // Stores "lockMode" and saves the defaults at once; on a change posts the notification (no
    // object). Then adds the separator and the item to the Window menu (once) or takes the item
    // and the separator before it away. Without a Window menu only the setting changes.
    static void setLockScreenEnabled(bool on);
    static bool lockScreenEnabled();
    // "lockModeImgFile", kept with the home folder as "~"; a null path removes it.
    static void setLockScreenImageFilePath(const QString& path);
    static QString lockScreenImageFilePath();

    static void activateLockScreen();
    static void deactivateLockScreen();
    static bool isLockScreenActive();
    // The program quits: a lock window still up goes now, while the display is there.
    static void dropWindowForQuit();
    // Flips the item's check mark, then locks when it is on and unlocks otherwise (no item:
    // unlocks).
    static void lockScreenMenuItemUsed(QAction* item);
    // Ctrl+Shift+L, which the application passes on also while locked: the Window menu's item
    // to lockScreenMenuItemUsed. False, with nothing done, when there is no Window menu.
    static bool lockScreenShortcutUsed();

    // The lock window's frame for an image on a screen: the image's size, fitted into the
    // screen when it is wider or taller, centred on it.
    static QRect lockWindowFrame(const QSize& image, const QRect& screen);

    LockScreenController() = delete;
};
