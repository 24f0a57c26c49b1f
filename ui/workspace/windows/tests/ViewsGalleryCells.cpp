// The cells section: a table with a text-and-image column, a check-box column and a colour-well
// column, and themed check and radio buttons. Events:
//   cells.table   "image ROW" (image action), "clicked ROW COLUMN" (the view's own click),
//                 "check ROW on|off" (a check box toggled), "well ROW" (the well's action),
//                 "imagerect ROW X Y W H" and "textpoint ROW X Y" (screen places, whenever they change);
//   cells.check, cells.radio   "state on|off|mixed";
//   cells.disabled "theme BG_R BG_G BG_B MARK_R MARK_G MARK_B" (the colours its theme reads).
#include "tests/ViewsGallery.h"

#include "ui/controls/additions/ImageAdditions.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/views/PLColorWellCell.h"
#include "ui/controls/views/PLNSButton.h"
#include "ui/controls/views/PLNSButtonCell.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/controls/views/PLTextImageCell.h"

#include <QEvent>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

namespace {

// Takes an int because stateChanged passes one; the enum returned by QStandardItem::checkState()
// converts to it, so table and buttons share these words.
QString stateName(int checkState)
{
    return checkState == Qt::Checked ? QStringLiteral("on") : checkState == Qt::PartiallyChecked ? QStringLiteral("mixed") : QStringLiteral("off");
}

// Prints where the first row's image and text lie on screen whenever that changes (layouts and
// theme-driven row heights come after the first paint).
class CellPlaces : public QObject {
public:
    // The filter goes on the viewport because an item view receives its paint events there. Being
    // a child of the table, this object cannot outlive the pointers' owner.
    CellPlaces(QTableView* table, PLTextImageCell* cell) : QObject(table), table_(table), cell_(cell)
    {
        table->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A filter runs before the paint is delivered, so the places are read from a zero timer,
        // once control is back in the event loop. With this object as the timer's context, the
        // call is dropped if the table is destroyed first.
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { print(); });
        // False passes the event on; true would swallow the paint and leave the table blank.
        return false;
    }

private:
    void print()
    {
        const QModelIndex index = table_->model()->index(0, 0);
        const QRect frame = table_->visualRect(index);
        // The cell works out its image place in fractions of a pixel; toAlignedRect() gives the
        // smallest whole-pixel rectangle that contains it.
        const QRect image = cell_->imageDstRectForCellFrame(frame, index).toAlignedRect();
        const QPoint imageAt = table_->viewport()->mapToGlobal(image.topLeft());
        // A point 12 pixels in from the cell's left edge at mid-height: a cell at x 0 with its top
        // at 0 and a height of 20 gives (12, 9) before mapping to the screen.
        const QPoint textAt = table_->viewport()->mapToGlobal(QPoint(frame.left() + 12, frame.center().y()));
        const QString imageLine = QStringLiteral("imagerect 0 %1 %2 %3 %4").arg(imageAt.x()).arg(imageAt.y()).arg(image.width()).arg(image.height());
        const QString textLine = QStringLiteral("textpoint 0 %1 %2").arg(textAt.x()).arg(textAt.y());
        // Paints are far more frequent than moves, so a paint that changes neither line prints
        // nothing. If one of them changes, both are printed again. The stored strings start empty,
        // so the first call gets through.
        if (imageLine == lastImage_ && textLine == lastText_)
            return;
        lastImage_ = imageLine;
        lastText_ = textLine;
        ViewsGallery::event(QStringLiteral("cells.table"), imageLine);
        ViewsGallery::event(QStringLiteral("cells.table"), textLine);
    }

    QTableView* table_;
    PLTextImageCell* cell_;
    QString lastImage_, lastText_;
};

