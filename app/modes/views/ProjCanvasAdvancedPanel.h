#pragma once
// The advanced output mode's page of the settings window: a vertical split of the layout drawing
// (ProjCanvasAdvancedView) over the table of output windows (one row per window, seven cells of
// PCATableCellView), with new / delete buttons, the lock toggle, CSV import and export and the
// CSV format link. The rectangle cells open the pop-over (PCARectViewController).
// Main thread only. Holds its mode strongly; the mode holds the panel's delegate weakly.
#include <QWidget>

#include <memory>

class PCARectViewController;
class PCATableCellView;
class ProjCanvasAdvancedController;
class ProjCanvasAdvancedView;
class QLabel;
class QPushButton;
class QSplitter;
class QTableView;

class ProjCanvasAdvancedPanel : public QWidget {
public:
    explicit ProjCanvasAdvancedPanel(std::shared_ptr<ProjCanvasAdvancedController> controller, QWidget* parent = nullptr);
    ~ProjCanvasAdvancedPanel() override;

    static const char* const kColumnIdentifiers[7];
    // The divider's limits: each pane keeps 120 points, with 9 for the divider.
    static int constrainSplitPosition(int proposed, int splitHeight);
    static constexpr int kMinPane = 120;
    static constexpr int kDivider = 9;

    void reloadTable();
    void reloadAllTapCellViews();
    void reloadAllWindowFrameCellViews();
    // The cell of the rectangle columns opens the pop-over on its window.
    void openRectViewControllerOnTableCellView(PCATableCellView* cell);
    void importCSVClicked();
    void exportCSVClicked();

    QSplitter* splitView() const { return splitView_; }
    QTableView* tableView() const { return tableView_; }
    ProjCanvasAdvancedView* advView() const { return advView_; }
    PCARectViewController* rectViewController() const { return rectViewController_; }
    PCATableCellView* cellAt(int row, int column) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class TableModel;
    class Delegate;
    void reloadColumn(int column);
    void constrainDivider();

    std::shared_ptr<ProjCanvasAdvancedController> controller_;
    std::shared_ptr<Delegate> delegate_;
    QSplitter* splitView_ = nullptr;
    ProjCanvasAdvancedView* advView_ = nullptr;
    QTableView* tableView_ = nullptr;
    TableModel* model_ = nullptr;
    QPushButton* lockWindowsToggle_ = nullptr;
    QLabel* csvInfoField_ = nullptr;
    PCARectViewController* rectViewController_ = nullptr;
};
