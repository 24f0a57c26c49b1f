/*
 * Keeps a locked list of weak references to inspected objects and turns changes to it into two
 * effects: a refresh flag and setInspected calls made after the lock is released. The list methods
 * never touch the chain themselves; the main thread's refresh compares the list with the current
 * chain membership and joins or leaves to match. Copy archives the first live object's snapshot
 * into bytes on the pasteboard, and paste reads them back into whichever object is first at that
 * time. The view is held through a QPointer and may be absent, so each use of it is checked.
 */
#include "ui/workspace/InspObject.h"

#include "ui/controls/additions/PLPasteboard.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QDataStream>
#include <QIODevice>

namespace {
// Casting a null object gives null, so callers test this result alone. The raw pointer owns
// nothing: the caller must keep its shared_ptr while using it.
InspectableObjectProtocol* inspectable(const std::shared_ptr<MirxObject>& object)
{
    return dynamic_cast<InspectableObjectProtocol*>(object.get());
}

QByteArray archive(const QVariantMap& snapshot)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << snapshot;
    return data;
}

// Empty for data that does not decode to a snapshot.
QVariantMap unarchive(const QByteArray& data)
{
    QVariantMap snapshot;
    QDataStream in(data);
    in >> snapshot;
    // Truncated data sets the stream status. The empty map then makes _paste stop before the
    // target is touched.
    return in.status() == QDataStream::Ok ? snapshot : QVariantMap();
}
} // namespace

InspectorObject::InspectorObject(const QString& name)
{
    // An empty name leaves whatever name the base constructor set.
    if (!name.isEmpty())
        ObjectChainObject::setName(name);
}

InspectorObject::~InspectorObject() = default;

QString InspectorObject::description() const
{
    return QStringLiteral("<InspectorObject %1>").arg(name());
}

std::shared_ptr<InspectorObject> InspectorObject::sharedInspector()
{
    // shared_from_this throws when no shared_ptr owns the inspector; the chain methods use
    // weak_from_this().lock() instead, which gives null.
    return std::static_pointer_cast<InspectorObject>(shared_from_this());
}

void InspectorObject::setName(const QString& name)
{
    ObjectChainObject::setName(name);
    if (auto* view = objectView())
        view->setTitle(name);
    // Must follow the base setName, since an empty description is resolved through name(). A
    // rename therefore replaces a custom description.
    setUIItemDescription(QString());
}

void InspectorObject::setUIItemDescription(const QString& description)
{
    ObjectChainObject::setUIItemDescription(description.isEmpty() ? name() : description);
}

void InspectorObject::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    QList<std::weak_ptr<MirxObject>> old;
    {
        std::lock_guard<std::mutex> lock(inspectLock_);
        // The check covers the whole list, not just its first entry: with A and B inspected,
        // inspecting B leaves both in place. Check and swap share one lock, so no other thread can
        // add the object in between.
        for (const auto& w : inspected_)
            if (w.lock() == object)
                return;
        // Taking the old entries out lets the notifications below run unlocked. The mutex is not
        // recursive, so an object calling back into isInspecting from setInspected would otherwise
        // deadlock.
        old.swap(inspected_);
        inspected_.append(object);
    }
    // The replaced objects are told before the new one; those already released are skipped.
    for (const auto& w : old)
        if (auto o = w.lock())
            _objectInspectedChanged(o, false);
    setNeedsRefresh(true);
    _objectInspectedChanged(object, true);
}

void InspectorObject::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    {
        std::lock_guard<std::mutex> lock(inspectLock_);
        // No duplicate check: inspecting A, then A again, gives two entries, and A is told true
        // each time.
        inspected_.append(object);
    }
    setNeedsRefresh(true);
    _objectInspectedChanged(object, true);
}

void InspectorObject::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(inspectLock_);
        // Stops at the first match, so the index shift caused by removeAt does no harm. A, B, A
        // minus A becomes B, A.
        for (qsizetype i = 0; i < inspected_.size() && !found; ++i) {
            if (inspected_.at(i).lock() == object) {
                inspected_.removeAt(i);
                found = true;
            }
        }
        // Released objects drop out on the way.
        inspected_.removeIf([](const std::weak_ptr<MirxObject>& w) { return w.expired(); });
    }
    // An object that was not in the list causes neither a refresh nor a notification, even if
    // expired entries were dropped above.
    if (found) {
        setNeedsRefresh(true);
        _objectInspectedChanged(object, false);
    }
}

