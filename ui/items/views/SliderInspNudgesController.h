#pragma once
// The nudges tab of the slider inspector: one row per nudge (amount, source address, address
// menu, enabled), drawn by a SliderNudgeCellView; add, delete, reorder by drag, the slider's loop
// flag, and learning the nudges' sources as the marks tab does (single, continuous, range),
// through the shared learning engine. While the user types in the table, refreshes of the same
// slider decline, so the edit survives.
// Threads: main; learned presses reach applyDetectionOnMain through the engine's run.
#include "control/routing/ReceiverDetection.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/controls/views/PLNSTextField.h"
#include <QToolButton>
#include <functional>
#include "ui/items/views/SliderInspLearnTab.h"
#include "ui/items/views/ItemInspControls.h"
#include "platform/foundation/PLObserverToken.h"

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <memory>

class CellInspTableModel;
class QMimeData;
class SliderUIObject;
class SliderUIObjectNudge;

class SliderNudgeCellView : public QWidget {
public:
    explicit SliderNudgeCellView(QWidget* parent = nullptr);
    ~SliderNudgeCellView() override;

    // The amount as the table writes it: at least one integer digit, at most six fraction digits.
    static QString _stringForAmount(double amount);

    void refreshWithNudge(const std::shared_ptr<SliderUIObjectNudge>& nudge);
    void refreshWithPrompt(const QString& prompt);
    std::shared_ptr<SliderUIObjectNudge> nudge() const { return nudge_.lock(); }
    void setPickerTintColor(const QColor& color);
    QColor pickerTintColor() const { return pickerTintColor_; }
    // Row drags start on the cell's background; the table's controller makes the payload.
    void setDragPayload(std::function<QMimeData*()> payload) { dragPayload_ = std::move(payload); }
    // Whether a slider is the one inspected (by the table's inspector); edits need it.
    void setInspectedCheck(std::function<bool(const SliderUIObject*)> check) { inspectedCheck_ = std::move(check); }

    // ---- actions (the nudge's slider must be inspected)
    void amountFieldUsed();
    void pathFieldUsed();
    void enabledButtonUsed();
    void pickerButtonUsed();
    void oscNodeChosen(const QString& address);   // null: "Clear Receiver"

    PLNSTextField* amountField() const { return amountField_; }
    PLNSTextField* pathField() const { return pathField_; }
    QToolButton* pickerButton() const { return pickerButton_; }
    PLNSButton* enabledButton() const { return enabledButton_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<SliderUIObject> _inspectedSliderOfNudge(const std::shared_ptr<SliderUIObjectNudge>& nudge) const;
    void tableRedrawNotification();

    QPointer<PLNSTextField> amountField_;
    QPointer<PLNSTextField> pathField_;
    QPointer<QToolButton> pickerButton_;
    QPointer<PLNSButton> enabledButton_;
    std::weak_ptr<SliderUIObjectNudge> nudge_;
    std::weak_ptr<SliderUIObjectNudge> menuNudge_;
    QIcon origPickerImage_;
    QColor pickerTintColor_;
    PLObserverToken redrawObserver_;
    std::function<QMimeData*()> dragPayload_;
    std::function<bool(const SliderUIObject*)> inspectedCheck_;
    QPoint pressAt_;
};

class SliderInspectorNudgesController : public SliderInspLearnTab {
public:
    static constexpr const char* kDragType = "com.Palund.SliderNudgeRowDragType";
    static constexpr qint64 kNotFound = -1;

    explicit SliderInspectorNudgesController(CellInspectorOwner& owner);
    ~SliderInspectorNudgesController() override;

    // ---- CellInspectorTab
    // Declines (and asks the owner to try again) while the user types in the table of the same
    // slider; the selection is then left alone too.
    void refresh() override;
    void popLatentTableSelectionIndex() override;
    void pushTableSelectionToInspector() override;
    void hideFromInspectors() override;
    void hardwareLearnSelectFirstRow() override;
    void setUIItemDescription(const QString& description) override;
    bool refreshTable();   // false when it declined
    bool lastRefreshDeclined() const { return declined_; }

    void selectAndScrollToNewNudge(const std::shared_ptr<SliderUIObjectNudge>& nudge);

    // ---- table
    int numberOfRows() const override;
    void selectRow(int row);   // -1: none
    void selectionDidChange();
    QMimeData* writeRow(int row) const;
    bool acceptDrop(const QMimeData* data, int row);
    SliderNudgeCellView* cellViewForRow(int row) const;
    int latentTableSelectionIndex() const { return int(latentTableSelectionIndex_); }

    // ---- actions
    void newButtonUsed();
    void deleteButtonUsed();
    void loopButtonUsed();
    void detectButtonUsed();
    void applyDetectionOnMain(const SliderNudgeDetection& detection) override;

    PLButton* loopButton() const { return loopButton_; }

private:
    void buildPage(QWidget& page, QGridLayout& grid) override;
    // The cell views follow the rows.
    void tableReloaded() override { _rebuildCells(); }
    std::shared_ptr<SliderUIObjectNudge> _nudgeShownInRow(int row) const;
    bool _isEditingInTable() const;
    void _rebuildCells();

    bool declined_ = false;
    const QByteArray dragOrigin_;   // marks this table's own drags

    QPointer<PLButton> loopButton_;
};
