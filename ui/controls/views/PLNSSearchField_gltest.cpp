/*
 * Checks the search field and its cell through grabbed pictures, computed rectangles and a
 * synthetic click. Fixture themes a supplier window and puts a 200 by 22 field in it, the size
 * behind the expected numbers. The tests ask the cell where the glass, triangle and disc lie and
 * count the pixels near a theme colour there. Grabbing paints the field, which also reads the
 * theme, so a test calls redrawNotification() itself when it needs the colours earlier or changes
 * them.
 */
#include "ui/controls/views/PLNSSearchField.h"
#include "ui/controls/views/TextFieldsTestSupport.h"

#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The four colours lie far apart, so a part painted in the wrong one is told apart. Label text and
// table text differ because the table's must win.
const QColor kText(200, 210, 220);
const QColor kTableText(250, 250, 60);
const QColor kSelection(255, 0, 255);
const QColor kFill(20, 40, 160);

// How many pixels of the rectangle are near the colour.
int countNear(const QImage& image, const QRectF& r, const QColor& color)
{
    int n = 0;
    // Rounded outward, then clipped to the image so that no pixel outside it is read. QRect's
    // right() and bottom() are inclusive, hence the <= in the loops.
    const QRect box = r.toAlignedRect().intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += nearColor(image.pixelColor(x, y), color) ? 1 : 0;
    return n;
}

struct Fixture {
    Fixture()
    {
        window.setTheme(kText, kTableText, kSelection, kFill);
        window.resize(260, 60);
        field = new PLNSSearchField(&window);
        field->setGeometry(10, 10, 200, 22);
    }
    QImage picture() { return field->grab().toImage(); }
    TestSupplier window;
    PLNSSearchField* field = nullptr;
};

} // namespace

TEST(PLNSSearchField, TheCancelDiscShowsOnlyWithText)
{
    Fixture f;
    const QRectF frame(f.field->rect());
    const QRectF disc = PLNSSearchFieldCell::cancelDiscRect(frame);
    EXPECT_TRUE(frame.contains(disc));
    EXPECT_TRUE(QRectF(f.field->cancelButtonBounds()).contains(disc));

    QImage empty = f.picture();
    // With the disc at (180, 2, 16, 16) this is (185, 10): inside the disc, yet left of the cross,
    // which passes through the centre at x = 188.
    const QPoint quarter = (disc.topLeft() + QPointF(disc.width() * 0.3, disc.height() * 0.5)).toPoint();
    EXPECT_TRUE(nearColor(empty.pixelColor(quarter), kFill)) << empty.pixelColor(quarter).name().toStdString();
    EXPECT_EQ(countNear(empty, disc, kTableText), 0);

    f.field->setStringValue(QStringLiteral("a"));
    QImage one = f.picture();
    // The disc in the text colour, its cross (through the middle) in the fill.
    EXPECT_TRUE(nearColor(one.pixelColor(quarter), kTableText)) << one.pixelColor(quarter).name().toStdString();
    const QPoint middle = disc.center().toPoint();
    EXPECT_TRUE(nearColor(one.pixelColor(middle), kFill)) << one.pixelColor(middle).name().toStdString();
    // A third of the 16 by 16 square is 85 pixels. The full circle covers about 201, which leaves
    // room for the cross and the smoothed edges.
    EXPECT_GT(countNear(one, disc, kTableText), int(disc.width() * disc.height() / 3));

    // Clicking the disc empties the field and sends the action.
    int actions = 0;
    f.field->setAction([&](PLNSTextField*) { ++actions; });
    // The press handler looks at the cancel button only while the field holds text.
    f.field->setText(QStringLiteral("abc"));
    QMouseEvent press(QEvent::MouseButtonPress, disc.center(), f.field->mapToGlobal(disc.center()), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.field, &press);
    EXPECT_EQ(f.field->stringValue(), QStringLiteral(""));
    // Exactly one: emptying the field must not send a second action beside the handler's own.
    EXPECT_EQ(actions, 1);
}

