#pragma once
// "Control Surface Options": the workspace inspector of one control-surface panel. Tab "Items"
// lists the panel's items (place, key, sending, kind) and tab "Expressions" its expressions (key,
// publishing); keys are edited in place, the check boxes switch sending, the plus bars add by kind,
// the minus bars delete the selected row (one undo step each), rows are dragged to reorder while a
// table is unsorted or sorted by place. Selecting a row inspects that item or expression. Below
// the tabs: the panel's OSCQuery switch, JSON layout export and import and the TouchOSC import
// (their file panels and window: ControlSurfaceLayoutPanels), the template loader. A remote value
// dropped on the item table becomes an item of its kind (ControlSurfaceNodeDrop).
//
// The tables hold no items: every row maps to a list index through the row maps
// (ControlSurfaceInspRows), rebuilt at each refresh. A watch on the pane notices changes made
// elsewhere (grid menu, undo, presets, renames) and asks for a refresh.
//
// One instance for the application (setUpClass registers it with the inspector chain manager
// under ControlSurfaceViewInspProtocol::kInspectorName). Threads: inspection and setNeedsRefresh
// from any thread; everything else on main.
#include "control/input/M5OSCQueryManager.h"
#include "plugins/control-surface/ControlSurfaceInspRows.h"
#include "plugins/control-surface/ControlSurfaceLayoutPanels.h"
#include "plugins/control-surface/models/ControlSurfaceInspRules.h"
#include "plugins/control-surface/models/ControlSurfaceView.h"
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/workspace/InspObject.h"
#include "ui/workspace/windows/BottomBarDelegateProtocol.h"

#include <QCheckBox>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class BottomBarPlusMinus;
class ControlSurface;
class CSExpression;
class PLNSTableView;
class QMenu;
class QTimer;
class ControlSurfaceInspTable;
class ControlSurfaceInspModel;