void InspectorObject::uninspectAll()
{
    if (deleted())
        return;
    QList<std::weak_ptr<MirxObject>> old;
    {
        std::lock_guard<std::mutex> lock(inspectLock_);
        old.swap(inspected_);
    }
    // A list that was already empty requests no refresh. One holding just expired entries still
    // does, so the inspector can leave its chain.
    if (old.isEmpty())
        return;
    setNeedsRefresh(true);
    for (const auto& w : old)
        if (auto o = w.lock())
            _objectInspectedChanged(o, false);
}

void InspectorObject::uninspect()
{
    // Bounded: an object whose own inspector is another one (or none) is let go here.
    for (int guard = countOfObjectsInInspector() + 1; guard > 0; --guard) {
        // Read afresh each round, because the calls below may have changed the list. With 3 live
        // entries there are at most 4 rounds, the last normally finding nothing. Once deleted,
        // uninspectThisObject returns early and the bound is what ends the loop.
        const auto first = firstInspectedObject();
        if (!first)
            return;
        auto* i = inspectable(first);
        const auto own = i ? i->inspectorInstance() : nullptr;
        if (own && own.get() != this)
            own->uninspectThisObject(first);
        // Harmless if the object's own inspector already caused its removal here, since a missing
        // object is ignored.
        uninspectThisObject(first);
    }
}

QList<std::shared_ptr<MirxObject>> InspectorObject::inspectedObjects() const
{
    // Returns strong references, so the objects stay alive for the caller after the lock is gone.
    QList<std::shared_ptr<MirxObject>> out;
    std::lock_guard<std::mutex> lock(inspectLock_);
    for (const auto& w : inspected_)
        if (auto o = w.lock())
            out.append(o);
    return out;
}

std::shared_ptr<MirxObject> InspectorObject::firstInspectedObject() const
{
    std::lock_guard<std::mutex> lock(inspectLock_);
    for (const auto& w : inspected_)
        if (auto o = w.lock())
            return o;
    return nullptr;
}

int InspectorObject::countOfObjectsInInspector() const
{
    // Counts live entries, not distinct objects: A inspected twice counts as 2.
    return int(inspectedObjects().size());
}

bool InspectorObject::isInspecting(const MirxObject* object) const
{
    std::lock_guard<std::mutex> lock(inspectLock_);
    // Entries are locked before their addresses are compared, so a released object never matches a
    // new one at the same address. Null gives false.
    for (const auto& w : inspected_)
        if (auto o = w.lock(); o && o.get() == object)
            return true;
    return false;
}

bool InspectorObject::refresh()
{
    if (deleted())
        return false;
    // Cleared before the list is read: a change arriving from another thread during the refresh
    // sets the flag again and gets its own refresh instead of being lost.
    setNeedsRefresh(false);
    const bool changed = quietlyAddOrRemoveFromChainIfNecessary();
    if (auto* view = objectView()) {
        // Tested first because the setter schedules a repaint even when the flag is already off.
        if (view->needsCopyFlashRedraw())
            view->setNeedsCopyFlashRedraw(false);
        if (view->needsPasteFlashRedraw())
            view->setNeedsPasteFlashRedraw(false);
    }
    return changed;
}

bool InspectorObject::quietlyAddOrRemoveFromChainIfNecessary()
{
    const bool inspecting = hasSomethingInspected();
    const bool inChain = chain() != nullptr;
    // The remaining two combinations, inspecting in a chain and idle outside one, already agree
    // and return false.
    if (inspecting && !inChain) {
        const auto self = std::static_pointer_cast<InspectorObject>(weak_from_this().lock());
        if (!self)
            return false;   // not owned by a shared pointer: no chain can hold it
        // The workspace flag is read at the moment of joining, so changing it while in a chain
        // does not move the inspector.
        return workspaceInspector() ? InspectorChainManager::quietlyAddInspectorToWorkspaceChain(self)
                                    : InspectorChainManager::quietlyAddInspectorToChain(self);
    }
    if (!inspecting && inChain) {
        InspectorChainManager::quietlyRemoveInspectorFromItsChain(
            std::static_pointer_cast<InspectorObject>(weak_from_this().lock()));
        return true;
    }
    return false;
}

