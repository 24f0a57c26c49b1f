#pragma once
// The fullscreen mode's page of the canvas settings window: a split of two stacked tables (the
// window models above, with add and remove buttons, the screens below), and the layout view
// beside them. The controller is the tables' source: the panel asks it for rows and models and
// hands its edits back; the controller reaches the panel only through its delegate interface,
// which it holds weakly. The divider stays between 73 points from the top and 180 above the
// bottom (the bottom pane keeps room for its rows), however the window is resized. Keys that no
// control of the page takes go to the UI items' key router.
// Main thread only.
#include <QWidget>

#include <memory>

class ProjCanvasFullscreenController;
class ProjCanvasFullscreenView;
class QPushButton;
class QSplitter;
class QTableView;

class ProjCanvasFullscreenPanel : public QWidget {
public:
    explicit ProjCanvasFullscreenPanel(const std::shared_ptr<ProjCanvasFullscreenController>& controller,
                                       QWidget* parent = nullptr);
    ~ProjCanvasFullscreenPanel() override;

    QSplitter* splitView() const { return splitView_; }
    QTableView* windowTableView() const { return windowTableView_; }
    QTableView* displayTableView() const { return displayTableView_; }
    ProjCanvasFullscreenView* fullscreenView() const { return fullscreenView_; }
    QPushButton* newButton() const { return newButton_; }
    QPushButton* deleteButton() const { return deleteButton_; }

    void reloadWindowTableView();
    void reloadDisplayTableView();
    // Moves the divider to the proposed position within its limits.
    void proposeSplitPosition(int position);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Keys no control of the page used go to the UI items, as a workspace window's do: Escape
    // there frees the main screen.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    class Forwarder;
    class RowsModel;
    void installWindowCells();
    void installDisplayCells();
    void splitViewFrameChanged();

    std::weak_ptr<ProjCanvasFullscreenController> controller_;
    std::shared_ptr<Forwarder> forwarder_;
    QSplitter* splitView_;
    QTableView* windowTableView_;
    QTableView* displayTableView_;
    RowsModel* windowRows_;
    RowsModel* displayRows_;
    ProjCanvasFullscreenView* fullscreenView_;
    QPushButton* newButton_;
    QPushButton* deleteButton_;
};
