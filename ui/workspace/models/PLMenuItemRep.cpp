/*
 * Keeps the data of one menu item behind a per-item lock and carries it to and from a QAction. The
 * accessors lock, copy and return; setters whose old value may own other objects move it out, so
 * that it is destroyed after the lock is released. Applying an item writes its fields onto the
 * action, partly as dynamic properties that the static readers fetch back. Choosing an item takes
 * target and action under the lock and calls them outside it. Most work on a submenu starts from a
 * pointer taken under the lock and runs without it; copy() is the exception.
 */
#include "ui/workspace/models/PLMenuItemRep.h"

#include "platform/foundation/MainThread.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <QPointer>

namespace {

// Keys of the dynamic properties on the QAction. The writers and readers below share them, so a
// key must change for both at once.
constexpr const char* kTagProperty = "PLTag";
constexpr const char* kStateProperty = "PLState";
constexpr const char* kTargetProperty = "PLTarget";
constexpr const char* kActionProperty = "PLAction";
constexpr const char* kModelProperty = "PLModelItem";

// Tells null from empty: a null string prints as "(null)", while an empty one stays empty.
QString nilSafe(const QString& s)
{
    return s.isNull() ? QStringLiteral("(null)") : s;
}

} // namespace

// Takes no lock, since no other thread can know the item yet. A submenu is not among the
// arguments; the copying code attaches it afterwards with setSubmenu.
PLMenuItemRep::PLMenuItemRep(const QString& title, const std::shared_ptr<MirxObject>& target, PLMenuAction action,
                             bool enabled, const QString& keyEquivalent, const QString& toolTip, bool isSeparatorItem,
                             bool isSearchItem, PLMenuSearchHandler searchHandler, qint64 tag, qint64 state,
                             const QImage& image, const QVariant& representedObject)
    : title_(title)
    , action_(std::move(action))
    , enabled_(enabled)
    , keyEquivalent_(keyEquivalent)
    , toolTip_(toolTip)
    , isSeparatorItem_(isSeparatorItem)
    , isSearchItem_(isSearchItem)
    , searchHandler_(std::move(searchHandler))
    , tag_(tag)
    , state_(state)
    , image_(image)
    , representedObject_(representedObject)
{
    // Without a target the holder stays in its default state, and choosing the item then does
    // nothing.
    if (target)
        target_.setZWRObject(target);
}

// Enabled, with tag and state 0 and a null title. Because of that title, isEqual answers false for
// such an item until a title or one of the two kind flags is set.
PLMenuItemRep::PLMenuItemRep()
    : PLMenuItemRep(QString(), nullptr, nullptr, true, QString(), QString(), false, false, nullptr, 0, 0, QImage(),
                    QVariant())
{
}

PLMenuItemRep::PLMenuItemRep(const QString& title, const QVariant& representedObject)
    : PLMenuItemRep(title, nullptr, nullptr, true, QString(), QString(), false, false, nullptr, 0, 0, QImage(),
                    representedObject)
{
}

// The factories create items through make_shared, which weak_from_this needs: an item not owned by
// a shared_ptr could neither record itself on a QAction nor name itself as the sender.
std::shared_ptr<PLMenuItemRep> PLMenuItemRep::createWithTitle(const QString& title)
{
    return std::make_shared<PLMenuItemRep>(title);
}

std::shared_ptr<PLMenuItemRep> PLMenuItemRep::createWithTitle(const QString& title, const QVariant& representedObject)
{
    return std::make_shared<PLMenuItemRep>(title, representedObject);
}

std::shared_ptr<PLMenuItemRep> PLMenuItemRep::createSeparatorItem()
{
    return std::make_shared<PLMenuItemRep>(QString(), nullptr, nullptr, true, QString(), QString(), true, false,
                                           nullptr, 0, 0, QImage(), QVariant());
}

// The search handler starts out null and is supplied later through setSearchHandler.
std::shared_ptr<PLMenuItemRep> PLMenuItemRep::createSearchItem()
{
    return std::make_shared<PLMenuItemRep>(QString(), nullptr, nullptr, true, QString(), QString(), false, true,
                                           nullptr, 0, 0, QImage(), QVariant());
}

