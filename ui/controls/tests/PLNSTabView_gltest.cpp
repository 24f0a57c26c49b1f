// The themed tab view over stand-in button items: tab buttons laid over the titles, choosing tabs
// by clicking them, the enable mask, title selection, the frame colour and teardown.
#include "tests/FakeItems.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLNSTabView.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/models/ThemeColorStore.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <gtest/gtest.h>

namespace {

void click(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, {}, {});
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

class TabViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tabs = std::make_unique<PLNSTabView>();
        tabs->setPreventClickInspect(true);
        for (const char* t : {"Crop", "Size", "Quad"})
            tabs->addTabViewItem(new QLabel(t), t, QString::fromLatin1(t).toLower());
        tabs->setAction([this](PLNSTabView*) { ++actions; });
        tabs->setGeometry(0, 0, 400, 200);
        tabs->show();
        QApplication::processEvents();
    }
    // The widget a click at the centre of tab i's title lands on.
    QWidget* atTitle(int i) const { return tabs->childAt(tabs->titleRectForTabViewItem(i).center()); }
    QList<int> buttonValues() const
    {
        QList<int> out;
        for (PLButton* b : tabs->buttonArray())
            out << b->intValue();
        return out;
    }

    FakeItemSeams seams;
    std::unique_ptr<PLNSTabView> tabs;
    int actions = 0;
};

// Counts the paints of a widget and of every widget inside it.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* root)
    {
        root->installEventFilter(this);
        for (QWidget* w : root->findChildren<QWidget*>())
            w->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

TEST_F(TabViewTest, AnIdleTabViewPaintsNoMore)
{
    // Let the first paints of the shown view go by, then nothing may paint while nothing changes
    // (a paint that lays the buttons out queues the next paint, thousands a second).
    PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
    PaintCounter counter(tabs.get());
    PLWaitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(counter.paints, 0);
    // A resize and a tab change still lay the buttons over the titles.
    tabs->resize(500, 220);
    tabs->selectTabViewWithTitle("Quad");
    PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tabs->buttonArray().at(i)->geometry(), tabs->titleRectForTabViewItem(i)) << i;
    EXPECT_EQ(atTitle(2), static_cast<QWidget*>(tabs->buttonArray().at(2)));
    const int afterChange = counter.paints;
    PLWaitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(counter.paints, afterChange);
}

TEST_F(TabViewTest, ButtonsLieOverTheTitlesAndTakeTheClicks)
{
    const auto buttons = tabs->buttonArray();
    ASSERT_EQ(buttons.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QRect title = tabs->titleRectForTabViewItem(i);
        ASSERT_FALSE(title.isEmpty()) << i;
        EXPECT_EQ(buttons.at(i)->geometry(), title) << i;
        EXPECT_TRUE(buttons.at(i)->isVisible()) << i;
        EXPECT_EQ(buttons.at(i)->title(), tabs->tabText(i)) << i;
        EXPECT_EQ(buttons.at(i)->buttonType(), 1) << i;
    }
    // A click on the bare tab bar changes nothing.
    click(tabs->tabBar());
    EXPECT_EQ(tabs->indexOfSelectedTabViewItem(), 0);
    EXPECT_EQ(actions, 0);
}

TEST_F(TabViewTest, ChoosingTabs)
{
    struct Row {
        const char* what;
        std::function<void()> act;
        int selected;
        int actions;
    };
    const Row rows[] = {
        {"click the third tab", [&] { click(atTitle(2)); }, 2, 1},
        {"click the selected tab: it stays, no action", [&] { click(atTitle(2)); }, 2, 1},
        {"by title", [&] { tabs->selectTabViewWithTitle("Size"); }, 1, 2},
        {"unknown title changes nothing", [&] { tabs->selectTabViewWithTitle("Nope"); }, 1, 2},
        {"null title changes nothing", [&] { tabs->selectTabViewWithTitle(QString()); }, 1, 2},
        {"mask 0b101 disables the selected middle tab: first takes over", [&] { tabs->setButtonEnableMask(0b101); }, 0, 3},
        {"all disabled: the selection stays", [&] { tabs->setButtonEnableMask(0); }, 0, 3},
    };
    for (const auto& r : rows) {
        r.act();
        EXPECT_EQ(tabs->indexOfSelectedTabViewItem(), r.selected) << r.what;
        EXPECT_EQ(actions, r.actions) << r.what;
        QList<int> expected{0, 0, 0};
        expected[r.selected] = 1;
        EXPECT_EQ(buttonValues(), expected) << r.what;
    }
}

TEST_F(TabViewTest, FrameUsesTheButtonOffStrokeColour)
{
    const QVariant stroke = PLNSTabView::relevantColorDict().value("offStrokeColor");
    ASSERT_TRUE(stroke.canConvert<QColor>());
    const QImage img = tabs->grab().toImage();
    // The left edge of the frame lies a few points in from the view's edge.
    const QRect page = tabs->currentWidget()->geometry();
    bool found = false;
    for (int x = 0; x < 8 && !found; ++x)
        found = img.pixelColor(x, page.center().y()) == stroke.value<QColor>().toRgb();
    EXPECT_TRUE(found);
}

TEST_F(TabViewTest, AfterTeardownNothingIsSent)
{
    tabs->prepareToBeDeleted();
    tabs->bang();
    click(atTitle(1));
    tabs->selectTabViewWithTitle("Quad");
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(tabs->indexOfSelectedTabViewItem(), 0);
}

TEST_F(TabViewTest, TablessTypesHideTheButtons)
{
    tabs->setTabViewType(6);
    for (PLButton* b : tabs->buttonArray())
        EXPECT_FALSE(b->isVisible());
    EXPECT_TRUE(tabs->titleRectForTabViewItem(0).isEmpty());
    tabs->setTabViewType(0);
    EXPECT_TRUE(tabs->buttonArray().at(0)->isVisible());

    // A tab bar its owner hides shows no tabs either: no button left over the page to take its clicks.
    tabs->tabBar()->hide();
    QApplication::processEvents();
    for (PLButton* b : tabs->buttonArray())
        EXPECT_FALSE(b->isVisible());
    EXPECT_TRUE(tabs->titleRectForTabViewItem(0).isEmpty());
    tabs->tabBar()->show();
    QApplication::processEvents();
    EXPECT_TRUE(tabs->buttonArray().at(0)->isVisible());
}
