#pragma once
// The base of the inspectors of UI items (slider, button, pop-up, local preset, colour items and
// their presets): one per kind, answering its name as its class name so that the kind finds it
// through InspectionSeams::inspectorNamed. Its panel is the kind's own controls (makeHeader) over
// a themed tab view whose tabs are run by tab controllers (CellInspTabs.h).
// When the tables need a refresh (an item or the hardware-learn flag changed, another tab was
// chosen), refresh runs the tab switch: the hidden tabs' objects leave their inspectors, the
// visible tab refreshes and pushes its selection, and with hardware learn on it selects its
// first row.
// Threads: inspect, uninspect and setTablesNeedRefresh from any thread; the rest on main.
#include "control/routing/panels/CellInspTabs.h"
#include "platform/foundation/PLObserverToken.h"
#include "ui/workspace/InspObject.h"
#include "ui/workspace/models/InspSeams.h"

#include <QPointer>

#include <atomic>
#include <memory>
#include <vector>

class PLNSTabView;
class PLUIObjectPreset;
class PLNSTabViewDelegate;

class UIItemInspector : public InspectorObject, public CellInspectorOwner, public InspectorTablesProtocol {
public:
    explicit UIItemInspector(const QString& name);
    ~UIItemInspector() override;

    QString className() const override { return kindName_; }

    // ---- CellInspectorOwner
    InspectorObject& ownerInspector() override { return *this; }
    QString uiItemDescription() const override;
    // Also InspectorTablesProtocol's.
    void setTablesNeedRefresh(bool needsRefresh) override;
    bool tablesNeedRefresh() const { return tablesNeedRefresh_.load(); }

    // Also tells every tab controller.
    void setUIItemDescription(const QString& description) override;

    // ---- tabs (main thread), in the tab view's order; a page without a controller passes null
    // `tab` and its own `page`.
    int addTab(const QString& label, std::shared_ptr<CellInspectorTab> tab, QWidget* page = nullptr);
    int tabCount() const { return int(tabs_.size()); }
    std::shared_ptr<CellInspectorTab> tabAt(int index) const;
    std::shared_ptr<CellInspectorTab> tabOfKind(CellInspectorTab::Kind kind) const;
    PLNSTabView* tabView() const;
    int selectedTab() const;
    void selectTab(int index);
    // A tab that does not fit the item (the presets of an item that allows none) cannot be chosen.
    void setTabEnabled(int index, bool enabled);

    // The contextual-menu command that made a preset of the inspected item: the presets tab
    // selects it and scrolls to it at the next refresh.
    void selectAndScrollToNewPreset(const std::shared_ptr<PLUIObjectPreset>& preset);

    // Main thread: the base refresh, the kind's refreshHeader, then the tab switch when the tables
    // need it.
    bool refresh() override;
    // Runs the tab switch now.
    void runTabSwitch();

    QWidget* inspectorView() const override;
    void prepareToBeDeleted() override;

protected:
    // Called once, when the panel is first asked for: the kind's controls above the tabs (null:
    // none) and its tabs (addTab).
    virtual QWidget* makeHeader() { return nullptr; }
    virtual void makeTabs() {}
    // Main thread, at every refresh: show the first inspected item in the kind's own controls.
    virtual void refreshHeader() {}
    // The base, and a UI item is told it is inspected or no longer.
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    void _buildView() const;

    const QString kindName_;
    QString description_;
    std::atomic<bool> tablesNeedRefresh_{true};
    PLObserverToken learnObserver_;
    struct Tab {
        std::shared_ptr<CellInspectorTab> controller;
        QPointer<QWidget> page;
        QString label;
    };
    std::vector<Tab> tabs_;
    mutable QPointer<QWidget> view_;
    mutable QPointer<PLNSTabView> tabView_;
    mutable bool building_ = false;
    std::shared_ptr<PLNSTabViewDelegate> switchDelegate_;
};
