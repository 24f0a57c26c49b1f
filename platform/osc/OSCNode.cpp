/*
 * Keeps a tree of named nodes, tracks each node's last message and passes messages on to its
 * delegates. Children change under the `contents_` lock, a node's name and parent under
 * `nameLock_`, and such edits bump a shared generation that makes cached full names stale.
 * Delegates are edited under `delegateLock_` and published as a read-only copy, which dispatch
 * reads without that lock. Tree edits report to delegates through callOut(), which holds the calls
 * back on the editing thread until the outermost CallOutScope ends; messages are delivered at
 * once.
 */
#include "platform/osc/OSCNode.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/osc/OSCAddressSpace.h"

#include <cmath>
#include <vector>

namespace {
using Ptr = OSCNode::Ptr;

// Calls to outside code made during a tree edit wait here until the edit's locks are released.
struct PendingCalls {
    // Scopes open on this thread; only the end of the outermost one runs the calls.
    int depth = 0;
    std::vector<std::function<void()>> calls;
};
// One queue per thread, so it needs no lock and an edit here never delays the calls of another
// thread.
thread_local PendingCalls t_pending;

// Compares ownership rather than addresses, which works without locking and still holds for
// pointers that have expired.
bool sameOwner(const OSCNode::DelegatePtr& a, const OSCNode::DelegatePtr& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

// The names from the root down to `start`; false when the root is no address space.
bool pathOf(const OSCNode* start, QStringList& parts)
{
    const OSCNode* cur = start;
    Ptr hold;
    // Each step takes only one node's lock, so the chain can change during the climb; the guard
    // makes sure that it ends.
    for (int guard = 0; guard < 100000; ++guard) {
        Ptr parent = cur->parentNode();
        // The root's own name is left out: b under a under the space gives [a, b], and the space
        // itself gives an empty list.
        if (!parent)
            return cur->isOSCAddressSpace();
        parts.prepend(cur->nodeName());
        // Keeps the parent alive while `cur` points at it, since a child holds its parent only
        // weakly.
        hold = std::move(parent);
        cur = hold.get();
    }
    // `parts` may hold names by now, so a caller must drop it on false.
    return false;
}
} // namespace

// Runs `fn` at once when no scope is open on this thread. An edit therefore opens its scope before
// it takes a lock: locals end in reverse order, so the lock is gone when the calls run.
void OSCNode::callOut(std::function<void()> fn)
{
    if (t_pending.depth > 0)
        t_pending.calls.push_back(std::move(fn));
    else
        fn();
}

OSCNode::CallOutScope::CallOutScope() { ++t_pending.depth; }

OSCNode::CallOutScope::~CallOutScope()
{
    if (--t_pending.depth > 0)
        return;
    // The queue is swapped out before it is walked, because a call may edit the tree and queue
    // more, which would invalidate the iteration. The depth is already 0, so a scope opened inside
    // a call runs its own calls when it ends.
    while (!t_pending.calls.empty()) {
        std::vector<std::function<void()>> calls;
        calls.swap(t_pending.calls);
        for (auto& c : calls)
            c();
    }
}

OSCNode::Ptr OSCNode::createWithName(const QString& name) { return std::make_shared<OSCNode>(name); }

// The name is taken unchecked; setNodeName() and addLocalNode() are the ones that refuse an empty
// name or one with a slash.
OSCNode::OSCNode(const QString& name) : name_(name) {}

OSCNode::~OSCNode()
{
    // The children still go through prepareToBeDeleted(), so their delegates do hear of it.
    if (!deleted_.load())
        _teardown(false);   // no owner left to hand to delegates; they hold us weakly anyway
}

QString OSCNode::description() const
{
    const QString f = fullName();
    return QStringLiteral("<OSCNode %1>").arg(f.isNull() ? nodeName() : f);
}

QString OSCNode::nodeName() const
{
    std::lock_guard g(nameLock_);
    return name_;
}

OSCNode::Ptr OSCNode::parentNode() const
{
    std::lock_guard g(nameLock_);
    return parent_.lock();
}

void OSCNode::_setParent(const Ptr& parent, const QString& name)
{
    {
        std::lock_guard g(nameLock_);
        parent_ = parent;
        name_ = name;
    }
    // Bumped after the change, not before: otherwise a fullName() running in between could cache
    // the old path under the new generation and keep it.
    _bumpGeneration();
}

// Empty both for the space itself and for a node whose root is no space.
QStringList OSCNode::fullNameArray() const
{
    QStringList parts;
    if (!pathOf(this, parts))
        return {};
    return parts;
}

// "/a/b" for a node in a space, "/" for the space itself, and a null string outside any space.
QString OSCNode::fullName() const
{
    // Kept until any node anywhere is renamed, moved or torn down: a path walk per use cost more
    // than the rest of a publish.
    const std::uint64_t gen = structureGeneration();
    {
        std::lock_guard g(nameLock_);
        if (fullNameGen_ == gen)
            return fullName_;
    }
    // Walked without `nameLock_`, which parentNode() and nodeName() take themselves.
    QStringList parts;
    QString full;
    if (pathOf(this, parts))
        full = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    // Cached only when nothing moved during the walk. If the generation was 7 at the start and is
    // 8 now, the result is returned but not kept, and the next call walks again.
    if (structureGeneration() == gen) {
        std::lock_guard g(nameLock_);
        fullName_ = full;
        fullNameGen_ = gen;
    }
    return full;
}

std::shared_ptr<OSCAddressSpace> OSCNode::addressSpace() const
{
    const OSCNode* cur = this;
    Ptr hold;
    for (int guard = 0; guard < 100000; ++guard) {
        Ptr parent = cur->parentNode();
        if (!parent) {
            if (!cur->isOSCAddressSpace())
                return nullptr;
            // `hold` is empty only when this node is the root; a shared pointer then has to come
            // from the node itself, and is null if nobody owns it.
            Ptr root = hold ? hold : std::const_pointer_cast<OSCNode>(cur->weak_from_this().lock());
            return std::static_pointer_cast<OSCAddressSpace>(root);
        }
        hold = std::move(parent);
        cur = hold.get();
    }
    return nullptr;
}

bool OSCNode::setNodeName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
        PLLog("\t\terr: refused node name \"%s\" in %s", PLLogBounded(name).constData(), __func__);
        return false;
    }
    CallOutScope scope;
    const Ptr parent = parentNode();
    if (parent) {
        // In a space the rename is handed over as a pair of paths: naming /a/b "c" passes [a, b]
        // and [a, c].
        if (auto space = addressSpace()) {
            const QStringList from = fullNameArray();
            QStringList to = from;
            to.last() = name;
            return space->renameAddressArray(from, to);
        }
        // A tree outside any space: rename in place unless a sibling has the name.
        auto g = parent->contents_.writeGuard();
        QHash<QString, Ptr>& byName = parent->childByName_;
        // Finding this node itself under the name is no clash. The write lock stays held from this
        // check to the edit below, so no sibling can take the name in between.
        if (const auto sib = byName.constFind(name); sib != byName.constEnd() && sib.value().get() != this)
            return false;
        QString old;
        {
            // `nameLock_` is taken inside the `contents_` lock, the same order as in
            // _attachChild() and removeLocalNode(); the reverse order could deadlock with them.
            std::lock_guard n(nameLock_);
            old = name_;
            name_ = name;
        }
        if (const auto it = byName.find(old); it != byName.end() && it.value().get() == this) {
            // Copied before the erase, which destroys the map's own reference.
            Ptr self = it.value();
            byName.erase(it);
            byName.insert(name, std::move(self));
        }
    } else {
        std::lock_guard n(nameLock_);
        name_ = name;
    }
    // Comes before the delegates are told, so that fullName() gives them the new path.
    _bumpGeneration();
    // Every node below has a new full name too, so the delegates of the whole subtree are told.
    QList<Ptr> subtree;
    _collectSubtree(subtree);
    for (const Ptr& n : subtree)
        n->informDelegatesOfNameChange();
    return true;
}