class ControlSurfaceViewInspector : public InspectorObject,
                                    public ControlSurfaceViewInspProtocol,
                                    public BottomBarDelegateProtocol {
public:
    static constexpr const char* kName = "Control Surface Options";
    static constexpr const char* kDragType = "com.Palund.CONTROLSURFACEVIEWINSPECTORDRAGTYPE";
    // User defaults of the JSON panels.
    static constexpr const char* kLastImportLocationKey = "lastJSONImportLocation";
    static constexpr const char* kLastImportFileKey = "lastJSONImportFile";
    static constexpr const char* kLastExportLocationKey = "lastJSONExportLocation";
    static constexpr const char* kLastExportFileKey = "lastJSONExportFile";
    enum Table { Items = 0, Expressions = 1 };

    // The one inspector, made and registered on first call (its pane once widgets exist).
    static std::shared_ptr<ControlSurfaceViewInspector> setUpClass();
    static std::shared_ptr<ControlSurfaceViewInspector> mainInspector();

    // Remote values dropped on the item table are looked up in `registry` (the main one when none).
    explicit ControlSurfaceViewInspector(M5OSCQueryManager::Ptr registry = nullptr);
    ~ControlSurfaceViewInspector() override;
    QString className() const override { return QString::fromLatin1(kInspectorName); }
    // Main thread: builds the pane.
    void awakeFromNib();

    bool refresh() override;
    bool quietlyAddOrRemoveFromChainIfNecessary() override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override { inspectThisObject(object); }

    ControlSurfaceView::Ptr controlSurfaceView() const;
    std::shared_ptr<ControlSurface> controlSurface() const;

    // ---- rows (main)
    int rowCount(Table table) const;
    // The list index of a row; -1 outside.
    int listIndexAtRow(Table table, int row) const;
    int rowOfListIndex(Table table, int index) const;
    // Sorting by a column key ("index", "key", "sendEnabled", "type"); empty: unsorted.
    void setSort(Table table, const QString& key, bool ascending);
    bool mayWriteRows(Table table) const;

    // ---- edits and actions (main)
    // A typed key for a row: cleaned, then the rename and its undo step; false changes nothing.
    bool renameRow(Table table, int row, const QString& typed);
    void setRowSendEnabled(Table table, int row, bool enabled);
    void selectionChanged(Table table, int row);
    void tabChanged(int index);
    void menuItemChosen(const QString& title);
    void expressionMenuItemChosen(int tag);
    void barMinusSpriteAction(BottomBarPlusMinus* bar, PLSprite& sprite) override;
    // Deletes the selected row of the table with its undo step.
    void deleteSelectedRow(Table table);
    // The reordering drop: the row dragged and the row it lands above.
    bool acceptDrop(Table table, int draggedRow, int targetRow);
    // A value of a remote OSCQuery node dropped on the item table ({"serverName", "snap"}): an
    // item of the value's kind, keyed by the node's name, sending to the node. False refuses.
    bool acceptNodeValueDrop(const QVariantMap& dict);
    void oscQueryToggleUsed();
    void importJSONButtonUsed();
    void exportJSONButtonUsed();
    // Opens the TouchOSC import for the inspected panel; one import window at a time.
    void importTouchOSCButtonUsed();
    // The JSON text of the inspected panel; empty without one.
    QByteArray _buildExportJSONString() const;
    // Writes it to the path (atomically); false (logged, alerted) on failure.
    bool _exportJSONToPath(const QString& path);
    // Loads the file's layout into the inspected panel; false (logged, alerted) when it cannot.
    bool _loadJSONFromPath(const QString& path);

    // ---- ControlSurfaceViewInspProtocol
    void scrollToAndSelectItemWithKey(const QString& key, bool output) override;

    // ---- widgets (tests)
    PLNSTabView* tabView() const { return tabView_.data(); }
    PLNSTableView* tableView(Table table) const;
    BottomBarPlusMinus* bottomBar(Table table) const;
    QMenu* addMenu(Table table) const;
    QCheckBox* oscQueryToggle() const { return oscQueryToggle_.data(); }
    PLButton* importJSONButton() const { return importJSONButton_.data(); }
    PLButton* exportJSONButton() const { return exportJSONButton_.data(); }
    PLButton* importTouchOSCButton() const { return importTouchOSCButton_.data(); }
    PLPluginInspectorLoadTemplateView* loadTemplateView() const { return loadTemplateView_.data(); }

    void prepareToBeDeleted() override;

private:
    friend class ControlSurfaceInspModel;
    void _rebuildRowMap(Table table);
    QList<std::shared_ptr<CSExpression>> _expressions() const;
    std::shared_ptr<UIBuilderItem> _itemAtRow(int row) const;
    std::shared_ptr<CSExpression> _expressionAtRow(int row) const;
    void _reloadTables();
    void _selectRow(Table table, int row, bool output);
    int _selectedRow(Table table) const;
    QString _keyAtRow(Table table, int row) const;
    void _relayout(const ControlSurfaceView::Ptr& view);
    QString _changeSignature() const;
    void _watchForChanges();

    M5OSCQueryManager::Ptr registry_;
    ControlSurfaceInspRows rows_[2];
    QString selectedKey_[2];   // the selected row's element, reselected after each reload

    QPointer<PLNSTabView> tabView_;
    QPointer<ControlSurfaceInspTable> tables_[2];
    ControlSurfaceInspModel* models_[2] = {nullptr, nullptr};   // owned by their tables
    QPointer<BottomBarPlusMinus> bars_[2];
    QPointer<QMenu> menus_[2];
    QPointer<QCheckBox> oscQueryToggle_;
    QPointer<PLButton> importJSONButton_, exportJSONButton_;
    QPointer<PLButton> importTouchOSCButton_;
    ControlSurfaceLayoutPanels layoutPanels_{*this};
    QPointer<PLPluginInspectorLoadTemplateView> loadTemplateView_;
    QPointer<QTimer> watch_;
    QString shownSignature_;
    bool quietSelection_ = false;
};
