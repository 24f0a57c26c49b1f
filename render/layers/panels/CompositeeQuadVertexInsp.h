#pragma once
// The one inspector of quad vertices ("Vertex Inspector"): the selected vertices' position as two
// typed numbers (X and Y, each applied to every selected vertex) and a two-row table of their X
// and Y receivers (address, enabled, learn, the address menu), whose chosen row shows those
// receivers of every selected vertex in the float-receiver inspector. The selection is the
// inspected list, shared by the quad-warp editor and the layer-group layout editor.
// Made and registered once by setUpLayerPanels; the vertices reach it by its class name.
//
// Threads: inspect, uninspect, setNeedsRefresh and setTablesNeedRefresh from any thread (they only
// mark); the panel, refresh, fields and table on main.
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/workspace/InspObject.h"

#include <QLineEdit>
#include <QPoint>
#include <QPointer>

#include <atomic>
#include <memory>
#include <optional>

class CellInspTableModel;
class CompositeeQuadVertex;
class CompositeeQuadVertexInspector;
class FloatNodeReceiver;

// The receiver table of the vertex inspector. Main thread only.
class CompQuadVertInspNavController {
public:
    enum Column { NameColumn = 0, PathColumn = 1, EnabledColumn = 2 };
    static constexpr int kRowCount = 2;   // "X Position", "Y Position"
    static constexpr const char* kMultipleReceivers = "<Multiple Receivers!>";

    explicit CompQuadVertInspNavController(CompositeeQuadVertexInspector* inspector);
    ~CompQuadVertInspNavController();

    QWidget* awakeFromNib(QWidget* parent);
    void setUIItemDescription(const QString& description);

    int numberOfRows() const { return kRowCount; }
    QVariant objectValue(int column, int row) const;
    void setObjectValue(const QVariant& value, int column, int row);
    void selectionDidChange(int row);   // -1: none
    void refresh();
    void popLatentTableSelectionIndex();
    void pushTableSelectionToInspector();
    void openContextualMenuAt(const QPoint& globalPosition);
    // A null address: the menu's clearing item.
    void oscNodeChosen(const QString& address);
    void detectButtonUsed();

    int latentTableSelectionIndex() const { return latentTableSelectionIndex_; }
    int selectedRow() const;
    void selectRow(int row);
    PLNSTableView* tableView() const { return tableView_; }
    PLButton* detectButton() const { return detectButton_; }
    PLPopUpButton* detectKindButton() const { return detectKindButton_; }

private:
    // The row's receiver of each inspected vertex (vertices without one are skipped).
    QList<std::shared_ptr<FloatNodeReceiver>> _receiversAtRow(int row) const;

    CompositeeQuadVertexInspector* inspector_;   // non-owning: the inspector owns this
    int latentTableSelectionIndex_ = -1;
    int selectedRow_ = -1;   // without a panel
    QPointer<PLNSTableView> tableView_;
    QPointer<CellInspTableModel> model_;   // owned by the table: gone with it, never left dangling
    QPointer<PLButton> detectButton_;
    QPointer<PLPopUpButton> detectKindButton_;
};

class CompositeeQuadVertexInspector : public InspectorObject {
public:
    CompositeeQuadVertexInspector();   // named "Vertex Inspector"
    ~CompositeeQuadVertexInspector() override;
    QString className() const override;

    // Made on the first call (with its panel when a widget application runs), registered with
    // the inspector chain on each (tests reset it).
    static std::shared_ptr<CompositeeQuadVertexInspector> registerInstance();
    void awakeFromNib();

    bool refresh() override;
    void setTablesNeedRefresh(bool ignored = true);
    bool tablesNeedRefresh() const { return tablesNeedRefresh_.load(); }
    // The field's number goes to every inspected vertex (x for xField, y for yField).
    void textFieldUsed(QLineEdit* field);
    void setUIItemDescription(const QString& description) override;

    // The inspected vertices, in inspection order.
    QList<std::shared_ptr<CompositeeQuadVertex>> inspectedVertices() const;
    // The fields' number format: the user's locale, at least one fraction digit.
    static std::optional<double> parseNumber(const QString& text);
    static QString formatNumber(double value);

    QLineEdit* xField() const { return xField_; }
    QLineEdit* yField() const { return yField_; }
    CompQuadVertInspNavController& navController() { return navController_; }

    void prepareToBeDeleted() override;

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    std::atomic<bool> tablesNeedRefresh_{true};
    CompQuadVertInspNavController navController_{this};
    QPointer<QLineEdit> xField_;
    QPointer<QLineEdit> yField_;
};
