/*
 * Connects the button and slider views to the inspectors by installing callbacks in the views'
 * seams; setUp() has to run before those callbacks can answer. The slider callbacks act on the one
 * slider inspector, whereas the button callbacks receive an item and look up the inspector of its
 * type. Menu picks happen later than the menu's creation, so they hold inspectors and items weakly
 * and do nothing once these are gone. Address picks for a button end in useDataSource(), which
 * changes the item's first receiver.
 */
#include "ui/items/views/ItemViewHandOffs.h"

#include "control/routing/PLNodeReceiver.h"
#include "control/routing/panels/CellInspPresetsController.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/controls/ButtonUIObjectControl.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/controls/SliderViewSeams.h"
#include "ui/items/views/SliderInsp.h"
#include "ui/items/views/UIItemInsp.h"
#include "ui/workspace/PLSystemMenus.h"
#include "assets/AssetMgrNumFX.h"
#include "ui/workspace/InspObject.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <limits>

namespace ItemViewHandOffs {

namespace {

// Tries the item types in turn and returns the shared inspector of the first that matches. A null
// item fails each cast and gives null, as does a type not listed.
std::shared_ptr<InspectorPaneProtocol> inspectorOf(const std::shared_ptr<PLUIObjectProtocol>& item)
{
    if (std::dynamic_pointer_cast<ButtonUIObject>(item))
        return ButtonUIObject::inspectorInstance();
    if (std::dynamic_pointer_cast<PopUpButtonUIObject>(item))
        return PopUpButtonUIObject::inspectorInstance();
    if (std::dynamic_pointer_cast<SliderUIObject>(item))
        return SliderUIObject::inspectorInstance();
    if (std::dynamic_pointer_cast<LocalPresetUIObject>(item))
        return LocalPresetUIObject::inspectorInstance();
    return nullptr;
}


std::shared_ptr<SliderInspector> sliderInspector()
{
    return std::dynamic_pointer_cast<SliderInspector>(SliderUIObject::inspectorInstance());
}

// Every action of the menu and its submenus.
template <class Fn>
void forEachAction(QMenu* menu, const Fn& fn)
{
    // An action that opens a submenu is descended into and not handed to fn, so fn sees only
    // entries a user can trigger.
    for (QAction* a : menu->actions()) {
        if (a->menu())
            forEachAction(a->menu(), fn);
        else
            fn(a);
    }
}

// The slider views' menus act on what the slider inspector shows first.
void setUpSliderViews()
{
    SliderViewSeams::makeDataSourceMenu.set([]() -> QMenu* {
        // Widgets such as QMenu need a QApplication. With a plain QCoreApplication, or none, the
        // cast gives null and no menu is made.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return nullptr;
        const std::weak_ptr<SliderInspector> weak = sliderInspector();
        return OSCAddressSpaceMenu::makeMenuForNode(OSCAddressSpace::mainAddressSpace(), nullptr, [weak](QAction* chosen) {
            // Only string data counts as an address. A missing action or data of another type,
            // which toString() might convert to text, is passed on as a null string.
            const QVariant address = chosen ? chosen->data() : QVariant();
            if (const auto insp = weak.lock())
                insp->menuDataSourcePicked(address.typeId() == QMetaType::QString ? address.toString() : QString());
        });
    });
    SliderViewSeams::makeNumFXAssetMenu.set([]() -> QMenu* {
        const auto rep = AssetMgrNumFX::mainInstance()->createMenuRepForAssets();
        if (!rep || !qobject_cast<QApplication*>(QCoreApplication::instance()))
            return nullptr;
        QMenu* menu = PLSystemMenus::createNSMenuFromMe(*rep);
        const std::weak_ptr<SliderInspector> weak = sliderInspector();
        // The menu is the context of each connection, so the handlers go away together with it.
        forEachAction(menu, [menu, weak](QAction* a) {
            QObject::connect(a, &QAction::triggered, menu, [a, weak] {
                // value() returns a null pointer when the action carries no asset, and such an
                // entry is ignored.
                const auto asset = a->data().value<AssetRef::Ptr>();
                const auto insp = weak.lock();
                if (!asset || !insp)
                    return;
                // This reference lives on the stack, so the pointer handed over is valid only
                // during the call.
                const AssetNumFXRef ref(asset);
                insp->menuNumFXAssetPicked(&ref);
            });
        });
        return menu;
    });
    SliderViewSeams::copyInspectorContextualMenu.set([]() -> QMenu* {
        const auto insp = sliderInspector();
        return insp && qobject_cast<QApplication*>(QCoreApplication::instance()) ? insp->makeContextualMenu() : nullptr;
    });
    SliderViewSeams::showInspectorTab.set([](const QString& title) {
        const auto insp = sliderInspector();
        PLNSTabView* tabs = insp ? insp->tabView() : nullptr;
        if (!tabs)
            return;
        // The index is negative when no tab is selected. A tab that is already in front is not
        // selected again.
        const int shown = tabs->indexOfSelectedTabViewItem();
        if (shown < 0 || tabs->tabText(shown) != title)
            tabs->selectTabViewWithTitle(title);
    });
    SliderViewSeams::selectInspectorPresetRow.set([](qint64 row) {
        const auto insp = sliderInspector();
        const auto presets = insp ? std::dynamic_pointer_cast<CellInspectorPresetsController>(
                                        insp->tabOfKind(CellInspectorTab::Kind::Presets))
                                  : nullptr;
        // The range is tested before the row is narrowed to int. With four presets, row 3 is
        // accepted while 4 and -1 are ignored, and a row already selected is left alone.
        if (presets && row >= 0 && row < presets->numberOfRows() && presets->selectedRow() != int(row))
            presets->selectRow(int(row));
    });
}

} // namespace

void setUp()
{
    setUpSliderViews();
    ButtonViewSeams::contextualMenu.set(
        [](const std::shared_ptr<PLUIObjectProtocol>& item) -> QMenu* { return makeButtonContextualMenu(item); });
    ButtonViewSeams::hardwareLearnShowTab.set(
        [](const std::shared_ptr<PLUIObjectProtocol>& item, const QString& title, qint64 presetIndex) {
            showInspectorTab(item, title, presetIndex);
        });
}

// Builds the address submenu first, then finds a menu to hang it in: the inspector's own if it
// offers one, else a new menu with a single entry. Returns null for a deleted item, an item that
// is no PLUIObject, or when no address menu could be made.
QMenu* makeButtonContextualMenu(const std::shared_ptr<PLUIObjectProtocol>& item)
{
    const auto button = std::dynamic_pointer_cast<PLUIObject>(item);
    if (!button || button->deleted() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    const auto inspector = inspectorOf(item);
    // The pick acts on what the inspector shows first (the press that opened the menu inspected
    // the item), else on the item itself.
    const std::weak_ptr<InspectorPaneProtocol> weakInspector = inspector;
    const std::weak_ptr<PLUIObject> weakItem = button;
    QMenu* submenu = OSCAddressSpaceMenu::makeMenuForNode(OSCAddressSpace::mainAddressSpace(), nullptr,
                                                          [weakInspector, weakItem](QAction* chosen) {
                                                              std::shared_ptr<PLUIObject> target;
                                                              // The target is worked out at the moment of the
                                                              // pick, so it follows whatever the inspector shows
                                                              // by then. If both the inspector's object and the
                                                              // item are gone, target stays null and
                                                              // useDataSource() returns at once.
                                                              if (const auto i = weakInspector.lock())
                                                                  target = std::dynamic_pointer_cast<PLUIObject>(
                                                                      i->firstInspectedObject());
                                                              if (!target)
                                                                  target = weakItem.lock();
                                                              const QVariant address = chosen ? chosen->data() : QVariant();
                                                              useDataSource(target, address.typeId() == QMetaType::QString
                                                                                        ? address.toString()
                                                                                        : QString());
                                                          });
    if (!submenu)
        return nullptr;
    QMenu* menu = nullptr;
    // The inspector may be null here; the cast then gives null too and the plain menu below is
    // used.
    if (auto* own = dynamic_cast<ItemInspectorContextualMenu*>(inspector.get()))
        menu = own->makeContextualMenu();
    if (!menu) {
        menu = new QMenu;
        menu->addAction(QString::fromLatin1(kUseDataSourceTitle));
    }
    QAction* slot = nullptr;
    // Looks through the top level only, comparing titles, and the last match wins. The entry
    // therefore has to carry exactly the text of kUseDataSourceTitle.
    for (QAction* a : menu->actions())
        if (a->text() == QLatin1String(kUseDataSourceTitle))
            slot = a;
    if (slot) {
        // QAction::setMenu() does not take ownership, so the submenu is made a child of the menu
        // and is destroyed with it. Its window flags are passed along because setParent() without
        // them would reset them, and the submenu would no longer be a popup window.
        submenu->setParent(menu, submenu->windowFlags());
        slot->setMenu(submenu);
    } else {
        PLLog("\t\terr: couldn't find submenu item %s", kUseDataSourceTitle);
        // Without an entry to hang on, the submenu has no owner and is deleted here; the menu is
        // still returned.
        delete submenu;
    }
    return menu;
}

// Points the item's first receiver at the address, creating a receiver if the item has none. An
// empty address, null or not, clears the source instead.
void useDataSource(const std::shared_ptr<PLUIObject>& item, const QString& address)
{
    if (!item || item->deleted())
        return;
    auto r = item->receivers().value(0);
    if (!r)
        r = item->createNewReceiver();
    if (!r)
        return;
    if (address.isEmpty()) {
        // Clearing disables first and then drops the source; setting goes the other way round,
        // source first. That way a disabled receiver is not switched on while it still has its
        // previous address.
        r->setEnabled(false);
        r->setSrcString(PLNodeReceiver::kNoSrcChosen);
        return;
    }
    r->setSrcString(address);
    r->setEnabled(true);
}

// Brings the named tab of the item's inspector to the front and then, if an index is given,
// selects that preset's row. Does nothing for an item whose inspector is no UIItemInspector or has
// no tab view.
void showInspectorTab(const std::shared_ptr<PLUIObjectProtocol>& item, const QString& tabTitle, qint64 presetIndex)
{
    auto* inspector = dynamic_cast<UIItemInspector*>(inspectorOf(item).get());
    PLNSTabView* tabs = inspector ? inspector->tabView() : nullptr;
    if (!tabs)
        return;
    const int shown = tabs->indexOfSelectedTabViewItem();
    if (shown < 0 || tabs->tabText(shown) != tabTitle)
        tabs->selectTabViewWithTitle(tabTitle);
    // A negative index asks for the tab alone. The upper bound guards the casts to int below:
    // 4294967296 would typically be cut to 0 and compare as the first row.
    if (presetIndex < 0 || presetIndex > std::numeric_limits<int>::max())
        return;
    // The presets table lists the item's presets in order.
    if (auto presets = std::dynamic_pointer_cast<CellInspectorPresetsController>(
            inspector->tabOfKind(CellInspectorTab::Kind::Presets));
        presets && presets->selectedRow() != int(presetIndex) && presetIndex < presets->numberOfRows())
        presets->selectRow(int(presetIndex));
}

} // namespace ItemViewHandOffs
