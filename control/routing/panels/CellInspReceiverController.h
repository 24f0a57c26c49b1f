#pragma once
// The receivers tab of a UI item's inspector: one row per receiver of the inspected item (only
// while exactly one item is inspected), with its source address and enable flag; add, delete,
// learn (by the detect-kind pop-up), reorder by drag, the source menu of the address space, and
// the item's flag that makes it ignore its receivers while hidden. Selected rows show their
// receivers in the receiver inspector. The slider's tab adds the column of the slider value a
// receiver drives.
// Actions with several items inspected act on the first one.
// Threads: main, except storeLatentSelectionOfRowsFrom (any thread); latentLock_ is a leaf held only
// to copy or replace the latent selection.
#include "control/routing/panels/CellInspReceiverOwner.h"
#include "control/routing/panels/CellInspRowsTab.h"

#include <QPoint>
#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include <QCheckBox>

class CellInspTableModel;
class PLNodeReceiver;
class PLUIObject;
class QMimeData;

class CellInspectorReceiverController : public CellInspRowsTab {
public:
    enum Column { PathColumn = 0, EnabledColumn = 1, TargetColumn = 2 };
    static constexpr const char* kDragType = "com.Palund.CellReceiverDragType";

    explicit CellInspectorReceiverController(CellInspectorOwner& owner);
    ~CellInspectorReceiverController() override;

    // ---- CellInspectorTab
    Kind tabKind() const override { return Kind::Receivers; }
    void refresh() override;
    void popLatentTableSelectionIndex() override;
    void pushTableSelectionToInspector() override;
    void hideFromInspectors() override;
    void hardwareLearnSelectFirstRow() override;
    void setUIItemDescription(const QString& description) override;

    // ---- table
    int numberOfRows() const;
    virtual int numberOfColumns() const { return 2; }
    virtual QVariant objectValue(int column, int row) const;
    virtual void setObjectValue(const QVariant& value, int column, int row);
    void selectionDidChange();
    QMimeData* writeRow(int row) const;
    bool acceptDrop(const QMimeData* data, int row);
    // Ignored for a < 0, b < 0 or b < a; asks the owner to refresh.
    void storeLatentSelectionOfRowsFrom(int a, int b);
    int latentTableSelectionIndex() const;
    QList<int> latentTableSelectionIndices() const;
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows);

    // ---- actions
    void newButtonUsed();
    void deleteButtonUsed();
    void detectButtonUsed();
    void ignoreReceiversButtonUsed();
    void oscNodeChosen(const QString& address) override;

    // ---- controls (null before tabPage)
    PLButton* detectButton() const { return detectButton_; }
    PLPopUpButton* detectKindButton() const { return detectKindButton_; }
    QCheckBox* ignoreReceiversIfNotVisibleButton() const { return ignoreReceiversIfNotVisibleButton_; }
    QList<int> selectedRows() const;
    // Selects exactly these rows (none for an empty list), as a click would.
    void selectRows(const QList<int>& rows);

protected:
    // The inspected item when exactly one is inspected (the rows), or the first one (the actions).
    CellInspReceiverOwner onlyItem() const;
    CellInspReceiverOwner firstItem() const;
    std::shared_ptr<PLNodeReceiver> receiverAtRow(const CellInspReceiverOwner& item, int row) const;
    // The column titles and the set-up of extra columns (the slider's target pop-up).
    virtual QStringList columnTitles() const;
    virtual void configureModel(CellInspTableModel& model);

private:
    void buildPage(QWidget& page, QGridLayout& grid) override;

    mutable std::mutex latentLock_;   // also guards the latent index of the base
    QList<int> latentTableSelectionIndices_;
    bool allowsMultipleSelection_ = true;

    QPointer<QCheckBox> ignoreReceiversIfNotVisibleButton_;
    QPointer<PLButton> detectButton_;
    QPointer<PLPopUpButton> detectKindButton_;
};

// The sliders' receivers tab: a third column with the slider value each receiver drives (0 the
// value, 1 the low end of the envelope, 2 the high end).
class SliderCellInspectorReceiverController : public CellInspectorReceiverController {
public:
    using CellInspectorReceiverController::CellInspectorReceiverController;

    int numberOfColumns() const override { return 3; }
    QVariant objectValue(int column, int row) const override;
    void setObjectValue(const QVariant& value, int column, int row) override;
    static QStringList targetTitles();

protected:
    QStringList columnTitles() const override;
    void configureModel(CellInspTableModel& model) override;
};
