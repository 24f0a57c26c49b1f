/*
 * Two events lead to a refill here, a newly set pop-up and a posted list change. Both go through
 * updatePopUpButton, which builds a fresh menu, hands it over, and hands over a flattened copy if
 * the pop-up's item count then differs. The menu comes from the library seam if that answers one,
 * otherwise from the local blend recipes and Core Image filters. Asset references travel inside
 * menu items as variant maps, written and read by a matching pair of functions. The mutex covers
 * just the weak pop-up pointer, so no lock of this class is held while a menu is built or
 * delivered.
 */
#include "render/layers/CompModeButtonController.h"

#include "platform/blend/MSLCompModeController.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/NotificationCenter.h"
#include "render/layers/CompModeSeams.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

namespace {

// Writer and reader share these keys, and the library's items use the same ones (see
// CompModeSeams.h), so a changed key would make those items unreadable.
const QString kType = QStringLiteral("type");
const QString kResourceName = QStringLiteral("resourceName");
const QString kName = QStringLiteral("name");
const QString kAssetSnapDict = QStringLiteral("assetSnapDict");

// The leaves of a menu tree, depth first, as one flat menu (separators kept).
void appendLeaves(const std::shared_ptr<PLMenuRep>& from, const std::shared_ptr<PLMenuRep>& to)
{
    for (qint64 i = 0; i < from->numberOfItems(); ++i) {
        const auto item = from->itemAtIndex(i);
        if (!item)
            continue;
        // A holder adds only its descendants, so its own title is dropped and an empty submenu
        // adds nothing: Metal {A, B} and CoreImage {C} become A, B, C. Leaves go in as copies,
        // leaving the source menu's items where they are.
        if (const auto sub = item->submenu())
            appendLeaves(sub, to);
        else
            to->addItem(item->copy());
    }
}

} // namespace

std::shared_ptr<CompModeButtonController> CompModeButtonController::create()
{
    auto c = std::make_shared<CompModeButtonController>();
    // The object owns the observer token, so a strong capture would form a cycle and keep the
    // controller alive for good. Locking the weak pointer also holds the controller for the length
    // of one callback.
    const std::weak_ptr<CompModeButtonController> weak = c;
    c->observer_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kCompModeListChangedNotification), nullptr, [weak](const PLNotification&) {
            if (auto self = weak.lock())
                self->compModeListChangedNotification();
        }));
    return c;
}

CompModeButtonController::CompModeButtonController() = default;

CompModeButtonController::~CompModeButtonController()
{
    if (!deleted_.load())
        prepareToBeDeleted();
}

QString CompModeButtonController::description() const
{
    return QStringLiteral("<CompModeButtonController>");
}

void CompModeButtonController::setPopUpButton(const std::shared_ptr<PLUIObjectProtocol>& popUpButton)
{
    if (deleted_.load())
        return;
    {
        std::lock_guard g(lock_);
        const auto held = popUpButton_.lock();
        if (!popUpButton) {
            popUpButton_.reset();
            return;
        }
        const auto asPopUp = std::dynamic_pointer_cast<PopUpButtonUIObjectProtocol>(popUpButton);
        // A pop-up that has died locks to null and so never equals the new one; setting the same
        // live pop-up again builds no second menu.
        if (!asPopUp || asPopUp == held)
            return;
        popUpButton_ = asPopUp;
    }
    // Must stay outside the locked scope: popUpButton() takes the same non-recursive mutex, and a
    // refill under it would deadlock.
    updatePopUpButton();
}

std::shared_ptr<PopUpButtonUIObjectProtocol> CompModeButtonController::popUpButton() const
{
    std::lock_guard g(lock_);
    return popUpButton_.lock();
}

void CompModeButtonController::compModeListChangedNotification()
{
    updatePopUpButton();
}

