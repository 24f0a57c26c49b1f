#pragma once
// The rows of the OSCQuery client inspector's outline: a node row (its name, type tags, and
// buttons that add or remove the items of every value below it), a value row (the value's item
// kind and its add or remove button) and the row of a node with a single value (both in one).
// Each keeps the node and the plugin only weakly, so a row whose node or plugin went away does
// nothing. Main thread; valLock_ guards the held references.
#include "control/input/M5OSCNodeValueRef.h"
#include "platform/osc/OSCNode.h"
#include "plugins/oscquery/models/OSCQueryClientInspRules.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSTableViewTextLabel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class OSCQueryClient;
class OSCQueryClientView;

class OSCQueryClientViewInspOVNodeView : public QWidget {
public:
    explicit OSCQueryClientViewInspOVNodeView(QWidget* parent = nullptr);
    void refreshWithNode(const OSCNode::Ptr& node, const std::shared_ptr<OSCQueryClient>& client);
    // Items for every value of the node and its descendants, one undo step for all of them.
    void addButtonUsed();
    void removeButtonUsed();

    PLNSTableViewTextLabel* nameField() const { return nameField_.data(); }
    PLNSTableViewTextLabel* typeTagStringField() const { return typeTagStringField_.data(); }
    PLButton* addButton() const { return addButton_.data(); }
    PLButton* removeButton() const { return removeButton_.data(); }

private:
    std::pair<OSCNode::Ptr, std::shared_ptr<OSCQueryClientView>> _held() const;

    QPointer<PLNSTableViewTextLabel> nameField_, typeTagStringField_;
    QPointer<PLButton> addButton_, removeButton_;
    mutable std::mutex valLock_;   // the two below; a leaf
    std::weak_ptr<OSCNode> nodeHolder_;
    std::weak_ptr<OSCQueryClient> clientHolder_;
};

class OSCQueryClientViewInspOVValRefView : public QWidget {
public:
    explicit OSCQueryClientViewInspOVValRefView(QWidget* parent = nullptr);
    virtual void refreshWithValueRef(const M5OSCNodeValueRef::Ptr& ref, const std::shared_ptr<OSCQueryClient>& client);
    void addButtonUsed();
    // Only while the plugin and its view are inspected.
    void removeButtonUsed();

    PLNSTableViewTextLabel* uiItemKindField() const { return uiItemKindField_.data(); }
    PLButton* addButton() const { return addButton_.data(); }
    PLButton* removeButton() const { return removeButton_.data(); }
    M5OSCNodeValueRef::Ptr valRef() const;

protected:
    using StateRule = std::function<std::optional<OSCQueryClientInspRules::CellState>(
        const M5OSCNodeValueRef&, M5OSCAddressSpace&, const OSCQueryClientInspRules::HasItemWithKey&)>;
    // Shows what the rule says of the reference, then keeps it; an inert row keeps nothing.
    void _refresh(const M5OSCNodeValueRef::Ptr& ref, const std::shared_ptr<OSCQueryClient>& client, const StateRule& rule);
    void _hold(const M5OSCNodeValueRef::Ptr& ref, const std::shared_ptr<OSCQueryClient>& client);
    std::pair<M5OSCNodeValueRef::Ptr, std::shared_ptr<OSCQueryClient>> _held() const;

    QPointer<PLNSTableViewTextLabel> uiItemKindField_;
    QPointer<PLButton> addButton_, removeButton_;

private:
    mutable std::mutex valLock_;   // the two below; a leaf
    M5OSCNodeValueRef::Ptr valRef_;
    std::weak_ptr<OSCQueryClient> clientHolder_;
};

class OSCQueryClientViewInspOVSimpleView : public OSCQueryClientViewInspOVValRefView {
public:
    explicit OSCQueryClientViewInspOVSimpleView(QWidget* parent = nullptr);
    void refreshWithValueRef(const M5OSCNodeValueRef::Ptr& ref, const std::shared_ptr<OSCQueryClient>& client) override;
};
