/*
 * Builds, labels and lays out the learn controls of a table tab, and sets the selected row of its
 * table. The pop-ups themselves hold the chosen kind and style: LearnControls reads them back as
 * item indexes, so the order of the titles carries meaning.
 */
#include "ui/items/views/ItemInspControls.h"

#include "control/routing/panels/CellInspSupport.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QItemSelectionModel>

namespace ItemInsp {

PLButton* makeButton(QWidget* parent, const QString& title, qint64 type)
{
    auto* b = new PLButton(parent);
    b->setTitle(title);
    b->setButtonType(type);
    return b;
}

void selectTableRow(QAbstractItemView* view, int row, int rows)
{
    if (!view || !view->selectionModel() || !view->model())
        return;
    // With rows = 3, rows 0 to 2 can be selected, while -1 or 3 clears the selection.
    if (row < 0 || row >= rows)
        view->selectionModel()->clearSelection();
    else
        view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void placeTableAndLearnRow(QGridLayout* grid, QWidget* table, QWidget* addButton, QWidget* deleteButton, const LearnControls& learn)
{
    // The table spans columns 0 to 5; the controls below fill 0 to 4.
    grid->addWidget(table, 0, 0, 1, 6);
    grid->addWidget(addButton, 1, 0);
    grid->addWidget(deleteButton, 1, 1);
    grid->addWidget(learn.styleButton, 1, 2);
    grid->addWidget(learn.kindButton, 1, 3);
    grid->addWidget(learn.detectButton, 1, 4);
}

LearnControls makeLearnControls(QWidget* page, std::weak_ptr<void> life, std::function<void()> detectUsed, std::function<void(int kind)> kindUsed)
{
    LearnControls c;
    c.detectButton = makeButton(page, QStringLiteral("Learn"), 1);
    c.kindButton = new PLPopUpButton(page);
    c.kindButton->addItemsWithTitles(CellInsp::detectKindTitles());
    c.styleButton = new PLPopUpButton(page);
    // The index is the style value, so "Continuous" has to stay at 1 to match
    // DetectStyleContinuous.
    c.styleButton->addItemsWithTitles({QStringLiteral("Single"), QStringLiteral("Continuous"), QStringLiteral("Range")});
    // The list names the base type because the controls are of two different classes.
    for (PLUIObjectControl* control : std::initializer_list<PLUIObjectControl*>{c.detectButton, c.kindButton, c.styleButton})
        control->setPreventClickInspect(true);
    // The starting choices are made before the actions are attached, so they cannot reach
    // kindUsed.
    c.kindButton->selectItemAtIndex(DetectKindAll, false);
    c.styleButton->selectItemAtIndex(DetectStyleContinuous, false);
    c.detectButton->setAction(CellInsp::mainAction(life, std::move(detectUsed)));
    // A QPointer, so that the action does nothing once the pop-up is destroyed.
    QPointer<PLPopUpButton> kind = c.kindButton;
    c.kindButton->setAction(CellInsp::mainAction(life, [kind, kindUsed = std::move(kindUsed)] {
        if (kind && kindUsed)
            kindUsed(int(kind->indexOfSelectedItem()));
    }));
    return c;
}

void describeLearnControls(const LearnControls& c, const QString& d)
{
    if (c.detectButton)
        c.detectButton->setUIItemDescription(d);
    // A tab described as "Receivers" gives "Receivers -> Detect Kind".
    if (c.kindButton)
        c.kindButton->setUIItemDescription(QStringLiteral("%1 -> Detect Kind").arg(d));
    if (c.styleButton)
        c.styleButton->setUIItemDescription(QStringLiteral("%1 -> Detect Style").arg(d));
}

} // namespace ItemInsp
