/*
 * Keeps the tables in step with the inspected set and turns context-menu clicks into calls on the
 * first inspected item. Inspecting and uninspecting mark the tables for refresh and then go on to
 * UIItemInspector. The menu actions look up their target through firstItem or receiverZero at the
 * moment of the click, so a menu built earlier acts on whichever item is inspected then. Those
 * actions also watch life_, which ends with the inspector.
 */
#include "ui/items/views/ItemInspBase.h"

#include "control/routing/ReceiverDetection.h"
#include "control/routing/panels/CellInspSupport.h"
#include "ui/items/PLUIObject.h"
#include "ui/items/PLUIObjectPreset.h"
#include "ui/items/views/ItemInspControls.h"

#include <QMenu>

ItemInspectorBase::~ItemInspectorBase()
{
    // Expiring life_ first turns the actions of menus that outlive this object into no-ops, since
    // they capture a raw this. The kept menu has no parent, so it is deleted here; if it was
    // already destroyed elsewhere, the QPointer reads null and the delete does nothing.
    life_.reset();
    delete contextualMenu_.data();
}

void ItemInspectorBase::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    UIItemInspector::inspectThisObject(object);
}

void ItemInspectorBase::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    UIItemInspector::uninspectThisObject(object);
}

void ItemInspectorBase::uninspectAll()
{
    if (deleted())
        return;
    setTablesNeedRefresh(true);
    UIItemInspector::uninspectAll();
}

bool ItemInspectorBase::quietlyAddOrRemoveFromChainIfNecessary()
{
    if (inspectedObjects().isEmpty() && tabView())
        runTabSwitch();
    return UIItemInspector::quietlyAddOrRemoveFromChainIfNecessary();
}

bool ItemInspectorBase::refresh()
{
    if (deleted())
        return false;
    return UIItemInspector::refresh();
}

std::shared_ptr<PLUIObject> ItemInspectorBase::firstItem() const
{
    // Null when the inspected object is not a PLUIObject, so callers test the result.
    return std::dynamic_pointer_cast<PLUIObject>(firstInspectedObject());
}

std::shared_ptr<PLNodeReceiver> ItemInspectorBase::receiverZero(bool create) const
{
    const auto item = firstItem();
    if (!item)
        return nullptr;
    // value(0) gives null for an empty list where at(0) would be out of range, so an item without
    // receivers falls through to the choice below.
    if (const auto first = item->receivers().value(0))
        return first;
    return create ? item->createNewReceiver() : nullptr;
}

QMenu* ItemInspectorBase::contextualMenu()
{
    if (!contextualMenu_)
        contextualMenu_ = makeContextualMenu();
    return contextualMenu_;
}

QMenu* ItemInspectorBase::makeContextualMenu()
{
    auto* menu = new QMenu;
    // Each action checks this weak copy before it runs. The menu that receives the action is also
    // the context of the connection, so the connection ends with that menu.
    const std::weak_ptr<void> life = life_;
    const MenuAdder add = [life](QMenu* into, const QString& title, std::function<void()> fn) {
        QObject::connect(into->addAction(title), &QAction::triggered, into, [life, fn = std::move(fn)] {
            if (!life.expired())
                fn();
        });
    };
    // The views hang the address space under it.
    menu->addAction(QString::fromLatin1(ItemViewHandOffs::kUseDataSourceTitle));
    QMenu* learn = menu->addMenu(QStringLiteral("Learn"));
    const QStringList kinds = {QStringLiteral("Any"), QStringLiteral("MIDI"), QStringLiteral("OSC"), QStringLiteral("DMX"), QStringLiteral("Key")};
    // The position in the list is the kind handed to menuDetect: "OSC" at index 2 calls
    // menuDetect(2), so reordering the titles would change what is learned.
    for (int k = 0; k < kinds.size(); ++k)
        add(learn, kinds.at(k), [this, k] { menuDetect(k); });
    add(menu, QStringLiteral("Create Preset"), [this] { menuCreatePreset(); });
    addKindMenuItems(menu, add);
    menu->addSeparator();
    add(menu, QStringLiteral("Enable Echo"), [this] { menuEnableEcho(); });
    add(menu, QStringLiteral("Disable Echo"), [this] { menuDisableEcho(); });
    add(menu, QStringLiteral("Disable All Data Sources"), [this] { menuDisableAllDataSources(); });
    menu->addSeparator();
    add(menu, QStringLiteral("Copy %1").arg(kindMenuName()), [this] { copyFirstInspectedObject(); });
    add(menu, QStringLiteral("Paste %1").arg(kindMenuName()), [this] { pasteFirstInspectedObject(); });
    return menu;
}

void ItemInspectorBase::menuDetect(int kind)
{
    if (const auto rxr = receiverZero(true))
        startDetectOfKind(*rxr, kind);
}

void ItemInspectorBase::menuCreatePreset()
{
    const auto item = firstItem();
    if (!item)
        return;
    // Taken before a preset is created, so an empty state leaves no blank preset behind.
    const QVariantMap snapshot = item->createLocalSnapshot();
    if (snapshot.isEmpty())
        return;
    if (const auto preset = item->createNewPreset())
        preset->setSnap(snapshot);
    setTablesNeedRefresh(true);
}

void ItemInspectorBase::menuDataSourcePicked(const QString& address)
{
    if (const auto rxr = receiverZero(true))
        CellInsp::applyChosenNode(*rxr, address);
    setTablesNeedRefresh(true);
}

void ItemInspectorBase::menuEnableEcho()
{
    if (const auto item = firstItem())
        ItemInsp::setEchoOfAll(item->receivers(), true);
    setNeedsRefresh(true);
}

void ItemInspectorBase::menuDisableEcho()
{
    if (const auto item = firstItem())
        ItemInsp::setEchoOfAll(item->receivers(), false);
    setNeedsRefresh(true);
}

void ItemInspectorBase::menuDisableAllDataSources()
{
    // Only the enabled flag is cleared; the source address is not rewritten here, unlike in
    // ItemInsp::writeSource.
    if (const auto item = firstItem())
        for (const auto& r : item->receivers())
            if (r)
                r->setEnabled(false);
    setTablesNeedRefresh(true);
}