// --- attributes

QString OSCNode::oscDescription() const { std::lock_guard g(attrLock_); return oscDescription_; }
void OSCNode::setOSCDescription(const QString& v) { std::lock_guard g(attrLock_); oscDescription_ = v; }
QString OSCNode::typeTagString() const { std::lock_guard g(attrLock_); return typeTagString_; }
void OSCNode::setTypeTagString(const QString& v) { std::lock_guard g(attrLock_); typeTagString_ = v; }
QVariantList OSCNode::tags() const { std::lock_guard g(attrLock_); return tags_; }
void OSCNode::setTags(const QVariantList& v) { std::lock_guard g(attrLock_); tags_ = v; }
QVariantList OSCNode::extendedType() const { std::lock_guard g(attrLock_); return extendedType_; }
void OSCNode::setExtendedType(const QVariantList& v) { std::lock_guard g(attrLock_); extendedType_ = v; }
QVariantList OSCNode::range() const { std::lock_guard g(attrLock_); return range_; }
void OSCNode::setRange(const QVariantList& v) { std::lock_guard g(attrLock_); range_ = v; }
QVariantList OSCNode::clipmode() const { std::lock_guard g(attrLock_); return clipmode_; }
void OSCNode::setClipmode(const QVariantList& v) { std::lock_guard g(attrLock_); clipmode_ = v; }
QVariantList OSCNode::units() const { std::lock_guard g(attrLock_); return units_; }
void OSCNode::setUnits(const QVariantList& v) { std::lock_guard g(attrLock_); units_ = v; }

