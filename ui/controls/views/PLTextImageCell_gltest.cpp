/*
 * Checks the cell both by its answers and by the pixels it paints. Drawing tests render one cell
 * into a 100 x 20 image; click and editor tests use a real table inside a panel that supplies
 * theme colours, and send mouse events to the table's viewport. Since image actions arrive through
 * the main loop, those tests wait before they count calls, also where they expect none.
 */
#include "ui/controls/views/PLTextImageCell.h"
#include "ui/controls/theme/FormatSupplier.h"

#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Opaque, because the cell draws its image source-atop and would leave no mark on a clear surface.
const QColor kBackground(60, 60, 60);

// A panel that supplies label and table text colours of its own.
class Panel : public QWidget, public FormatSupplier {
public:
    // Yellow for labels and cyan for table text: the colours differ so that the editor test can
    // tell which of the two was used.
    QVariantMap textLabelAttribs() const override { return {{ThemeKeys::kFont, QFont()}, {ThemeKeys::kColor, QColor(Qt::yellow)}}; }
    QColor bgColor() const override { return Qt::darkBlue; }
    QColor bgColorAtPoint(const QPointF&) override { return bgColor(); }
    QVariantMap tableAttribs() const override
    {
        return {{ThemeKeys::kTextAttribs, QVariantMap{{ThemeKeys::kFont, QFont()}, {ThemeKeys::kColor, QColor(Qt::cyan)}}}};
    }
};

// 16 x 16: the top half opaque white, the bottom half clear (shows which way up it is drawn).
QImage halfImage()
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the clear half must be filled explicitly.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.fillRect(0, 0, 16, 8, Qt::white);
    return img;
}

// One cell drawn on an opaque background, 100 x 20, for the model's first item.
QImage drawCell(const QStyledItemDelegate& cell, const QModelIndex& index)
{
    QImage out(100, 20, QImage::Format_ARGB32_Premultiplied);
    out.fill(kBackground);
    QPainter p(&out);
    QStyleOptionViewItem opt;
    opt.rect = QRect(0, 0, 100, 20);
    opt.state = QStyle::State_Enabled;
    opt.palette = QApplication::palette();
    opt.font = QApplication::font();
    cell.paint(&p, opt, index);
    return out;
}

// With a null parent the caller owns the model, and the tests that pass none wrap it in a
// unique_ptr.
QStandardItemModel* textModel(QObject* parent, const QString& text = QString())
{
    auto* model = new QStandardItemModel(1, 1, parent);
    model->setItem(0, 0, new QStandardItem(text));
    return model;
}

// A table of one row and one 150-point column of the cell, shown.
struct Table {
    // Root of the ownership chain: the view is a child of the panel, and the cell and model are
    // children of the view, so destroying the panel destroys them all.
    Panel panel;
    QTableView* view = new QTableView(&panel);
    PLTextImageCell* cell = new PLTextImageCell(view);
    Table()
    {
        view->setModel(textModel(view, QStringLiteral("path")));
        view->setItemDelegate(cell);
        // These are the two triggers by which a click could open an editor, so the test can show
        // that an image click opens none.
        view->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked);
        view->horizontalHeader()->hide();
        view->verticalHeader()->hide();
        view->verticalHeader()->setDefaultSectionSize(20);
        view->setColumnWidth(0, 150);
        view->setGeometry(0, 0, 200, 60);
        panel.resize(220, 80);
        panel.show();
        PLWaitFor([&] { return view->isVisible(); }, std::chrono::seconds(5));
        cell->setImage(halfImage());
    }
    void mouse(QEvent::Type type, QPointF at)
    {
        // The button that changed is the left one for every event, but the set of held buttons is
        // empty on a release, as in real Qt events.
        QMouseEvent e(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // Delivered synchronously: the view and the cell have handled the event when this returns,
        // while a queued image action has not run yet.
        QCoreApplication::sendEvent(view->viewport(), &e);
    }
    void click(QPointF at)
    {
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
    }
    // In viewport coordinates, the same ones the mouse helpers take.
    QRectF cellFrame() const { return view->visualRect(view->model()->index(0, 0)); }
};

} // namespace

TEST(PLTextImageCell, WithoutAnImageItDrawsAsThePlainTextCell)
{
    auto* model = textModel(nullptr, QStringLiteral("clip.mov"));
    std::unique_ptr<QStandardItemModel> owner(model);
    PLTextImageCell cell;
    EXPECT_EQ(cell.imageDstRectForCellFrame(QRectF(0, 0, 100, 20)), QRectF());
    EXPECT_EQ(cell.imageDstRectForCellFrame(QRectF(0, 0, 100, 20), model->index(0, 0)), QRectF());
    QStyledItemDelegate plain;
    // QImage compares pixel contents, so the two drawings must match exactly.
    EXPECT_EQ(drawCell(cell, model->index(0, 0)), drawCell(plain, model->index(0, 0)));

    auto created = std::unique_ptr<PLTextImageCell>(PLTextImageCell::create());
    EXPECT_EQ(created->placeholderString(), "asdf");
    EXPECT_TRUE(created->isEditable());
    EXPECT_TRUE(created->tintsImages());
}

