#pragma once
// "Waveform Inspector": the one inspector of curves, a table of the nodes of the first inspected
// curve (kind, x, y, control point on, control-point x and y) with add, remove and autospace, the
// expression of the selected expression node and a notice while the curve is locked. Curves reach
// it through the inspector seams under PLWaveform::kInspectorClassName and through
// WaveformInspectorProtocol (setTablesNeedRefresh); the curve views set the row to select next
// (setLatentNodeIndexSelection) and select a node they added (selectAndScrollToNewNode).
//
// Threads: setTablesNeedRefresh and the inspection calls from any thread (they set flags);
// refresh, the table, the buttons and the field on main. Removal and the reselection after an
// edit run later on main, after the table event that caused them.
#include "plugins/timing/models/WaveformInspProtocol.h"
#include "ui/workspace/InspObject.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include <atomic>
#include <memory>

class PLWaveform;
class PLWaveformNode;

class PLWaveformInspector : public InspectorObject, public WaveformInspectorProtocol {
public:
    // Table columns.
    enum Column : int { TypeColumn = 0, XPosColumn, YPosColumn, UseControlPointColumn, ControlPointXColumn,
                        ControlPointYColumn, ColumnCount };

    // Makes, builds (with a widget application) and registers the one inspector, and answers the
    // "PLWaveform" uninspect seam; harmless to repeat.
    static void classSetUp();
    // The one inspector; null before classSetUp.
    static std::shared_ptr<PLWaveformInspector> mainInspector();

    PLWaveformInspector();
    ~PLWaveformInspector() override;
    QString className() const override { return QStringLiteral("PLWaveformInspector"); }

    void awakeFromNib();
    bool refresh() override;

    // ---- table data
    int numberOfRows() const;
    // The kind as an integer, x, y and the offset as 32-bit floats, the flag as a boolean.
    QVariant objectValue(int column, int row) const;
    // An edit of a cell (texts for the number columns); refused on a locked curve.
    void setObjectValue(const QVariant& value, int column, int row);
    void tableViewSelectionDidChange();

    // ---- actions
    void exprItemUsed();
    void addNodeButtonUsed();
    void selectAndScrollToNewNode(const std::shared_ptr<PLWaveformNode>& node, const std::shared_ptr<PLWaveform>& waveform);
    void removeSelectedNodeButtonUsed();
    void autoSpaceButtonUsed();

    // ---- inspection
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;
    void setTablesNeedRefresh(bool needsRefresh) override;
    bool tablesNeedRefresh() const { return tablesNeedRefresh_.load(); }
    void setUIItemDescription(const QString& description) override;
    int latentNodeIndexSelection() const { return latentNodeIndexSelection_.load(); }
    void setLatentNodeIndexSelection(int row) { latentNodeIndexSelection_.store(row); }

    std::shared_ptr<PLWaveform> inspectedWaveform() const;

    // ---- the panel (tests and layout)
    QTableWidget* tableView() const { return tableView_.data(); }
    QPushButton* addButton() const { return addButton_.data(); }
    QPushButton* removeButton() const { return removeButton_.data(); }
    QCheckBox* autospaceButton() const { return autospaceButton_.data(); }
    QLineEdit* exprField() const { return exprField_.data(); }
    QLabel* lockField() const { return lockField_.data(); }
    // The table's single selected row, or -1.
    int selectedRow() const;

    void prepareToBeDeleted() override;

protected:
    // Curves hear it through setInspected.
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    void reloadTable();
    void selectRow(int row);
    void showExpressionOf(const std::shared_ptr<PLWaveformNode>& node);
    void _reloadAfterCommitSelectingNode(const std::shared_ptr<PLWaveformNode>& node, int previousRow);

    QPointer<QTableWidget> tableView_;
    QPointer<QPushButton> addButton_;
    QPointer<QPushButton> removeButton_;
    QPointer<QCheckBox> autospaceButton_;
    QPointer<QLineEdit> exprField_;
    QPointer<QLabel> lockField_;
    std::atomic<bool> tablesNeedRefresh_{false};
    std::atomic<int> latentNodeIndexSelection_{-1};
    bool reloading_ = false;   // main: the table is being refilled
};
