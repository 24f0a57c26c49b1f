#pragma once
// The marks tab of the slider inspector: the slider's five mark-navigation receivers, a
// separator, then its marks (value, source address, enabled), with add, delete, auto-space, the
// class-wide mark lock, the echo of every mark receiver, and learning the marks' sources in three
// styles (the selected row's receiver once, continuously mark after mark, or a range of controls
// between two corners) through the shared learning engine.
// Threads: main; learned presses reach applyDetectionOnMain through the engine's run.
#include "control/routing/ReceiverDetection.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/items/views/ItemInspControls.h"
#include "ui/items/views/SliderInspLearnTab.h"

#include <QPointer>
#include <QStyledItemDelegate>

#include <memory>

class CellInspTableModel;
class SliderUIObject;
class SliderUIObjectMark;

// Draws the separator row: a one-point line through the middle of the row in the grid colour.
class SliderMarksSeparatorCell : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class SliderInspectorMarksController : public SliderInspLearnTab {
public:
    enum Column { PathColumn = 0, ValColumn = 1, EnabledColumn = 2 };
    static constexpr int kNavigationRows = 5;
    static constexpr int kSeparatorRow = 5;
    static constexpr int kFirstMarkRow = 6;
    static constexpr qint64 kNotFound = -1;

    explicit SliderInspectorMarksController(CellInspectorOwner& owner);
    ~SliderInspectorMarksController() override;

    // ---- CellInspectorTab
    void refresh() override;
    void popLatentTableSelectionIndex() override;
    void pushTableSelectionToInspector() override;
    void hideFromInspectors() override;
    void hardwareLearnSelectFirstRow() override;
    void setUIItemDescription(const QString& description) override;

    void selectAndScrollToNewMark(const std::shared_ptr<SliderUIObjectMark>& mark);

    // ---- table
    int numberOfRows() const override;
    QVariant objectValue(int column, int row) const;
    void setObjectValue(const QVariant& value, int column, int row);
    bool shouldSelectRow(int row) const { return row != kSeparatorRow; }
    bool shouldEditCell(int column, int row) const;
    void selectionDidChange();
    void selectRow(int row);   // -1: none
    int latentTableSelectionIndex() const { return latentTableSelectionIndex_; }

    // ---- actions
    void newButtonUsed();
    void deleteButtonUsed();
    void marksButtonUsed();
    void autoSpaceButtonUsed();
    void echoItemsButtonUsed();
    void detectButtonUsed();
    void oscNodeChosen(const QString& address) override;
    void applyDetectionOnMain(const SliderMarkDetection& detection) override;

    static std::shared_ptr<PLNodeReceiver> _receiverForRow(int row, const SliderUIObject& slider);
    static qint64 _markIndexForRow(int row, const SliderUIObject& slider);
    static int _rowForMarkIndex(qint64 index) { return index < 0 ? int(kNotFound) : int(index) + kFirstMarkRow; }

    // ---- controls and state, for the inspector and checks
    MixedStateButton* echoItemsButton() const { return echoItemsButton_; }
    PLButton* lockMarksButton() const { return lockMarksButton_; }

private:
    void buildPage(QWidget& page, QGridLayout& grid) override;
    void _reloadAfterCommitSelectingMark(const std::weak_ptr<SliderUIObjectMark>& mark, int selectionAtEdit);

    QPointer<PLButton> lockMarksButton_;
    QPointer<PLButton> autoSpaceMarksButton_;
    QPointer<MixedStateButton> echoItemsButton_;
};
