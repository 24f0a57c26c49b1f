#pragma once
// The navigation tab of the pop-up and local-preset inspectors: the six navigation receivers of
// the inspected item (move up, move down, random, by float, by index, by name) with their source
// address and enabled state, learning their addresses, the address menu of the path cells, one
// option check box of the item's, and handing the selected row to the receiver inspectors. Rows
// show and edit something only while exactly one item is inspected.
//
// Main thread only.
#include "control/routing/panels/CellInspRowsTab.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"

#include <QCheckBox>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <limits>
#include <memory>

class PLButton;
class PLNavigationReceivers;
class PLNodeReceiver;
class CellInspTableModel;
class QWidget;

class ItemNavReceiversTab : public CellInspRowsTab {
public:
    enum Column { NameColumn = 0, PathColumn = 1, EnabledColumn = 2 };
    static constexpr int kRowCount = 6;
    static constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();
    static const QStringList& rowNames();   // "Move Up" ... "Choose by name"

    explicit ItemNavReceiversTab(CellInspectorOwner& owner);
    ~ItemNavReceiversTab() override;

    // ---- CellInspectorTab
    Kind tabKind() const override { return Kind::Other; }
    // Reloads the table and shows the item's option.
    void refresh() override;
    void popLatentTableSelectionIndex() override;
    void pushTableSelectionToInspector() override;
    void hideFromInspectors() override;
    void hardwareLearnSelectFirstRow() override;
    void setUIItemDescription(const QString& description) override;

    // ---- the table
    QVariant objectValue(int column, int row) const;
    void setObjectValue(const QVariant& value, int column, int row);
    void selectionDidChange(int row);   // -1: none
    void selectRow(int row);   // -1 deselects; pushes the selection
    int latentTableSelectionIndex() const { return latentTableSelectionIndex_; }
    std::shared_ptr<PLNodeReceiver> receiverAtRow(int row) const;

    // ---- actions
    void detectButtonUsed();
    void setDetectKind(int kind);
    void oscNodeChosen(const QString& address) override;
    void optionButtonUsed(bool on);

    QCheckBox* optionButton() const { return optionButton_; }
    PLPopUpButton* detectKindButton() const { return detectKindButton_; }

protected:
    CellInspectorOwner& owner() const { return owner_; }
    void buildPage(QWidget& page, QGridLayout& grid) override;
    // The navigation receivers of the one inspected item (null for none or several).
    virtual std::shared_ptr<PLNavigationReceivers> navigation() const = 0;
    // The first inspected item inspects that row's receiver (kNotFound: none).
    virtual void inspectNavReceiverAtIndex(qint64 index) const = 0;
    // The receivers the rows show, by their index in rowNames(); all six unless narrowed.
    virtual QList<int> rowKinds() const { return {0, 1, 2, 3, 4, 5}; }
    // The item's option shown by the check box.
    virtual QString optionTitle() const = 0;
    virtual bool optionValue() const = 0;
    virtual void setOptionValue(bool on) = 0;

private:
    void _reload();

    int detectKind_ = 0;
    QString description_;
    QPointer<PLButton> detectButton_;
    QPointer<PLPopUpButton> detectKindButton_;
    QPointer<QCheckBox> optionButton_;
};
