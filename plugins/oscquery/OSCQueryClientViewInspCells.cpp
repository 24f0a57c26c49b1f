/*
 * Fills the rows of the inspector's outline, with one cell for a tree node and one for a single
 * value, the latter in two variants. A refresh writes the row's text, decides whether the buttons
 * show and stores the node or value reference with its client under valLock_. A click later reads
 * that pair back, asks the client for its current view and creates or removes items there, so a
 * cell never keeps a view itself. The node cell acts on the values of its whole subtree, the value
 * cell on its one reference. Each change registers undo with the view and ends in a new layout.
 */
#include "plugins/oscquery/OSCQueryClientViewInspCells.h"

#include "control/input/M5OSCQueryServer.h"
#include "platform/foundation/PLLog.h"
#include "plugins/oscquery/OSCQueryClient.h"
#include "plugins/oscquery/OSCQueryClientView.h"
#include "plugins/oscquery/models/OSCQueryClientInspRules.h"

#include <QHBoxLayout>

namespace {

constexpr int kButtonHeight = 15;   // inside the outline's 17-point rows

PLButton* makeButton(QWidget* parent, const char* name, const QString& title, std::function<void()> action)
{
    auto* b = new PLButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setTitle(title);
    b->setPreventClickInspect(true);
    b->setFixedSize(20, kButtonHeight);
    // The generic lambda drops whatever arguments the button passes, so callers can supply a
    // function that takes none.
    b->setAction([action = std::move(action)](auto&&...) { action(); });
    b->setVisible(false);   // until a refresh finds something to add or remove
    return b;
}

// Every row of the outline is 17 points high, its cell too.
QHBoxLayout* rowLayout(QWidget* w)
{
    w->setFixedHeight(17);
    auto* l = new QHBoxLayout(w);
    // With no vertical margins, a 15-point button has 2 of the 17 points to spare; margins of 2
    // above and below would leave it only 13.
    l->setContentsMargins(2, 0, 2, 0);
    l->setSpacing(4);
    return l;
}

// The client's view and mirror, or none when any of them is gone.
struct Reach {
    std::shared_ptr<OSCQueryClientView> view;
    M5OSCAddressSpace::Ptr space;
};
// All or nothing: a result has both pointers set, so callers test only the optional. The shared
// pointers also keep view and mirror alive while the caller works with them.
std::optional<Reach> reach(const std::shared_ptr<OSCQueryClient>& client)
{
    if (!client)
        return std::nullopt;
    Reach r{client->clientView(), nullptr};
    if (const auto server = client->server())
        r.space = server->addressSpace();
    if (!r.view || !r.space)
        return std::nullopt;
    return r;
}

// Called once at the end of a button's action, so adding or removing a whole subtree costs one
// layout, not one per item.
void relayout(OSCQueryClientView& view)
{
    view.autoPositionInterface();
    view.setNeedsDisplay();
}

bool hasElementKey(const std::shared_ptr<OSCQueryClientView>& view, const QString& key)
{
    return view && view->elementForKey(key) != nullptr;
}

} // namespace

// ---------------------------------------------------------------- node rows

OSCQueryClientViewInspOVNodeView::OSCQueryClientViewInspOVNodeView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OSCQueryClientViewInspOVNodeView"));
    auto* l = rowLayout(this);
    nameField_ = new PLNSTableViewTextLabel(this);
    nameField_->setObjectName(QStringLiteral("nameField"));
    typeTagStringField_ = new PLNSTableViewTextLabel(this);
    typeTagStringField_->setObjectName(QStringLiteral("typeTagStringField"));
    // Capturing this is enough here, as the button is a child of the cell and is destroyed with
    // it.
    addButton_ = makeButton(this, "addButton", QStringLiteral("+"), [this] { addButtonUsed(); });
    removeButton_ = makeButton(this, "removeButton", QStringLiteral("-"), [this] { removeButtonUsed(); });
    l->addWidget(nameField_, 1);
    l->addWidget(typeTagStringField_);
    l->addWidget(addButton_);
    l->addWidget(removeButton_);
}

// A null node is valid and blanks the row: both texts are emptied and both buttons hidden. The two
// buttons show or hide together, depending only on whether the node has values to offer, not on
// which items the view already has.
void OSCQueryClientViewInspOVNodeView::refreshWithNode(const OSCNode::Ptr& node, const std::shared_ptr<OSCQueryClient>& client)
{
    {
        std::lock_guard<std::mutex> g(valLock_);
        nodeHolder_ = node;
        clientHolder_ = client;
    }
    nameField_->setStringValue(node ? node->nodeName() : QString());
    const QString tags = node ? node->typeTagString() : QString();
    typeTagStringField_->setStringValue(tags.isNull() ? QString() : tags);
    const bool buttons = node && OSCQueryClientInspRules::nodeCellValueCount(*node) > 0;
    addButton_->setVisible(buttons);
    removeButton_->setVisible(buttons);
}

// Yields null for whatever has gone since the last refresh, which turns a click into a no-op.
// clientView() runs with valLock_ held, and that mutex is not recursive, so nothing it calls may
// take this cell's lock.
std::pair<OSCNode::Ptr, std::shared_ptr<OSCQueryClientView>> OSCQueryClientViewInspOVNodeView::_held() const
{
    std::lock_guard<std::mutex> g(valLock_);
    const auto client = clientHolder_.lock();
    return {nodeHolder_.lock(), client ? client->clientView() : nullptr};
}

