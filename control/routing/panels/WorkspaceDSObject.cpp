/*
 * Turns an OSC address space into a tree of rows: a row per node that has listeners at or below
 * it, and under it a row per live listener. Each listener's text is taken when its row is made, so
 * a finished tree is a snapshot. Filtering builds a new, smaller tree from it and leaves the
 * original as it was. Two checks tell whether a snapshot still holds: a deep comparison with
 * another tree, and a fresh description of its listeners.
 */
#include "control/routing/panels/WorkspaceDSObject.h"

#include "control/routing/PLNodeReceiver.h"
#include "platform/osc/OSCNode.h"
#include "ui/controls/additions/StringAdditions.h"
#include "ui/controls/models/PLUIObjectProtocol.h"

#include <QRegularExpression>

#include <vector>

const QString WorkspaceDSObject::kNoDataSourcesName = QStringLiteral("No Data Sources in use!");

// hasDelegate_ records that a listener was given, even one already gone; the weak reference alone
// couldn't tell that from a plain node row.
WorkspaceDSObject::WorkspaceDSObject(const QString& name, const QString& path, const std::optional<Holder>& delegate)
    : path_(path), name_(name)
{
    if (delegate) {
        delegate_ = *delegate;
        hasDelegate_ = true;
        Described d = _describe(delegate_.lock());
        delegateDescription_ = std::move(d.description);
        inspectButtonVisible_ = d.inspectButton;
    }
}

WorkspaceDSObject::Ptr WorkspaceDSObject::createWithName(const QString& name, const QString& path,
                                                         const std::optional<Holder>& delegate)
{
    return std::make_shared<WorkspaceDSObject>(name, path, delegate);
}

// Null for a node row, for a listener that is gone and for one that isn't a PLNodeReceiver.
std::shared_ptr<PLNodeReceiver> WorkspaceDSObject::receiver() const
{
    return std::dynamic_pointer_cast<PLNodeReceiver>(delegate_.lock());
}

WorkspaceDSObject::Described WorkspaceDSObject::_describe(const std::shared_ptr<OSCNodeDelegateProtocol>& listener)
{
    if (!listener)
        return {QStringLiteral("unrecognized")};
    const auto r = std::dynamic_pointer_cast<PLNodeReceiver>(listener);
    if (!r)
        return {QStringLiteral("Unrecognized")};
    Described out;
    // The receiver kinds name their one shared inspector; the base kind has none.
    out.inspectButton = !r->inspectorClassName().isEmpty();
    QString d = r->receiverDescription();
    if (d.isEmpty()) {
        if (const auto owner = r->delegate()) {
            // Items hand their receivers a link that answers for them; an owner may be one too.
            const auto* item = dynamic_cast<const PLUIObjectProtocol*>(owner.get());
            const std::optional<QString> itemDescription =
                item ? std::optional<QString>(item->uiItemDescription()) : owner->receiverOwnerUIItemDescription();
            d = itemDescription ? *itemDescription : QStringLiteral("??");
        }
    }
    out.description = d.isEmpty() ? QStringLiteral("???") : d;
    return out;
}

QString WorkspaceDSObject::description() const
{
    const auto l = delegate_.lock();
    // A listener that is gone prints as 0x0, a row made without one as (null).
    const QString holder = hasDelegate_ ? QStringLiteral("0x%1").arg(quintptr(l.get()), 0, 16) : QStringLiteral("(null)");
    return QStringLiteral("<WorkspaceDSObject %1, %2>").arg(path_, holder);
}

QString WorkspaceDSObject::displayText() const
{
    // Node rows have no listener text and so fall through to their name.
    if (!delegateDescription_.isEmpty())
        return delegateDescription_;
    return name_.isNull() ? QString(QLatin1String("")) : name_;
}

void WorkspaceDSObject::addObjectAsSubNode(const Ptr& row)
{
    if (row)
        subNodes_.append(row);
}

WorkspaceDSObject::Ptr WorkspaceDSObject::createShallowCopy() const
{
    // The copy has no sub-rows. It runs the constructor again, so its listener is described as it
    // is now, which may differ from this row's text.
    return createWithName(name_, path_, hasDelegate_ ? std::optional<Holder>(delegate_) : std::nullopt);
}

WorkspaceDSObject::Ptr WorkspaceDSObject::createObjectForOSCNode(const std::shared_ptr<OSCNode>& node)
{
    return node ? _build(node, node->nodeName(), node->fullName()) : nullptr;
}

// The path is built down from the parent's: asking each node for its full name would walk (and
// lock) all its ancestors again, for every node of the space, every second.
WorkspaceDSObject::Ptr WorkspaceDSObject::_build(const std::shared_ptr<OSCNode>& node, const QString& name, const QString& path)
{
    // Stays null until a listener or a non-null child row turns up, which prunes silent branches.
    // If only /a/b has a listener, /a gets a row as its parent, while a silent /c gets none.
    Ptr row;
    const QList<OSCNode::DelegatePtr> delegates = node->delegateArray();
    if (!delegates.isEmpty()) {
        row = createWithName(name, path);
        for (const OSCNode::DelegatePtr& d : delegates)
            if (!d.expired())
                row->addObjectAsSubNode(createWithName(name, path, d));
    }
    const QList<OSCNode::Ptr> children = node->nodeContents().lockCreateArrayCopy();
    if (children.isEmpty())
        return row;
    // The root path "/" already ends in a slash, so child "a" becomes "/a" and not "//a"; below
    // that, "/a" gives "/a/b".
    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    for (const OSCNode::Ptr& child : children) {
        if (!child)
            continue;
        const QString childName = child->nodeName();
        Ptr sub = _build(child, childName, prefix + childName);
        if (!sub)
            continue;
        if (!row)
            row = createWithName(name, path);
        row->addObjectAsSubNode(sub);
    }
    return row;
}

