#include "ui/items/popup/PopUpButtonUIObject.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/PLMenuRep.h"

#include <cmath>

std::shared_ptr<PopUpButtonUIObject> PopUpButtonUIObject::create()
{
    std::shared_ptr<PopUpButtonUIObject> p(new PopUpButtonUIObject());
    p->generalInit();
    return p;
}

PopUpButtonUIObject::PopUpButtonUIObject() : buttonMenuRep_(PLMenuRep::create(QStringLiteral("ASDF")))
{
    buttonMenuRep_->setAutoenablesItems(false);
}

PopUpButtonUIObject::~PopUpButtonUIObject()
{
    if (!deleted())
        PLUIObject::prepareToBeDeleted();
}

QString PopUpButtonUIObject::description() const
{
    return QStringLiteral("<PopUpButtonUIObject %1>").arg(titleOfSelectedItem());
}

// ---- menu

void PopUpButtonUIObject::addItemWithTitle(const QString& title, const QVariant& representedObject)
{
    if (deleted() || title.isNull())
        return;
    addItem(PLMenuItemRep::createWithTitle(title, representedObject));
}

void PopUpButtonUIObject::addItem(const std::shared_ptr<PLMenuItemRep>& item)
{
    if (deleted() || !item)
        return;
    buttonMenuRep_->addItem(item);
    setViewsNeedUpdate();
}

void PopUpButtonUIObject::addSeparatorItem()
{
    if (deleted())
        return;
    buttonMenuRep_->addSeparatorItem();
    setViewsNeedUpdate();
}

void PopUpButtonUIObject::removeAllItems()
{
    if (deleted())
        return;
    buttonMenuRep_->removeAllItems();
    _setSelection(-1, nullptr);
    setViewsNeedUpdate();
}

void PopUpButtonUIObject::updateButtonMenuRepWithContentsOfMenuRep(const std::shared_ptr<PLMenuRep>& menu)
{
    if (deleted() || !menu)
        return;
    QList<std::shared_ptr<PLMenuItemRep>> copies;
    for (qint64 i = 0; i < menu->numberOfItems(); ++i)
        if (auto item = menu->itemAtIndex(i)) {
            auto copy = PLMenuItemRep::createByCopyingItemRep(item);
            // Submenus come along, so categorised menus keep their categories.
            if (copy && item->submenu())
                copy->setSubmenu(item->submenu()->copy());
            copies.append(std::move(copy));
        }
    const QString selectedName = lastSelectedItemName();
    buttonMenuRep_->removeAllItems();
    for (const auto& c : copies)
        buttonMenuRep_->addItem(c);
    // The selection follows its title into the new contents, or clears.
    const auto same = selectedName.isNull() ? nullptr : buttonMenuRep_->hierItemWithTitle(selectedName);
    if (same && _selectable(same))
        _setSelection(buttonMenuRep_->hierIndexOfItem(same), same);
    else
        _setSelection(-1, nullptr);
    setViewsNeedUpdate();
}

qint64 PopUpButtonUIObject::numberOfItems() const
{
    return buttonMenuRep_->hierNumberOfItems();
}

QMenu* PopUpButtonUIObject::createMenuToShow() const
{
    const auto menu = buttonMenuRep();
    return menu ? menu->createNSMenuFromMe() : PopUpButtonUIObjectProtocol::createMenuToShow();
}

QStringList PopUpButtonUIObject::leafTitles() const
{
    QStringList out;
    for (const auto& item : allItemsRecursively())
        out.append(item->isSeparatorItem() ? QString() : item->title());
    return out;
}

QList<std::shared_ptr<PLMenuItemRep>> PopUpButtonUIObject::allItemsRecursively() const
{
    return buttonMenuRep_->allItemsRecursively();
}

std::shared_ptr<PLMenuItemRep> PopUpButtonUIObject::itemAtIndex(qint64 index) const
{
    return index < 0 ? nullptr : buttonMenuRep_->hierItemAtIndex(index);
}

qint64 PopUpButtonUIObject::indexOfItem(const std::shared_ptr<PLMenuItemRep>& item) const
{
    if (!item)
        return -1;
    const qint64 i = buttonMenuRep_->hierIndexOfItem(item);
    return i == PLMenuRep::NotFound ? -1 : i;
}

// ---- selection

bool PopUpButtonUIObject::_selectable(const std::shared_ptr<PLMenuItemRep>& item)
{
    return item && !item->isSeparatorItem() && !item->isSearchItem();
}

void PopUpButtonUIObject::_setSelection(qint64 index, const std::shared_ptr<PLMenuItemRep>& item)
{
    std::lock_guard<std::mutex> lock(selectionLock_);
    selectedItemIndex_ = item ? index : -1;
    lastSelectedItemName_ = item ? item->title() : QString();
}

qint64 PopUpButtonUIObject::indexOfSelectedItem() const
{
    std::lock_guard<std::mutex> lock(selectionLock_);
    return selectedItemIndex_;
}

std::shared_ptr<PLMenuItemRep> PopUpButtonUIObject::selectedItem() const
{
    return itemAtIndex(indexOfSelectedItem());
}

