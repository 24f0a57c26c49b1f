/*
 * Checks WinTitlebarVC and WinTitlebarView with real widgets on the running platform. One test
 * follows which window counts as installed, one moves a tracked widget, its parent and the
 * accessory and reads the guide after each step, and one sends a press through the empty
 * accessory. Geometry changes reach the guides through events, so the tests run processEvents
 * before they read.
 */
#include "ui/workspace/windows/WinTitlebarVC.h"
#include "ui/workspace/windows/WinTitlebarView.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

class Recording : public WinTitlebarVC {
public:
    // Reports in the order they came, so last() is the newest rect.
    QList<QPair<QWidget*, QRectF>> mapped;

protected:
    void trackedView(QWidget* view, const QRectF& rect) override { mapped.append({view, rect}); }
};

} // namespace

TEST(WinTitlebarVC, NothingAttachesUnderX11ButTheWindowIsFollowed)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(WinTitlebarVC::_titlebarViewForWindow(&window), nullptr);
    WinTitlebarVC vc;
    vc.installInWindow(&window);
    vc.installInWindow(&window);   // the same window again
    EXPECT_EQ(vc.installedWindow(), &window);
    // The accessory stays parentless because no title-bar view was found to hold it.
    EXPECT_EQ(vc.view()->parentWidget(), nullptr);
    QWidget other;
    vc.installInWindow(&other);
    EXPECT_EQ(vc.installedWindow(), &other);
    // A null window is ignored: the earlier one stays installed until uninstall.
    vc.installInWindow(nullptr);
    EXPECT_EQ(vc.installedWindow(), &other);
    vc.uninstall();
    EXPECT_EQ(vc.installedWindow(), nullptr);
}

TEST(WinTitlebarVC, GuidesFollowTheirViewsAndDropWithThem)
{
    // The accessory placed by hand across the top of a window, 10 points in.
    QWidget window;
    window.resize(400, 200);
    Recording vc;
    WinTitlebarView* accessory = vc.view();
    accessory->setParent(&window);
    accessory->setGeometry(10, 0, 380, 28);
    auto* panel = new QWidget(&window);
    panel->setGeometry(50, 40, 300, 150);
    auto* target = new QWidget(panel);
    target->setGeometry(20, 10, 100, 30);
    window.show();
    QApplication::processEvents();

    vc.trackView(target);
    // Tracking the same view twice must leave a single tracker.
    vc.trackView(target);
    EXPECT_EQ(vc.trackers().size(), 1);
    const auto guide = vc.layoutGuideTrackingView(target);
    ASSERT_TRUE(guide);
    EXPECT_EQ(vc.layoutGuideTrackingView(target), guide);
    EXPECT_TRUE(guide->identifier.startsWith("WinTitlebarVC tracking QWidget "));
    EXPECT_EQ(guide->left, 60);   // 50 + 20 - 10
    EXPECT_EQ(guide->width, 100);
    ASSERT_FALSE(vc.mapped.isEmpty());
    // Only x and width come from the target; y 0 and height 28 are the accessory's, not the
    // target's 10 and 30.
    EXPECT_EQ(vc.mapped.last().second, QRectF(60, 0, 100, 28));

    // The target's and an ancestor's frame changes move the guide.
    target->setGeometry(30, 10, 140, 30);
    QApplication::processEvents();
    EXPECT_EQ(guide->left, 70);
    EXPECT_EQ(guide->width, 140);
    panel->move(80, 40);
    QApplication::processEvents();
    // 80 + 30 - 10: the panel's new x, the target's x in it, less the accessory's x.
    EXPECT_EQ(guide->left, 100);
    accessory->move(0, 0);
    QApplication::processEvents();
    EXPECT_EQ(guide->left, 110);

    // A tracker whose view has gone is dropped at its next update.
    auto* second = new QWidget(panel);
    second->setGeometry(0, 0, 10, 10);
    second->show();
    // Holding the guide here keeps it readable after its tracker has been dropped.
    const auto gone = vc.layoutGuideTrackingView(second);
    EXPECT_EQ(vc.trackers().size(), 2);
    delete second;
    vc._updateAllTrackers();
    EXPECT_EQ(vc.trackers().size(), 1);
    EXPECT_FALSE(gone->active);

    vc.stopTrackingView(target);
    EXPECT_TRUE(vc.trackers().isEmpty());
    EXPECT_FALSE(guide->active);
}

TEST(WinTitlebarVC, ClicksOnTheEmptyAccessoryReachWhatIsBeneath)
{
    struct Beneath : QWidget {
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } titlebar;
    titlebar.resize(200, 28);
    auto* accessory = new WinTitlebarView(&titlebar);
    accessory->setGeometry(titlebar.rect());
    titlebar.show();
    QApplication::processEvents();
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(5, 5), accessory->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                     Qt::LeftButton, {});
    // The accessory ignores the press, so Qt passes it on to the parent widget, which counts it.
    QApplication::sendEvent(accessory, &down);
    EXPECT_EQ(titlebar.presses, 1);
}
