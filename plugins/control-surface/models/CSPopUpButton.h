#pragma once
// The control-surface pop-up button, an item of its own or the control inside a pop-up element
// (CSPopUpElement, then its parent). publishTypeDS says what each pass publishes on "/N/K":
// 0 the selected index (one int; variable K), 1 one boolean per top-level entry on sub-nodes
// "/N/K/<title>" of a container node (true on the selected one; variables K_<entry>, with ",",
// "." and blanks made "_"), 2 the selected title (one string; no variable). publishTypeOSCQ says
// what its OSCQuery node is: 0 an int index (range 0..entries-1, 0 without entries), 1 a string
// title (range values: every title). Clients write an index (numbers) or a title (strings),
// which selects with output; other types are ignored.
// Drag-source offers: 0 "FloatNodeReceiver" and "IndexNodeReceiver", 1 none, 2 "StringNodeReceiver".
// Snapshot: the pop-up's plus "sendEnabled" (absent: off), "itemNames" (the top-level titles;
// absent: entries kept), "pubType" and "pubTypeOSCQ" (absent: 0). A key of the wrong kind reads
// as absent.
//
// Threads: as CSControlItem; the forms are atomic; the sub-node list changes under nodeLock.
#include "plugins/control-surface/models/CSControlItem.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

class CSPopUpElement;

// The pop-up's model: every change of the entries reaches the item.
class CSPopUpButtonUIObject : public CSLinkedUIObject<PopUpButtonUIObject> {
public:
    static std::shared_ptr<CSPopUpButtonUIObject> create();
    void addItemWithTitle(const QString& title, const QVariant& representedObject = QVariant()) override;
    void addSeparatorItem() override;
    void removeAllItems() override;
    void updateButtonMenuRepWithContentsOfMenuRep(const std::shared_ptr<PLMenuRep>& menu) override;

protected:
    CSPopUpButtonUIObject() = default;
};

class CSPopUpButton : public CSControlItem {
public:
    static constexpr const char* kInspectorName = "CSPopUpButtonInspector";

    static std::shared_ptr<CSPopUpButton> create();
    ~CSPopUpButton() override;

    std::shared_ptr<CSPopUpButtonUIObject> popUp() const { return popUp_; }

    std::int32_t publishTypeDS() const { return publishTypeDS_.load(); }
    void setPublishTypeDS(std::int32_t type);
    std::int32_t publishTypeOSCQ() const { return publishTypeOSCQ_.load(); }
    void setPublishTypeOSCQ(std::int32_t type);
    QList<OSCNode::Ptr> subNodes() const;
    qint64 indexNumber() const;   // the selected index; -1 none or deleted
    QString indexString() const;  // the selected title; null when deleted
    void setParentElement(const std::weak_ptr<CSPopUpElement>& element);
    std::shared_ptr<CSPopUpElement> parentElement() const;
    // "a b,c.d" gives "a_b_c_d".
    static QString variableSuffix(const QString& name);

    // ---- ControlSurfaceItem
    QStringList expressionVariableNames() const override;
    void addValueToVariableDict(CSVariableDict& dict) const override;
    void publishValAndOutputToVariableDict(CSVariableDict& dict) override;
    QString itemTypeString() const override { return QStringLiteral("Pop-Up Button"); }
    void menuContentsChanged() override;

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;

protected:
    void _showName(const QString&) override {}
    QString _shownName() const override { return key(); }
    void _rebuildOffers() override;
    void _setOSCQAttributes(OSCNode& node) const override;
    void _addOSCQValue(OSCMessage& message) const override;
    void _takeOSCQValue(const OSCMessage& message) override;
    const char* _className() const override { return "CSPopUpButton"; }
    const char* _guardName() const override { return "-[CSPopUpButton isReceiver:pathSafe:forPopUpButton:]"; }
    void _used() override;
    void _sendNodeChanged() override { _rebuildSubNodes(); }
    QList<OSCNode::Ptr> _guardedSubNodes() const override { return subNodes(); }

private:
    explicit CSPopUpButton(std::shared_ptr<CSPopUpButtonUIObject> popUp);
    void _rebuildSubNodes();
    void _entryWalk(CSVariableDict& dict, const QString& key) const;

    const std::shared_ptr<CSPopUpButtonUIObject> popUp_;
    std::atomic<std::int32_t> publishTypeDS_{0};
    std::atomic<std::int32_t> publishTypeOSCQ_{0};
    QList<std::weak_ptr<OSCNode>> subNodes_;   // under nodes_.nodeLock()
    mutable std::mutex elementLock_;           // a leaf
    std::weak_ptr<CSPopUpElement> parentElement_;
};
