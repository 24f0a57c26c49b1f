/*
 * Gives a single pop-up choice its own bool receiver and turns what that receiver hears into the
 * item's action. Incoming values and toggles arrive through the delegate methods, pass the owner's
 * skip check and end in the action; echoes go the other way, down the submenu tree to the
 * receivers. Snapshots, defaults, descriptions and echo state are worked out by recursion over the
 * same tree. The receiver pointer is copied or swapped out under receiverLock_ and used after the
 * lock is released, because the receiver can call back into the item. Once the deleted flag is set
 * the delegate methods do nothing, and no receiver can be created.
 */
#include "ui/items/popup/PUBMenuItem.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/PLLog.h"
#include "ui/workspace/models/PLMenuRep.h"

namespace {
const QString kTitleKey = QStringLiteral("title");
const QString kReceiverKey = QStringLiteral("receiver");
const QString kSubmenuKey = QStringLiteral("submenu");

bool hasItems(const std::shared_ptr<PLMenuRep>& menu)
{
    return menu && menu->numberOfItems() > 0;
}

// A null menu gives an empty list, so callers may pass submenu() unchecked. Children that are not
// PUBMenuItems are left out, since they cannot hold a receiver.
QList<std::shared_ptr<PUBMenuItem>> pubItemsOf(const std::shared_ptr<PLMenuRep>& menu)
{
    QList<std::shared_ptr<PUBMenuItem>> out;
    if (menu)
        for (const auto& child : menu->itemArray().lockCreateArrayCopy())
            if (auto pub = std::dynamic_pointer_cast<PUBMenuItem>(child))
                out.append(pub);
    return out;
}
}   // namespace

PUBMenuItem::PUBMenuItem(const QString& title, const QVariant& representedObject) : PLMenuItemRep(title, representedObject) {}

PUBMenuItem::~PUBMenuItem()
{
    // Covers an item released without prepareToBeDeleted(), which would already have emptied
    // receiver_. No lock is needed, as no other owner of the item is left.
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
    // The qualified call bypasses this class's override, which would put back the new item's own
    // empty target and action and make or drop a submenu.
    out->PLMenuItemRep::copySettingsFromMenuItemRep(item);
    if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(item)) {
        {
            // The description is already the full text; it is taken as it stands.
            std::lock_guard g(out->receiverLock_);
            // Must come before createReceiver() below, because _adopt() hands the stored
            // description to the new receiver. Going through setUIItemDescription() instead would
            // append "-> item '...'" a second time.
            out->description_ = pub->uiItemDescription();
        }
        out->setOwner(pub->owner());
        out->setUserInfo(pub->userInfo());
        // A receiver in its default state is not copied; the copy simply has none until one is
        // asked for. The two items never share a receiver, only its snapshot.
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
    // Children are copied depth first into a new menu, so the copy shares no items with the
    // source. An item with an empty submenu gets an empty submenu of its own.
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

// The item owns the receiver, so the receiver is given only a weak pointer back; a strong one
// would keep both alive for ever. Needs an item already held by a shared_ptr, and must run with
// receiverLock_ free, because uiItemDescription() takes that non-recursive mutex.
void PUBMenuItem::_adopt(const std::shared_ptr<BoolNodeReceiver>& r)
{
    auto self = std::static_pointer_cast<PUBMenuItem>(std::const_pointer_cast<PLMenuItemRep>(shared_from_this()));
    r->setDelegate(std::weak_ptr<PLNodeReceiverDelegateProtocol>(std::static_pointer_cast<BoolReceiverDelegateProtocol>(self)));
    r->setReceiverDescription(uiItemDescription());
}

// Returns the existing receiver or makes one; null once the item is deleted. The new receiver is
// built and adopted outside the lock, then the lock is taken again to store it. If two threads get
// here together, the first to store wins, and both callers return the stored receiver.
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
    // Adopted before it is stored, so a thread that finds it in receiver_ finds it with its
    // delegate and description set.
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
        // Swapping under the lock means that of two concurrent callers only one gets the pointer
        // and tears the receiver down.
        r.swap(receiver_);
    }
    if (r)
        r->prepareToBeDeleted();
}

// The source loses its receiver whatever the outcome; true means it now belongs to this item. The
// two locks are taken one after the other, never together, so two items taking from each other on
// different threads cannot deadlock.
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
    // Runs after the lock is released, since _adopt() locks again. It redirects the delegate and
    // description, which still refer to the other item.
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
    // Only the presence of a submenu is matched, not its contents. With three items in the source
    // and no submenu here, an empty one is made; a submenu already here keeps its items; a source
    // with a null or empty submenu removes it.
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
    // The title goes in last because on its own it must not make the snapshot non-empty.
    if (!snap.isEmpty())
        snap.insert(kTitleKey, title());
    return snap;
}

