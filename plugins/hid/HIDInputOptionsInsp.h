#pragma once
// "HID Input Options Inspector": the elements of the inspected HID input plugin's device, one row
// per data source (node name, "Button" / "Axis" or the usage name, and the logical minimum and
// maximum, which are edited in place and used from the next value on).
//
// Threads: main thread.
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "ui/workspace/InspObject.h"

#include <QPointer>
#include <QTableWidget>

#include <memory>

class HIDInputPlugin;

class HIDInputOptionsInspector : public InspectorObject {
public:
    enum Column { NameColumn = 0, TypeColumn, MinColumn, MaxColumn, ColumnCount };

    HIDInputOptionsInspector();
    ~HIDInputOptionsInspector() override;
    QString className() const override { return QStringLiteral("HIDInputOptionsInspector"); }

    void awakeFromNib();
    bool refresh() override;

    int numberOfRows() const;
    QVariant objectValue(int column, int row) const;
    // Min and max only; a value that is not an integer is ignored.
    void setObjectValue(const QVariant& value, int column, int row);

    QTableWidget* tableView() const { return tableView_.data(); }

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    std::shared_ptr<HIDInputPlugin> _plugin() const;
    void _reloadTable();

    QPointer<QTableWidget> tableView_;
    QPointer<PLPluginInspectorLoadTemplateView> loadTemplateView_;
    bool reloading_ = false;
};
