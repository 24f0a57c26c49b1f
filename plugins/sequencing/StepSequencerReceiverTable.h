#pragma once
// The table of step receivers both step-sequencer inspectors show: one row a step ("1", "2", …),
// the receiver's source address (typed, or picked from the address menu behind the cell's image)
// and whether it is on, with the detect-kind pop-up and the detect button that learn the selected
// row's source. What the rows are and what a selected row shows elsewhere come from the owner.
//
// Threads: main only.
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"

#include <QPointer>
#include <QTableWidget>

#include <functional>
#include <memory>

class PLNodeReceiver;
class QWidget;

class StepSequencerReceiverTable {
public:
    struct Calls {
        // The receivers, one per row (the table shows at most `rows` of them).
        std::function<QList<std::shared_ptr<PLNodeReceiver>>()> receivers;
        std::function<int()> rows;
        // The selected row's receiver, or null when none is selected.
        std::function<void(const std::shared_ptr<PLNodeReceiver>&)> selected;
    };
    StepSequencerReceiverTable(QWidget* parent, const QString& tableName, Calls calls);

    QWidget* view() const { return view_.data(); }
    QTableWidget* table() const { return table_.data(); }
    PLPopUpButton* detectKindPUB() const { return detectKind_.data(); }
    PLButton* detectButton() const { return detect_.data(); }

    void reload();
    int selectedRow() const;
    void selectRow(int row);   // negative: none
    std::shared_ptr<PLNodeReceiver> receiverAt(int row) const;

    // ---- what the controls do
    void cellEdited(int row, int column);
    void oscNodeChosen(int row, const QString& address);
    void detectButtonUsed();
    void selectionChanged();

private:
    Calls calls_;
    QPointer<QWidget> view_;
    QPointer<QTableWidget> table_;
    QPointer<PLPopUpButton> detectKind_;
    QPointer<PLButton> detect_;
    bool reloading_ = false;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