void PUBMenuItem::loadSnapshotIgnoringSubmenu(const QVariantMap& snapshot)
{
    const QVariant t = snapshot.value(kTitleKey);
    // A different title is only reported; the receiver part is applied all the same.
    if (t.typeId() == QMetaType::QString && t.toString() != title())
        qWarning("\terr: snap item title doesn't match existing title, %s", qPrintable(t.toString()));
    const QVariant rs = snapshot.value(kReceiverKey);
    if (rs.typeId() == QMetaType::QVariantMap) {
        if (const auto r = createReceiver())
            r->loadSnapshot(rs.toMap(), false);
        return;
    }
    // No receiver entry means default state. An inspected receiver is reset in place, so that
    // whoever is inspecting it keeps the same object; otherwise it is dropped.
    const auto r = receiver();
    if (r && r->inspected())
        r->resetToDefault();
    else if (r)
        destroyReceiver();
}

void PUBMenuItem::loadSnapshot(const QVariantMap& snapshot)
{
    // An empty snapshot changes nothing here, whereas loadSnapshotIgnoringSubmenu() would take it
    // as "no receiver" and reset or drop the present one.
    if (snapshot.isEmpty())
        return;
    loadSnapshotIgnoringSubmenu(snapshot);
    const QVariant entries = snapshot.value(kSubmenuKey);
    const auto sub = submenu();
    if (entries.typeId() != QMetaType::QVariantList || !sub)
        return;
    for (const QVariant& entry : entries.toList()) {
        const QVariantMap e = entry.toMap();
        const QVariant t = e.value(kTitleKey);
        if (t.typeId() != QMetaType::QString)
            continue;
        // Entries are matched by title, not position, so a reordered menu still loads. The first
        // item with the title takes the entry, and an entry without a match is ignored.
        for (const auto& pub : pubItemsOf(sub))
            if (pub->title() == t.toString()) {
                pub->loadSnapshot(e);
                break;
            }
    }
}

// Must test the same things as createSnapshot(): if the two disagreed, a changed item could be
// saved as nothing, or a default one reported as changed.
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
    // An item with a submenu is not itself added, even when the submenu is empty. For A, a
    // separator and a group G holding x and y, the calls append A, x and y.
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
    // QString compares null and empty as equal, hence the separate null checks: a null title sends
    // false to the receivers of the whole tree. Items sharing the title all get true.
    if (const auto r = receiver())
        r->echoBoolVal(!title.isNull() && !this->title().isNull() && this->title() == title, noteOff, noteOn);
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

int PUBMenuItem::echoEnabled() const
{
    if (deleted())
        return 0;
    const auto sub = submenu();
    // Only a leaf looks at its own receiver, and having none counts as 0. With a submenu the
    // answer comes from the children alone.
    if (!sub) {
        const auto r = receiver();
        return r && r->echoEnabled() ? 1 : 0;
    }
    return echoEnabledOfItems(sub->itemArray().lockCreateArrayCopy());
}

int PUBMenuItem::echoEnabledOfItems(const QList<std::shared_ptr<PLMenuItemRep>>& items)
{
    // Leading separators and search items are passed over; after the first counted item every
    // item counts (a separator as 0), so a separator after items that echo makes the state mixed.
    int state = -1;
    // A separate flag is needed because -1 is also a valid first state, from a nested submenu that
    // is mixed. On, off gives 1 then 0 and so -1; a leading separator, on, on gives 1.
    bool counting = false;
    for (const auto& child : items) {
        if (!child)
            continue;
        if (!counting && (child->isSeparatorItem() || child->isSearchItem()))
            continue;
        const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(child);
        const int e = pub ? pub->echoEnabled() : 0;
        if (!counting) {
            state = e;
            counting = true;
        } else if (e != state) {
            return -1;
        }
    }
    return state;
}

void PUBMenuItem::setEchoEnabled(bool enabled) const
{
    if (deleted())
        return;
    // With a submenu the item's own receiver is left alone, matching echoEnabled(). Leaves without
    // a receiver are passed over; none is created.
    if (const auto sub = submenu()) {
        for (const auto& pub : pubItemsOf(sub))
            if (!pub->isSeparatorItem() && !pub->isSearchItem())
                pub->setEchoEnabled(enabled);
        return;
    }
    if (const auto r = receiver())
        r->setEchoEnabled(enabled);
}

void PUBMenuItem::resendLastEchoMsg() const
{
    if (deleted())
        return;
    // Unlike echoHierResendLastMsg(), this leaves out the group's own receiver and does nothing
    // after deletion.
    if (const auto sub = submenu()) {
        for (const auto& pub : pubItemsOf(sub))
            if (!pub->isSeparatorItem() && !pub->isSearchItem())
                pub->resendLastEchoMsg();
        return;
    }
    if (const auto r = receiver())
        r->resendLastEchoMsg();
}

QString PUBMenuItem::uiItemDescription() const
{
    if (deleted())
        return QString();
    std::lock_guard g(receiverLock_);
    return description_;
}