TEST(PLTextImageCell, TheImageSitsAtTheRightEdgeAndTop)
{
    PLTextImageCell cell;
    cell.setImage(halfImage());
    EXPECT_EQ(cell.imageSrcRect(), QRectF(0, 0, 16, 16));
    const struct {
        // The smaller ratio of frame to source decides the scale. In the second case that is 12 /
        // 16, giving 12 x 12 at x = 10 + 100 - 12 = 98; in the third 8 / 16 gives 8 x 8, which
        // stays at the top of the 30-high frame instead of being centred.
        QRectF frame, expected;
    } cases[] = {
        {QRectF(0, 0, 100, 20), QRectF(80, 0, 20, 20)},     // scaled up to the frame's height
        {QRectF(10, 5, 100, 12), QRectF(98, 5, 12, 12)},    // scaled down, right and top kept
        {QRectF(0, 0, 8, 30), QRectF(0, 0, 8, 8)},          // narrower than tall: within the frame
    };
    for (const auto& c : cases)
        EXPECT_EQ(cell.imageDstRectForCellFrame(c.frame), c.expected) << c.frame.width() << "x" << c.frame.height();
    // Half the height makes the source twice as wide as tall: 16 x 8 scales by 20 / 8 = 2.5 to 40
    // x 20, so it starts at x = 100 - 40 = 60.
    cell.setImageSrcRect(QRectF(0, 0, 16, 8));
    EXPECT_EQ(cell.imageDstRectForCellFrame(QRectF(0, 0, 100, 20)), QRectF(60, 0, 40, 20));
}

TEST(PLTextImageCell, TheTintFollowsTheTextColour)
{
    auto* model = textModel(nullptr);
    std::unique_ptr<QStandardItemModel> owner(model);
    const QModelIndex index = model->index(0, 0);
    // The image covers x 80 to 100 and y 0 to 20 of the drawing, and its white half ends at y = 8
    // * 20 / 16 = 10. Both points keep well away from that edge, where smooth scaling blends the
    // halves.
    const QPoint top(90, 4), bottom(90, 16);   // in the image's upper and lower halves

    PLTextImageCell cell;
    cell.setImage(halfImage());
    EXPECT_TRUE(cell.tintedImage().isNull());   // no colour yet
    QImage out = drawCell(cell, index);
    EXPECT_EQ(out.pixelColor(top), QColor(Qt::white));   // the plain image, upright
    EXPECT_EQ(out.pixelColor(bottom), kBackground);

    cell.setTextColor(Qt::red);
    ASSERT_FALSE(cell.tintedImage().isNull());
    EXPECT_EQ(drawCell(cell, index).pixelColor(top), QColor(Qt::red));
    cell.setTextColor(Qt::green);
    EXPECT_EQ(drawCell(cell, index).pixelColor(top), QColor(Qt::green));

    // Only the drawing changes; the tinted image is kept, so tinting can be switched on again
    // without setting the colour anew.
    cell.setTintsImages(false);
    EXPECT_EQ(drawCell(cell, index).pixelColor(top), QColor(Qt::white));
    cell.setTintsImages(true);

    // The row's own colour tints too; its own image replaces the cell's, a null one shows none.
    model->item(0)->setForeground(QColor(Qt::blue));
    EXPECT_EQ(drawCell(cell, index).pixelColor(top), QColor(Qt::blue));
    // A null QImage still makes a valid QVariant, which is how the row says "no image" rather than
    // falling back to the cell's own.
    model->item(0)->setData(QImage(), Qt::DecorationRole);
    EXPECT_EQ(cell.imageDstRectForCellFrame(QRectF(0, 0, 100, 20), index), QRectF());
    EXPECT_EQ(drawCell(cell, index).pixelColor(top), kBackground);

    cell.setImage(QImage());
    EXPECT_TRUE(cell.tintedImage().isNull());
    // The null third argument makes the setter build the tint itself from the two values before
    // it.
    cell.setTextColor(Qt::red, halfImage(), QImage());
    EXPECT_FALSE(cell.tintedImage().isNull());
    // Read in the unscaled 16 x 16 tint, where (2, 2) lies in the opaque top half.
    EXPECT_EQ(cell.tintedImage().pixelColor(2, 2), QColor(Qt::red));
}

