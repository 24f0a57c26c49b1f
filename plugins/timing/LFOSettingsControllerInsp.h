#pragma once
// "LFO Inspector": the workspace inspector of one LFO plugin's settings, the plugin of its first
// inspected LFOSettingsController. A table of the outputs (name, shown, locked, recording on,
// record source), add and remove buttons, the editor grid and the template pop-up. Rows are
// reordered and copied by drag and drop as "lfodragtype" snapshots, which any LFO's curve editor
// also takes. One LFO at a time: inspecting another replaces the first.
//
// Threads: main thread; inspection from elsewhere only marks the tables for the next refresh.
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/InspObject.h"

#include <QPointer>
#include <QString>
#include <QTableWidget>
#include <QVariantList>

#include <atomic>
#include <memory>

class LFOPlugin;
class QAction;
class QMimeData;

class LFOSettingsControllerInspector : public InspectorObject {
public:
    enum Column { NameColumn = 0, ActiveColumn, LockedColumn, RecordActiveColumn, RecordSrcColumn, ColumnCount };

    LFOSettingsControllerInspector();
    ~LFOSettingsControllerInspector() override;
    QString className() const override { return QStringLiteral("LFOSettingsControllerInspector"); }

    // Builds the panel (main thread with a widget application; nothing otherwise).
    void awakeFromNib();
    bool refresh() override;
    void setTablesNeedRefresh(bool needs);
    bool tablesNeedRefresh() const { return tablesNeedRefresh_.load(); }

    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    // Shows the object alone, as inspectThisObject.
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;

    // ---- actions (nothing without an inspected plugin)
    void addWaveformButtonUsed();
    // An output of the curve type `type`; a title names it.
    void addWaveformWithType(qint64 type, const QString& title);
    void removeSelectedWaveformButtonUsed();
    void displayTextFieldUsed(PLNSTextField* field);
    void pushTableSelectionToInspector();
    void popLatentTableSelectionIndex();
    // The record-source menu of the selected row at a global point.
    void openContextualMenuAt(const QPoint& globalPosition);
    // A chosen address; null for "Clear Receiver".
    void oscNodeChosen(const QString& address);

    // ---- table data
    int numberOfRows() const;
    QVariant objectValue(int column, int row) const;
    void setObjectValue(const QVariant& value, int column, int row);
    // The "lfodragtype" data of the rows (nullptr for none).
    QMimeData* writeRows(const QList<int>& rows) const;
    // A drop above `row`; `copy` when the drag offers only copying.
    bool acceptDrop(const QMimeData* data, int row, bool copy);

    // ---- the panel (tests and layout)
    QTableWidget* waveformTableView() const { return waveformTableView_.data(); }
    PLButton* addButton() const { return addButton_.data(); }
    PLButton* removeButton() const { return removeButton_.data(); }
    PLPopUpButton* clocksPopUpButton() const { return clocksPopUpButton_.data(); }
    PLNSTextField* divisionsTextField() const { return divisionsTextField_.data(); }
    PLNSTextField* subdivisionsTextField() const { return subdivisionsTextField_.data(); }
    PLNSTextField* rowsTextField() const { return rowsTextField_.data(); }
    PLPluginInspectorLoadTemplateView* loadTemplateView() const { return loadTemplateView_.data(); }
    int latentTableSelectionIndex() const { return latentTableSelectionIndex_; }

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    std::shared_ptr<LFOPlugin> _plugin() const;
    void _reloadTable();
    QList<int> _selectedRows() const;
    void _tableSelectionDidChange();

    QPointer<QTableWidget> waveformTableView_;
    QPointer<PLButton> addButton_;
    QPointer<PLButton> removeButton_;
    QPointer<PLPopUpButton> clocksPopUpButton_;
    QPointer<PLNSTextField> divisionsTextField_;
    QPointer<PLNSTextField> subdivisionsTextField_;
    QPointer<PLNSTextField> rowsTextField_;
    int latentTableSelectionIndex_ = -1;
    std::atomic<bool> tablesNeedRefresh_{false};
    QPointer<PLPluginInspectorLoadTemplateView> loadTemplateView_;
    bool reloading_ = false;   // the table is being refilled
};