OSCNode::Attributes OSCNode::attributes() const
{
    // One lock for all seven, so they belong to the same moment; calling the getters one by one
    // could mix old and new values.
    std::lock_guard g(attrLock_);
    return {oscDescription_, typeTagString_, tags_, extendedType_, range_, clipmode_, units_};
}

// --- children

bool OSCNode::_attachChild(const Ptr& child, const QString& name, bool replace, Ptr* existing)
{
    // Children refer back to this node weakly, so it must be owned by a shared pointer; during
    // destruction this is null.
    const Ptr self = weak_from_this().lock();
    if (!self)
        return false;
    auto g = contents_.writeGuard();
    // Tested under the lock under which _teardown() sets the flag and takes the children, so no
    // child can be added after they were taken.
    if (deleted_.load())
        return false;
    QList<Ptr>& arr = contents_.array();
    if (const auto it = childByName_.find(name); it != childByName_.end() && it.value() != child) {
        // Filled in whether or not the child is then replaced: addLocalNode() and _mergeNode()
        // both go on to merge with it.
        if (existing)
            *existing = it.value();
        if (!replace)
            return false;
        const Ptr old = it.value();
        // The new child takes the old one's place in the order: replacing b in [a, b, c] leaves
        // its neighbours where they were.
        const qsizetype i = contents_.indexOfIdenticalPtr(old.get());
        old->_setParent(nullptr, name);
        child->_setParent(self, name);
        if (i != MutLockArray<Ptr>::NotFound)
            arr[i] = child;
        else
            arr.append(child);
        it.value() = child;
        return true;
    }
    child->_setParent(self, name);
    arr.append(child);
    childByName_.insert(name, child);
    return true;
}

OSCNode::Ptr OSCNode::_findOrCreateChild(const QString& name, bool* created)
{
    *created = false;
    {
        // Existing children are the cheap case and need only the read lock.
        auto g = contents_.readGuard();
        if (const auto it = childByName_.constFind(name); it != childByName_.constEnd())
            return it.value();
    }
    const Ptr self = weak_from_this().lock();
    if (!self)
        return nullptr;
    auto g = contents_.writeGuard();
    if (deleted_.load())
        return nullptr;
    // Looked up again, since another thread may have created it between the two locks; both
    // callers then get the same node, and only its creator sees `created` set.
    if (const auto it = childByName_.constFind(name); it != childByName_.constEnd())
        return it.value();
    Ptr child = createWithName(name);
    child->_setParent(self, name);
    contents_.array().append(child);
    childByName_.insert(name, child);
    *created = true;
    return child;
}