TEST(PLTextImageCell, ACopyKeepsItsStateAndStaysEditable)
{
    QObject target;
    int calls = 0;
    PLTextImageCell cell;
    // Set to the opposite of what the copy must report, since a copy does not take over this
    // state.
    cell.setEditable(false);
    cell.setTintsImages(false);
    cell.setImage(halfImage());
    cell.setTextColor(Qt::red);
    // Must come after setImage, which resets the source rectangle to the whole image.
    cell.setImageSrcRect(QRectF(0, 0, 16, 8));
    cell.setImageTarget(&target);
    cell.setImageAction([&](const PLTextImageCell::ImageClick&) { ++calls; });
    cell.setControlSize(PLControlSize::Mini);
    cell.setPlaceholderString("Source");

    std::unique_ptr<PLTextImageCell> copy(cell.copy());
    EXPECT_TRUE(copy->isEditable());
    EXPECT_FALSE(copy->tintsImages());
    EXPECT_EQ(copy->imageTarget(), &target);
    ASSERT_TRUE(copy->imageAction());
    // Calls the copied action directly, without a click or the main loop; the count goes up
    // because the copy's function still refers to the same local counter.
    copy->imageAction()({});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(copy->image(), cell.image());
    EXPECT_EQ(copy->tintedImage(), cell.tintedImage());
    EXPECT_EQ(copy->imageSrcRect(), QRectF(0, 0, 16, 8));
    EXPECT_EQ(copy->textColor(), QColor(Qt::red));
    EXPECT_EQ(copy->controlSize(), PLControlSize::Mini);
    EXPECT_EQ(copy->placeholderString(), "Source");
}

TEST(PLTextImageCell, OnlyAClickOnTheImageSendsTheImageAction)
{
    Table t;
    int calls = 0;
    PLTextImageCell::ImageClick got;
    t.cell->setImageAction([&](const PLTextImageCell::ImageClick& click) {
        ++calls;
        got = click;
    });
    // The model has no decoration, so the cell's own image rectangle is also the row's.
    const QRectF image = t.cell->imageDstRectForCellFrame(t.cellFrame());
    ASSERT_FALSE(image.isEmpty());

    // Besides sending no action, this click selects the row, which the check for an unwanted edit
    // further down depends on.
    t.click(QPointF(t.cellFrame().left() + 10, image.center().y()));   // the text
    // A condition that never holds uses up the full time, giving a wrongly queued action the
    // chance to arrive.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(t.view->selectionModel()->isSelected(t.view->model()->index(0, 0)));

    t.mouse(QEvent::MouseButtonPress, image.center());
    PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(calls, 0);   // not before the release
    t.mouse(QEvent::MouseButtonRelease, image.center());
    EXPECT_EQ(calls, 0);   // nor during it: later, on the main loop
    EXPECT_TRUE(PLWaitFor([&] { return calls > 0; }, std::chrono::seconds(5)));
    // Waits on after the first call so that a second one for the same click would be counted.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got.index, QPersistentModelIndex(t.view->model()->index(0, 0)));
    EXPECT_EQ(got.controlView, t.view);
    EXPECT_EQ(got.position, image.center());
    // The view delays an edit started by clicking a selected row by the double-click interval, so
    // the check waits 200 ms longer than that.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(QApplication::doubleClickInterval() + 200));
    EXPECT_EQ(t.view->viewport()->findChild<QLineEdit*>(), nullptr);   // the image click on a selected row starts no edit

    // A target that is gone takes no more image actions.
    auto target = std::make_unique<QObject>();
    t.cell->setImageTarget(target.get());
    // The cell's pointer is now null, but it still knows a target was set, so the next click must
    // be dropped rather than treated as having no target.
    target.reset();
    t.click(image.center());
    PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(calls, 1);
}

TEST(PLTextImageCell, TheFieldEditorTakesTheLabelColoursOfTheSupplier)
{
    Table t;
    QStyleOptionViewItem opt;
    // The search for a supplier starts from this widget, and the panel is its parent.
    opt.widget = t.view;
    opt.rect = t.cellFrame().toRect();
    // The editor is also a child of the viewport; being declared after the table, it is destroyed
    // first and is not deleted twice.
    std::unique_ptr<QWidget> editor(t.cell->createEditor(t.view->viewport(), opt, t.view->model()->index(0, 0)));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->palette().color(QPalette::Text), QColor(Qt::yellow));   // labels before table text

    // A table without a parent has no supplier above it.
    QTableView alone;
    opt.widget = &alone;
    // Has to exist before the editor is made, since the message is logged during createEditor.
    PLLogCapture log;
    std::unique_ptr<QWidget> plain(t.cell->createEditor(alone.viewport(), opt, t.view->model()->index(0, 0)));
    ASSERT_TRUE(plain);
    // The expected text stops before the address, which differs from run to run.
    EXPECT_TRUE(log.has("ERR: -[PLTextImageCell setUpFieldEditorAttributes:], format supplier nil, controlView is <QTableView"));
    EXPECT_NE(plain->palette().color(QPalette::Text), QColor(Qt::yellow));

    t.cell->setEditable(false);
    EXPECT_EQ(t.cell->createEditor(t.view->viewport(), opt, t.view->model()->index(0, 0)), nullptr);
}
