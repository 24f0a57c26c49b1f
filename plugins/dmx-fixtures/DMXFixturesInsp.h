#pragma once
// "DMX Fixtures Inspector": defines the fixture of the inspected DMX Fixtures plugin. The channel
// count field (N: every mode is reset to N default channels), the "Modes" tab (an outline of the
// modes and, under each, its channels that start within the first N: name or key, data type code,
// channel count, repeats; the plus button adds a mode) and the "Universes" tab (a table of the
// layouts: output position, start channel, fixtures, end channel shown only, enabled 1/0; the plus
// button adds a disabled layout on output 0). The selected channel row is shown in the channel
// inspector (DMXChannelDescInsp.h) while the Modes tab is up.
//
// Threads: inspect and uninspect from any thread (they only mark); the panel on main.
#include "plugins/dmx-fixtures/models/DMXFixturesController.h"
#include "ui/workspace/InspObject.h"

#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <atomic>

class DMXFixturesInspector : public InspectorObject {
public:
    static constexpr const char* kInspectorName = "DMX Fixtures Inspector";
    enum ModeColumn { NameColumn = 0, DataTypeColumn, RangeColumn, RepeatsColumn };
    enum LayoutColumn { PortColumn = 0, StartChannelColumn, FixturesCountColumn, EndChannelColumn, EnabledColumn };

    DMXFixturesInspector();
    ~DMXFixturesInspector() override;
    QString className() const override { return QStringLiteral("DMXFixturesInspector"); }

    // Makes and registers the one inspector; harmless to repeat.
    static void classSetUp();
    static std::shared_ptr<DMXFixturesInspector> sharedInspector();
    static void inspectController(const DMXFixturesController::Ptr& c);
    static void uninspectController(const DMXFixturesController::Ptr& c);
    // After a snapshot replaced the fixture: reload when it is shown.
    static void refreshIfShowing(const DMXFixturesController::Ptr& c);

    void awakeFromNib();
    bool refresh() override;
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;
    void setTablesNeedRefresh(bool needs);

    // ---- actions (the widgets call them; tests may too)
    void channelCountTextFieldUsed();
    void addMode();
    void addLayout();
    void modeItemEdited(QTreeWidgetItem* item, int column);
    void layoutItemEdited(QTableWidgetItem* item);
    // A channel row shows its description in "DMX Channel Description"; any other row none.
    void modesSelectionChanged();

    QLineEdit* channelCountTextField() const { return channelCountTextField_.data(); }
    QTreeWidget* modesOutlineView() const { return modesOutlineView_.data(); }
    QTableWidget* universesTableView() const { return universesTableView_.data(); }

private:
    DMXFixturesController::Ptr controller() const;
    void reloadModes();
    void reloadLayouts();

    std::atomic<bool> tablesNeedRefresh_{false};
    bool reloading_ = false;
    QPointer<QTabWidget> tabView_;
    QPointer<QLineEdit> channelCountTextField_;
    QPointer<QTreeWidget> modesOutlineView_;
    QPointer<QTableWidget> universesTableView_;
};
