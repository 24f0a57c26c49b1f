#pragma once
// What the owning inspectors of sliders and buttons share: inspecting one item at a time (adding
// one replaces the inspected one), the tab refresh on every change of the inspected set, and the
// context-menu actions both kinds offer on their first inspected item (learn into receiver 0, a
// preset of the current state, a data source, echo on or off, all sources off, copy and paste).
// Threads: inspect and uninspect from any thread (see UIItemInspector); the rest on main.
#include "ui/items/views/ItemViewHandOffs.h"
#include "ui/items/views/UIItemInsp.h"

#include <QPointer>

#include <functional>
#include <memory>

class PLNodeReceiver;
class PLUIObject;
class QMenu;

class ItemInspectorBase : public UIItemInspector, public ItemInspectorContextualMenu {
public:
    using UIItemInspector::UIItemInspector;
    ~ItemInspectorBase() override;

    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override { inspectThisObject(object); }
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;
    // With nothing inspected the tabs' objects leave their inspectors first.
    bool quietlyAddOrRemoveFromChainIfNecessary() override;
    bool refresh() override;

    // ---- context menu: the kind's menu, made once; the views show a new one each time
    QMenu* contextualMenu();
    QMenu* makeContextualMenu() override;
    void menuDetect(int kind);   // 0 all, 1 MIDI, 2 OSC, 3 DMX, 4 key
    void menuDetectAll() { menuDetect(0); }
    void menuCreatePreset();
    void menuDataSourcePicked(const QString& address);   // null: "Clear Receiver"
    void menuEnableEcho();
    void menuDisableEcho();
    void menuDisableAllDataSources();

protected:
    using MenuAdder = std::function<void(QMenu* into, const QString& title, std::function<void()> action)>;
    // The kind's own items, between the common ones; `kindName` names copy and paste.
    virtual void addKindMenuItems(QMenu* menu, const MenuAdder& add) { (void)menu, (void)add; }
    virtual QString kindMenuName() const = 0;
    std::shared_ptr<PLUIObject> firstItem() const;
    // Receiver 0 of the first item, made when it has none and `create` is set.
    std::shared_ptr<PLNodeReceiver> receiverZero(bool create) const;

    std::shared_ptr<char> life_ = std::make_shared<char>(0);

private:
    QPointer<QMenu> contextualMenu_;
};
