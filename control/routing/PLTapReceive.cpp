/*
 * Follows a tap by name and passes its frames, size and rate on to whoever holds the receiver.
 * desiredName_ is the name asked for and outlives the tap; name_ and the sender fields are set
 * only while connected. Changes come from setName, from the taps' calls and from the pop-up. Each
 * alters the connection under propLock_, then with the lock released brings the tap's receiver
 * lists in line through syncMembership and tells the delegate. Frame calls read a separately
 * published weak pointer and don't take propLock_.
 */
#include "control/routing/PLTapReceive.h"

#include "control/routing/PLTapMenus.h"
#include "control/routing/PLTapSend.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

namespace {

std::atomic<bool> popUpUpdatesSuppressed{false};

// Null and "" are different names.
bool sameName(const QString& a, const QString& b)
{
    // QString's == treats null and "" as equal, so null has to be sorted out first.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a == b;
}

} // namespace

// Strong references to taps are never released while propLock_ is held: a tap whose last owner
// lets go tears itself down and calls its receivers, this one included.

MutNRLockArray<PLTapReceive>& PLTapReceive::tapArray()
{
    // Never destroyed: receivers released during exit still find it.
    static auto* list = [] {
        auto* l = new MutNRLockArray<PLTapReceive>;
        l->setZwrFlag(true);
        return l;
    }();
    return *list;
}

void PLTapReceive::setTapReceivePopUpUpdatesSuppressed(bool flag)
{
    // Applies to all receivers at once. Clearing the flag refreshes nothing by itself; a pop-up
    // catches up at its next update.
    popUpUpdatesSuppressed.store(flag);
}

bool PLTapReceive::tapReceivePopUpUpdatesSuppressed()
{
    return popUpUpdatesSuppressed.load();
}

// ---- Life cycle

PLTapReceive::PLTapReceive(Key) {}

std::shared_ptr<PLTapReceive> PLTapReceive::create(const QString& tapName)
{
    // The set-up runs here and not in the constructor, because setName reaches syncMembership,
    // which needs weak_from_this() to work, and that takes a finished shared_ptr. The receiver is
    // already in the shared list while setName looks for its tap.
    auto r = std::make_shared<PLTapReceive>(Key{});
    tapArray().lockAddObject(r);
    r->setName(tapName);
    // The observers hold the receiver weakly, so being registered doesn't keep it alive; a
    // notification that arrives after its end does nothing.
    const std::weak_ptr<PLTapReceive> weak = r;
    auto observer = [weak](const PLNotification& note) {
        if (const std::shared_ptr<PLTapReceive> self = weak.lock())
            self->tapSendChangeNotification(note);
    };
    NotificationCenter& center = NotificationCenter::defaultCenter();
    r->listChangedToken_ = PLObserverToken(center.addObserver(PLTapSendArrayChangedNotification, nullptr, observer));
    r->menuInfoToken_ = PLObserverToken(center.addObserver(PLTapSendMenuInfoChangedNotification, nullptr, observer));
    return r;
}

PLTapReceive::~PLTapReceive()
{
    listChangedToken_.reset();
    menuInfoToken_.reset();
    if (!deleted_.load())
        prepareToBeDeleted();
}

void PLTapReceive::prepareToBeDeleted()
{
    // The exchange lets just one caller through, so an explicit call followed by the destructor
    // cleans up once. Setting the flag before anything is cleared also stops other threads from
    // connecting again, since they test it under propLock_ before they connect.
    if (deleted_.exchange(true))
        return;
    {
        std::lock_guard<std::mutex> g(delegateLock_);
        delegate_.reset();
        everyFrameDelegate_.reset();
        everyFrameDelegatePublished_.publish(nullptr);
    }
    {
        std::lock_guard<std::mutex> g(propLock_);
        setSenderLocked(nullptr);
        name_ = QString();
    }
    syncMembership();   // leaves the tap's list
    MutNRLockArray<PLTapReceive>& list = tapArray();
    auto g = list.writeGuard();
    list.removeIdenticalPtr(this);   // from the destructor the holder is empty: the purge drops it
    list.purgeEmptyHolders();
}