WorkspaceDSObject::Ptr WorkspaceDSObject::createTreeForAddressSpace(const std::shared_ptr<OSCNode>& root)
{
    // A null root and a space without listeners both give null here; the tree then is a "/" row
    // holding the single placeholder row.
    if (Ptr tree = createObjectForOSCNode(root))
        return tree;
    Ptr tree = createWithName(QString(QLatin1String("")), QStringLiteral("/"));
    tree->addObjectAsSubNode(createWithName(kNoDataSourcesName, QString()));
    return tree;
}

QStringList WorkspaceDSObject::filterWords(const QString& filter)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // "  cue   1 " gives "cue" and "1"; a blank filter gives an empty list.
    return filter.split(space, Qt::SkipEmptyParts);
}

QStringList WorkspaceDSObject::foldWords(const QStringList& words)
{
    QStringList out;
    for (const QString& w : words)
        if (!w.isEmpty())
            out.append(foldedForSearch(w));
    return out;
}

bool WorkspaceDSObject::fuzzyMatchForStringArray(const QStringList& words) const
{
    return fuzzyMatchFolded(foldWords(words));
}

bool WorkspaceDSObject::fuzzyMatchFolded(const QStringList& foldedWords) const
{
    // No words match nothing, so filtering with an empty list returns null and not the whole tree.
    if (foldedWords.isEmpty())
        return false;
    const QString p = foldedForSearch(path_);
    const QString d = foldedForSearch(delegateDescription_);
    // One matching word is enough. The empty check matters because every string contains the empty
    // string, so such a word would match every row.
    for (const QString& w : foldedWords)
        if (!w.isEmpty() && (p.contains(w) || d.contains(w)))
            return true;
    return false;
}

WorkspaceDSObject::Ptr WorkspaceDSObject::createObjectForObject(const Ptr& row, const QStringList& filterStringArray)
{
    // The words are folded once here, not again for each row of the recursion.
    return _filtered(row, foldWords(filterStringArray));
}

WorkspaceDSObject::Ptr WorkspaceDSObject::_filtered(const Ptr& row, const QStringList& foldedWords)
{
    if (!row)
        return nullptr;
    // A match doesn't bring its sub-rows along; each is tested itself. "mix" found in the path
    // /mix is also in /mix/fader, so that one stays, but a word found only in one listener's text
    // keeps just that listener and its ancestors.
    Ptr result = row->fuzzyMatchFolded(foldedWords) ? row->createShallowCopy() : nullptr;
    for (const Ptr& child : row->subNodes_) {
        Ptr sub = _filtered(child, foldedWords);
        if (!sub)
            continue;
        // A row that doesn't match is still kept as the way down to a match below it.
        if (!result)
            result = row->createShallowCopy();
        result->addObjectAsSubNode(sub);
    }
    return result;
}

// Comparing lock() results instead would make any two gone listeners look equal, as both give
// null.
bool WorkspaceDSObject::_holderIdenticalTo(const WorkspaceDSObject& other) const
{
    if (hasDelegate_ != other.hasDelegate_)
        return false;
    if (!hasDelegate_)
        return true;
    // The same weak reference (same control block) is the same listener, gone or not.
    return !delegate_.owner_before(other.delegate_) && !other.delegate_.owner_before(delegate_);
}

bool WorkspaceDSObject::isEqualToWorkspaceDSObject(const WorkspaceDSObject* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    // The sizes must agree before the loop below indexes both lists by the same i. Sub-rows are
    // compared in order, so the same rows in another order count as different.
    if (name_ != other->name_ || path_ != other->path_ || delegateDescription_ != other->delegateDescription_
        || inspectButtonVisible_ != other->inspectButtonVisible_ || !_holderIdenticalTo(*other)
        || subNodes_.size() != other->subNodes_.size())
        return false;
    for (qsizetype i = 0; i < subNodes_.size(); ++i)
        if (!subNodes_.at(i)->isEqualToWorkspaceDSObject(other->subNodes_.at(i).get()))
            return false;
    return true;
}

// Looks only at listeners already in the tree; nodes or listeners added since it was built go
// unnoticed here.
bool WorkspaceDSObject::listenersDescribedAsBuilt() const
{
    // Iterative: the tree may be as deep as the address space allows.
    std::vector<const WorkspaceDSObject*> stack{this};
    while (!stack.empty()) {
        const WorkspaceDSObject* row = stack.back();
        stack.pop_back();
        if (row->hasDelegate_) {
            const auto listener = row->delegate_.lock();
            // A listener gone without leaving its node: a rebuild drops its row.
            if (!listener)
                return false;
            // Uses the same _describe() as the constructor, so a difference means the listener's
            // text or inspector changed after the row was made.
            const Described now = _describe(listener);
            if (now.description != row->delegateDescription_ || now.inspectButton != row->inspectButtonVisible_)
                return false;
        }
        for (const Ptr& sub : row->subNodes_)
            stack.push_back(sub.get());
    }
    return true;
}
