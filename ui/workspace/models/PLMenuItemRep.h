#pragma once
// The thread-safe model of one menu item. Menus are built, kept, copied and searched as trees of
// these (inside PLMenuRep) on any thread, and turned into QActions only when a menu is shown.
//
// Any thread; PLSystemMenus (ui/workspace) makes QActions from items on the main thread.
//
// Every field is guarded by the item's own varLock (a plain, non-recursive mutex). Subclasses
// read and write the fields directly while holding it. Lock order where two locks meet:
// copySettingsFromMenuItemRep takes the source's lock before its own; copy() holds its own lock
// while its submenu is copied (parent before children).
//
// The system item (QAction) made from a plain item carries:
//   text()     the title, '&' doubled so Qt shows it literally ("nil" when there is none)
//   data()     the represented object (only when there is one)
//   "PLTag"    dynamic property, the tag (qint64)
//   "PLState"  dynamic property, the state (qint64); state 1 also makes it checkable and checked
//   "PLTarget" / "PLAction"  dynamic properties, the weak target and the action a choice
//              delivers (setSystemItemTarget / setSystemItemAction; clearing either stops it)
//   "PLModelItem" dynamic property, the model item it was made from, weakly (systemItemModel);
//              kept when the target is cleared, so whoever routes the choice can find the item
#include "platform/basics/ObjectHolder.h"
#include "platform/foundation/MirxObject.h"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>

class PLMenuItemRep;
class PLMenuItemSearch;
class PLMenuRep;
class QAction;

// Who a choice comes from: the system item for a click on a plain item's QAction, or the model
// item for a choice routed through the model (NSMenuItemChosen). The other one is null.
struct PLMenuSender {
    QAction* systemItem = nullptr;   // non-owning; valid for the duration of the call
    std::shared_ptr<PLMenuItemRep> item;
};

// The action a choice delivers to the live target. Called on the thread that chose (the main
// thread for a click).
using PLMenuAction = std::function<void(const std::shared_ptr<MirxObject>& target, const PLMenuSender& sender)>;
// Called on the main thread with the live search item and the text typed into it.
using PLMenuSearchHandler = std::function<void(PLMenuItemSearch* item, const QString& text)>;

Q_DECLARE_METATYPE(std::weak_ptr<MirxObject>)
Q_DECLARE_METATYPE(PLMenuAction)
Q_DECLARE_METATYPE(std::weak_ptr<PLMenuItemRep>)

class PLMenuItemRep : public MirxObject, public std::enable_shared_from_this<PLMenuItemRep> {
public:
    // The designated initialiser: all thirteen settings (the target is held weakly).
    PLMenuItemRep(const QString& title, const std::shared_ptr<MirxObject>& target, PLMenuAction action, bool enabled,
                  const QString& keyEquivalent, const QString& toolTip, bool isSeparatorItem, bool isSearchItem,
                  PLMenuSearchHandler searchHandler, qint64 tag, qint64 state, const QImage& image,
                  const QVariant& representedObject);
    PLMenuItemRep();
    explicit PLMenuItemRep(const QString& title, const QVariant& representedObject = QVariant());
    ~PLMenuItemRep() override = default;
    PLMenuItemRep(const PLMenuItemRep&) = delete;
    PLMenuItemRep& operator=(const PLMenuItemRep&) = delete;

    // Factories; always plain items.
    static std::shared_ptr<PLMenuItemRep> createWithTitle(const QString& title);
    static std::shared_ptr<PLMenuItemRep> createWithTitle(const QString& title, const QVariant& representedObject);
    static std::shared_ptr<PLMenuItemRep> createSeparatorItem();
    static std::shared_ptr<PLMenuItemRep> createSearchItem();
    // A plain item with the given item's thirteen settings read in one go; no submenu. Null for null.
    static std::shared_ptr<PLMenuItemRep> createByCopyingItemRep(const std::shared_ptr<PLMenuItemRep>& item);

