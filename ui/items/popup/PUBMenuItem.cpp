#include "ui/items/popup/PUBMenuItem.h"

#include "control/routing/BoolNodeReceiver.h"
#include "ui/workspace/models/PLMenuRep.h"

namespace {
const QString kTitleKey = QStringLiteral("title");
const QString kReceiverKey = QStringLiteral("receiver");
const QString kSubmenuKey = QStringLiteral("submenu");

bool hasItems(const std::shared_ptr<PLMenuRep>& menu)
{
    return menu && menu->numberOfItems() > 0;
}
}   // namespace

PUBMenuItem::PUBMenuItem(const QString& title, const QVariant& representedObject) : PLMenuItemRep(title, representedObject) {}

PUBMenuItem::~PUBMenuItem()
{
    if (receiver_)
        receiver_->prepareToBeDeleted();
}

std::shared_ptr<PUBMenuItem> PUBMenuItem::createWithTitle(const QString& title, const QVariant& representedObject)
{
    return std::make_shared<PUBMenuItem>(title, representedObject);
}

std::shared_ptr<PUBMenuItem> PUBMenuItem::createByCopyingItemRep(const std::shared_ptr<PLMenuItemRep>& item)
{
    if (!item)
        return nullptr;
    auto out = std::make_shared<PUBMenuItem>();
    out->PLMenuItemRep::copySettingsFromMenuItemRep(item);
    if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(item)) {
        out->setUIItemDescription(pub->uiItemDescription());
        out->setOwner(pub->owner_);
        if (const auto r = pub->receiver(); r && !r->defaultState())
            out->createReceiver()->loadSnapshot(r->createSnapshot(), false);
    }
    return out;
}

std::shared_ptr<PUBMenuItem> PUBMenuItem::createTreeByCopying(const std::shared_ptr<PLMenuItemRep>& item)
{
    auto out = createByCopyingItemRep(item);
    if (!out)
        return nullptr;
    if (const auto sub = item->submenu()) {
        auto menu = PLMenuRep::create(sub->title());
        menu->setAutoenablesItems(false);
        for (const auto& child : sub->itemArray().lockCreateArrayCopy())
            if (auto c = createTreeByCopying(child))
                menu->addItem(c);
        out->setSubmenu(menu);
    }
    return out;
}

std::shared_ptr<PLMenuItemRep> PUBMenuItem::copy() const
{
    auto self = std::const_pointer_cast<PLMenuItemRep>(shared_from_this());
    return createTreeByCopying(self);
}

// ---- receiver

std::shared_ptr<BoolNodeReceiver> PUBMenuItem::receiver() const
{
    std::lock_guard g(receiverLock_);
    return receiver_;
}

void PUBMenuItem::_adopt(const std::shared_ptr<BoolNodeReceiver>& r)
{
    auto self = std::static_pointer_cast<PUBMenuItem>(std::const_pointer_cast<PLMenuItemRep>(shared_from_this()));
    r->setDelegate(std::weak_ptr<PLNodeReceiverDelegateProtocol>(std::static_pointer_cast<BoolReceiverDelegateProtocol>(self)));
    r->setReceiverDescription(uiItemDescription());
}

std::shared_ptr<BoolNodeReceiver> PUBMenuItem::createReceiver()
{
    if (deleted())
        return nullptr;
    {
        std::lock_guard g(receiverLock_);
        if (receiver_)
            return receiver_;
    }
    auto r = BoolNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false);
    _adopt(r);
    std::shared_ptr<BoolNodeReceiver> loser;
    {
        std::lock_guard g(receiverLock_);
        if (receiver_)
            loser = r;   // another thread made one meanwhile
        else
            receiver_ = r;
        r = receiver_;
    }
    if (loser)
        loser->prepareToBeDeleted();
    return r;
}

void PUBMenuItem::destroyReceiver()
{
    if (deleted())
        return;
    std::shared_ptr<BoolNodeReceiver> r;
    {
        std::lock_guard g(receiverLock_);
        r.swap(receiver_);
    }
    if (r)
        r->prepareToBeDeleted();
}

bool PUBMenuItem::takeReceiverFromItem(const std::shared_ptr<PUBMenuItem>& other)
{
    if (!other || other.get() == this)
        return false;
    std::shared_ptr<BoolNodeReceiver> r;
    {
        std::lock_guard g(other->receiverLock_);
        r.swap(other->receiver_);
    }
    if (!r)
        return false;
    bool adopted = false;
    if (!deleted()) {
        std::lock_guard g(receiverLock_);
        if (!receiver_) {
            receiver_ = r;
            adopted = true;
        }
    }
    if (adopted)
        _adopt(r);
    else
        r->prepareToBeDeleted();
    return adopted;
}

// ---- settings

void PUBMenuItem::copySettingsFromMenuItemRep(const std::shared_ptr<PLMenuItemRep>& item)
{
    if (!item || item.get() == this)
        return;
    // Target and action are the pop-up's wiring and stay.
    const auto keptTarget = target();
    const auto keptAction = action();
    PLMenuItemRep::copySettingsFromMenuItemRep(item);
    setTarget(keptTarget);
    setAction(keptAction);
    const auto theirs = item->submenu();
    if (hasItems(theirs)) {
        if (!submenu()) {
            auto menu = PLMenuRep::create(theirs->title());
            menu->setAutoenablesItems(false);
            setSubmenu(menu);
        }
    } else if (submenu()) {
        setSubmenu(nullptr);
    }
}

// ---- snapshot and defaults

