#pragma once
// The reference-time table of the timecode settings inspector: position, time (as timecode at the
// source's rate) and name of every reference the name filter lets through, in the plugin's list
// order; time and name are edited in place (a duplicate name is not taken), Return starts editing
// the selected row's time, and rows are moved by dragging while the list is neither sorted by time
// nor filtered. The plugin is asked for each time (the inspected one), so a deleted plugin leaves
// an empty table.
//
// Threads: main only.
#include "ui/controls/views/PLNSTableViewDelegate.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class PLNSSearchField;
class PLNSTableView;
class PLTimecodeFieldCell;
class QWidget;
class TimecodeEngine;
class TimecodePluginRefTime;
class TimecodeRefTimesModel;

class TimecodePluginRefTimeTVCtrlr : public PLNSTableViewDelegate {
public:
    using RefTimePtr = std::shared_ptr<TimecodePluginRefTime>;
    static constexpr const char* kRowsType = "com.palund.TimecodeRefTimeRows";

    // `plugin` answers the inspected plugin's engine (or none) whenever the table needs it.
    explicit TimecodePluginRefTimeTVCtrlr(std::function<std::shared_ptr<TimecodeEngine>()> plugin);
    ~TimecodePluginRefTimeTVCtrlr() override;

    // Builds the filter field and the table into `parent` (they are the caller's to lay out).
    void awakeFromNib(QWidget* parent);
    std::shared_ptr<TimecodeEngine> _inspectedPlugin() const;

    void filterFieldUsed();
    bool isFiltering() const;
    void clearFilter();
    // Rebuilds the shown rows and redraws.
    void reloadData();
    void endEditing();
    RefTimePtr refTimeAtRow(int row) const;
    int rowOfRefTime(const RefTimePtr& refTime) const;   // -1 when not shown
    QList<RefTimePtr> selectedRefTimes() const;
    void selectRefTimes(const QList<RefTimePtr>& refTimes);
    void scrollToRefTime(const RefTimePtr& refTime);

    // ---- what the model and the drag ask (the table's data source)
    int numberOfRows();
    bool setObjectValue(int column, int row, const QVariant& value);
    // Rows may be dragged: a plugin, not sorting by time, no filter.
    bool canDragRows() const;
    // Moves the entries at `rows` (positions in the full list) above `destination`; false when
    // nothing moved.
    bool acceptDrop(const QList<int>& rows, int destination);

    // ---- PLNSTableViewDelegate
    bool answersReturnKeyPressed() const override { return true; }
    void tableViewReturnKeyPressed(PLNSTableView* table, QKeyEvent* event) override;

    QPointer<PLNSTableView> refTimesTV;
    QPointer<PLNSSearchField> filterField;
    QList<RefTimePtr> visibleRefTimes;
    QList<int> visibleRefTimeIndexes;

private:
    void _reloadAfterCommitSelectingRefTime(const RefTimePtr& refTime, const QList<RefTimePtr>& ifSelectionUnchangedFrom);

    std::function<std::shared_ptr<TimecodeEngine>()> plugin_;
    TimecodeRefTimesModel* model_ = nullptr;   // owned by the table
    QPointer<PLTimecodeFieldCell> timeCell_;   // owned by the table
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
