/*
 * Keeps two separate states: the stored lock mode, which decides whether the menu has the lock
 * item, and gWindow, whose presence means that the screen is locked. The menu item and the
 * shortcut both end in lockScreenMenuItemUsed, which flips the check mark and then creates or
 * drops the window to match it. The menu is fetched through ApplicationSeams on each use and the
 * item is found by its title, so no pointer to either is kept here.
 */
#include "app/services/LockScreenController.h"

#include "app/services/ApplicationSeams.h"
#include "app/services/LockScreenControllerWindow.h"
#include "app/services/LockScreenWindowsMenu.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QKeySequence>

#include <memory>
#include <mutex>

namespace {

const QString kLockMode = QStringLiteral("lockMode");
const QString kLockModeImgFile = QStringLiteral("lockModeImgFile");
constexpr int kLockLevel = 1000;

// The class lock and the one lock window, which exists exactly while the screen is locked.
std::recursive_mutex gLock;
std::unique_ptr<LockScreenControllerWindow> gWindow;   // under gLock

// With the home folder /home/u, "/home/u/a.png" becomes "~/a.png" and "/home/u" becomes "~". The
// slash in the prefix test keeps "/home/u2/a.png" whole.
QString abbreviateHome(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QAction* findLockItem(const LockScreenWindowsMenu& menu)
{
    for (QAction* a : menu.actions())
        if (!a->isSeparator() && a->text() == LockScreenController::lockItemTitle())
            return a;
    return nullptr;
}

} // namespace

const QString LockScreenController::kLockScreenEnableChangeNotification =
    QStringLiteral("kLockScreenEnableChangeNotification");

const QString& LockScreenController::lockItemTitle()
{
    static const QString title = QStringLiteral("Lock Main Screen");
    return title;
}

void LockScreenController::setLockScreenEnabled(bool on)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Read before the new value is written, as afterwards the two would not differ.
    const bool changed = defaults.boolForKey(kLockMode) != on;
    defaults.setBool(on, kLockMode);
    defaults.synchronize();
    // Observers run after the setting is stored but before the class lock is taken and the menu is
    // changed.
    if (changed)
        NotificationCenter::defaultCenter().post(kLockScreenEnableChangeNotification);

    std::lock_guard g(gLock);
    LockScreenWindowsMenu* menu = ApplicationSeams::lockScreenWindowsMenu().value_or(nullptr);
    if (!menu) {
        PLLog("\t\tERR: windowsMenu nil");
        return;
    }
    QAction* item = findLockItem(*menu);
    if (on) {
        if (item)
            return;
        auto* separator = new QAction();
        separator->setSeparator(true);
        menu->addAction(separator);
        item = new QAction(lockItemTitle());
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
        // Its key works in every window, as the other application menu keys do.
        item->setShortcutContext(Qt::ApplicationShortcut);
        item->setCheckable(true);
        // The item can be added while the screen is locked, after lock mode was switched off and
        // on again. An unchecked item would then need two uses to unlock, the first only setting
        // the mark.
        item->setChecked(isLockScreenActive());
        // For an unchecked item Qt sets the mark, the handler clears it, and
        // lockScreenMenuItemUsed sets it again and locks. Without the handler's flip the item
        // would end unchecked and the choice would unlock.
        QObject::connect(item, &QAction::triggered, item, [item] {
            // Qt flips a checkable item before it reports the choice; the flip is the
            // controller's, as for the shortcut.
            item->setChecked(!item->isChecked());
            lockScreenMenuItemUsed(item);
        });
        menu->addAction(item);
        return;
    }
    if (item)
        menu->removeAction(item);
    // Read again after the removal, because the separator becomes the last entry only once the
    // item behind it is gone.
    const QList<QAction*> rest = menu->actions();
    if (!rest.isEmpty() && rest.last()->isSeparator())
        menu->removeAction(rest.last());
}

bool LockScreenController::lockScreenEnabled()
{
    return UserDefaults::standardUserDefaults().boolForKey(kLockMode);
}

void LockScreenController::setLockScreenImageFilePath(const QString& path)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Only a null path clears the setting; an empty but non-null one is stored as an empty string.
    if (path.isNull())
        defaults.removeObjectForKey(kLockModeImgFile);
    else
        defaults.setObject(abbreviateHome(path), kLockModeImgFile);
    defaults.synchronize();
}

QString LockScreenController::lockScreenImageFilePath()
{
    return UserDefaults::standardUserDefaults().stringForKey(kLockModeImgFile);
}

void LockScreenController::activateLockScreen()
{
    std::lock_guard g(gLock);
    if (gWindow)
        return;
    gWindow = std::make_unique<LockScreenControllerWindow>();
    gWindow->setLevel(kLockLevel);
    gWindow->show();
    gWindow->raise();
    gWindow->requestActivate();
}

void LockScreenController::deactivateLockScreen()
{
    std::lock_guard g(gLock);
    if (!gWindow)
        return;
    // Hidden first because the object lives on until the event loop deletes it. Releasing the
    // pointer makes isLockScreenActive false at once and lets a new lock create its own window
    // meanwhile.
    gWindow->hide();
    // The shortcut that unlocks is being delivered to this window: it goes once that is done.
    gWindow.release()->deleteLater();
}

void LockScreenController::dropWindowForQuit()
{
    // Left to the end of the process, the window would be destroyed after the connection to the
    // display is gone.
    std::lock_guard g(gLock);
    // Deleted on the spot, as deleteLater would need the event loop to run again.
    gWindow.reset();
}

bool LockScreenController::isLockScreenActive()
{
    std::lock_guard g(gLock);
    return gWindow != nullptr;
}

void LockScreenController::lockScreenMenuItemUsed(QAction* item)
{
    std::lock_guard g(gLock);
    bool on = false;
    if (item) {
        item->setChecked(!item->isChecked());
        on = item->isChecked();
    }
    if (on)
        activateLockScreen();
    else
        deactivateLockScreen();
}

bool LockScreenController::lockScreenShortcutUsed()
{
    std::lock_guard g(gLock);
    LockScreenWindowsMenu* menu = ApplicationSeams::lockScreenWindowsMenu().value_or(nullptr);
    if (!menu)
        return false;
    // With lock mode off there is no item and null is passed, which can only unlock. A lock left
    // up by disabling can thus still be opened with the key, but not started.
    lockScreenMenuItemUsed(findLockItem(*menu));
    return true;
}

QRect LockScreenController::lockWindowFrame(const QSize& image, const QRect& screen)
{
    QSizeF size = image;
    // A 4000 x 3000 image on a 1920 x 1080 screen shrinks by 0.36 to 1440 x 1080 and starts at x =
    // 960 - 720 = 240. An image exactly as large as the screen is not scaled.
    if (image.width() > screen.width() || image.height() > screen.height())
        size = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(QRectF(QPointF(0, 0), size), QRectF(screen), 0).size();
    const int w = qRound(size.width());
    const int h = qRound(size.height());
    return QRect(screen.x() + screen.width() / 2 - w / 2, screen.y() + screen.height() / 2 - h / 2, w, h);
}
