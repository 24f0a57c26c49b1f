#pragma once
// Refreshing the cells a table shows without reloading it (a reload would make new cells and
// lose the one being clicked). A cell takes part by being a PCFReloadableCell.
// Main thread only.
class QTableView;

class PCFReloadableCell {
public:
    virtual ~PCFReloadableCell() = default;
    virtual void reloadData() = 0;
};

namespace ProjCanvasFullscreenControllerTableViewAdditions {
// Every cell of the rows on screen that already has its cell view gets reloadData; none is made.
void reloadVisibleViews(QTableView* table);
} // namespace ProjCanvasFullscreenControllerTableViewAdditions
