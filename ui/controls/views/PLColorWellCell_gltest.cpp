/*
 * Checks the swatch cell by painting it into small images and reading single pixels, and by
 * sending mouse events to a real table. The drawing tests call drawWithFrame directly on a
 * background of a known colour, so a pixel still showing that colour was not painted. A panel
 * acting as format supplier provides the theme's fill wherever a test passes a view inside it. The
 * click test goes through the view instead, with the cell installed as its delegate.
 */
#include "ui/controls/views/PLColorWellCell.h"
#include "ui/controls/theme/FormatSupplier.h"

#include "platform/testing/PLWaitFor.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QColor kFill(30, 30, 80);
const QColor kUnder(200, 200, 200);   // what lies under the cell

// Tables are made children of this panel so that the supplier lookup starting at the table arrives
// here. Its fill differs from kUnder, which lets a pixel tell "theme fill" from "nothing drawn".
class Panel : public QWidget, public FormatSupplier {
public:
    QVariantMap textLabelAttribs() const override { return {}; }
    QColor bgColor() const override { return Qt::darkGray; }
    QColor bgColorAtPoint(const QPointF&) override { return bgColor(); }
    QVariantMap tableAttribs() const override { return {{ThemeKeys::kFill, kFill}}; }
};

// A null view means no supplier, and the default index makes the cell use its own colours. The
// painter ends before the caller reads the pixels, as it is local to this function.
QImage drawWell(const PLColorWellCell& cell, const QSize& size, const QWidget* view, const QModelIndex& index = {})
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(kUnder);
    QPainter p(&out);
    cell.drawWithFrame(p, QRectF(QPointF(), size), view, index);
    return out;
}

} // namespace

TEST(PLColorWellCell, WithoutColoursTheFrameAndTriangleAreBlack)
{
    PLColorWellCell cell;
    cell.setActionMode(1);
    // White under the triangle and inside the frame makes the black defaults visible.
    cell.setRepresentedObject(Qt::white);
    const QImage img = drawWell(cell, QSize(40, 21), nullptr);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));     // frame
    // The cell is 21 high and the swatch 20, so row 19 holds the bottom edge of the frame.
    EXPECT_EQ(img.pixelColor(39, 19), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(5, 10), QColor(Qt::black));    // the triangle's base, inset by 4
    // The triangle's upper edge runs from (4, 4) to (36, 10) and is near y = 8.9 at x = 30, so y =
    // 5 lies above it.
    EXPECT_EQ(img.pixelColor(30, 5), QColor(Qt::white));    // beside the triangle's tip: the colour
    EXPECT_EQ(img.pixelColor(20, 20), kUnder);              // the frame is one point lower than the cell

    cell.setFrameColor(Qt::red);
    cell.setActionColor(Qt::green);
    const QImage coloured = drawWell(cell, QSize(40, 21), nullptr);
    EXPECT_EQ(coloured.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(coloured.pixelColor(5, 10), QColor(Qt::green));
    // An invalid colour is stored as such; it is the drawing that turns it into black.
    cell.setFrameColor(QColor());
    EXPECT_FALSE(cell.frameColor().isValid());
}

TEST(PLColorWellCell, ASquaredWellIsAFittedSquareWithTheThreeBands)
{
    PLColorWellCell cell;
    cell.setSquared(true);
    // 40 by 21 loses one point of height, so the side is min(40, 20) = 20 and the square is
    // centred with 10 points on either side.
    EXPECT_EQ(cell.swatchRectForCellFrame(QRectF(0, 0, 40, 21)), QRectF(10, 0, 20, 20));
    // Here the width is the limit: the side is 12, and the remaining 29 - 12 = 17 points of height
    // are halved, which gives y = 8.5.
    EXPECT_EQ(cell.swatchRectForCellFrame(QRectF(0, 0, 12, 30)), QRectF(0, 8.5, 12, 12));

    // A middle grey leaves room for both a lighter and a darker band to show.
    cell.setObjectValue(QColor(100, 100, 100));
    const QImage img = drawWell(cell, QSize(40, 21), nullptr);
    EXPECT_EQ(img.pixelColor(9, 10), kUnder);                 // left of the square
    EXPECT_EQ(img.pixelColor(10, 10), QColor(Qt::black));     // its frame
    EXPECT_EQ(img.pixelColor(29, 10), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(30, 10), kUnder);
    // Bands of int(0.2 x 18) = 3 inside the 1-point inset: lighter on top, darker below.
    EXPECT_EQ(img.pixelColor(20, 10), QColor(100, 100, 100));
    // The inset area covers y from 1 to 19, so with bands of 3 points row 2 falls in the top one
    // and row 17 in the bottom one.
    EXPECT_GT(img.pixelColor(20, 2).red(), 100);
    EXPECT_LT(img.pixelColor(20, 17).red(), 100);

    // No colour at all: the bands are white.
    cell.setObjectValue(QColor());
    // White differs from kUnder, so this also proves that the bands were painted.
    EXPECT_EQ(drawWell(cell, QSize(40, 21), nullptr).pixelColor(20, 10), QColor(Qt::white));
}

