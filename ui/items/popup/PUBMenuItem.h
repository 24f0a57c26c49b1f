#pragma once
// The menu item of a pop-up item: a menu item model that may own one bool receiver, so a
// performer can bind a control to a single choice. A YES value or a toggle from the receiver
// performs the item's action on its target with the item (the pop-up's choice), unless the owner
// says to skip it (hidden). Snapshot: "title" plus "receiver" and "submenu" when they hold
// anything; an item with neither gives none.
//
// Threads: any. receiverLock_ (a leaf) guards the receiver and the owner fields; the receiver and
// the owner are called with no lock held.
#include "control/routing/BoolReceiverDelegateProtocol.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class BoolNodeReceiver;
class PUBMenuItem;

// What the item asks of the pop-up that holds it.
class PUBMenuItemOwner {
public:
    virtual ~PUBMenuItemOwner() = default;
    virtual bool menuItemReceiverShouldSkip() const { return false; }
    virtual bool menuItemReceiverIsPathSafe(PUBMenuItem* item, BoolNodeReceiver* receiver, const QString& path)
    {
        (void)item;
        (void)receiver;
        (void)path;
        return true;
    }
    // The receiver's enable flag changed (unless the owner skips), or its node was renamed or
    // deleted.
    virtual void menuItemReceiverEnableFlagChanged(PUBMenuItem* item) { (void)item; }
    virtual void menuItemTitleChanged(PUBMenuItem* item, const QString& from, const QString& to)
    {
        (void)item;
        (void)from;
        (void)to;
    }
};

class PUBMenuItem : public PLMenuItemRep, public virtual BoolReceiverDelegateProtocol {
public:
    explicit PUBMenuItem(const QString& title = QString(), const QVariant& representedObject = QVariant());
    ~PUBMenuItem() override;

    static std::shared_ptr<PUBMenuItem> createWithTitle(const QString& title, const QVariant& representedObject = QVariant());
    // The thirteen settings of `item`, no submenu; from a PUBMenuItem also a receiver loaded from
    // its non-default receiver, its description and owner. Null for null.
    static std::shared_ptr<PUBMenuItem> createByCopyingItemRep(const std::shared_ptr<PLMenuItemRep>& item);
    // A copy of a whole tree of any menu items as PUBMenuItems (receivers as above).
    static std::shared_ptr<PUBMenuItem> createTreeByCopying(const std::shared_ptr<PLMenuItemRep>& item);

    std::shared_ptr<BoolNodeReceiver> receiver() const;
    std::shared_ptr<BoolNodeReceiver> createReceiver();
    void destroyReceiver();
    // Adopts the other item's receiver when this one has none (else that receiver is torn down).
    bool takeReceiverFromItem(const std::shared_ptr<PUBMenuItem>& other);

    // Every setting but target, action, receiver, description and owner; the submenu follows
    // the source's (an empty one made when the source has items, dropped when it has none).
    void copySettingsFromMenuItemRep(const std::shared_ptr<PLMenuItemRep>& item) override;
    std::shared_ptr<PLMenuItemRep> copy() const override;

    // Tells the owner the old and new title.
    void setTitle(const QString& title) override;
    QVariant userInfo() const override;
    void setUserInfo(const QVariant& userInfo);

    QVariantMap createSnapshot() const;   // empty for none
    void loadSnapshotIgnoringSubmenu(const QVariantMap& snapshot);
    // Also the submenu entries, each into the submenu item of its "title".
    void loadSnapshot(const QVariantMap& snapshot);
    bool defaultState() const;
    // The receiver is reset when inspected and dropped otherwise; recursive into the submenu.
    void resetToDefault(bool recursive);
    // Itself, or the leaves of its submenu depth first; separators and search items skipped.
    void addToArray(QList<std::shared_ptr<PLMenuItemRep>>& array);
    void echoHierSelectItemWithTitle(const QString& title, qint32 noteOff, qint32 noteOn) const;
    void echoHierResendLastMsg() const;
    bool hierUsingAReceiver() const;
    // 1 echo on, 0 off; over a submenu the common state of its items (separators and search items
    // before the first counted one passed over), -1 when they differ or none was counted.
    int echoEnabled() const;
    // The same walk over a list of items (a pop-up's top level).
    static int echoEnabledOfItems(const QList<std::shared_ptr<PLMenuItemRep>>& items);
    // To the receiver, or to every choosable submenu item.
    void setEchoEnabled(bool enabled) const;
    void resendLastEchoMsg() const;

    // "<owner> -> item '<title>'" (null for a null owner description), for the whole submenu too.
    QString uiItemDescription() const;
    void setUIItemDescription(const QString& ownerDescription);
    void setOwner(const std::weak_ptr<PUBMenuItemOwner>& owner);
    std::shared_ptr<PUBMenuItemOwner> owner() const;

    bool deleted() const { return deleted_.load(); }
    void prepareToBeDeleted() override;

    // ---- receiver delegate
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) override;
    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    void nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;
    void nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;


private:
    void _perform();
    void _adopt(const std::shared_ptr<BoolNodeReceiver>& receiver);

    std::atomic<bool> deleted_{false};
    mutable std::mutex receiverLock_;
    std::shared_ptr<BoolNodeReceiver> receiver_;
    QString description_;
    QVariant userInfo_;
    std::weak_ptr<PUBMenuItemOwner> owner_;
};
