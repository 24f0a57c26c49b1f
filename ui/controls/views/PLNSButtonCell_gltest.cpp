/*
 * The tests check the cell by reading back pixels and colours in two settings: as the cell of a
 * PLNSButton on a Panel, and as the item delegate of table views. Panel supplies different colours
 * for labels and for tables, so the colour that arrives tells which part of the theme was read.
 * Button's drawn() paints the cell into an image whose coordinates equal the button's points, and
 * near, mix and pointsNear judge the pixels. Since a theme is read only when something is drawn or
 * a notification arrives, the tests grab or post before they ask for colours.
 */
#include "ui/controls/views/PLNSButton.h"
#include "ui/controls/views/PLNSButtonCell.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/FormatSupplier.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLWaitFor.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// A themed panel: its own background and label colour, and a table theme of other colours.
class Panel : public QWidget, public FormatSupplier {
public:
    // All four differ, so a cell that reads the wrong attribute is caught by its colour alone.
    QColor bg{77, 77, 77}, label{Qt::yellow}, fill{40, 40, 90}, tableText{Qt::cyan};
    QVariantMap textLabelAttribs() const override { return {{ThemeKeys::kFont, QFont()}, {ThemeKeys::kColor, label}}; }
    QColor bgColor() const override { return bg; }
    QColor bgColorAtPoint(const QPointF&) override { return bg; }
    QVariantMap tableAttribs() const override
    {
        return {{ThemeKeys::kFill, fill},
                {ThemeKeys::kTextAttribs, QVariantMap{{ThemeKeys::kFont, QFont()}, {ThemeKeys::kColor, tableText}}}};
    }
};