TEST(PLNSSearchField, ASearchMenuAddsTheTriangleAndWidensTheGlassFill)
{
    Fixture f;
    const QRectF frame(f.field->rect());
    const QRectF glass = PLNSSearchFieldCell::glassRect(frame);
    EXPECT_EQ(glass, QRectF(6, 3, 16, 16));   // 22 high: inset 1, square, inset 2, 3 to the right
    EXPECT_EQ(PLNSSearchFieldCell::glassFillRect(frame, true).width(), PLNSSearchFieldCell::glassFillRect(frame, false).width() + 8);

    const QRectF triangle = f.field->cell().triangleRect(frame);
    EXPECT_EQ(triangle.left(), glass.right());
    QImage without = f.picture();
    EXPECT_EQ(countNear(without, triangle, kTableText), 0);
    // The threshold is low because the glass covers just part of its square.
    EXPECT_GT(countNear(without, glass, kTableText), 10);   // the tinted glass

    // Destroyed before f, whose field holds it through a QPointer and so does not keep a dangling
    // menu.
    QMenu menu;
    menu.addAction(QStringLiteral("All"));
    f.field->setSearchMenuTemplate(&menu);
    QImage with = f.picture();
    EXPECT_GT(countNear(with, triangle, kTableText), 6);
    // The widened fill ends at 6 + 16 + 8 = 30, and the margin adds 2, so text starts clear of the
    // triangle.
    EXPECT_GT(f.field->textMargins().left(), PLNSSearchFieldCell::glassFillRect(frame, true).right());
}

TEST(PLNSSearchField, ATextColourChangeRetintsTheArtwork)
{
    Fixture f;
    f.field->redrawNotification();
    EXPECT_EQ(f.field->palette().color(QPalette::Text), kTableText);
    // Both roles take the table text colour, not the label colour that was applied before it.
    EXPECT_EQ(f.field->palette().color(QPalette::PlaceholderText), kTableText);
    EXPECT_EQ(f.field->cell().fillColor(), kFill);
    const QRectF glass = PLNSSearchFieldCell::glassRect(QRectF(f.field->rect()));
    EXPECT_GT(countNear(f.picture(), glass, kTableText), 10);

    const QColor green(40, 250, 40);
    f.window.setTheme(kText, green, kSelection, kFill);
    f.field->redrawNotification();
    const QImage after = f.picture();
    // No pixel of the old colour may remain, which shows that the tint was made afresh.
    EXPECT_EQ(countNear(after, glass, kTableText), 0);
    EXPECT_GT(countNear(after, glass, green), 10);
}

TEST(PLNSSearchField, TheRingHugsTheCapsule)
{
    Fixture f;
    EXPECT_EQ(f.field->focusRingCornerRadius(), 11);
    ASSERT_TRUE(showActive(f.window));
    f.field->setFocus();
    // The ring belongs to the focused state, so the window must be active and the focus flag set
    // before the layer is read.
    ASSERT_TRUE(waitUntil([&] { return f.field->hasFocusFlag(); }));
    FocusRingLayer* ring = f.field->focusRingLayer();
    EXPECT_EQ(ring->strokeColor, kSelection);
    // On the field's outline, not grown; the corners round to a capsule.
    EXPECT_EQ(ring->path.boundingRect(), QRectF(10, 10, 200, 22));
    // The left cap has its centre at (21, 21) and a radius of 11. This point is about 14.8 away,
    // outside the rounded corner though inside the bounding rectangle.
    EXPECT_FALSE(ring->path.contains(QPointF(10.5, 10.5)));
    EXPECT_TRUE(ring->path.contains(QPointF(21, 21)));
}

TEST(PLNSSearchFieldCell, ACopyStartsWithoutColoursAndReadsThemAtItsFirstDrawing)
{
    Fixture f;
    f.field->redrawNotification();
    ASSERT_EQ(f.field->cell().fillColor(), kFill);
    PLNSSearchFieldCell copy(f.field->cell());
    EXPECT_TRUE(copy.needsColors());
    EXPECT_FALSE(copy.fillColor().isValid());
    EXPECT_TRUE(copy.magnifyingGlass().isNull());
    QImage target(200, 22, QImage::Format_ARGB32_Premultiplied);
    // Starts transparent, so the fill found later at the centre can only come from the copy's
    // drawing.
    target.fill(Qt::transparent);
    QPainter p(&target);
    copy.drawInteriorBackground(p, QRectF(0, 0, 200, 22));
    p.end();
    EXPECT_FALSE(copy.needsColors());
    EXPECT_EQ(copy.fillColor(), kFill);
    EXPECT_EQ(copy.frameColor(), QColor(90, 90, 90));
    EXPECT_TRUE(nearColor(target.pixelColor(100, 11), kFill, 2));

    // No table attributes, or no control view: the colours stay stale.
    f.window.table.clear();
    // This cell has a view and a supplier but meets an empty table; the one below has no view at
    // all. Together they take both early returns of redrawNotification().
    PLNSSearchFieldCell stale(f.field);
    stale.redrawNotification();
    EXPECT_TRUE(stale.needsColors());
    PLNSSearchFieldCell alone;
    alone.redrawNotification();
    EXPECT_TRUE(alone.needsColors());
}
