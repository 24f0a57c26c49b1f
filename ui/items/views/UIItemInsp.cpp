/*
 * Builds an inspector's panel when it is first asked for, keeps the list of its tabs, and lets
 * only the visible tab feed the inspectors. Tabs may be added before the panel exists; they wait
 * in tabs_ and enter the tab view when _buildView makes it. Changes to the inspected item, the tab
 * list or hardware learn raise an atomic flag, and refresh on the main thread updates the header,
 * takes that flag and runs the tab switch. Choosing another tab goes the same way through a small
 * delegate, which raises the flag and refreshes at once.
 */
#include "ui/items/views/UIItemInsp.h"

#include "control/routing/PLHardwareLearn.h"
#include "control/routing/panels/CellInspPresetsController.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/items/PLUIObject.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace {
class TabSwitchDelegate : public PLNSTabViewDelegate {
public:
    explicit TabSwitchDelegate(UIItemInspector* owner) : owner_(owner) {}
    void tabViewElementChanged(PLNSTabView*) override
    {
        owner_->setTablesNeedRefresh(true);
        owner_->refresh();
    }

private:
    UIItemInspector* owner_;
};
} // namespace

UIItemInspector::UIItemInspector(const QString& name) : InspectorObject(name), kindName_(name)
{
    learnObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        PLHardwareLearn::kChangedNotification, nullptr, [this](const PLNotification&) { setTablesNeedRefresh(true); }));
}

UIItemInspector::~UIItemInspector() = default;

QString UIItemInspector::uiItemDescription() const
{
    return description_.isEmpty() ? name() : description_;
}

void UIItemInspector::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
    description_ = description;
    // uiItemDescription is asked again instead of passing the argument on, so that an empty
    // description gives the tabs the inspector's name.
    for (auto& t : tabs_)
        if (t.controller)
            t.controller->setUIItemDescription(uiItemDescription());
}

void UIItemInspector::setTablesNeedRefresh(bool needsRefresh)
{
    // False clears only the flag for the tables; a refresh already asked for stays pending.
    tablesNeedRefresh_.store(needsRefresh);
    if (needsRefresh)
        setNeedsRefresh(true);
}

int UIItemInspector::addTab(const QString& label, std::shared_ptr<CellInspectorTab> tab, QWidget* page)
{
    if (!page && tab)
        page = tab->tabPage();
    if (!page)
        page = new QWidget;
    if (tab)
        tab->setUIItemDescription(uiItemDescription());
    tabs_.push_back({std::move(tab), page, label});
    if (tabView_)
        tabView_->addTabViewItem(page, label);
    setTablesNeedRefresh(true);
    return int(tabs_.size()) - 1;
}

std::shared_ptr<CellInspectorTab> UIItemInspector::tabAt(int index) const
{
    return index >= 0 && index < int(tabs_.size()) ? tabs_[size_t(index)].controller : nullptr;
}

std::shared_ptr<CellInspectorTab> UIItemInspector::tabOfKind(CellInspectorTab::Kind kind) const
{
    for (auto& t : tabs_)
        if (t.controller && t.controller->tabKind() == kind)
            return t.controller;
    return nullptr;
}

PLNSTabView* UIItemInspector::tabView() const
{
    _buildView();
    return tabView_;
}

int UIItemInspector::selectedTab() const
{
    // Does not build the panel: -1 before it exists, which tabAt turns into null.
    return tabView_ ? tabView_->indexOfSelectedTabViewItem() : -1;
}

void UIItemInspector::selectTab(int index)
{
    if (auto* tv = tabView())
        tv->selectTabViewItemAtIndex(index);
}

void UIItemInspector::setTabEnabled(int index, bool enabled)
{
    if (auto* tv = tabView(); tv && index >= 0 && index < tv->count())
        tv->setTabEnabled(index, enabled);
}

void UIItemInspector::selectAndScrollToNewPreset(const std::shared_ptr<PLUIObjectPreset>& preset)
{
    if (auto presets = std::dynamic_pointer_cast<CellInspectorPresetsController>(tabOfKind(CellInspectorTab::Kind::Presets)))
        presets->selectAndScrollToNewPreset(preset);
}

bool UIItemInspector::refresh()
{
    const bool changed = InspectorObject::refresh();
    _buildView();
    refreshHeader();
    // exchange reads and clears in one step before the switch runs, so a request that another
    // thread makes during the switch is kept for the next refresh.
    if (tablesNeedRefresh_.exchange(false))
        runTabSwitch();
    return changed;
}

void UIItemInspector::runTabSwitch()
{
    const int visible = selectedTab();
    // The other tabs leave first, so their objects are out of the inspectors before the visible
    // tab pushes its selection.
    for (int i = 0; i < int(tabs_.size()); ++i)
        if (i != visible && tabs_[size_t(i)].controller)
            tabs_[size_t(i)].controller->hideFromInspectors();
    auto tab = tabAt(visible);
    if (!tab)
        return;
    tab->refresh();
    if (tab->tabKind() == CellInspectorTab::Kind::Echo)
        return;
    tab->popLatentTableSelectionIndex();
    tab->pushTableSelectionToInspector();
    if (PLHardwareLearn::hardwareLearnFlag())
        tab->hardwareLearnSelectFirstRow();
}

QWidget* UIItemInspector::inspectorView() const
{
    _buildView();
    return view_;
}

void UIItemInspector::_buildView() const
{
    // Panels need the widget application; a model-only run has none and gets no panel.
    if (view_ || building_ || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // view_ stays null until the header is made, so without this flag a makeHeader that asks for
    // the view would build a second panel.
    building_ = true;
    auto* self = const_cast<UIItemInspector*>(this);
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(4, 4, 4, 4);
    if (QWidget* header = self->makeHeader())
        layout->addWidget(header);
    auto* tabs = new PLNSTabView(view);
    layout->addWidget(tabs, 1);
    view_ = view;
    tabView_ = tabs;
    self->switchDelegate_ = std::make_shared<TabSwitchDelegate>(self);
    tabs->setDelegate(self->switchDelegate_);
    // Must come before makeTabs: tabView_ is set by now, so tabs added there enter the view by
    // themselves, and a later loop would add them twice.
    for (auto& t : self->tabs_)
        tabs->addTabViewItem(t.page, t.label);
    self->makeTabs();
    building_ = false;
}

void UIItemInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    InspectorObject::_objectInspectedChanged(object, inspected);
    // An item inspected twice (inspectThisObjectToo) stays inspected while one entry is left.
    if (const auto item = std::dynamic_pointer_cast<PLUIObject>(object))
        item->setInspected(inspected || isInspecting(item.get()));
    setTablesNeedRefresh(true);
}

void UIItemInspector::prepareToBeDeleted()
{
    // The observer goes first, so a hardware-learn change no longer raises the flag on an
    // inspector being taken down.
    learnObserver_ = PLObserverToken();
    for (auto& t : tabs_)
        if (t.controller)
            t.controller->hideFromInspectors();
    InspectorObject::prepareToBeDeleted();
}