// Compares channel by channel and leaves alpha out.
bool near(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Expected result of painting one colour over another at an opacity. For 77 over 255 at 0.65 a
// channel becomes 50.05 + 89.25 = 139.3, rounded to 139.
QColor mix(const QColor& over, double alpha, const QColor& under)
{
    auto c = [&](int o, int u) { return int(std::lround(o * alpha + u * (1 - alpha))); };
    return QColor(c(over.red(), under.red()), c(over.green(), under.green()), c(over.blue(), under.blue()));
}

// The points of `img` within `rect` whose colour is near `color`.
QList<QPoint> pointsNear(const QImage& img, const QRect& rect, const QColor& color)
{
    QList<QPoint> out;
    // QRect's bottom() and right() are the last row and column inside it, hence <= in both loops.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (near(img.pixelColor(x, y), color, 8))
                out.append(QPoint(x, y));
    return out;
}

// The box of a regular check box with its image at the left of a frame at the origin: centred in
// the 17-point image area as high as the button (16), then one point right.
const QRectF kBox(3, 2, 13, 12);

// A check box button in the panel, drawn on the panel's background.
struct Button {
    // Must stay ahead of the button, whose initializer passes the panel as parent; the panel then
    // deletes the button.
    Panel panel;
    PLNSButton* button = new PLNSButton(QStringLiteral("Enable"), &panel);
    Button()
    {
        button->setTristate(true);
        // The height of 16 fixes kBox: y is (16 - 12) / 2 = 2, and x is (17 - 13) / 2 + 1 = 3.
        button->setGeometry(0, 0, 80, 16);
        panel.resize(100, 60);
        panel.show();
        PLWaitFor([&] { return button->isVisible(); }, std::chrono::seconds(5));
    }
    // Bypasses the button's own painting: copies its title, state and enabled flag to the cell,
    // then draws on an image already filled with the background, so that soft edges blend as they
    // would on the panel.
    QImage drawn()
    {
        QImage out(button->size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(panel.bg);
        QPainter p(&out);
        button->cell()->setTitle(button->text());
        // Translates Qt's check state into the cell's numbers: checked 1, partially checked -1,
        // unchecked 0.
        button->cell()->setState(button->checkState() == Qt::Checked ? 1 : button->checkState() == Qt::PartiallyChecked ? -1 : 0);
        button->cell()->setEnabled(button->isEnabled());
        button->cell()->drawWithFrame(p, button->rect(), button);
        return out;
    }
};

} // namespace

TEST(PLNSButtonCell, TheThemeComesFromLabelsInViewsAndFromTableAttributesInTables)
{
    Button b;
    PLNSButtonCell* cell = b.button->cell();
    // Has to come before the first grab, because drawing reads the theme and ends the stale state.
    EXPECT_TRUE(cell->needsColors());
    b.button->grab();
    EXPECT_FALSE(cell->needsColors());
    EXPECT_EQ(cell->bgColor(), b.panel.bg);
    EXPECT_EQ(cell->frameColor(), b.panel.label);
    const QGradientStops stops = cell->fillGradient();
    ASSERT_EQ(stops.size(), 3);
    // From 77 the outer stops are 92.4 and 61.6; the tolerance of 1 absorbs the rounding.
    EXPECT_TRUE(near(stops[0].second, QColor(92, 92, 92), 1));   // 1.2, 1, 0.8 of the background
    EXPECT_TRUE(near(stops[1].second, b.panel.bg, 1));
    EXPECT_TRUE(near(stops[2].second, QColor(62, 62, 62), 1));

    // A redraw notification reads the theme again at once.
    b.panel.label = Qt::green;
    NotificationCenter::defaultCenter().post(RedrawNotifications::kLabels);
    EXPECT_TRUE(PLWaitFor([&] { return cell->frameColor() == QColor(Qt::green); }, std::chrono::seconds(5)));

    // Inside a table the same kind of cell reads the table's fill and text colour.
    auto* table = new QTableView(&b.panel);
    auto* model = new QStandardItemModel(1, 1, table);
    model->setItem(0, 0, new QStandardItem());
    table->setModel(model);
    auto* tableCell = new PLNSButtonCell(table);
    // A view does not own its delegate; the cell is freed as a child of the table.
    table->setItemDelegate(tableCell);
    table->horizontalHeader()->hide();
    table->setGeometry(0, 20, 100, 40);
    table->show();
    // The condition never holds, so this waits the full 50 ms before the table is drawn.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
    table->grab();
    EXPECT_EQ(tableCell->controlView(), table);
    EXPECT_EQ(tableCell->bgColor(), b.panel.fill);
    EXPECT_EQ(tableCell->frameColor(), b.panel.tableText);

    // A fill-less theme clears the colours but keeps the last gradient.
    b.panel.bg = QColor();
    NotificationCenter::defaultCenter().post(RedrawNotifications::kLabels);
    EXPECT_TRUE(PLWaitFor([&] { return !cell->bgColor().isValid(); }, std::chrono::seconds(5)));
    // The stops still derive from the old background of 77, although the background colour is now
    // invalid.
    EXPECT_EQ(cell->fillGradient(), stops);

    // The copy is made without a parent, so the unique_ptr is its sole owner.
    std::unique_ptr<PLNSButtonCell> copy(cell->copy());
    EXPECT_EQ(copy->title(), "Enable");
    EXPECT_EQ(copy->description(), "<PLNSButtonCell Enable>");
    EXPECT_TRUE(copy->needsColors());
    EXPECT_FALSE(copy->bgColor().isValid());
}

TEST(PLNSButtonCell, TheMarkFollowsTheState)
{
    Button b;
    const QColor mark = b.panel.label;
    // Covers x 5 to 13 and y 4 to 11, which leaves the frame out: it has the mark's colour and
    // would be counted as part of it.
    const QRect inside = kBox.toRect().adjusted(2, 2, -2, -2);
    // Reaches past the box on every side, because the check mark may leave it.
    const QRect all(0, 0, 20, 16);

    b.button->setCheckState(Qt::Unchecked);
    QImage img = b.drawn();
    EXPECT_TRUE(pointsNear(img, inside, mark).isEmpty()) << "off: only the box";
    const QColor edge = img.pixelColor(3, 8);   // the box's left edge, half covered by its 1-point frame
    // Yellow has green 255 and blue 0 while the grey background has them equal, so a clear gap
    // between the two proves that the frame touches this pixel.
    EXPECT_GT(edge.green() - edge.blue(), 40) << "the box is framed in the label colour";

    b.button->setCheckState(Qt::PartiallyChecked);
    img = b.drawn();
    const QList<QPoint> dash = pointsNear(img, inside, mark);
    // Stops the test when no dash was found, as the loop below would then pass without checking a
    // point.
    ASSERT_GE(dash.size(), 6);
    // The box's middle is y = 2 + 6 = 8, the border between pixel rows 7 and 8, so a level line
    // centred there covers both.
    for (const QPoint& p : dash)
        EXPECT_TRUE(p.y() == 7 || p.y() == 8) << "the dash is level through the middle, not at " << p.y();
    EXPECT_EQ(img.pixelColor(9, 7), mark);

    b.button->setCheckState(Qt::Checked);
    img = b.drawn();
    bool aboveTheBox = false;
    // The limit is 2 - 1 = 1, so only a point in row 0 counts; row 1 is left as a margin for the
    // frame.
    for (const QPoint& p : pointsNear(img, all, mark))
        aboveTheBox = aboveTheBox || p.y() < int(kBox.top()) - 1;
    EXPECT_TRUE(aboveTheBox) << "the check mark reaches beyond the box's top";
    EXPECT_FALSE(pointsNear(img, inside, mark).isEmpty());

    // A radio button: a dot, nothing above the box.
    b.button->setButtonType(PLNSButtonCell::RadioButton);
    img = b.drawn();
    // The centre (9.5, 8) rounds to pixel (10, 8). The button is still checked from the step
    // before.
    EXPECT_EQ(img.pixelColor(kBox.center().toPoint()), mark);
    for (const QPoint& p : pointsNear(img, all, mark))
        EXPECT_GE(p.y(), int(kBox.top()) - 1);
}

TEST(PLNSButtonCell, ADisabledButtonIsVeiledInTheBackgroundColour)
{
    Button b;
    b.button->setCheckState(Qt::PartiallyChecked);
    const QPoint onDash(9, 7);
    // Goes through the button's own painting, unlike drawn(). The assertion below also confirms
    // that the chosen pixel lies on the dash in this image.
    const QImage enabled = b.button->grab().toImage();
    ASSERT_EQ(enabled.pixelColor(onDash), b.panel.label);
    b.button->setEnabled(false);
    const QImage disabled = b.button->grab().toImage();
    // Grey 77 at 65 % over yellow gives (139, 139, 50).
    const QColor want = mix(b.panel.bg, 0.65, b.panel.label);
    EXPECT_TRUE(near(disabled.pixelColor(onDash), want)) << disabled.pixelColor(onDash).name().toStdString() << " vs "
                                                          << want.name().toStdString();
}

TEST(PLNSButtonCell, ATemplateImageIsDrawnAsTheImage)
{
    Button b;
    QImage glyph(8, 8, QImage::Format_ARGB32_Premultiplied);
    // Black, so that a yellow pixel can come only from colouring the image, not from the image
    // itself.
    glyph.fill(Qt::black);
    PLNSButtonCell* cell = b.button->cell();
    cell->setImagePosition(PLNSButtonCell::ImageOnly);
    cell->setImage(glyph, true);
    b.button->setCheckState(Qt::Checked);
    QImage img = b.drawn();
    // The middle of the 80 x 16 button; an 8 x 8 image centred here spans x 36 to 43 and y 4 to
    // 11.
    const QPoint centre(40, 8);
    EXPECT_EQ(img.pixelColor(centre), b.panel.label);   // the image, in the theme's text colour
    EXPECT_TRUE(pointsNear(img, QRect(0, 0, 30, 16), b.panel.label).isEmpty()) << "no box";

    cell->setImage(glyph, false);   // any other image: a check box in its place
    img = b.drawn();
    EXPECT_FALSE(pointsNear(img, QRect(30, 0, 20, 16), b.panel.label).isEmpty());
    // This is (43, 11), the corner pixel that the 8 x 8 image would have filled.
    EXPECT_NE(img.pixelColor(centre + QPoint(3, 3)), b.panel.label);
}

TEST(PLNSButtonCell, AClickInATableTogglesEditableRows)
{
    Panel panel;
    auto* table = new QTableView(&panel);
    auto* model = new QStandardItemModel(4, 1, table);
    auto* checkable = new QStandardItem();
    // Gives the item a value in Qt::CheckStateRole, so row 0 is read and written there; the other
    // rows have only a number in Qt::EditRole.
    checkable->setCheckable(true);
    checkable->setCheckState(Qt::Unchecked);
    model->setItem(0, 0, checkable);
    model->setItem(1, 0, new QStandardItem());
    model->item(1)->setData(-1, Qt::EditRole);   // mixed, as a number
    auto* locked = new QStandardItem();
    locked->setData(0, Qt::EditRole);
    // The item stays enabled, so this row tests the missing edit flag alone, as row 3 tests the
    // disabled one.
    locked->setEditable(false);
    model->setItem(2, 0, locked);
    auto* disabled = new QStandardItem();
    disabled->setData(0, Qt::EditRole);
    disabled->setEnabled(false);
    model->setItem(3, 0, disabled);
    table->setModel(model);
    table->setItemDelegate(new PLNSButtonCell(table));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // Four rows of 18 take 72 of the table's 100 points, so each row can be clicked without
    // scrolling.
    table->verticalHeader()->setDefaultSectionSize(18);
    table->setGeometry(0, 0, 120, 100);
    panel.resize(140, 120);
    panel.show();
    PLWaitFor([&] { return table->isVisible(); }, std::chrono::seconds(5));

    // Sends press and release straight to the viewport, where an item view receives its mouse
    // events. Sent this way, two quick clicks on a row do not turn into a double-click event.
    auto click = [&](int row) {
        const QPointF at = table->visualRect(model->index(row, 0)).center();
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, table->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(table->viewport(), &e);
        }
    };
    // The order matters, since each click starts from the state the last one left: row 1 goes from
    // -1 to 1 and then to 0.
    const struct {
        int row, role;
        QVariant after;
    } cases[] = {
        {0, Qt::CheckStateRole, int(Qt::Checked)},
        {0, Qt::CheckStateRole, int(Qt::Unchecked)},
        {1, Qt::EditRole, 1},   // mixed goes on
        {1, Qt::EditRole, 0},
        {2, Qt::EditRole, 0},   // not editable: unchanged
        {3, Qt::EditRole, 0},   // disabled: unchanged
    };
    for (const auto& c : cases) {
        click(c.row);
        EXPECT_EQ(model->index(c.row, 0).data(c.role).toInt(), c.after.toInt()) << "row " << c.row;
    }
}