QVariantMap PUBMenuItem::createSnapshot() const
{
    QVariantMap snap;
    if (const auto r = receiver(); r && !r->defaultState())
        snap.insert(kReceiverKey, r->createSnapshot());
    if (const auto sub = submenu()) {
        QVariantList items;
        for (const auto& child : sub->itemArray().lockCreateArrayCopy())
            if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(child)) {
                const QVariantMap s = pub->createSnapshot();
                if (!s.isEmpty())
                    items.append(s);
            }
        if (!items.isEmpty())
            snap.insert(kSubmenuKey, items);
    }
    if (!snap.isEmpty())
        snap.insert(kTitleKey, title());
    return snap;
}

void PUBMenuItem::loadSnapshotIgnoringSubmenu(const QVariantMap& snapshot)
{
    const QVariant t = snapshot.value(kTitleKey);
    if (t.typeId() == QMetaType::QString && t.toString() != title())
        qWarning("\terr: snap item title doesn't match existing title, %s", qPrintable(t.toString()));
    const QVariant rs = snapshot.value(kReceiverKey);
    if (rs.typeId() == QMetaType::QVariantMap) {
        if (const auto r = createReceiver())
            r->loadSnapshot(rs.toMap(), false);
        return;
    }
    const auto r = receiver();
    if (r && r->inspected())
        r->resetToDefault();
    else if (r)
        destroyReceiver();
}

bool PUBMenuItem::defaultState() const
{
    if (const auto r = receiver(); r && !r->defaultState())
        return false;
    if (const auto sub = submenu())
        for (const auto& child : sub->itemArray().lockCreateArrayCopy())
            if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(child); pub && !pub->defaultState())
                return false;
    return true;
}

void PUBMenuItem::resetToDefault(bool recursive)
{
    const auto r = receiver();
    if (r && r->inspected())
        r->resetToDefault();
    else if (r)
        destroyReceiver();
    if (!recursive)
        return;
    if (const auto sub = submenu())
        for (const auto& child : sub->itemArray().lockCreateArrayCopy())
            if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(child))
                pub->resetToDefault(true);
}

void PUBMenuItem::addToArray(QList<std::shared_ptr<PLMenuItemRep>>& array)
{
    if (const auto sub = submenu()) {
        for (const auto& child : sub->itemArray().lockCreateArrayCopy()) {
            if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(child))
                pub->addToArray(array);
            else if (child && !child->isSeparatorItem() && !child->isSearchItem() && !child->submenu())
                array.append(child);
        }
        return;
    }
    if (!isSeparatorItem() && !isSearchItem())
        array.append(std::const_pointer_cast<PLMenuItemRep>(shared_from_this()));
}

void PUBMenuItem::echoHierSelectItemWithTitle(const QString& title, qint32 noteOff, qint32 noteOn) const
{
    if (const auto r = receiver())
        r->echoBoolVal(!title.isNull() && this->title() == title, noteOff, noteOn);
    if (const auto sub = submenu())
        for (const auto& child : sub->itemArray().lockCreateArrayCopy())
            if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(child))
                pub->echoHierSelectItemWithTitle(title, noteOff, noteOn);
}

void PUBMenuItem::echoHierResendLastMsg() const
{
    if (const auto r = receiver())
        r->resendLastEchoMsg();
    if (const auto sub = submenu())
        for (const auto& child : sub->itemArray().lockCreateArrayCopy())
            if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(child))
                pub->echoHierResendLastMsg();
}

bool PUBMenuItem::hierUsingAReceiver() const
{
    if (const auto r = receiver(); r && r->enabled())
        return true;
    if (const auto sub = submenu())
        for (const auto& child : sub->itemArray().lockCreateArrayCopy())
            if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(child); pub && pub->hierUsingAReceiver())
                return true;
    return false;
}

QString PUBMenuItem::uiItemDescription() const
{
    std::lock_guard g(receiverLock_);
    return description_;
}

void PUBMenuItem::setUIItemDescription(const QString& description)
{
    std::shared_ptr<BoolNodeReceiver> r;
    {
        std::lock_guard g(receiverLock_);
        description_ = description;
        r = receiver_;
    }
    if (r)
        r->setReceiverDescription(description);
}

void PUBMenuItem::setOwner(const std::weak_ptr<PUBMenuItemOwner>& owner)
{
    std::lock_guard g(receiverLock_);
    owner_ = owner;
}

std::shared_ptr<PUBMenuItemOwner> PUBMenuItem::owner() const
{
    std::lock_guard g(receiverLock_);
    return owner_.lock();
}

void PUBMenuItem::prepareToBeDeleted()
{
    destroyReceiver();
    deleted_.store(true);
}

// ---- receiver delegate

void PUBMenuItem::_perform()
{
    if (deleted())
        return;
    if (const auto o = owner(); o && o->menuItemReceiverShouldSkip())
        return;
    const auto t = target();
    const auto a = action();
    if (t && a)
        a(t, PLMenuSender{nullptr, std::const_pointer_cast<PLMenuItemRep>(shared_from_this())});
}

void PUBMenuItem::boolReceiverValueReceived(BoolNodeReceiver*, bool value)
{
    if (value)
        _perform();
}

void PUBMenuItem::boolReceiverToggleReceived(BoolNodeReceiver*)
{
    _perform();
}

void PUBMenuItem::boolReceiverEnableFlagChanged(BoolNodeReceiver*)
{
    if (const auto o = owner())
        o->menuItemReceiverEnableFlagChanged(this);
}

bool PUBMenuItem::boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path)
{
    const auto o = owner();
    return !o || o->menuItemReceiverIsPathSafe(this, receiver, path);
}