// Copies the item's own fields but not its submenu, unlike copy(). A null item gives null.
std::shared_ptr<PLMenuItemRep> PLMenuItemRep::createByCopyingItemRep(const std::shared_ptr<PLMenuItemRep>& item)
{
    if (!item)
        return nullptr;
    // Held while all the arguments are read, so the new item gets one consistent state. The
    // underscore readers are used here because the lock is already taken.
    std::lock_guard g(item->varLock);
    return std::make_shared<PLMenuItemRep>(item->_title(), item->_target(), item->_action(), item->_enabled(),
                                           item->_keyEquivalent(), item->_toolTip(), item->_isSeparatorItem(),
                                           item->_isSearchItem(), item->_searchHandler(), item->_tag(),
                                           item->_state(), item->_image(), item->_representedObject());
}

// ---- locked accessors

QString PLMenuItemRep::title() const
{
    std::lock_guard g(varLock);
    return title_;
}

void PLMenuItemRep::setTitle(const QString& title)
{
    std::lock_guard g(varLock);
    title_ = title;
}

// Returns a strong pointer, so the caller keeps the target alive while using it; null when there
// is none.
std::shared_ptr<MirxObject> PLMenuItemRep::target() const
{
    std::lock_guard g(varLock);
    return target_.object();
}

void PLMenuItemRep::setTarget(const std::shared_ptr<MirxObject>& target)
{
    // The new holder is prepared before locking, so only the assignment happens under the lock. A
    // null target leaves it empty and thereby clears the old one.
    ObjectHolder<MirxObject> holder;
    if (target)
        holder.setZWRObject(target);
    std::lock_guard g(varLock);
    target_ = holder;
}

PLMenuAction PLMenuItemRep::action() const
{
    std::lock_guard g(varLock);
    return action_;
}

void PLMenuItemRep::setAction(PLMenuAction action)
{
    PLMenuAction old;
    {
        std::lock_guard g(varLock);
        old.swap(action_);
        action_ = std::move(action);
    }
    // The old callable (and whatever it captured) goes away outside the lock.
}

bool PLMenuItemRep::enabled() const
{
    std::lock_guard g(varLock);
    return enabled_;
}

void PLMenuItemRep::setEnabled(bool enabled)
{
    std::lock_guard g(varLock);
    enabled_ = enabled;
}

QString PLMenuItemRep::keyEquivalent() const
{
    std::lock_guard g(varLock);
    return keyEquivalent_;
}

void PLMenuItemRep::setKeyEquivalent(const QString& keyEquivalent)
{
    std::lock_guard g(varLock);
    keyEquivalent_ = keyEquivalent;
}

QString PLMenuItemRep::toolTip() const
{
    std::lock_guard g(varLock);
    return toolTip_;
}

void PLMenuItemRep::setToolTip(const QString& toolTip)
{
    std::lock_guard g(varLock);
    toolTip_ = toolTip;
}

qint64 PLMenuItemRep::tag() const
{
    std::lock_guard g(varLock);
    return tag_;
}

void PLMenuItemRep::setTag(qint64 tag)
{
    std::lock_guard g(varLock);
    tag_ = tag;
}

qint64 PLMenuItemRep::state() const
{
    std::lock_guard g(varLock);
    return state_;
}

void PLMenuItemRep::setState(qint64 state)
{
    std::lock_guard g(varLock);
    state_ = state;
}

QImage PLMenuItemRep::image() const
{
    std::lock_guard g(varLock);
    return image_;
}

void PLMenuItemRep::setImage(const QImage& image)
{
    std::lock_guard g(varLock);
    image_ = image;
}

QVariant PLMenuItemRep::representedObject() const
{
    std::lock_guard g(varLock);
    return representedObject_;
}

void PLMenuItemRep::setRepresentedObject(const QVariant& representedObject)
{
    // Receives the previous value and outlives the inner block, so a destructor it triggers may
    // call back into this item without meeting a held lock.
    QVariant old;
    {
        std::lock_guard g(varLock);
        old.swap(representedObject_);
        representedObject_ = representedObject;
    }
}

std::shared_ptr<PLMenuRep> PLMenuItemRep::submenu() const
{
    std::lock_guard g(varLock);
    return submenu_;
}