    // Locked accessors; getters return copies that stay valid after the lock is released.
    QString title() const;
    virtual void setTitle(const QString& title);
    std::shared_ptr<MirxObject> target() const;   // null once the target is gone
    void setTarget(const std::shared_ptr<MirxObject>& target);
    PLMenuAction action() const;
    void setAction(PLMenuAction action);
    bool enabled() const;
    void setEnabled(bool enabled);
    QString keyEquivalent() const;
    void setKeyEquivalent(const QString& keyEquivalent);
    QString toolTip() const;
    void setToolTip(const QString& toolTip);
    qint64 tag() const;
    void setTag(qint64 tag);
    qint64 state() const;
    void setState(qint64 state);
    QImage image() const;
    void setImage(const QImage& image);
    QVariant representedObject() const;
    void setRepresentedObject(const QVariant& representedObject);
    std::shared_ptr<PLMenuRep> submenu() const;
    void setSubmenu(const std::shared_ptr<PLMenuRep>& submenu);
    bool hasSubmenu() const;
    bool isSeparatorItem() const;
    void setIsSeparatorItem(bool isSeparatorItem);
    bool isSearchItem() const;
    void setIsSearchItem(bool isSearchItem);
    PLMenuSearchHandler searchHandler() const;
    void setSearchHandler(PLMenuSearchHandler searchHandler);

    // For callers that hold the lock themselves (between _lock and _unlock): no locking.
    void _lock() const { varLock.lock(); }
    void _unlock() const { varLock.unlock(); }
    QString _title() const { return title_; }
    std::shared_ptr<MirxObject> _target() const { return target_.object(); }
    PLMenuAction _action() const { return action_; }
    bool _enabled() const { return enabled_; }
    QString _keyEquivalent() const { return keyEquivalent_; }
    QString _toolTip() const { return toolTip_; }
    bool _isSeparatorItem() const { return isSeparatorItem_; }
    bool _isSearchItem() const { return isSearchItem_; }
    PLMenuSearchHandler _searchHandler() const { return searchHandler_; }
    qint64 _tag() const { return tag_; }
    qint64 _state() const { return state_; }
    QImage _image() const { return image_; }
    QVariant _representedObject() const { return representedObject_; }

    // A deep copy of the item tree below this item; payloads (strings, image, handler,
    // represented object) are shared, the target is held weakly again (none once gone).
    virtual std::shared_ptr<PLMenuItemRep> copy() const;
    // Takes every setting but the submenu from the other item. Nothing for null or itself.
    virtual void copySettingsFromMenuItemRep(const std::shared_ptr<PLMenuItemRep>& item);
    // Separators equal separators, search items equal search items, else equal present titles.
    virtual bool isEqual(const MirxObject* object) const;
    // Sends the action to the live target with this model as the sender; the argument is ignored.
    virtual void NSMenuItemChosen(QAction* sender = nullptr);

    // Only subclass items carry these; the base has no user info and no teardown.
    virtual QVariant userInfo() const { return QVariant(); }
    virtual void prepareToBeDeleted() {}

    // Empties the submenu; nothing without one.
    void removeAllItems();
    // True when item is this one, or lies below it; `array` then gets, outermost first, the items
    // whose submenus lead down to it (neither this item nor the sought one).
    bool tracePathToMenuItem(const std::shared_ptr<PLMenuItemRep>& item,
                             QList<std::shared_ptr<PLMenuItemRep>>* array) const;

    QString description() const override;
    bool isPLMenuItemRep() const override { return true; }

    // The target and action a click on a system item delivers (see the top of this file).
    // Main thread only.
    static void setSystemItemTarget(QAction* systemItem, const std::shared_ptr<MirxObject>& target);
    static std::shared_ptr<MirxObject> systemItemTarget(const QAction* systemItem);
    static void setSystemItemAction(QAction* systemItem, const PLMenuAction& action);
    static PLMenuAction systemItemAction(const QAction* systemItem);
    // The live model item a plain system item was made from; null for others or once it is gone.
    static std::shared_ptr<PLMenuItemRep> systemItemModel(const QAction* systemItem);
    // The title of a system item made here, without Qt's '&' escaping.
    static QString titleOfSystemItem(const QAction* systemItem);

protected:
    friend class PLSystemMenus;

    // isEqual's class test: true when object is an instance of this class or a subclass of it.
    // A subclass that keeps the base isEqual overrides this with its own class.
    virtual bool isInstanceOfMyClass(const MirxObject* object) const;
    // Applies everything but the title, separator and search handling to a new system item.
    void applyToSystemItemLocked(QAction* systemItem) const;

    // Guards every field below. Not recursive.
    mutable std::mutex varLock;
    QString title_;
    ObjectHolder<MirxObject> target_;   // zeroing weak
    PLMenuAction action_;
    bool enabled_ = true;
    QString keyEquivalent_;
    QString toolTip_;
    bool isSeparatorItem_ = false;
    bool isSearchItem_ = false;
    PLMenuSearchHandler searchHandler_;
    qint64 tag_ = 0;
    qint64 state_ = 0;
    QImage image_;
    QVariant representedObject_;
    std::shared_ptr<PLMenuRep> submenu_;
};
