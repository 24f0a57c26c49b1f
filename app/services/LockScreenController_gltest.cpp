// The lock screen on the test's X server: its Window menu item (added once, taken away with its
// separator), the window's frame for big and small pictures, and locking and unlocking by the
// item, by Qt's own choice of the item and by the shortcut.
#include "app/services/LockScreenController.h"

#include "app/services/ApplicationSeams.h"
#include "app/services/LockScreenControllerWindow.h"
#include "app/services/LockScreenWindowsMenu.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLObserverToken.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A Window menu that already holds one item of its own.
class FakeWindowsMenu final : public LockScreenWindowsMenu {
public:
    // The title shares its first word with the lock item's, so a lookup that compared only the
    // beginning would find the wrong entry.
    FakeWindowsMenu() { items_.push_back(std::make_unique<QAction>(QStringLiteral("Lock Windows"))); }
    QList<QAction*> actions() const override
    {
        QList<QAction*> out;
        for (const auto& a : items_)
            out.append(a.get());
        return out;
    }
    // Takes ownership of the action, which must therefore come from new and have no other owner.
    void addAction(QAction* action) override { items_.emplace_back(action); }
    void removeAction(QAction* action) override
    {
        // Erasing the entry deletes the action too, so a pointer to it is dangling after this
        // call.
        std::erase_if(items_, [action](const std::unique_ptr<QAction>& a) { return a.get() == action; });
    }
    // Separators show as "-", so one list comparison checks entries, order and separators
    // together.
    QStringList titles() const
    {
        QStringList out;
        for (const auto& a : items_)
            out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    QAction* lockItem() const
    {
        for (const auto& a : items_)
            if (a->text() == LockScreenController::lockItemTitle())
                return a.get();
        return nullptr;
    }

private:
    std::vector<std::unique_ptr<QAction>> items_;
};

class LockScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The seam hands out the address of the fixture's menu, so it has to be cleared before the
        // fixture goes away.
        ApplicationSeams::lockScreenWindowsMenu.set([this] { return &menu; });
        observer = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
            LockScreenController::kLockScreenEnableChangeNotification, nullptr, [this](const PLNotification&) { ++posted; }));
    }
    void TearDown() override
    {
        // Unlocking comes first because disabling leaves a lock window up. Disabling in turn needs
        // the menu seam still set, or it would change only the setting and leave the item in the
        // menu.
        LockScreenController::deactivateLockScreen();
        LockScreenController::setLockScreenEnabled(false);
        LockScreenController::setLockScreenImageFilePath(QString());
        // The observer's block counts in this fixture, so it is dropped while the fixture is still
        // whole.
        observer.reset();
        ApplicationSeams::lockScreenWindowsMenu.set(nullptr);
        QCoreApplication::processEvents();
    }
    // The lock window on screen, or null.
    static LockScreenControllerWindow* lockWindow()
    {
        // An unlocked window is hidden at once but stays a top-level window until its deferred
        // deletion, hence the test for visibility.
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (auto* lock = qobject_cast<LockScreenControllerWindow*>(w); lock && lock->isVisible())
                return lock;
        return nullptr;
    }

    FakeWindowsMenu menu;
    int posted = 0;
    PLObserverToken observer;
};

} // namespace

TEST_F(LockScreenTest, EnablingTwiceAddsOneItemAndDisablingTakesItAndItsSeparator)
{
    LockScreenController::setLockScreenEnabled(true);
    // The setting is already on and the item is found, so this call neither posts nor adds
    // anything.
    LockScreenController::setLockScreenEnabled(true);
    EXPECT_TRUE(LockScreenController::lockScreenEnabled());
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("lockMode")));
    EXPECT_EQ(posted, 1) << "only a change is told";
    EXPECT_EQ(menu.titles(), QStringList({"Lock Windows", "-", "Lock Main Screen"}));
    ASSERT_NE(menu.lockItem(), nullptr);
    EXPECT_EQ(menu.lockItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    // No lock is up when the item is made, and its mark copies that state.
    EXPECT_FALSE(menu.lockItem()->isChecked());

    LockScreenController::setLockScreenEnabled(false);
    EXPECT_EQ(menu.titles(), QStringList({"Lock Windows"}));
    EXPECT_EQ(posted, 2);
    LockScreenController::setLockScreenEnabled(false);
    // The last entry is now an ordinary item, so the removal of a trailing separator does not
    // touch it.
    EXPECT_EQ(menu.titles(), QStringList({"Lock Windows"})) << "an item of the menu's own stays";

    // Without a Window menu only the setting changes.
    ApplicationSeams::lockScreenWindowsMenu.set(nullptr);
    LockScreenController::setLockScreenEnabled(true);
    EXPECT_TRUE(LockScreenController::lockScreenEnabled());
    EXPECT_EQ(menu.titles(), QStringList({"Lock Windows"}));
    // The setting is on here, so the false comes from the absent menu alone.
    EXPECT_FALSE(LockScreenController::lockScreenShortcutUsed()) << "no Window menu: the shortcut does nothing";
}