void PLMenuItemRep::setSubmenu(const std::shared_ptr<PLMenuRep>& submenu)
{
    // Starts with the new submenu; the swap puts that into the item and leaves the previous one
    // here, to be released on return. Null detaches the submenu.
    std::shared_ptr<PLMenuRep> old = submenu;
    {
        std::lock_guard g(varLock);
        old.swap(submenu_);
    }
    // A dropped submenu tree is released outside the lock: its items take their own locks.
}

bool PLMenuItemRep::hasSubmenu() const
{
    std::lock_guard g(varLock);
    return submenu_ != nullptr;
}

bool PLMenuItemRep::isSeparatorItem() const
{
    std::lock_guard g(varLock);
    return isSeparatorItem_;
}

void PLMenuItemRep::setIsSeparatorItem(bool isSeparatorItem)
{
    std::lock_guard g(varLock);
    isSeparatorItem_ = isSeparatorItem;
}

bool PLMenuItemRep::isSearchItem() const
{
    std::lock_guard g(varLock);
    return isSearchItem_;
}

void PLMenuItemRep::setIsSearchItem(bool isSearchItem)
{
    std::lock_guard g(varLock);
    isSearchItem_ = isSearchItem;
}

PLMenuSearchHandler PLMenuItemRep::searchHandler() const
{
    std::lock_guard g(varLock);
    return searchHandler_;
}

void PLMenuItemRep::setSearchHandler(PLMenuSearchHandler searchHandler)
{
    // The previous handler and its captures are destroyed after the inner block has unlocked, as
    // in setAction.
    PLMenuSearchHandler old;
    {
        std::lock_guard g(varLock);
        old.swap(searchHandler_);
        searchHandler_ = std::move(searchHandler);
    }
}

// ---- copying, comparing

std::shared_ptr<PLMenuItemRep> PLMenuItemRep::copy() const
{
    // A copy of the item together with its submenu, which is asked for a copy of its own. Both
    // results are declared outside the block so that they can be joined once the lock is gone.
    std::shared_ptr<PLMenuItemRep> result;
    std::shared_ptr<PLMenuRep> submenuCopy;
    {
        std::lock_guard g(varLock);
        result = std::make_shared<PLMenuItemRep>(title_, target_.object(), action_, enabled_, keyEquivalent_, toolTip_,
                                                 isSeparatorItem_, isSearchItem_, searchHandler_, tag_, state_, image_,
                                                 representedObject_);
        // Parent before children: the submenu is copied under this item's lock.
        if (submenu_)
            submenuCopy = submenu_->copy();
    }
    // Attached after unlocking, so this step takes only the new item's lock.
    if (submenuCopy)
        result->setSubmenu(submenuCopy);
    return result;
}

// Overwrites the fields in place, so pointers to this item stay valid. The submenu is not among
// them: this item keeps its own.
void PLMenuItemRep::copySettingsFromMenuItemRep(const std::shared_ptr<PLMenuItemRep>& item)
{
    // Copying from itself would lock the same mutex twice, and changes nothing.
    if (!item || item.get() == this)
        return;
    // These four take over the old values. Declared before the guards, they are destroyed after
    // both locks are released, so destructors of captured objects run unlocked.
    ObjectHolder<MirxObject> oldTarget;
    PLMenuAction oldAction;
    PLMenuSearchHandler oldHandler;
    QVariant oldObject;
    {
        std::lock_guard source(item->varLock);   // the source's lock first, then this one
        std::lock_guard own(varLock);
        title_ = item->_title();
        oldTarget = target_;
        // Emptied first, so a source without a target leaves this item without one instead of
        // keeping the old.
        target_ = ObjectHolder<MirxObject>();
        if (const std::shared_ptr<MirxObject> t = item->_target())
            target_.setZWRObject(t);
        oldAction = std::move(action_);
        action_ = item->_action();
        enabled_ = item->_enabled();
        keyEquivalent_ = item->_keyEquivalent();
        toolTip_ = item->_toolTip();
        isSeparatorItem_ = item->_isSeparatorItem();
        isSearchItem_ = item->_isSearchItem();
        oldHandler = std::move(searchHandler_);
        searchHandler_ = item->_searchHandler();
        tag_ = item->_tag();
        state_ = item->_state();
        image_ = item->_image();
        oldObject = std::move(representedObject_);
        representedObject_ = item->_representedObject();
    }
}

