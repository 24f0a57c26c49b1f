#pragma once
// The skeleton the item inspector's row tabs share (presets, receivers, slider marks and nudges,
// item navigation): a page made on first use with a table of rows, the "+" and "-" buttons of the
// tabs that add and remove rows, the selection kept while the tab is hidden, and the receiver
// menu of a row's source. A tab fills the page and says what its rows show, edit and inspect.
// Main thread only.
#include "control/routing/panels/CellInspTableModel.h"
#include "control/routing/panels/CellInspTabs.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSTableView.h"

#include <QPoint>
#include <QPointer>
#include <QString>

#include <initializer_list>
#include <memory>

class QGridLayout;

class CellInspRowsTab : public CellInspectorTab {
public:
    ~CellInspRowsTab() override;

    // Made on the first call: a page with a grid of 2-point margins that buildPage fills.
    QWidget* tabPage() final;

    PLNSTableView* tableView() const { return tableView_; }
    CellInspTableModel* tableModel() const { return model_; }
    PLButton* addButton() const { return addButton_; }
    PLButton* deleteButton() const { return deleteButton_; }
    // The first selected row, -1 for none (rowWithoutPage_ before the page is made).
    int selectedRow() const;
    // Reads every row again, keeping the selection that still exists, then tableReloaded.
    void reloadTable();
    // The receiver menu at the pointer, for the selected row's source; a choice reaches
    // oscNodeChosen while the tab lives.
    void openContextualMenuAt(const QPoint& globalPosition);
    virtual void oscNodeChosen(const QString& address) { (void)address; }   // null: "Clear Receiver"

protected:
    explicit CellInspRowsTab(CellInspectorOwner& owner) : owner_(owner) {}
    virtual void buildPage(QWidget& page, QGridLayout& grid) = 0;
    virtual void tableReloaded() {}
    // "<description>, '<tab>' Tab", given to each of `buttons` that exists.
    static QString describeTab(const QString& description, const char* tab, std::initializer_list<PLButton*> buttons);

    CellInspectorOwner& owner_;
    // Actions and callbacks of the page run only while the tab lives.
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
    QPointer<QWidget> page_;
    QPointer<PLNSTableView> tableView_;
    // Owned by the table, and gone with it: a table torn down (the windows' teardown at quit)
    // before the tab leaves no model for a late refresh to reload.
    QPointer<CellInspTableModel> model_;
    QPointer<PLButton> addButton_;
    QPointer<PLButton> deleteButton_;
    int latentTableSelectionIndex_ = -1;
    const void* lastInspectedObj_ = nullptr;   // identity only
    int rowWithoutPage_ = -1;
};