QString PopUpButtonUIObject::titleOfSelectedItem() const
{
    std::lock_guard<std::mutex> lock(selectionLock_);
    if (selectedItemIndex_ < 0)
        return QStringLiteral("-");
    qsizetype i = 0;
    while (i < lastSelectedItemName_.size() && (lastSelectedItemName_.at(i) == u' ' || lastSelectedItemName_.at(i) == u'\t'))
        ++i;
    return lastSelectedItemName_.mid(i);
}

QString PopUpButtonUIObject::lastSelectedItemName() const
{
    std::lock_guard<std::mutex> lock(selectionLock_);
    return lastSelectedItemName_;
}

qint64 PopUpButtonUIObject::indexOfItemWithTitle(const QString& title) const
{
    if (title.isNull())
        return -1;
    const qint64 i = buttonMenuRep_->hierIndexOfItemWithTitle(title);
    return i == PLMenuRep::NotFound ? -1 : i;
}

void PopUpButtonUIObject::selectItemAtIndex(qint64 index, bool andOutput)
{
    if (deleted())
        return;
    const auto item = itemAtIndex(index);
    // Nothing there (an index out of range): the selection clears, quietly. A separator is no
    // choice at all and changes nothing.
    if (!item) {
        _clearSelection();
        return;
    }
    if (!_selectable(item))
        return;
    _setSelection(index, item);
    if (inspected())
        inspectorInstance()->setNeedsRefresh(true);
    setViewsNeedUpdate();
    if (andOutput)
        bang();
}

void PopUpButtonUIObject::_clearSelection()
{
    if (indexOfSelectedItem() < 0)
        return;
    _setSelection(-1, nullptr);
    if (inspected())
        inspectorInstance()->setNeedsRefresh(true);
    setViewsNeedUpdate();
}

void PopUpButtonUIObject::selectItemWithTitle(const QString& title, bool andOutput)
{
    selectItemAtIndex(indexOfItemWithTitle(title), andOutput);
}

void PopUpButtonUIObject::selectItem(const std::shared_ptr<PLMenuItemRep>& item, bool andOutput)
{
    selectItemAtIndex(indexOfItem(item), andOutput);
}

QVariantMap PopUpButtonUIObject::convertOldFormatItemName(const QString& name)
{
    if (name.isNull())
        return QVariantMap();
    const QString none = QStringLiteral("/<No Src Chosen>");
    return QVariantMap{
        {QStringLiteral("selectedItemName"), name},
        {QStringLiteral("floatPosReceiver"), QVariantMap{{QStringLiteral("scal"), false}, {QStringLiteral("src"), none}, {QStringLiteral("useNFX"), false}}},
        {QStringLiteral("indexReceiver"),
         QVariantMap{{QStringLiteral("norm"), false}, {QStringLiteral("scal"), false}, {QStringLiteral("src"), none}, {QStringLiteral("useNFX"), false}}},
    };
}

// ---- snapshots

QVariantMap PopUpButtonUIObject::createSnapshot() const
{
    if (deleted())
        return QVariantMap();
    QVariantMap snap = PLUIObject::createSnapshot();
    echoNoteVelocities_.writeTo(snap);
    return snap;
}

QVariantMap PopUpButtonUIObject::createLocalSnapshot() const
{
    if (deleted())
        return QVariantMap();
    QVariantMap snap = PLUIObject::createLocalSnapshot();
    if (indexOfSelectedItem() >= 0)
        snap.insert(QStringLiteral("selectedItemName"), lastSelectedItemName());
    return snap;
}

void PopUpButtonUIObject::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    echoNoteVelocities_.readFrom(snapshot);
    PLUIObject::loadSnapshot(snapshot, andOutput);
}

void PopUpButtonUIObject::loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    PLUIObject::loadLocalSnapshot(snapshot, andOutput);
    // A stored title the menu no longer has clears the selection; no key keeps it.
    if (const auto name = PLSnapshotValue::string(snapshot.value(QStringLiteral("selectedItemName")))) {
        const auto item = buttonMenuRep_->hierItemWithTitle(*name);
        if (!item)
            _clearSelection();
        else if (_selectable(item) && (item->title() != lastSelectedItemName() || indexOfSelectedItem() < 0))
            selectItemAtIndex(indexOfItem(item), andOutput);   // the selected title again outputs nothing
    }
}

bool PopUpButtonUIObject::defaultState() const
{
    return PLUIObject::defaultState() && indexOfSelectedItem() == -1;
}

void PopUpButtonUIObject::resetToDefault(bool andOutput)
{
    if (deleted())
        return;
    PLUIObject::resetToDefault(andOutput);
    _clearSelection();
    // Owners that reset with output (layer presets) take the cleared state from the action.
    if (andOutput)
        bang();
}

// ---- receivers

void PopUpButtonUIObject::_floatReceived(FloatNodeReceiver*, double value)
{
    if (deleted() || skipReceivedValBecauseMouseDownOrNotVisible() || !std::isfinite(value))
        return;
    const qint64 n = numberOfItems();
    if (n <= 0)
        return;
    const qint64 index = std::clamp<qint64>(qint64(std::floor(std::clamp(value, 0.0, 1.0) * double(n))), 0, n - 1);
    selectItemAtIndex(index, outputOnReceiverUpdate());
}

std::optional<double> PopUpButtonUIObject::_receiverDoubleValue() const
{
    const qint64 n = numberOfItems();
    const qint64 i = indexOfSelectedItem();
    if (n <= 0 || i < 0)
        return std::nullopt;
    return (double(i) + 0.5) / double(n);
}
