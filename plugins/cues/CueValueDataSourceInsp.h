#pragma once
// "Cue Data Source Inspector": the workspace inspector of a cue list's data sources, shared by
// all of them and acting on the first inspected one. Tab 0 edits its range or possible values
// (CVDSInspectorValsController), tab 1 its MIDI, OSC and DMX senders (the routing panels' sender
// table). The data source's title is shown at the right of the inspector's header.
//
// Threads: main; inspection from elsewhere only marks the tabs for the next refresh.
#include "ui/controls/PLNSTabView.h"
#include "ui/workspace/InspObject.h"

#include <QPointer>

#include <atomic>
#include <memory>

class CueValueDataSource;
class CVDSInspectorValsController;
class DataProviderSenderController;

class CueValueDataSourceInspector : public InspectorObject {
public:
    CueValueDataSourceInspector();
    ~CueValueDataSourceInspector() override;
    QString className() const override { return QStringLiteral("CueValueDataSourceInspector"); }

    // The one inspector of the program, made and registered with the inspector chains on the first
    // call that has a widget application.
    static std::shared_ptr<CueValueDataSourceInspector> sharedInstance();
    // Class-level inspection of a data source; each ignores a missing one. Inspecting first closes
    // the item and value-effect inspectors.
    static void inspectDataSource(const std::shared_ptr<CueValueDataSource>& ds);
    static void uninspectDataSource(const std::shared_ptr<CueValueDataSource>& ds);
    static void uninspectAllDataSources();

    void awakeFromNib();
    bool refresh() override;
    void tabViewElementChanged();
    void setTablesNeedRefresh(bool needs);
    bool tablesNeedRefresh() const { return tablesNeedRefresh_.load(); }

    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;

    std::shared_ptr<CueValueDataSource> firstDataSource() const;
    PLNSTabView* tabView() const { return tabView_.data(); }
    CVDSInspectorValsController* valsController() const { return valsController_.get(); }
    DataProviderSenderController* senderController() const { return senderController_.get(); }

private:
    std::atomic<bool> tablesNeedRefresh_{true};
    QPointer<PLNSTabView> tabView_;
    std::unique_ptr<DataProviderSenderController> senderController_;
    std::unique_ptr<CVDSInspectorValsController> valsController_;
};