QString PLTapReceive::description() const
{
    const QString n = name();
    return QStringLiteral("<PLTapReceive %1>").arg(n.isNull() ? QStringLiteral("(null)") : n);
}

// ---- Snapshot

QVariantMap PLTapReceive::createSnapshot() const
{
    QVariantMap snap;
    // Saves the wanted name and not name_, so a receiver still waiting for its tap remembers which
    // one it waits for.
    const QString want = desiredName();
    if (!want.isNull())
        snap.insert(QStringLiteral("name"), want);
    if (const auto popUp = popUpButton())
        snap.insert(QStringLiteral("pop"), popUp->createSnapshot());
    return snap;
}

void PLTapReceive::loadSnapshot(const QVariantMap& snapshot)
{
    // A missing name, or one that isn't a string, leaves the current name as it is.
    const auto it = snapshot.constFind(QStringLiteral("name"));
    if (it != snapshot.constEnd() && it->typeId() == QMetaType::QString)
        setName(it->toString());
    const auto pop = snapshot.constFind(QStringLiteral("pop"));
    const auto popUp = popUpButton();
    if (popUp && pop != snapshot.constEnd() && pop->typeId() == QMetaType::QVariantMap) {
        popUp->loadSnapshot(pop->toMap(), false);
        // The stored selection never contradicts the name the receiver follows.
        showDesiredNameInPopUp(popUp);
    }
}

QVariantMap PLTapReceive::_convertB7TapName(const QString& name)
{
    // The map has the form loadSnapshot reads. A null name gives an empty map, which changes
    // nothing when loaded, while "" is kept as a name.
    if (name.isNull())
        return {};
    return QVariantMap{{QStringLiteral("name"), name}};
}

// ---- The connection

void PLTapReceive::connectLocked(const std::shared_ptr<PLTapSend>& tap)
{
    // The caller holds propLock_ and has checked that the tap goes by the wanted name, so name_
    // can be copied from desiredName_.
    name_ = desiredName_;
    setSenderLocked(tap);
}

void PLTapReceive::setSenderLocked(const std::shared_ptr<PLTapSend>& tap)
{
    // Three views of one tap that must change together, under propLock_. The weak pointer gives
    // access, and the published copy serves the frame calls. The bare address is only compared: it
    // still identifies a tap that is being torn down, when the weak pointer can no longer be
    // locked.
    sender_ = tap;
    senderId_ = tap.get();
    senderPublished_.publish(tap ? std::make_shared<const std::weak_ptr<PLTapSend>>(tap) : nullptr);
}

std::shared_ptr<PLTapSend> PLTapReceive::publishedSender() const
{
    const auto weak = senderPublished_.borrow();
    return weak ? weak->lock() : nullptr;
}

void PLTapReceive::setName(const QString& newName)
{
    if (deleted_.load())
        return;
    bool tell = false;
    QString lookFor;
    {
        std::lock_guard<std::mutex> g(propLock_);
        // Asking for "cam" again while no such tap exists repeats the search; with a live
        // connection, or for null again, there is nothing to do.
        if (sameName(newName, desiredName_)) {
            // The same name only connects a receiver still waiting for its tap.
            if (desiredName_.isNull() || !sender_.expired())
                return;
        } else {
            desiredName_ = newName;
            name_ = QString();
            setSenderLocked(nullptr);
            tell = true;
        }
        lookFor = desiredName_;
    }
    // The search runs without propLock_, and found is declared outside the locked block below, so
    // the tap reference it holds is let go only after the unlock.
    std::shared_ptr<PLTapSend> found = PLTapSend::findTapNamed(lookFor);
    if (found) {
        std::lock_guard<std::mutex> g(propLock_);
        // Anything may have changed during the search: another name set, a connection made by
        // another thread, the receiver or the tap deleted. Each is tested again, and a search that
        // is out of date is dropped.
        if (!deleted_.load() && sender_.expired() && sameName(desiredName_, lookFor) && !found->deleted()) {
            connectLocked(found);
            tell = true;
        }
    }
    // Needed even when no tap was found, because the receiver may still be in the list of the tap
    // it just left.
    syncMembership();
    if (tell)
        tellDelegateChanged();
    // The pop-up shows what the receiver wants, however the name was set.
    if (const auto popUp = popUpButton())
        showDesiredNameInPopUp(popUp);
}