// Builds a three-by-three table with one delegate per column. Model and delegates are children of
// the table, which is returned without a parent and gets one in ViewsGallery::add(). The callbacks
// capture the name by value because they run long after this function has returned.
QTableView* makeTable()
{
    const QString name = QStringLiteral("cells.table");
    auto* table = new PLNSTableView;
    auto* model = new QStandardItemModel(3, 3, table);
    const QColor colors[] = {QColor(200, 60, 60), QColor(60, 160, 80), QColor(70, 110, 200)};
    for (int row = 0; row < 3; ++row) {
        model->setItem(row, 0, new QStandardItem(QStringLiteral("/clip/%1").arg(row + 1)));
        auto* check = new QStandardItem;
        check->setCheckable(true);
        // Row 1 starts checked and the others unchecked, so the first toggle of row 1 prints
        // "check 1 off" and that of row 0 "check 0 on".
        check->setCheckState(row == 1 ? Qt::Checked : Qt::Unchecked);
        model->setItem(row, 1, check);
        auto* well = new QStandardItem;
        well->setData(colors[row], PLColorWellCell::RepresentedObjectRole);
        // Without the editable flag, the double-click and selected-click triggers set below cannot
        // open an item editor over the colour well.
        well->setEditable(false);
        model->setItem(row, 2, well);
    }
    table->setModel(model);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);

    auto* textCell = PLTextImageCell::create(table);
    textCell->setImage(PLImageNamed(QStringLiteral("MagnifyingGlass"), QSize(16, 16)));
    textCell->setImageTarget(table);
    textCell->setImageAction([name](const PLTextImageCell::ImageClick& click) {
        ViewsGallery::event(name, QStringLiteral("image %1").arg(click.index.row()));
    });
    table->setItemDelegateForColumn(0, textCell);
    auto* checkCell = new PLNSButtonCell(table);
    checkCell->setControlSize(PLControlSize::Small);
    table->setItemDelegateForColumn(1, checkCell);
    auto* wellCell = new PLColorWellCell(table);
    wellCell->setSquared(true);
    wellCell->setActionMode(1);
    wellCell->setTarget(table);
    wellCell->setAction([name](const QModelIndex& clicked) { ViewsGallery::event(name, QStringLiteral("well %1").arg(clicked.row())); });
    table->setItemDelegateForColumn(2, wellCell);
    table->setColumnWidth(0, 140);
    table->setColumnWidth(1, 30);
    table->setColumnWidth(2, 40);
    // The columns add up to 140 + 30 + 40 = 210 pixels, which leaves 4 of the width over.
    table->setFixedSize(214, 64);

    QObject::connect(table, &QAbstractItemView::clicked, table, [name](const QModelIndex& index) {
        ViewsGallery::event(name, QStringLiteral("clicked %1 %2").arg(index.row()).arg(index.column()));
    });
    // The signal also comes for the other columns, for example when a name in column 0 is edited,
    // hence the column test. It is connected after the model is filled, so the starting check
    // states are not reported as toggles.
    QObject::connect(model, &QStandardItemModel::itemChanged, table, [name](QStandardItem* item) {
        if (item->column() == 1)
            ViewsGallery::event(name, QStringLiteral("check %1 %2").arg(item->row()).arg(stateName(item->checkState())));
    });
    // Not kept in a variable: the table is its parent and deletes it.
    new CellPlaces(table, textCell);
    return table;
}

PLNSButton* makeButton(const QString& name, const QString& title, PLNSButtonCell::ButtonType type)
{
    auto* button = new PLNSButton(title);
    button->setButtonType(type);
    // Connected before the caller presets a state, so a button set to partially checked afterwards
    // reports "state mixed" during start-up, with no click.
    QObject::connect(button, &QCheckBox::stateChanged, button,
                     [name](int state) { ViewsGallery::event(name, QStringLiteral("state %1").arg(stateName(state))); });
    return button;
}

} // namespace

// The order of the add() calls is the order of the rows, from the table in row 0 to the disabled
// button in row 4. Each button's name is given twice, to makeButton() for its events and to add()
// for its geometry; the two must match for a reader to connect them.
void addCellViews(ViewsGallery& gallery)
{
    const QString section = QStringLiteral("cells");
    QTableView* table = makeTable();
    gallery.add(section, QStringLiteral("cells.table"), table);
    gallery.add(section, QStringLiteral("cells.check"), makeButton(QStringLiteral("cells.check"), QStringLiteral("Enable"), PLNSButtonCell::SwitchButton));
    gallery.add(section, QStringLiteral("cells.radio"), makeButton(QStringLiteral("cells.radio"), QStringLiteral("Radio"), PLNSButtonCell::RadioButton));
    PLNSButton* mixed = makeButton(QStringLiteral("cells.mixed"), QStringLiteral("Mixed"), PLNSButtonCell::SwitchButton);
    mixed->setTristate(true);
    mixed->setCheckState(Qt::PartiallyChecked);
    gallery.add(section, QStringLiteral("cells.mixed"), mixed);
    PLNSButton* disabled = makeButton(QStringLiteral("cells.disabled"), QStringLiteral("Mixed"), PLNSButtonCell::SwitchButton);
    disabled->setTristate(true);
    disabled->setCheckState(Qt::PartiallyChecked);
    disabled->setEnabled(false);
    gallery.add(section, QStringLiteral("cells.disabled"), disabled);

    // Both colours are asked of the gallery, which supplies the window's formats, and not of the
    // button. They are printed while the section is being built, so ahead of the first geometry
    // lines. A colour missing from the theme would read as 0 0 0.
    const QColor bg = gallery.bgColor();
    const QColor mark = gallery.textLabelAttribs().value(QLatin1String(ThemeKeys::kColor)).value<QColor>();
    ViewsGallery::event(QStringLiteral("cells.disabled"), QStringLiteral("theme %1 %2 %3 %4 %5 %6")
                                                              .arg(bg.red()).arg(bg.green()).arg(bg.blue())
                                                              .arg(mark.red()).arg(mark.green()).arg(mark.blue()));
}
