/*
 * The tests show a small tree, a folder with a child and a leaf, in a window that also supplies
 * the theme. They change the window's table attributes, call tableRedrawNotification() and then
 * compare colours, pixels and the number of reloads. Key handling is checked by listening on an
 * OSC node, and the drawing of text by counting pixels that differ from the row's ground.
 */
#include "ui/controls/views/PLNSOutlineView.h"

#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/views/tests/PLNSTableViewTestSupplier.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

// Counts the reloads and still performs them, so a test can tell that a theme change caused none.
class CountingOutline : public PLNSOutlineView {
public:
    using PLNSOutlineView::PLNSOutlineView;
    int reloads = 0;

protected:
    void platformReloadData() override
    {
        ++reloads;
        PLNSOutlineView::platformReloadData();
    }
};

class Counter : public OSCNodeDelegateProtocol {
public:
    int count = 0;
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>&) override { ++count; }
};

// The outline is a child of the window and is deleted with it. Members are destroyed in reverse
// order, so the model goes first, which a Qt view tolerates.
struct Fixture {
    TableTestSupplier window;
    QStandardItemModel model;
    CountingOutline* outline = new CountingOutline(&window);

    Fixture()
    {
        auto* parent = new QStandardItem("folder");
        // The child makes this row expandable; the leaf row has none and so gets no triangle.
        parent->appendRow(new QStandardItem("child"));
        model.appendRow(parent);
        model.appendRow(new QStandardItem("leaf"));
        outline->setModel(&model);
        outline->setGeometry(10, 10, 300, 200);
        window.show();
        PLWaitFor([&] { return outline->isVisible(); }, std::chrono::seconds(2));
    }
};

} // namespace

TEST(PLNSOutlineView, TrianglesAreRedUntilAThemeGivesATextColour)
{
    Fixture f;
    f.window.table.clear();   // no table attributes: nothing themed
    f.outline->tableRedrawNotification();
    f.outline->repaint();
    EXPECT_FALSE(f.outline->disclosureTriangleColor().isValid());
    const QRect folder = f.outline->visualRect(f.model.index(0, 0));
    const QImage before = f.outline->viewport()->grab().toImage();
    bool red = false;
    // The item's rect starts after the indentation, so the triangle lies left of it. The middle
    // line crosses the collapsed triangle where it is fully covered and its colour unblended.
    for (int x = 0; x < folder.left(); ++x)
        red = red || before.pixelColor(x, folder.center().y()) == QColor(Qt::red);
    EXPECT_TRUE(red);

    // Takes the default attributes from a fresh supplier, as the table was cleared above.
    f.window.table = TableTestSupplier().table;
    f.window.table.insert("textAttribs", QVariantMap{{"NSColor", QColor(Qt::green)}, {"NSFont", QFont("DejaVu Sans", 10)}});
    // Taken after the window was shown, so reloads from the setup do not count.
    const int reloads = f.outline->reloads;
    f.outline->tableRedrawNotification();
    EXPECT_EQ(f.outline->reloads, reloads);   // never reloaded by a theme
    EXPECT_EQ(f.outline->disclosureTriangleColor(), QColor(Qt::green));
    EXPECT_EQ(f.outline->defaultTextColor(), QColor(Qt::green));
    f.window.table.insert("textAttribs", QVariantMap{{"NSColor", QColor(Qt::black)}, {"NSFont", QFont("DejaVu Sans", 10)}});
    f.outline->tableRedrawNotification();
    // Black is applied as red 1 of 255, not as pure black.
    EXPECT_EQ(f.outline->disclosureTriangleColor(), QColor::fromRgbF(1.0f / 255.0f, 0, 0, 1));
}

TEST(PLNSOutlineView, DisclosureImagesAreElevenPointsAndTintedOnlyWithATextColour)
{
    Fixture f;
    QImage right, down;
    // Replaces the text attributes with a font alone, so no tint applies and the stored image
    // comes back unchanged.
    f.window.table.insert("textAttribs", QVariantMap{{"NSFont", QFont("DejaVu Sans", 10)}});
    ASSERT_TRUE(f.outline->disclosureButtonImages(&right, &down));
    EXPECT_EQ(right.size(), QSize(11, 11));
    EXPECT_EQ(down.size(), QSize(11, 11));
    EXPECT_EQ(right, f.outline->disclosureTriangleRight());

    PLNSOutlineView loose;
    EXPECT_FALSE(loose.disclosureButtonImages(&right, &down));
    EXPECT_FALSE(loose.defaultTextColor().isValid());   // no supplier and no theme yet
}

TEST(PLNSOutlineView, ReturnAlwaysBecomesAKeyMessage)
{
    Fixture f;
    Counter* counter = new Counter;
    // Owns the counter; the raw pointer stays usable for reading and for removal as long as this
    // lives.
    auto log = std::shared_ptr<Counter>(counter);
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Key/Return", true);
    node->addDelegate(log);
    for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(type, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(f.outline, &e);
    }
    // One message for the press and one for the release.
    EXPECT_EQ(counter->count, 2);
    node->removeDelegate(counter);
}

// A row whose cell is a widget shows only that widget: the model's text is not drawn under it.
TEST(PLNSOutlineView, ACellViewHidesTheTextUnderIt)
{
    Fixture f;
    f.outline->repaint();
    const QModelIndex leaf = f.model.index(1, 0);
    // Takes the pixel at the right edge, halfway down, as the ground and counts those that differ,
    // so the text must not reach that edge.
    const auto inkIn = [&](const QRect& r) {
        const QImage image = f.outline->viewport()->grab(r).toImage();
        const QColor ground = image.pixelColor(image.width() - 1, image.height() / 2);
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += image.pixelColor(x, y) != ground;
        return ink;
    };
    const QRect row = f.outline->visualRect(leaf);
    ASSERT_GT(inkIn(row), 0);   // the text, drawn by the view

    auto* cell = new QWidget;   // draws nothing of its own
    // The view takes ownership of the widget.
    f.outline->setIndexWidget(leaf, cell);
    PLWaitFor([&] { return cell->isVisible(); }, std::chrono::seconds(2));
    f.outline->repaint();
    EXPECT_EQ(inkIn(f.outline->visualRect(leaf)), 0);
    EXPECT_GT(inkIn(f.outline->visualRect(f.model.index(0, 0))), 0);   // a row without one keeps its text
}