QString PLTapReceive::name() const
{
    std::lock_guard<std::mutex> g(propLock_);
    return name_;
}

QString PLTapReceive::desiredName() const
{
    std::lock_guard<std::mutex> g(propLock_);
    return desiredName_;
}

std::shared_ptr<PLTapSend> PLTapReceive::sender() const
{
    std::weak_ptr<PLTapSend> s;
    {
        std::lock_guard<std::mutex> g(propLock_);
        s = sender_;
    }
    return s.lock();
}

bool PLTapReceive::wantsEveryFrame() const
{
    std::lock_guard<std::mutex> g(propLock_);
    return wantsEveryFrame_;
}

void PLTapReceive::setWantsEveryFrame(bool flag)
{
    if (deleted_.load())
        return;
    {
        std::lock_guard<std::mutex> g(propLock_);
        if (wantsEveryFrame_ == flag)
            return;
        wantsEveryFrame_ = flag;
    }
    // The connection stays the same; the receiver moves between the tap's ordinary list and its
    // every-frame list.
    syncMembership();
}

// Brings the receiver's place in the tap lists in line with its connection. The tap's lists
// are called with no lock held; a thread that finds another one at work leaves the job to it.
void PLTapReceive::syncMembership()
{
    std::unique_lock<std::mutex> g(propLock_);
    if (syncing_) {
        syncAgain_ = true;
        return;
    }
    // From here this thread alone changes the memberships. Each round compares the wanted tap and
    // list with the joined ones. Going from the ordinary list of one tap to the every-frame list
    // of another means removeReceiver on the first, addEveryFrameReceiver on the second, and then
    // recording the new place.
    syncing_ = true;
    for (;;) {
        // Cleared under the same lock hold that reads the wanted state, so a change made after
        // this reading sets it again and brings another round.
        syncAgain_ = false;
        const bool gone = deleted_.load();
        const std::weak_ptr<PLTapSend> wantWeak = gone ? std::weak_ptr<PLTapSend>() : sender_;
        const void* wantId = gone ? nullptr : senderId_;
        const bool wantEveryFrame = wantsEveryFrame_;
        const std::weak_ptr<PLTapSend> haveWeak = joinedTap_;
        const void* haveId = joinedId_;
        const bool haveEveryFrame = joinedEveryFrame_;
        g.unlock();

        bool inLine = true;
        {
            // The inner block ends before propLock_ is taken again, which releases both strong tap
            // references while no lock is held.
            std::shared_ptr<PLTapSend> want = wantWeak.lock();
            // A tap that has gone counts as no tap, so the old membership is given up and nothing
            // is joined.
            if (!want)
                wantId = nullptr;
            // With no tap wanted the every-frame flag doesn't matter: two null ids are in line
            // whatever the flags say.
            inLine = haveId == wantId && (!wantId || haveEveryFrame == wantEveryFrame);
            if (!inLine) {
                if (std::shared_ptr<PLTapSend> have = haveWeak.lock()) {
                    if (haveEveryFrame)
                        have->removeEveryFrameReceiver(this);
                    else
                        have->removeReceiver(this);
                }
                if (want) {
                    if (std::shared_ptr<PLTapReceive> self = weak_from_this().lock()) {
                        if (wantEveryFrame)
                            want->addEveryFrameReceiver(self);
                        else
                            want->addReceiver(self);
                    } else {
                        wantId = nullptr;   // in the destructor: joins nothing
                    }
                }
            }
        }

        g.lock();
        if (!inLine) {
            joinedTap_ = wantId ? wantWeak : std::weak_ptr<PLTapSend>();
            joinedId_ = wantId;
            joinedEveryFrame_ = wantEveryFrame;
        }
        // Tested and followed by syncing_ = false under one lock hold, so a thread can't leave its
        // request with a worker that has already decided to stop.
        if (!syncAgain_)
            break;
    }
    syncing_ = false;
}