void OSCQueryClientViewInspOVNodeView::addButtonUsed()
{
    const auto [node, view] = _held();
    if (!node || !view)
        return;
    QStringList keys;
    // References for which the view returns no item are skipped. If three values give two items,
    // undo is registered for two keys.
    for (const auto& ref : OSCQueryClientInspRules::valueRefsOfSubtree(node))
        if (const auto item = view->createElementForNodeValueRef(ref))
            keys << item->key();
    view->registerUndoForAddedItemKeys(keys);
    relayout(*view);
}

void OSCQueryClientViewInspOVNodeView::removeButtonUsed()
{
    const auto [node, view] = _held();
    if (!node || !view)
        return;
    // Collected once, so the keys given to undo and the removals below cover the same references.
    const auto refs = OSCQueryClientInspRules::valueRefsOfSubtree(node);
    QStringList keys;
    for (const auto& ref : refs)
        keys << ref->generateKeyString();
    // Comes before the removals, while the view still has the items. Adding works the other way
    // round, since its keys are read from the items just created.
    view->registerUndoForDeletingItemKeys(keys);
    for (const auto& ref : refs)
        view->removeElementForNodeValueRef(ref);
    relayout(*view);
}

// ---------------------------------------------------------------- value rows

OSCQueryClientViewInspOVValRefView::OSCQueryClientViewInspOVValRefView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OSCQueryClientViewInspOVValRefView"));
    auto* l = rowLayout(this);
    uiItemKindField_ = new PLNSTableViewTextLabel(this);
    uiItemKindField_->setObjectName(QStringLiteral("uiItemKindField"));
    addButton_ = makeButton(this, "addButton", QStringLiteral("+"), [this] { addButtonUsed(); });
    removeButton_ = makeButton(this, "removeButton", QStringLiteral("-"), [this] { removeButtonUsed(); });
    l->addWidget(uiItemKindField_, 1);
    l->addWidget(addButton_);
    l->addWidget(removeButton_);
}

// Stores both under one lock, so that a reader never gets the reference of one refresh with the
// client of another.
void OSCQueryClientViewInspOVValRefView::_hold(const M5OSCNodeValueRef::Ptr& ref, const std::shared_ptr<OSCQueryClient>& client)
{
    std::lock_guard<std::mutex> g(valLock_);
    valRef_ = ref;
    clientHolder_ = client;
}

// Returns the client and not its view, because removal also checks whether the client is
// inspected.
std::pair<M5OSCNodeValueRef::Ptr, std::shared_ptr<OSCQueryClient>> OSCQueryClientViewInspOVValRefView::_held() const
{
    std::lock_guard<std::mutex> g(valLock_);
    return {valRef_, clientHolder_.lock()};
}

M5OSCNodeValueRef::Ptr OSCQueryClientViewInspOVValRefView::valRef() const
{
    return _held().first;
}

void OSCQueryClientViewInspOVValRefView::refreshWithValueRef(const M5OSCNodeValueRef::Ptr& ref,
                                                             const std::shared_ptr<OSCQueryClient>& client)
{
    _refresh(ref, client, OSCQueryClientInspRules::valRefCellState);
}

// Shared by both value cells, which differ only in the rule passed in. When the reference, view,
// mirror or state is missing it returns early, and the label, buttons and held pair stay as the
// last successful refresh left them.
void OSCQueryClientViewInspOVValRefView::_refresh(const M5OSCNodeValueRef::Ptr& ref, const std::shared_ptr<OSCQueryClient>& client,
                                                  const StateRule& rule)
{
    const auto r = ref ? reach(client) : std::nullopt;
    if (!r)
        return;
    // The rule gets a key lookup instead of the view, so all it can ask of the view is whether an
    // item with a given key exists.
    const auto state = rule(*ref, *r->space, [view = r->view](const QString& key) { return hasElementKey(view, key); });
    if (!state)
        return;
    uiItemKindField_->setStringValue(state->label);
    addButton_->setVisible(state->addShown);
    removeButton_->setVisible(state->removeShown);
    // Done last, so the buttons act on the same reference that the label shows.
    _hold(ref, client);
}

void OSCQueryClientViewInspOVValRefView::addButtonUsed()
{
    const auto [ref, client] = _held();
    const auto view = client ? client->clientView() : nullptr;
    if (!ref || !view)
        return;
    if (const auto item = view->createElementForNodeValueRef(ref))
        view->registerUndoForAddedItemKeys({item->key()});
    relayout(*view);
}

void OSCQueryClientViewInspOVValRefView::removeButtonUsed()
{
    const auto [ref, client] = _held();
    const auto view = client ? client->clientView() : nullptr;
    if (!ref || !view)
        return;
    // Removal, unlike adding, goes ahead only while both the client and its view are inspected;
    // otherwise it logs and changes nothing.
    if (!client->inspected() || !view->inspected()) {
        PLLog("\t\terr: bailing, something isnt expected, %s", __func__);
        return;
    }
    const QString key = ref->generateKeyString();
    view->registerUndoForDeletingItemKeys({key});
    view->deleteItemWithKey(key);
    relayout(*view);
}

// ---------------------------------------------------------------- single-value rows

OSCQueryClientViewInspOVSimpleView::OSCQueryClientViewInspOVSimpleView(QWidget* parent)
    : OSCQueryClientViewInspOVValRefView(parent)
{
    // Runs after the base constructor and so replaces the object name set there.
    setObjectName(QStringLiteral("OSCQueryClientViewInspOVSimpleView"));
}

// Only the rule differs from the base cell; the held pair and both button actions are inherited.
void OSCQueryClientViewInspOVSimpleView::refreshWithValueRef(const M5OSCNodeValueRef::Ptr& ref,
                                                             const std::shared_ptr<OSCQueryClient>& client)
{
    _refresh(ref, client, OSCQueryClientInspRules::simpleCellState);
}
