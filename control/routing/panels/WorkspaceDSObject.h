#pragma once
// One row of the workspace data-sources outline: a node of the address space that something
// listens to (or that leads to one), or one listener of such a node. A row never changes once
// built; the window rebuilds the whole tree when the space's nodes or delegates changed and
// compares it with the last one, so that an unchanged workspace costs no reload. Between those
// changes only the listeners' descriptions can move (listenersDescribedAsBuilt).
//
// A listener row keeps the node's own weak reference to the listener (a copy of the node's
// entry), so it is the same listener from one rebuild to the next and never keeps it alive.
//
// Threads: build and compare on one thread (the window's, main); the address space is read under
// the locks of each node's own lists, one node at a time.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class OSCNode;
class OSCNodeDelegateProtocol;
class PLNodeReceiver;

class WorkspaceDSObject {
public:
    using Ptr = std::shared_ptr<WorkspaceDSObject>;
    using Holder = std::weak_ptr<OSCNodeDelegateProtocol>;

    static const QString kNoDataSourcesName;   // "No Data Sources in use!"

    // A row; with a holder (a listener row) its description is worked out at once.
    static Ptr createWithName(const QString& name, const QString& path, const std::optional<Holder>& delegate = std::nullopt);
    // The rows of a node and its descendants that have listeners; null when none has.
    static Ptr createObjectForOSCNode(const std::shared_ptr<OSCNode>& node);
    // The tree of a whole address space: createObjectForOSCNode, or when nothing listens a root
    // "" at "/" holding the one row kNoDataSourcesName (no path).
    static Ptr createTreeForAddressSpace(const std::shared_ptr<OSCNode>& root);
    // A copy holding only the rows that match one of the words or lead to one that does (see
    // fuzzyMatchForStringArray); null for no row or no match.
    static Ptr createObjectForObject(const Ptr& row, const QStringList& filterStringArray);
    // The words of a filter: split at white space and line ends, empty ones dropped.
    static QStringList filterWords(const QString& filter);

    // "<WorkspaceDSObject path, holder>"
    QString description() const;
    void addObjectAsSubNode(const Ptr& row);   // null: nothing
    // Same name, path and holder, no children; the description is worked out again.
    Ptr createShallowCopy() const;

    QString path() const { return path_; }
    QString name() const { return name_; }
    QString delegateDescription() const { return delegateDescription_; }   // null for node rows
    bool hasDelegate() const { return hasDelegate_; }
    Holder delegate() const { return delegate_; }
    std::shared_ptr<OSCNodeDelegateProtocol> listener() const { return delegate_.lock(); }
    // The listener as a receiver of one of the kinds or the base; null otherwise or once gone.
    std::shared_ptr<PLNodeReceiver> receiver() const;
    bool inspectDelegateButtonVisibility() const { return inspectButtonVisible_; }
    // What a cell shows: the description, else the name, else "".
    QString displayText() const;

    int numberOfChildren() const { return int(subNodes_.size()); }
    bool isExpandable() const { return !subNodes_.isEmpty(); }
    Ptr subNodeAtIndex(int index) const { return index >= 0 && index < subNodes_.size() ? subNodes_.at(index) : nullptr; }
    const QList<Ptr>& subNodes() const { return subNodes_; }

    // At least one non-empty word occurs in the path or the description, case and diacritics
    // ignored. `foldedWords` must come from foldWords.
    bool fuzzyMatchForStringArray(const QStringList& words) const;
    static QStringList foldWords(const QStringList& words);
    bool fuzzyMatchFolded(const QStringList& foldedWords) const;
    // Names, paths, descriptions, button visibility and the holder's identity equal, and the
    // children equal pairwise in order.
    bool isEqualToWorkspaceDSObject(const WorkspaceDSObject* other) const;
    // Every listener row of this tree still has its listener, described and given its inspect
    // button as when the row was built (what a rebuild of unchanged nodes could still change).
    bool listenersDescribedAsBuilt() const;

    WorkspaceDSObject(const QString& name, const QString& path, const std::optional<Holder>& delegate);

private:
    struct Described {
        QString description;
        bool inspectButton = false;
    };
    static Described _describe(const std::shared_ptr<OSCNodeDelegateProtocol>& listener);
    bool _holderIdenticalTo(const WorkspaceDSObject& other) const;
    static Ptr _build(const std::shared_ptr<OSCNode>& node, const QString& name, const QString& path);
    static Ptr _filtered(const Ptr& row, const QStringList& foldedWords);

    QString path_;
    QString name_;
    QString delegateDescription_;
    Holder delegate_;
    bool hasDelegate_ = false;
    bool inspectButtonVisible_ = false;
    QList<Ptr> subNodes_;
};