void CompModeButtonController::updatePopUpButton()
{
    if (deleted_.load())
        return;
    // The strong pointer keeps the pop-up alive through both updates below, even if its owner lets
    // go meanwhile.
    const auto popUp = popUpButton();
    if (!popUp || popUp->deleted())
        return;
    const auto menu = createMenuRepForAssets(displayQuadDeform());
    if (!menu)
        return;
    popUp->updateButtonMenuRepWithContentsOfMenuRep(menu);
    // A pop-up that takes only the top level of a menu would lose every mode (they sit in
    // submenus): it gets the modes as one flat list instead.
    if (popUp->numberOfItems() != menu->hierNumberOfItems()) {
        auto flat = PLMenuRep::create(menu->title());
        appendLeaves(menu, flat);
        popUp->updateButtonMenuRepWithContentsOfMenuRep(flat);
    }
}

void CompModeButtonController::prepareToBeDeleted()
{
    // The exchange lets just one caller reset the observer, even if two threads race. With the
    // flag raised first, a callback that has not yet passed the check in updatePopUpButton does
    // nothing.
    if (deleted_.exchange(true))
        return;
    observer_.reset();
}

// ---------------------------------------------------------------- the menu

std::shared_ptr<PLMenuRep> CompModeButtonController::createMenuRepForAssets(bool includeMapping)
{
    // The first test asks whether the seam answered, the second whether the menu it answered is
    // non-null. includeMapping affects the library's menu alone.
    if (const auto fromLibrary = CompModeSeams::createMenuRepForAssets(includeMapping); fromLibrary && *fromLibrary)
        return *fromLibrary;
    return createBuiltInMenuRep();
}

std::shared_ptr<PLMenuRep> CompModeButtonController::createBuiltInMenuRep()
{
    auto menu = PLMenuRep::create();
    const auto addSubmenu = [&](const QString& title, const QList<AssetRef>& refs) {
        auto sub = PLMenuRep::create(title);
        for (const AssetRef& ref : refs)
            sub->addItem(PLMenuItemRep::createWithTitle(ref.name, representedObjectForAssetRef(ref)));
        auto holder = PLMenuItemRep::createWithTitle(title);
        holder->setSubmenu(sub);
        menu->addItem(holder);
    };
    QList<AssetRef> metal;
    // Recipe "Addition" becomes type 11 with resource name "Addition" and title "Addition.metal";
    // the bare name is the one that identifies the recipe.
    for (const QString& name : MSLCompModeController::global().compModeNames())
        metal.append(AssetRef{11, name, name + QStringLiteral(".metal"), std::nullopt});
    QList<AssetRef> coreImage;
    for (const QString& filter : CIFilter::filterNamesInCategory(QString::fromLatin1(kCICategoryCompositeOperation))) {
        // The filter's identifier stays in resourceName whatever the title is, and also serves as
        // the title when there is no display name.
        const QString title = CIFilter::localizedNameForFilterName(filter);
        coreImage.append(AssetRef{1, filter, title.isEmpty() ? filter : title, std::nullopt});
    }
    addSubmenu(QStringLiteral("Metal"), metal);
    addSubmenu(QStringLiteral("CoreImage"), coreImage);
    return menu;
}

std::optional<CompModeButtonController::AssetRef> CompModeButtonController::assetRefFromRepresentedObject(const QVariant& object)
{
    if (object.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap m = object.toMap();
    bool ok = false;
    const qint64 type = m.value(kType).toLongLong(&ok);
    // A missing or non-numeric type is refused, while a missing name or resource name just reads
    // as an empty string.
    if (!ok || (type != 1 && type != 2 && type != 11))
        return std::nullopt;
    AssetRef ref;
    ref.type = type;
    ref.resourceName = m.value(kResourceName).toString();
    ref.name = m.value(kName).toString();
    if (m.value(kAssetSnapDict).typeId() == QMetaType::QVariantMap)
        ref.assetSnapDict = m.value(kAssetSnapDict).toMap();
    return ref;
}

QVariant CompModeButtonController::representedObjectForAssetRef(const AssetRef& ref)
{
    QVariantMap m{{kType, ref.type}, {kResourceName, ref.resourceName}, {kName, ref.name}};
    // The key is left out when there is no snapshot, so reading the map back gives none again and
    // not an empty map.
    if (ref.assetSnapDict)
        m.insert(kAssetSnapDict, *ref.assetSnapDict);
    return m;
}