// Climbs from this node to the root, so it is true when `n` is this node or lies above it.
bool OSCNode::_isAncestorOrSelf(const OSCNode* n) const
{
    const OSCNode* cur = this;
    Ptr hold;
    for (int guard = 0; cur && guard < 100000; ++guard) {
        if (cur == n)
            return true;
        hold = cur->parentNode();
        cur = hold.get();
    }
    return false;
}

bool OSCNode::addLocalNode(const Ptr& node)
{
    // A node that has a parent must be removed from it first; it is not moved implicitly.
    if (!node || node.get() == this || node->isOSCAddressSpace() || node->parentNode() || deleted_.load())
        return false;
    // A parentless node may still be the root of the tree this node is in; adding it would close a
    // loop.
    if (_isAncestorOrSelf(node.get()))
        return false;
    const QString name = node->nodeName();
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return false;
    CallOutScope scope;
    Ptr old;
    if (!_attachChild(node, name, true, &old))
        return false;
    // The node replaced gives its children and delegates to the new one and is then torn down.
    // Reporting waits until afterwards, so that it covers the merged children as well.
    if (old)
        _mergeNode(old, node, nullptr);
    node->_reportNamed();
    return true;
}

void OSCNode::addLocalNodes(const QList<Ptr>& nodes)
{
    // One scope around them all: no delegate is called before the last node is in. Nodes that are
    // refused are skipped.
    CallOutScope scope;
    for (const Ptr& n : nodes)
        addLocalNode(n);
}

// Only detaches: the node keeps its name, children and delegates, and no delegate is told.
bool OSCNode::removeLocalNode(const Ptr& node)
{
    if (!node)
        return false;
    auto g = contents_.writeGuard();
    const qsizetype i = contents_.indexOfIdenticalPtr(node.get());
    if (i == MutLockArray<Ptr>::NotFound)
        return false;
    contents_.removeObjectAtIndex(i);
    const QString name = node->nodeName();
    // Normally the key is the node's name. When it is not, the whole map is searched, so that no
    // entry is left pointing to a node that has gone from the array.
    if (const auto it = childByName_.find(name); it != childByName_.end() && it.value() == node)
        childByName_.erase(it);
    else
        for (auto e = childByName_.begin(); e != childByName_.end();)
            e = e.value() == node ? childByName_.erase(e) : std::next(e);
    node->_setParent(nullptr, name);
    return true;
}

OSCNode::Ptr OSCNode::findLocalNodeNamed(const QString& name, bool createIfMissing)
{
    if (name.isEmpty())
        return nullptr;
    if (!createIfMissing) {
        auto g = contents_.readGuard();
        const auto it = childByName_.constFind(name);
        return it == childByName_.constEnd() ? nullptr : it.value();
    }
    CallOutScope scope;
    bool created = false;
    Ptr c = _findOrCreateChild(name, &created);
    // Only the thread that made the node reports it, and with the `contents_` lock released.
    if (created)
        c->_reportNamed();
    return c;
}