QStringList InspectorObject::copyKeysForClassName(const QString& className)
{
    // The twin UI item classes paste onto each other and onto the plain item.
    static const QList<QStringList> families = {
        {QStringLiteral("SliderUIObject"), QStringLiteral("CSSlider"), QStringLiteral("OSCQSlider")},
        {QStringLiteral("ButtonUIObject"), QStringLiteral("CSButton"), QStringLiteral("OSCQButton")},
        {QStringLiteral("PopUpButtonUIObject"), QStringLiteral("CSPopUpButton"), QStringLiteral("OSCQPopUpButton")},
    };
    // The class's own name is first. "CSSlider" gives CSSlider, SliderUIObject, OSCQSlider;
    // "SliderUIObject" is at index 0 and an unknown class at -1, so both give just themselves.
    QStringList keys{className};
    for (const auto& family : families)
        if (family.indexOf(className) > 0)   // a twin, not the plain class
            for (const auto& name : family)
                if (name != className)
                    keys.append(name);
    return keys;
}

void InspectorObject::copyFirstInspectedObject()
{
    // Held for the whole method, because the cast below yields an unowned pointer.
    const auto first = firstInspectedObject();
    auto* object = inspectable(first);
    if (!object)
        return;
    const QVariantMap snapshot = object->createInspSnapshot();
    // An empty snapshot leaves the previous copy on the pasteboard.
    if (snapshot.isEmpty())
        return;
    const QByteArray data = archive(snapshot);
    for (const auto& key : copyKeysForClassName(object->inspClassName()))
        PLPasteboard::storeObject(data, key, QString::fromLatin1(kCopyPasteboard));
    if (auto* view = objectView())
        view->setNeedsCopyFlashRedraw();
}

void InspectorObject::pasteFirstInspectedObject()
{
    _paste(InspectableObjectProtocol::PasteKind::Snapshot);
}

void InspectorObject::pasteLocalFirstInspectedObject()
{
    _paste(InspectableObjectProtocol::PasteKind::Local);
}

void InspectorObject::_paste(InspectableObjectProtocol::PasteKind kind)
{
    const auto first = firstInspectedObject();
    auto* object = inspectable(first);
    if (!object)
        return;
    // Looks under the target's class name alone; pasting across classes works because the copy was
    // stored under several names. A copied CSButton is found by a ButtonUIObject, but not the
    // reverse.
    const QVariant stored = PLPasteboard::objectForKey(object->inspClassName(), QString::fromLatin1(kCopyPasteboard));
    if (stored.typeId() != QMetaType::QByteArray)
        return;
    QVariantMap snapshot = unarchive(stored.toByteArray());
    if (snapshot.isEmpty())
        return;
    // Pasting never moves or resizes the target in its grid.
    const QVariantMap own = object->createInspSnapshot();
    // A target without a frame of its own must not receive the source's, hence the removal in the
    // other branch.
    if (own.contains(QStringLiteral("grdFrm")))
        snapshot.insert(QStringLiteral("grdFrm"), own.value(QStringLiteral("grdFrm")));
    else
        snapshot.remove(QStringLiteral("grdFrm"));
    // The flash confirms a paste the object accepted; a refused one shows nothing.
    if (!object->loadInspSnapshot(snapshot, kind))
        return;
    if (auto* view = objectView())
        view->setNeedsPasteFlashRedraw();
}

QWidget* InspectorObject::inspectorView() const
{
    return objectView_.data();
}

InspObjectView* InspectorObject::objectView() const
{
    return objectView_.data();
}

void InspectorObject::setObjectView(InspObjectView* view)
{
    // Linked both ways: the view ignores flash requests until it has an inspector, and it needs
    // the title here because setName reaches just the view present at the time. Null simply drops
    // the link.
    objectView_ = view;
    if (view) {
        view->setInspector(this);
        view->setTitle(name());
    }
}

void InspectorObject::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The lock gives null for an inspector without a shared owner, which then skips the chain
    // removal.
    if (auto self = std::static_pointer_cast<InspectorObject>(weak_from_this().lock()))
        InspectorChainManager::quietlyRemoveInspectorFromItsChain(self);
    ObjectChainObject::prepareToBeDeleted();
    if (auto* view = objectView())
        view->prepareToBeDeleted();
}

void InspectorObject::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    // Objects that do not implement the protocol can be inspected too; they are just not told.
    if (auto* i = inspectable(object))
        i->setInspected(inspected);
}