bool PLMenuItemRep::isInstanceOfMyClass(const MirxObject* object) const
{
    // Accepts subclasses too, and answers false for null.
    return dynamic_cast<const PLMenuItemRep*>(object) != nullptr;
}

bool PLMenuItemRep::isEqual(const MirxObject* object) const
{
    if (!object || !isInstanceOfMyClass(object))
        return false;
    const auto* other = static_cast<const PLMenuItemRep*>(object);
    // The other's fields through its locked accessors first, so that no two item locks are held.
    const bool otherSeparator = other->isSeparatorItem();
    const bool otherSearch = other->isSearchItem();
    const QString otherTitle = other->title();
    std::lock_guard g(varLock);
    // A separator equals only another separator, whatever their titles; search items follow the
    // same rule next. Example: a separator and an item titled "Cut" differ, while two separators
    // are equal.
    if (isSeparatorItem_ || otherSeparator)
        return isSeparatorItem_ && otherSeparator;
    if (isSearchItem_ || otherSearch)
        return isSearchItem_ && otherSearch;
    // Ordinary items compare by title alone, so two "Cut" items with different actions are equal.
    // A null title equals nothing, not even another null title.
    return !title_.isNull() && !otherTitle.isNull() && title_ == otherTitle;
}

// ---- system items

void PLMenuItemRep::applyToSystemItemLocked(QAction* systemItem) const
{
    // The caller must already hold varLock, because the fields are read directly here, and must
    // pass a non-null systemItem.
    setSystemItemTarget(systemItem, target_.object());
    setSystemItemAction(systemItem, action_);
    // The action gets only a weak reference, so it does not keep the model item alive. The const
    // is cast away because this method is const while the property holds a pointer to a mutable
    // item.
    if (const auto self = weak_from_this().lock())
        systemItem->setProperty(kModelProperty,
                                QVariant::fromValue(std::weak_ptr<PLMenuItemRep>(std::const_pointer_cast<PLMenuItemRep>(self))));
    systemItem->setEnabled(enabled_);
    // A null tool tip leaves the action's own in place, which Qt derives from its text.
    if (!toolTip_.isNull())
        systemItem->setToolTip(toolTip_);
    systemItem->setProperty(kTagProperty, QVariant::fromValue<qint64>(tag_));
    systemItem->setProperty(kStateProperty, QVariant::fromValue<qint64>(state_));
    // Only state 1 produces a check mark. Any other value, 0 or 2 for example, is just kept in the
    // property and leaves the action's checkable and checked flags alone.
    if (state_ == 1) {
        systemItem->setCheckable(true);
        systemItem->setChecked(true);
    }
    // QPixmap belongs to the GUI thread, so an item with an image has to be applied there.
    if (!image_.isNull())
        systemItem->setIcon(QIcon(QPixmap::fromImage(image_)));
    if (representedObject_.isValid())
        systemItem->setData(representedObject_);
}

// Does nothing unless both a target and an action exist.
void PLMenuItemRep::NSMenuItemChosen(QAction*)
{
    std::shared_ptr<MirxObject> target;
    PLMenuAction action;
    {
        // Both are copied under the lock and called after it, so the action may freely read or
        // change this item. The strong pointer keeps the target alive until the call returns.
        std::lock_guard g(varLock);
        target = target_.object();
        action = action_;
    }
    if (target && action)
        action(target, PLMenuSender{nullptr, weak_from_this().lock()});
}

// Stores the target weakly, so the property does not prolong its life. An invalid variant removes
// the dynamic property, which is how a null target clears an earlier one.
void PLMenuItemRep::setSystemItemTarget(QAction* systemItem, const std::shared_ptr<MirxObject>& target)
{
    if (!systemItem)
        return;
    if (target)
        systemItem->setProperty(kTargetProperty, QVariant::fromValue(std::weak_ptr<MirxObject>(target)));
    else
        systemItem->setProperty(kTargetProperty, QVariant());
}

