#pragma once
// The tracks tab of "Step Sequencer Controls": one row a track of the inspected controller (its
// node's name, its type, its row count and fade time, each edited in place), the add-track menu,
// duplicate and delete. The selected row's track is shown in "Step Sequencer Track" and alone in
// the view. Main thread only.
#include <QPointer>
#include <QTableWidget>

#include <memory>

class QToolButton;
class QPushButton;
class QWidget;
class StepSequencerController;
class StepSequencerControllerInsp;

class StepSequencerCITracksController {
public:
    enum Column { NodeNameColumn = 0, TrackTypeColumn = 1, NumberOfRowsColumn = 2, FadeTimeColumn = 3 };

    StepSequencerCITracksController(StepSequencerControllerInsp* inspector, QWidget* parent);
    QWidget* view() const { return view_.data(); }
    QTableWidget* tableView() const { return table_.data(); }
    int latentTableSelectionIndex() const { return latentTableSelectionIndex_; }

    void refresh();
    // The type-column entry of a track type (-1: none) and the type of an entry.
    static int typeColumnIndexForType(std::int64_t type);
    static std::int64_t typeForTypeColumnIndex(int index);

    // ---- actions
    void addTrackMenuUsed(int tag);
    void duplicateSelectedTracks();
    void deleteSelectedTracks();
    void cellEdited(int row, int column);
    void typeChosen(int row, int index);
    void tableViewSelectionDidChange();
    void popLatentTableSelectionIndex();
    void pushTableSelectionToInspector();

private:
    std::shared_ptr<StepSequencerController> controller() const;
    QList<int> selectedOrClickedRows() const;

    StepSequencerControllerInsp* inspector_;   // non-owning: the inspector owns this tab
    QPointer<QWidget> view_;
    QPointer<QTableWidget> table_;
    int latentTableSelectionIndex_ = -1;
    bool reloading_ = false;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