void PUBMenuItem::setUIItemDescription(const QString& ownerDescription)
{
    if (deleted())
        return;
    // The two-argument arg() fills both places in one pass, so a "%2" inside the owner's
    // description stays as text. A null description is kept null rather than becoming " -> item
    // 'x'".
    const QString mine = ownerDescription.isNull() ? QString()
                                                    : QStringLiteral("%1 -> item '%2'").arg(ownerDescription, title());
    std::shared_ptr<BoolNodeReceiver> r;
    {
        std::lock_guard g(receiverLock_);
        description_ = mine;
        r = receiver_;
    }
    if (r)
        r->setReceiverDescription(mine);
    // Every item of the tree is described by the owner and its own title only.
    for (const auto& pub : pubItemsOf(submenu()))
        pub->setUIItemDescription(ownerDescription);
}

void PUBMenuItem::setTitle(const QString& title)
{
    if (deleted())
        return;
    // Read before the base class replaces it. The owner is told even when both titles are equal.
    const QString old = this->title();
    PLMenuItemRep::setTitle(title);
    if (const auto o = owner())
        o->menuItemTitleChanged(this, old, title);
}

QVariant PUBMenuItem::userInfo() const
{
    std::lock_guard g(receiverLock_);
    return userInfo_;
}

void PUBMenuItem::setUserInfo(const QVariant& userInfo)
{
    std::lock_guard g(receiverLock_);
    userInfo_ = userInfo;
}

void PUBMenuItem::setOwner(const std::weak_ptr<PUBMenuItemOwner>& owner)
{
    std::lock_guard g(receiverLock_);
    owner_ = owner;
}

std::shared_ptr<PUBMenuItemOwner> PUBMenuItem::owner() const
{
    std::lock_guard g(receiverLock_);
    // The returned shared_ptr keeps the owner alive while the caller uses it; null means it was
    // never set, was cleared or has gone.
    return owner_.lock();
}

void PUBMenuItem::prepareToBeDeleted()
{
    // Set first, so that callbacks set off by the teardown below find the item deleted and return.
    // A repeated call is logged and finds no receiver left to tear down.
    if (deleted_.exchange(true))
        PLLog("\t\tERR: already prepped for deletion! %s", __func__);
    std::shared_ptr<BoolNodeReceiver> r;
    {
        std::lock_guard g(receiverLock_);
        owner_.reset();
        userInfo_ = QVariant();
        description_.clear();
        r.swap(receiver_);
    }
    if (r)
        r->prepareToBeDeleted();
    if (const auto sub = submenu())
        sub->prepareToBeDeleted();
}

// ---- receiver delegate

void PUBMenuItem::_perform()
{
    if (deleted())
        return;
    // An item without an owner is not skipped, so it still performs its action.
    if (const auto o = owner(); o && o->menuItemReceiverShouldSkip())
        return;
    const auto t = target();
    const auto a = action();
    if (t && a)
        a(t, PLMenuSender{nullptr, std::const_pointer_cast<PLMenuItemRep>(shared_from_this())});
}

void PUBMenuItem::boolReceiverValueReceived(BoolNodeReceiver*, bool value)
{
    // False is ignored, so a control that sends true on press and false on release chooses the
    // item once.
    if (value)
        _perform();
}

void PUBMenuItem::boolReceiverToggleReceived(BoolNodeReceiver*)
{
    _perform();
}

void PUBMenuItem::boolReceiverEnableFlagChanged(BoolNodeReceiver*)
{
    if (deleted())
        return;
    // A skipping owner is not told of the flag, but the two node callbacks below tell it
    // regardless.
    if (const auto o = owner(); o && !o->menuItemReceiverShouldSkip())
        o->menuItemReceiverEnableFlagChanged(this);
}

bool PUBMenuItem::boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path)
{
    if (deleted())
        return true;
    const auto o = owner();
    // With no owner to object, or after deletion, the path is accepted.
    return !o || o->menuItemReceiverIsPathSafe(this, receiver, path);
}

void PUBMenuItem::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver*)
{
    if (deleted())
        return;
    // The control that sent it gets its last echo again, so its light matches the choice.
    if (const auto o = owner(); o && !o->menuItemReceiverShouldSkip())
        if (const auto r = receiver())
            r->resendLastEchoMsg();
}

void PUBMenuItem::nodeReceiverNodeNameChanged(PLNodeReceiver*, const std::shared_ptr<OSCNode>&)
{
    if (deleted())
        return;
    if (const auto o = owner())
        o->menuItemReceiverEnableFlagChanged(this);
}

void PUBMenuItem::nodeReceiverNodeDeleted(PLNodeReceiver*, const std::shared_ptr<OSCNode>&)
{
    if (deleted())
        return;
    if (const auto o = owner())
        o->menuItemReceiverEnableFlagChanged(this);
}
