#pragma once
// The two tables of the "Cues Inspector": the plugin's data sources (name, type, fade curve; add,
// delete with a question, reorder and copy by drag as "cuevaluedatasourcedragtype" snapshots) and
// its three navigation receivers (name, source address with the address menu, enabled; detect).
// Both act on the plugin of the inspector's first inspected options object.
// Main thread only.
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"

#include <QPointer>
#include <QVariant>

#include <memory>

class CellInspTableModel;
class CuesOptionsHost;
class CuesPluginOptionsInspector;
class QMimeData;
class QWidget;

class CuesPluginOptionsInspectorDSController {
public:
    enum Column { NameColumn = 0, TypeColumn, InterpolationColumn, ColumnCount };
    static constexpr const char* kDragType = "cuevaluedatasourcedragtype";
    static constexpr const char* kOSCSendValueType = "com.palund.OSCSendDrag_Value";
    static constexpr const char* kOSCSendNodeType = "OSCSendDrag_Node";

    explicit CuesPluginOptionsInspectorDSController(CuesPluginOptionsInspector& inspector);
    ~CuesPluginOptionsInspectorDSController();

    QWidget* page();
    void reloadTable();

    int numberOfRows() const;
    QVariant objectValue(int column, int row) const;
    void setObjectValue(const QVariant& value, int column, int row);
    QMimeData* writeRows(const QList<int>& rows) const;
    // A drop above row `row`, or onto it (only a dragged remote value lands on a row); `copy` when
    // the drag asked for copies.
    bool acceptDrop(const QMimeData* data, int row, bool copy, bool ontoRow = false);

    void plusButtonUsed();
    void minusButtonUsed();
    void tableViewSelectionDidChange();
    void popLatentTableSelectionIndex();
    void pushTableSelectionToInspector();

    PLNSTableView* dataSourcesTableView() const { return table_.data(); }
    PLButton* plusButton() const { return plus_.data(); }
    PLButton* minusButton() const { return minus_.data(); }

private:
    std::shared_ptr<CuesOptionsHost> _plugin() const;

    CuesPluginOptionsInspector& inspector_;
    QPointer<QWidget> page_;
    QPointer<PLNSTableView> table_;
    QPointer<PLButton> plus_;
    QPointer<PLButton> minus_;
    QPointer<CellInspTableModel> model_;   // owned by the table: gone with it, never left dangling
    int latentTableSelectionIndex_ = 0;
    bool reloading_ = false;
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
};

class CuesPluginOptionsInspectorNavController {
public:
    enum Column { NameColumn = 0, PathColumn, EnabledColumn, ColumnCount };

    explicit CuesPluginOptionsInspectorNavController(CuesPluginOptionsInspector& inspector);
    ~CuesPluginOptionsInspectorNavController();

    QWidget* page();
    void reloadTable();
    static QString titleForRow(int row);   // "Jump To Cue By Float" / "… By Index" / "… By Title"

    int numberOfRows() const { return 3; }
    QVariant objectValue(int column, int row) const;
    void setObjectValue(const QVariant& value, int column, int row);

    // A chosen address for the selected row's receiver; null: "Clear Receiver".
    void oscNodeChosen(const QString& address);
    void detectButtonUsed();
    void setUIItemDescription(const QString& description);
    void tableViewSelectionDidChange();
    void popLatentTableSelectionIndex();
    void pushTableSelectionToInspector();

    PLNSTableView* tableView() const { return table_.data(); }
    PLPopUpButton* detectKindButton() const { return detectKind_.data(); }

private:
    std::shared_ptr<CuesOptionsHost> _plugin() const;
    int _selectedRow() const;

    CuesPluginOptionsInspector& inspector_;
    QPointer<QWidget> page_;
    QPointer<PLNSTableView> table_;
    QPointer<PLButton> detect_;
    QPointer<PLPopUpButton> detectKind_;
    QPointer<CellInspTableModel> model_;   // owned by the table: gone with it, never left dangling
    int latentTableSelectionIndex_ = -1;
    bool reloading_ = false;
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
};