TEST(PLNSButtonCell, OneCellInTwoViewsKeepsAThemeForEachAndLeavesThemWhenDeleted)
{
    Panel left, right;
    right.fill = QColor(90, 20, 20);
    // Has no parent because two views share it; the test deletes it by hand.
    auto* cell = new PLNSButtonCell;
    QTableView* views[2] = {new QTableView(&left), new QTableView(&right)};
    for (QTableView* v : views) {
        auto* model = new QStandardItemModel(1, 1, v);
        model->setItem(0, 0, new QStandardItem());
        v->setModel(model);
        v->setItemDelegate(cell);
        v->horizontalHeader()->hide();
        v->setGeometry(0, 0, 80, 40);
        v->window()->resize(100, 60);
        v->window()->show();
    }
    PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
    // The second round comes back to a view after the other was drawn, which shows that neither
    // theme displaces the other.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 2; ++i) {
            views[i]->grab();
            EXPECT_EQ(cell->controlView(), views[i]);
            EXPECT_EQ(cell->bgColor(), i == 0 ? left.fill : right.fill);
            EXPECT_FALSE(cell->needsColors()) << "read once per view, not again at every switch";
        }
    }
    // Both views let go of the cell before it is deleted, so that their later drawing does not go
    // through it.
    for (QTableView* v : views)
        v->setItemDelegate(nullptr);
    delete cell;
    // The views outlive the cell: a theme change reaches nothing of it.
    NotificationCenter::defaultCenter().post(RedrawNotifications::kTables);
    PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
    for (QTableView* v : views)
        v->grab();
}