OSCNode::Ptr OSCNode::findNodeForAddressArray(const QStringList& path, bool createIfMissing)
{
    if (path.isEmpty())
        return nullptr;
    // Limits creation only; looking up a longer path is allowed and simply finds nothing if it is
    // not there.
    if (createIfMissing && path.size() > kMaxCreateDepth) {
        PLLog("\t\terr: address of %d components is too deep to create, in %s", int(path.size()), __func__);
        return nullptr;
    }
    // Equals any empty component, so a path such as [a, "", b] is refused whole.
    if (path.contains(QString()))
        return nullptr;
    CallOutScope scope;
    // A walk that meets a node being removed meanwhile starts again from here, so that creation
    // never answers a node that has just left the tree.
    for (int attempt = 0; attempt < 8; ++attempt) {
        Ptr cur = weak_from_this().lock();
        bool raced = false;
        for (qsizetype i = 0; cur && i < path.size(); ++i) {
            Ptr next = cur->findLocalNodeNamed(path[i], false);
            if (!next && createIfMissing) {
                next = cur->findLocalNodeNamed(path[i], true);
                // No child although creation was asked for: if the parent was deleted meanwhile,
                // the walk starts again. Otherwise each component but the last becomes a directory
                // when its type is unknown: creating a/b/c marks a and b and leaves c as it is.
                if (!next)
                    raced = cur->deleted();
                else if (i + 1 < path.size() && next->nodeType() == OSCNodeTypeUnknown)
                    next->setNodeType(OSCNodeDirectory);
            }
            cur = std::move(next);
        }
        // A plain miss ends here with null; starting again is pointless once this node itself is
        // deleted.
        if (!raced || deleted())
            return cur;
    }
    return nullptr;
}

void OSCNode::_mergeNode(const Ptr& src, const Ptr& dst, QList<Ptr>* moved)
{
    QList<Ptr> kids;
    {
        auto g = src->contents_.writeGuard();
        // Taken out in one step, so that `dst` can be locked later without holding the lock of
        // `src`.
        kids.swap(src->contents_.array());
        src->childByName_.clear();   // `kids` still holds them: nothing is released under the lock
    }
    for (const Ptr& k : kids) {
        const QString name = k->nodeName();
        k->_setParent(nullptr, name);
        Ptr existing;
        // Names that clash are merged level by level: x/y merged into a tree with x/z gives one x
        // holding y and z. `moved` gets just the nodes that were attached, not those below them.
        if (dst->_attachChild(k, name, false, &existing)) {
            if (moved)
                moved->append(k);
        } else if (existing) {
            _mergeNode(k, existing, moved);
        } else {
            k->prepareToBeDeleted();   // dst was torn down meanwhile
        }
    }
    std::vector<DelegatePtr> ds;
    {
        std::lock_guard g(src->delegateLock_);
        ds.swap(src->delegates_);
        src->_publishDelegates();
    }
    for (const DelegatePtr& w : ds) {
        // Delegates that are gone are dropped here; live ones follow to `dst` and are told which
        // node they now belong to.
        if (auto d = w.lock()) {
            dst->addDelegate(w);
            callOut([d, dst] { d->nodeNameChanged(dst); });
        }
    }
    if (dst->nodeType() == OSCNodeTypeUnknown)
        dst->setNodeType(src->nodeType());
    // Children and delegates have left by now, so nothing is announced as deleted. The last
    // message of `src` is dropped, not carried over.
    src->_teardown(false);
}

void OSCNode::_collectSubtree(QList<Ptr>& out)
{
    Ptr self = weak_from_this().lock();
    if (!self)
        return;
    // Parents come before their children. The child list is copied, so no lock is held during the
    // recursion.
    out.append(self);
    for (const Ptr& c : contents_.lockCreateArrayCopy())
        c->_collectSubtree(out);
}

void OSCNode::_reportNamed()
{
    const auto space = addressSpace();
    if (!space)
        return;
    QList<Ptr> nodes;
    _collectSubtree(nodes);
    for (const Ptr& n : nodes)
        space->_reportNodeRenamed(n);
}

// --- delegates

void OSCNode::addDelegate(const DelegatePtr& d)
{
    if (d.expired())
        return;
    std::lock_guard g(delegateLock_);
    std::erase_if(delegates_, [](const DelegatePtr& w) { return w.expired(); });
    for (const DelegatePtr& w : delegates_)
        if (sameOwner(w, d)) {
            // Published even for a duplicate, since the sweep above may have shortened the list.
            _publishDelegates();
            return;
        }
    delegates_.push_back(d);
    _publishDelegates();
}