// Walks the colour sources from the weakest case up, then the row's own frame colour, and finally
// what a copy takes over. The model is never set on the table: the index is passed by hand, and
// the table serves just as the view from which the supplier is found.
TEST(PLColorWellCell, TheRowsRepresentedObjectComesBeforeItsValueAndTheFillIsTheThemes)
{
    Panel panel;
    auto* table = new QTableView(&panel);
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem());
    const QModelIndex index = model.index(0, 0);

    PLColorWellCell cell;
    // No colour: the theme's fill shows inside the frame.
    EXPECT_EQ(drawWell(cell, QSize(40, 21), table, index).pixelColor(20, 10), kFill);
    EXPECT_EQ(drawWell(cell, QSize(40, 21), nullptr, index).pixelColor(20, 10), kUnder);   // no supplier

    // Each case names the row's represented object, the row's value, the cell's represented object
    // and the colour expected at the centre of the swatch.
    const struct {
        QVariant represented, value;
        QColor cellRepresented, shown;
    } cases[] = {
        {QVariant(), QColor(Qt::blue), QColor(), Qt::blue},
        {QColor(Qt::red), QColor(Qt::blue), QColor(), Qt::red},
        {QVariant(), QColor(Qt::blue), QColor(Qt::green), Qt::green},   // the cell's own represented object
        {QVariant(), QStringLiteral("red"), QColor(), kFill},           // a value that is not a colour
    };
    // All three sources are set again in every round, so no colour is left over from the case
    // before. An invalid QVariant stands for a row without a represented object.
    for (const auto& c : cases) {
        model.setData(index, c.represented, PLColorWellCell::RepresentedObjectRole);
        model.setData(index, c.value, Qt::EditRole);
        cell.setRepresentedObject(c.cellRepresented);
        EXPECT_EQ(drawWell(cell, QSize(40, 21), table, index).pixelColor(20, 10), c.shown) << c.shown.name().toStdString();
    }
    // The cell has no frame colour of its own here, so without this role the corner would be
    // black.
    model.setData(index, QColor(Qt::magenta), PLColorWellCell::FrameColorRole);
    EXPECT_EQ(drawWell(cell, QSize(40, 21), table, index).pixelColor(0, 0), QColor(Qt::magenta));

    cell.setRepresentedObject(Qt::green);
    cell.setObjectValue(Qt::blue);
    cell.setSquared(true);
    cell.setActionMode(1);
    cell.setActionColor(Qt::yellow);
    // The copy is made without a parent, so the unique_ptr is its sole owner.
    std::unique_ptr<PLColorWellCell> copy(cell.copy());
    EXPECT_TRUE(copy->squared());
    EXPECT_EQ(copy->actionMode(), 1);
    EXPECT_EQ(copy->actionColor(), QColor(Qt::yellow));
    EXPECT_EQ(copy->representedObject(), QColor(Qt::green));
    EXPECT_EQ(copy->objectValue(), QColor(Qt::blue));
}

TEST(PLColorWellCell, AClickSendsTheActionWithTheClickedCell)
{
    Panel panel;
    auto* table = new QTableView(&panel);
    auto* model = new QStandardItemModel(2, 1, table);
    model->setItem(0, 0, new QStandardItem());
    model->setItem(1, 0, new QStandardItem());
    table->setModel(model);
    // setItemDelegate does not take ownership; the parent given here is what frees the cell.
    auto* cell = new PLColorWellCell(table);
    table->setItemDelegate(cell);
    table->horizontalHeader()->hide();
    table->setGeometry(0, 0, 120, 80);
    panel.resize(140, 100);
    panel.show();
    PLWaitFor([&] { return table->isVisible(); }, std::chrono::seconds(5));
    QList<int> rows;
    cell->setAction([&](const QModelIndex& clicked) { rows.append(clicked.row()); });

    auto mouse = [&](QEvent::Type type, int row) {
        // The position comes from the table's layout in viewport coordinates, hence the wait for a
        // visible table before the first event.
        const QPointF at = table->visualRect(model->index(row, 0)).center();
        // The buttons argument is the state after the event: held on a press, none on a release.
        QMouseEvent e(type, at, table->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table->viewport(), &e);
    };
    // The press alone must not run the action; the release completes the click.
    mouse(QEvent::MouseButtonPress, 1);
    EXPECT_TRUE(rows.isEmpty());
    mouse(QEvent::MouseButtonRelease, 1);
    EXPECT_EQ(rows, QList<int>{1});
    // The list must still hold its single entry from the first click.
    mouse(QEvent::MouseButtonPress, 0);
    mouse(QEvent::MouseButtonRelease, 1);   // released elsewhere: no click
    EXPECT_EQ(rows, QList<int>{1});
}