void PLTapReceive::tellDelegateChanged()
{
    // The callers have released propLock_ by now, so the delegate may call back into the receiver.
    // The strong reference keeps it alive during the call.
    if (const std::shared_ptr<TapReceiveDelegateProtocol> d = delegate())
        d->tapReceiveChanged(this);
}

// ---- Called by the taps

void PLTapReceive::newTapCreated(const std::shared_ptr<PLTapSend>& tap)
{
    if (deleted_.load() || !tap)
        return;
    const QString tapName = tap->name();
    bool tell = false;
    bool connected = false;
    {
        std::lock_guard<std::mutex> g(propLock_);
        // Only a receiver waiting for a name takes part. Its delegate is told of a new tap even if
        // the name differs: waiting for "cam", it hears of "mic" too but stays unconnected.
        if (sender_.expired() && !tapName.isNull() && !desiredName_.isNull()) {
            if (tapName == desiredName_ && !tap->deleted()) {
                connectLocked(tap);
                connected = true;
            }
            tell = true;
        }
    }
    if (connected)
        syncMembership();
    if (tell)
        tellDelegateChanged();
    updatePopUpButton();
}

void PLTapReceive::tapRenamed()
{
    if (deleted_.load())
        return;
    const std::shared_ptr<PLTapSend> tap = sender();
    if (!tap)
        return;
    const QString tapName = tap->name();
    {
        std::lock_guard<std::mutex> g(propLock_);
        // The receiver may have moved to another tap while the name was read; the new name isn't
        // its concern then.
        if (senderId_ != tap.get())
            return;
        name_ = tapName;
        // The wish follows the rename: after "cam" becomes "cam 2", the receiver goes on looking
        // for "cam 2" if that tap later disappears.
        desiredName_ = tapName;
    }
    tellDelegateChanged();
}

void PLTapReceive::tapDeleted(const PLTapSend* tap)
{
    if (deleted_.load() || !tap)
        return;
    QString want;
    {
        std::lock_guard<std::mutex> g(propLock_);
        // The pointer is only compared and never dereferenced, as the tap may be in its
        // destructor. A call about a tap the receiver has already left is ignored.
        if (!senderId_ || senderId_ != tap)
            return;
        setSenderLocked(nullptr);
        name_ = QString();
        // desiredName_ is kept, so a later tap of that name connects again.
        want = desiredName_;
    }
    // A tap of the wanted name may exist already: made on another thread while this one was
    // leaving the list, its creation found the receiver still connected.
    std::shared_ptr<PLTapSend> again = PLTapSend::findTapNamed(want);
    // The search may still return the leaving tap itself, which must not be connected again.
    if (again && again.get() != tap) {
        std::lock_guard<std::mutex> g(propLock_);
        if (!deleted_.load() && sender_.expired() && sameName(desiredName_, want) && !again->deleted())
            connectLocked(again);
    }
    syncMembership();
    tellDelegateChanged();
    updatePopUpButton();
}

void PLTapReceive::pushNewFramesToDelegates()
{
    if (deleted_.load())
        return;
    std::shared_ptr<TapReceiveEveryFrameDelegateProtocol> d;
    {
        // Read from the published copy, so delivering a frame doesn't wait for delegateLock_.
        const auto weak = everyFrameDelegatePublished_.borrow();
        if (weak)
            d = weak->lock();
    }
    if (d)
        d->tapReceivedNewFrame(this);
}