void OSCNode::removeDelegate(const DelegatePtr& d)
{
    std::lock_guard g(delegateLock_);
    std::erase_if(delegates_, [&](const DelegatePtr& w) { return w.expired() || sameOwner(w, d); });
    _publishDelegates();
}

void OSCNode::removeDelegate(const OSCNodeDelegateProtocol* d)
{
    std::lock_guard g(delegateLock_);
    // A delegate already in its destructor counts as expired, so it goes by the first test.
    std::erase_if(delegates_, [&](const DelegatePtr& w) {
        const auto p = w.lock();
        return !p || p.get() == d;
    });
    _publishDelegates();
}

void OSCNode::_publishDelegates()
{
    // Under delegateLock_: a reader that sees the new value and then takes the lock sees the edit.
    delegateGeneration_.fetch_add(1, std::memory_order_acq_rel);
    // Readers get a copy that never changes, so they can walk it while the list is edited. An
    // empty list is published as null, which lets dispatch stop early.
    publishedDelegates_.publish(delegates_.empty() ? nullptr : std::make_shared<const std::vector<DelegatePtr>>(delegates_));
}

QList<OSCNode::DelegatePtr> OSCNode::delegateArray() const
{
    std::lock_guard g(delegateLock_);
    QList<DelegatePtr> out;
    for (const DelegatePtr& w : delegates_)
        if (!w.expired())
            out.append(w);
    return out;
}

bool OSCNode::hasLiveDelegate() const
{
    const auto delegates = publishedDelegates_.borrow();
    if (!delegates)
        return false;
    for (const DelegatePtr& w : *delegates)
        if (!w.expired())
            return true;
    return false;
}

void OSCNode::informDelegatesOfNameChange()
{
    const Ptr self = weak_from_this().lock();
    if (!self)
        return;
    // Works on a copy, so `delegateLock_` is free even when callOut() runs the call at once. The
    // lambda holds both objects, which keeps them alive while the call waits.
    for (const DelegatePtr& w : delegateArray())
        if (auto d = w.lock())
            callOut([d, self] { d->nodeNameChanged(self); });
}

// --- messages

bool OSCNode::lastMessageGoesHere(const OSCMessage::Ptr& m)
{
    // `m` is itself one holder, so a count above 1 means that someone else held the message at the
    // moment of the check.
    return OSCMessagePool::comesBackHere(m) || m.use_count() > 1;
}

void OSCNode::dispatchMessage(const OSCMessage::Ptr& msg)
{
    dispatchToDelegates(msg, nullptr);
}

void OSCNode::dispatchMessage(const OSCMessage::Ptr& msg, const Ptr& self)
{
    // A `self` that is some other node is ignored, and the pointer is then looked up as in the
    // overload without it.
    dispatchToDelegates(msg, self.get() == this ? &self : nullptr);
}

// The message is stored before the delegates are looked at, so a node without delegates keeps it
// too. Delegates are called directly on the calling thread, even inside a CallOutScope.
void OSCNode::dispatchToDelegates(const OSCMessage::Ptr& msg, const Ptr* held)
{
    if (!msg || deleted_.load())
        return;
    // Refused only when every slot waits for a sweep (the last message then stays).
    (void)lastMessage_.store(msg);
    // Nodes mostly have a delegate or two: those live on the stack, more go to the heap.
    constexpr std::size_t kInline = 4;
    std::shared_ptr<OSCNodeDelegateProtocol> inlineLive[kInline];
    std::vector<std::shared_ptr<OSCNodeDelegateProtocol>> moreLive;
    std::size_t count = 0;
    {
        // Borrowed only while the live delegates are taken from it, never across their calls.
        const auto delegates = publishedDelegates_.borrow();
        // Most nodes (a grid's cells) have no delegate: nothing more to do for them.
        if (!delegates || delegates->empty())
            return;
        if (delegates->size() > kInline)
            moreLive.reserve(delegates->size() - kInline);
        // Gone ones are dropped from the list by the next edit.
        for (const DelegatePtr& w : *delegates) {
            // The strong pointer keeps the delegate alive until its call. One removed after this
            // point still gets this message.
            if (auto d = w.lock()) {
                if (count < kInline)
                    inlineLive[count] = std::move(d);
                else
                    moreLive.push_back(std::move(d));
                // Counts live delegates in both places: six listed with one expired gives four
                // inline, one in `moreLive` and a count of 5.
                ++count;
            }
        }
    }
    if (count == 0)
        return;
    Ptr mine;
    if (!held) {
        mine = weak_from_this().lock();
        if (!mine)
            return;
        held = &mine;
    }
    const Ptr& self = *held;
    // `count` can exceed the array's size, hence both limits.
    for (std::size_t i = 0; i < count && i < kInline; ++i)
        inlineLive[i]->node(self, msg);
    for (const auto& d : moreLive)
        d->node(self, msg);
}