TEST(LockScreenFrame, BigPicturesFitTheScreenSmallOnesKeepTheirSizeCentred)
{
    struct Case {
        QSize image;
        QRect screen;
        QRect frame;
    };
    const QRect hd(0, 0, 1920, 1080);
    // The tall 1000 x 3000 picture shrinks by 0.36 to 360 x 1080, with x = 960 - 180 = 780. The
    // wide 3840 x 600 one is too large in width only and halves to 1920 x 300, with y = 540 - 150
    // = 390. The last case has a screen that starts at x = 1920: 1920 + 640 - 400 = 2160, and y =
    // 512 - 300 = 212.
    for (const Case& c : {Case{{4000, 3000}, hd, {240, 0, 1440, 1080}}, Case{{800, 600}, hd, {560, 240, 800, 600}},
                          Case{{1920, 1080}, hd, hd}, Case{{1000, 3000}, hd, {780, 0, 360, 1080}},
                          Case{{3840, 600}, hd, {0, 390, 1920, 300}},
                          Case{{800, 600}, {1920, 0, 1280, 1024}, {2160, 212, 800, 600}}}) {
        SCOPED_TRACE(testing::Message() << c.image.width() << "x" << c.image.height());
        EXPECT_EQ(LockScreenController::lockWindowFrame(c.image, c.screen), c.frame);
    }
}

TEST_F(LockScreenTest, TheItemLocksAndUnlocksAndItsCheckMarkFollows)
{
    LockScreenController::setLockScreenEnabled(true);
    QAction* item = menu.lockItem();
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(LockScreenController::isLockScreenActive());

    // Chosen in the menu (Qt's own choice, which flips a checkable item first).
    item->trigger();
    EXPECT_TRUE(LockScreenController::isLockScreenActive());
    EXPECT_TRUE(item->isChecked());
    ASSERT_TRUE(PLWaitFor([] { return lockWindow() != nullptr; }));
    LockScreenControllerWindow* window = lockWindow();
    // The window's state handler would set 25, so 1000 also means that no change of the
    // application's state has reached the window since it was locked.
    EXPECT_EQ(window->level(), 1000);
    EXPECT_TRUE(window->flags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);
    // The resource's picture, 640 x 480, in the middle of the main screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The expected frame comes from the controller's own function, whose arithmetic
    // LockScreenFrame checks against fixed numbers.
    EXPECT_EQ(window->geometry(), LockScreenController::lockWindowFrame(QSize(640, 480), screen));
    EXPECT_FALSE(window->view().image().isNull());
    LockScreenController::activateLockScreen();
    // Compares the pointers: a second activation must keep the window that is up, not replace it.
    EXPECT_EQ(lockWindow(), window) << "one lock window";

    item->trigger();
    EXPECT_FALSE(LockScreenController::isLockScreenActive());
    // Checks the double flip in the other direction: Qt clears the mark, the handler sets it, and
    // the controller clears it and unlocks.
    EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(PLWaitFor([] { return lockWindow() == nullptr; }));

    // The shortcut passes the menu's item on the same way.
    ASSERT_TRUE(LockScreenController::lockScreenShortcutUsed());
    // The shortcut does not pass through Qt's trigger, so the mark is flipped just once, by the
    // controller.
    EXPECT_TRUE(LockScreenController::isLockScreenActive());
    EXPECT_TRUE(item->isChecked());
    // Lock mode switched off under the lock leaves the window up; the shortcut still unlocks.
    LockScreenController::setLockScreenEnabled(false);
    // The menu has deleted the item by now and the local pointer to it is dangling, so the
    // remaining checks ask only the controller.
    EXPECT_TRUE(LockScreenController::isLockScreenActive());
    // The lookup finds no item and passes null on, which unlocks.
    ASSERT_TRUE(LockScreenController::lockScreenShortcutUsed());
    EXPECT_FALSE(LockScreenController::isLockScreenActive());
}

TEST_F(LockScreenTest, TheStoredPictureSizesTheWindowAndAMissingOneFallsBack)
{
    // The folder lies in the home folder so that the stored path gets its "~", and the template's
    // name makes it begin with "~/lock".
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/lockXXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The first picture keeps its size on a screen of at least 800 x 600; the second is there to
    // be scaled down on one smaller than itself.
    for (const QSize size : {QSize(800, 600), QSize(4000, 3000)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QString path = dir.filePath(QStringLiteral("lock%1.png").arg(size.width()));
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(path));
        LockScreenController::setLockScreenImageFilePath(path);
        EXPECT_TRUE(LockScreenController::lockScreenImageFilePath().startsWith(QStringLiteral("~/lock")))
            << LockScreenController::lockScreenImageFilePath().toStdString();
        // The picture is read when the window is made, so the path has to be set before this call
        // and each round needs a new window.
        LockScreenController::activateLockScreen();
        ASSERT_TRUE(PLWaitFor([] { return lockWindow() != nullptr; }));
        EXPECT_EQ(lockWindow()->geometry(), LockScreenController::lockWindowFrame(size, screen));
        LockScreenController::deactivateLockScreen();
        // Without this wait the next round's lookup could start while the old window is still
        // showing.
        ASSERT_TRUE(PLWaitFor([] { return lockWindow() == nullptr; }));
    }

    // One path does not exist and the other is a folder; both fail the test for a regular file
    // before any decoding is tried.
    for (const QString& bad : {dir.filePath(QStringLiteral("gone.png")), dir.path()}) {
        SCOPED_TRACE(bad.toStdString());
        LockScreenController::setLockScreenImageFilePath(bad);
        LockScreenController::activateLockScreen();
        ASSERT_TRUE(PLWaitFor([] { return lockWindow() != nullptr; }));
        // Holds on a screen of at least 640 x 480; a smaller one would scale the frame down.
        EXPECT_EQ(lockWindow()->geometry().size(), QSize(640, 480)) << "the resource's picture";
        LockScreenController::deactivateLockScreen();
        ASSERT_TRUE(PLWaitFor([] { return lockWindow() == nullptr; }));
    }
}