void PLTapReceive::tapSendChangeNotification(const PLNotification&)
{
    // Both notifications end here, and their content isn't used: the whole menu is built anew.
    updatePopUpButton();
}

// ---- Frames

std::shared_ptr<PLMTLTextureImage> PLTapReceive::allocAndSafelyGetBuffer() const
{
    if (deleted_.load())
        return nullptr;
    const std::shared_ptr<PLTapSend> tap = publishedSender();
    return tap ? tap->allocAndSafelyGetBuffer() : nullptr;
}

std::shared_ptr<PLMTLTextureImage> PLTapReceive::allocAndSafelyGetBufferCopy() const
{
    if (deleted_.load())
        return nullptr;
    const std::shared_ptr<PLTapSend> tap = publishedSender();
    return tap ? tap->allocAndSafelyGetBufferCopy() : nullptr;
}

QSizeF PLTapReceive::safelyGetSize() const
{
    const std::shared_ptr<PLTapSend> tap = deleted_.load() ? nullptr : publishedSender();
    // Without a tap the size is 640 by 480, so a caller gets a usable size and not an empty one.
    return tap ? tap->safelyGetSize() : QSizeF(640, 480);
}

double PLTapReceive::tapFPS() const
{
    const std::shared_ptr<PLTapSend> tap = deleted_.load() ? nullptr : sender();
    return tap ? tap->tapFPS() : 0.0;
}

// ---- Delegate

void PLTapReceive::setDelegate(const std::shared_ptr<MirxObject>& object)
{
    {
        std::lock_guard<std::mutex> g(delegateLock_);
        // The old delegate goes first, so passing null or an object that fails the cast below
        // leaves the receiver with none.
        delegate_.reset();
        everyFrameDelegate_.reset();
        everyFrameDelegatePublished_.publish(nullptr);
    }
    if (!object || deleted_.load())
        return;
    const auto d = std::dynamic_pointer_cast<TapReceiveDelegateProtocol>(object);
    if (!d) {
        PLLog("\t\tERR: %s, passed delegate (%s) doesn't conform to protocol", Q_FUNC_INFO,
              qUtf8Printable(object->description()));
        return;
    }
    // Null when the object doesn't take single frames; it then gets change calls only. The field
    // and its published copy are set under one lock hold to keep them in step.
    const auto everyFrame = std::dynamic_pointer_cast<TapReceiveEveryFrameDelegateProtocol>(object);
    std::lock_guard<std::mutex> g(delegateLock_);
    delegate_ = d;
    everyFrameDelegate_ = everyFrame;
    everyFrameDelegatePublished_.publish(
        everyFrame ? std::make_shared<const std::weak_ptr<TapReceiveEveryFrameDelegateProtocol>>(everyFrame) : nullptr);
}

std::shared_ptr<TapReceiveDelegateProtocol> PLTapReceive::delegate() const
{
    std::weak_ptr<TapReceiveDelegateProtocol> weak;
    {
        std::lock_guard<std::mutex> g(delegateLock_);
        weak = delegate_;
    }
    return weak.lock();
}

// ---- Pop-up settings

void PLTapReceive::setPopUpButtonMode(qint64 mask)
{
    popUpButtonMode_.store(mask);
    updatePopUpButton();
}

bool PLTapReceive::allowSubmenus() const
{
    std::lock_guard<std::mutex> g(propLock_);
    return allowSubmenus_;
}

void PLTapReceive::setAllowSubmenus(bool flag)
{
    bool changed;
    {
        std::lock_guard<std::mutex> g(propLock_);
        changed = allowSubmenus_ != flag;
        allowSubmenus_ = flag;
    }
    if (changed)
        updatePopUpButton();
}

quint64 PLTapReceive::useSubgroupsMinCount() const
{
    std::lock_guard<std::mutex> g(propLock_);
    return useSubgroupsMinCount_;
}

