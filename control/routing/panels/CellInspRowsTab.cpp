/*
 * Makes a tab's page on first request, reloads its table, and brings a choice from the receiver
 * menu back to the tab.
 */
#include "control/routing/panels/CellInspRowsTab.h"

#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/CellInspTableModel.h"

#include <QGridLayout>
#include <QWidget>

CellInspRowsTab::~CellInspRowsTab() = default;

QWidget* CellInspRowsTab::tabPage()
{
    if (page_)
        return page_;
    auto* page = new QWidget;
    // Stored before buildPage runs, so a tabPage call made while the page is being filled returns
    // this page instead of building a second one.
    page_ = page;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(2, 2, 2, 2);
    buildPage(*page, *grid);
    return page_;
}

int CellInspRowsTab::selectedRow() const
{
    return tableView_ ? CellInspTableModel::selectedRow(tableView_) : rowWithoutPage_;
}

void CellInspRowsTab::reloadTable()
{
    if (!model_)
        return;
    model_->reload(tableView_);
    tableReloaded();
}

void CellInspRowsTab::openContextualMenuAt(const QPoint& globalPosition)
{
    // The callback keeps only a weak reference to the life token; once the tab is destroyed it has
    // expired, and `this` is not touched.
    const std::weak_ptr<void> life = life_;
    CellInsp::popUpReceiverMenu(tableView_, globalPosition, [this, life](const QString& address) {
        if (!life.expired())
            oscNodeChosen(address);
    });
}

QString CellInspRowsTab::describeTab(const QString& description, const char* tab, std::initializer_list<PLButton*> buttons)
{
    const QString d = QStringLiteral("%1, '%2' Tab").arg(description, QLatin1String(tab));
    for (PLButton* b : buttons)
        if (b)
            b->setUIItemDescription(d);
    return d;
}