std::shared_ptr<MirxObject> PLMenuItemRep::systemItemTarget(const QAction* systemItem)
{
    if (!systemItem)
        return nullptr;
    const QVariant v = systemItem->property(kTargetProperty);
    // A property that was never set reads as an invalid variant, which cannot be converted and so
    // gives null.
    if (!v.canConvert<std::weak_ptr<MirxObject>>())
        return nullptr;
    // Null as well once the target has been destroyed.
    return v.value<std::weak_ptr<MirxObject>>().lock();
}

// The property holds its own copy of the callable, so whatever it captured lives at least until
// the property is replaced or the action destroyed.
void PLMenuItemRep::setSystemItemAction(QAction* systemItem, const PLMenuAction& action)
{
    if (!systemItem)
        return;
    if (action)
        systemItem->setProperty(kActionProperty, QVariant::fromValue(action));
    else
        systemItem->setProperty(kActionProperty, QVariant());
}

PLMenuAction PLMenuItemRep::systemItemAction(const QAction* systemItem)
{
    if (!systemItem)
        return nullptr;
    const QVariant v = systemItem->property(kActionProperty);
    if (!v.canConvert<PLMenuAction>())
        return nullptr;
    return v.value<PLMenuAction>();
}

// Null when the action was never given a model, or when that item is gone by now.
std::shared_ptr<PLMenuItemRep> PLMenuItemRep::systemItemModel(const QAction* systemItem)
{
    if (!systemItem)
        return nullptr;
    const QVariant v = systemItem->property(kModelProperty);
    if (!v.canConvert<std::weak_ptr<PLMenuItemRep>>())
        return nullptr;
    return v.value<std::weak_ptr<PLMenuItemRep>>().lock();
}

QString PLMenuItemRep::titleOfSystemItem(const QAction* systemItem)
{
    if (!systemItem)
        return QString();
    // Qt writes a literal ampersand as "&&", so "Cut && Paste" comes back as "Cut & Paste". A
    // single mnemonic mark stays: "&File" is returned unchanged. text() returns a copy, so the
    // action keeps its text.
    return systemItem->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// ---- tree

void PLMenuItemRep::removeAllItems()
{
    // Empties the submenu but leaves it attached. submenu() has released this item's lock before
    // the menu starts removing.
    if (const std::shared_ptr<PLMenuRep> menu = submenu())
        menu->removeAllItems();
}

// Searches depth first and fills array with the items between this one and the sought one, leaving
// out both ends. If this item holds B and B holds C, tracing C yields just B; tracing B yields
// true with nothing added.
bool PLMenuItemRep::tracePathToMenuItem(const std::shared_ptr<PLMenuItemRep>& item,
                                        QList<std::shared_ptr<PLMenuItemRep>>* array) const
{
    // Tested before the null checks, so finding itself succeeds even without an array.
    if (item.get() == this)
        return true;
    if (!item || !array)
        return false;
    const std::shared_ptr<PLMenuRep> menu = submenu();
    if (!menu)
        return false;
    auto& items = menu->itemArray();
    // Held through the recursion as well, so the child list cannot change while its items are
    // searched.
    auto g = items.readGuard();
    bool found = false;
    for (const std::shared_ptr<PLMenuItemRep>& child : std::as_const(items.array())) {
        if (!child)
            continue;
        if (child == item) {
            found = true;
            break;
        }
        if (child->tracePathToMenuItem(item, array)) {
            // The recursion returns from the innermost level first, so putting each ancestor in
            // front leaves the outermost one at the head of the list.
            array->prepend(child);
            found = true;
            break;
        }
    }
    return found;
}

QString PLMenuItemRep::description() const
{
    // Title and submenu are taken together under the lock; the submenu then builds its text
    // without this item's lock being held.
    QString title;
    std::shared_ptr<PLMenuRep> menu;
    {
        std::lock_guard g(varLock);
        title = title_;
        menu = submenu_;
    }
    if (!menu)
        return QStringLiteral("<PLMenuItemRep %1>").arg(nilSafe(title));
    return QStringLiteral("<PLMenuItemRep  %1, %2>").arg(nilSafe(title), menu->description());
}