void PLTapReceive::setUseSubgroupsMinCount(quint64 count)
{
    bool rebuild;
    {
        std::lock_guard<std::mutex> g(propLock_);
        if (useSubgroupsMinCount_ == count)
            return;
        useSubgroupsMinCount_ = count;
        // The count matters only when submenus are allowed; otherwise the menu is flat for any
        // count and needn't be rebuilt.
        rebuild = allowSubmenus_;
    }
    if (rebuild)
        updatePopUpButton();
}

std::shared_ptr<PopUpButtonUIObjectProtocol> PLTapReceive::popUpButton() const
{
    std::lock_guard<std::mutex> g(propLock_);
    return popUp_.lock();
}

void PLTapReceive::setPopUpButton(const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp)
{
    std::shared_ptr<PopUpButtonUIObjectProtocol> previous;
    {
        std::lock_guard<std::mutex> g(propLock_);
        previous = popUp_.lock();
        popUp_ = deleted_.load() ? std::weak_ptr<PopUpButtonUIObjectProtocol>() : popUp;
    }
    // The replaced pop-up loses its target and action, so using it no longer changes this
    // receiver. Setting the same pop-up again skips this.
    if (previous && previous != popUp) {
        previous->setTarget(nullptr);
        previous->setAction(nullptr);
    }
    if (!popUp || deleted_.load())
        return;
    popUp->setTarget(shared_from_this());
    // The action captures nothing and gets the receiver back as its target, so the closure itself
    // doesn't keep the receiver alive.
    popUp->setAction([](const std::shared_ptr<MirxObject>& target, const PLUISender& sender) {
        if (const auto self = std::dynamic_pointer_cast<PLTapReceive>(target))
            self->popUpButtonUsed(sender);
    });
    updatePopUpButton();
}

void PLTapReceive::popUpButtonUsed(const PLUISender& sender)
{
    (void)sender;
    const auto popUp = popUpButton();
    if (!popUp || deleted_.load())
        return;
    const auto item = popUp->selectedItem();
    const QString tapName = item ? TapNameForMenuItem(item) : QString();
    // With nothing usable chosen, the pop-up goes back to the wanted name and the connection
    // stays.
    if (tapName.isEmpty()) {
        showDesiredNameInPopUp(popUp);
        return;
    }
    setName(tapName);
}

void PLTapReceive::showDesiredNameInPopUp(const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp) const
{
    const QString want = desiredName();
    const auto menu = popUp->buttonMenuRep();
    std::shared_ptr<PLMenuItemRep> item;
    if (menu && !want.isNull())
        item = menu->hierFirstItemPassingTest([&want](const std::shared_ptr<PLMenuItemRep>& i) {
            // Compares tap names and not titles, so the item shown as "        inner" is found for
            // the name "inner".
            return i && !i->hasSubmenu() && !i->isSeparatorItem() && TapNameForMenuItem(i) == want;
        });
    if (item)
        popUp->selectItem(item, false);
    else
        popUp->selectItemAtIndex(-1, false);
}

void PLTapReceive::updatePopUpButton()
{
    if (deleted_.load() || popUpUpdatesSuppressed.load())
        return;
    const auto popUp = popUpButton();
    if (!popUp)
        return;
    bool submenus;
    quint64 minCount;
    {
        std::lock_guard<std::mutex> g(propLock_);
        submenus = allowSubmenus_;
        minCount = useSubgroupsMinCount_;
    }
    // The settings were copied under propLock_, but the menu is built without it, as this goes
    // into the tap list.
    const auto menu = PLTapSendMenus::menuRepOfTapsMatchingMask(popUpButtonMode_.load(), submenus, minCount);
    if (menu)
        popUp->updateButtonMenuRepWithContentsOfMenuRep(menu);
    else
        popUp->removeAllItems();
    // Replacing the items can change the selection, so it is set again from the wanted name;
    // without a matching item nothing is selected.
    showDesiredNameInPopUp(popUp);
}