OSCMessage::Ptr OSCNode::lastReceivedMessage() const
{
    return lastMessage_.load();
}

OSCValue::Ptr OSCNode::lastReceivedValue() const
{
    const OSCMessage::Ptr m = lastReceivedMessage();
    return m ? m->value() : nullptr;
}

// --- teardown

void OSCNode::prepareToBeDeleted()
{
    CallOutScope scope;
    const Ptr self = weak_from_this().lock();
    // Leaves the parent first, so that lookups from above no longer find the node while it is
    // taken apart.
    if (const Ptr parent = parentNode(); parent && self)
        parent->removeLocalNode(self);
    _teardown(true);
}

void OSCNode::_teardown(bool notify)
{
    QList<Ptr> kids;
    {
        auto g = contents_.writeGuard();
        // Of several callers just one gets past this and does the work; the others return at once.
        if (deleted_.exchange(true))
            return;
        kids.swap(contents_.array());
        childByName_.clear();   // `kids` still holds them: nothing is released under the lock
    }
    _bumpGeneration();
    for (const Ptr& k : kids) {
        // Without a parent, the child's prepareToBeDeleted() does not come back to this node to be
        // removed.
        k->_setParent(nullptr, k->nodeName());
        k->prepareToBeDeleted();
    }
    std::vector<DelegatePtr> ds;
    {
        std::lock_guard g(delegateLock_);
        ds.swap(delegates_);
        _publishDelegates();
    }
    lastMessage_.store(nullptr);
    if (!notify)
        return;
    const Ptr self = weak_from_this().lock();
    if (!self)
        return;
    // The children were torn down above, so their nodeDeleted calls come before this node's.
    for (const DelegatePtr& w : ds)
        if (auto d = w.lock())
            callOut([d, self] { d->nodeDeleted(self); });
}

namespace {
QVariantMap valDictOf(const OSCNode& node, int depth)
{
    QVariantMap dict;
    // Stops the recursion: the starting node has depth 0, and levels past the limit come out as
    // empty maps.
    if (depth > OSCNode::kMaxCreateDepth)
        return dict;
    for (const OSCNode::Ptr& child : node.nodeContents().lockCreateArrayCopy()) {
        if (!child)
            continue;
        const int type = child->nodeType();
        // Nested as a map even when nothing below has a value; types not handled here or below are
        // left out.
        if (type == 1 || type == 3 || type == 4) {
            dict.insert(child->nodeName(), valDictOf(*child, depth + 1));
            continue;
        }
        if (type != 2 && type != 5)
            continue;
        const OSCValue::Ptr value = child->lastReceivedValue();
        if (!value)
            continue;
        if (type == 5) {
            dict.insert(child->nodeName(), value->stringValue());
            continue;
        }
        // Read as a float and then widened, so 0.1 arrives as about 0.100000001. Infinities and
        // NaN are left out.
        const double number = value->calculateFloatValue();
        if (std::isfinite(number))
            dict.insert(child->nodeName(), number);
    }
    return dict;
}
} // namespace

// Covers what lies below this node; its own last value is not included.
QVariantMap OSCNode::createValDict() const
{
    return valDictOf(*this, 0);
}
