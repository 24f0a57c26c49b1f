#pragma once
// The text item of a control surface: the text element with a CSStringElementTextField. Send
// node "/N/K" type 5 with the current string on every publish (equal text too); OSCQuery node
// "/OSCQUERY/N/K": type 5, type tag "s", description "String K", its delegate the field. No
// expression variables. Starts armed: OSCQuery node changes are announced from creation.
// Snapshot: the text element's plus "sendEnabled" (missing: off).
//
// Threads: as ControlSurfaceItem; the current string is the element's (own lock).
#include "plugins/control-surface/models/CSItemNodes.h"
#include "plugins/control-surface/models/CSStringElementTextField.h"
#include "plugins/control-surface/models/ControlSurfaceItem.h"
#include "ui/builder/models/StringElement.h"

class CSStringElement : public StringElement,
                        public ControlSurfaceItem,
                        public StringElementDelegate,
                        public StringElementTextFieldDelegate {
public:
    static constexpr const char* kClassTag = "StringElement";

    static std::shared_ptr<CSStringElement> create(const QRectF& frame = QRectF());
    ~CSStringElement() override;
    QString description() const override;

    std::shared_ptr<CSStringElementTextField> csTextField() const;

    // ---- nodes
    void setKey(const QString& key) override;
    bool sendEnabled() const { return nodes_.sendEnabled(); }
    void setSendEnabled(bool enabled);
    OSCNode::Ptr sendNode() const { return nodes_.sendNode(); }
    void updateOSCQNode();

    // ---- ControlSurfaceItem
    void setCs(const std::shared_ptr<ControlSurfaceItemOwner>& cs) override { nodes_.setCs(cs); }
    std::shared_ptr<ControlSurfaceItemOwner> cs() const override { return nodes_.cs(); }
    void setOSCQEnabled(bool enabled) override { nodes_.setOSCQEnabled(enabled); }
    bool oscqEnabled() const { return nodes_.oscqEnabled(); }
    void setSendOSCQChanges(bool send) override { nodes_.setSendOSCQChanges(send); }
    bool sendOSCQChanges() const override { return nodes_.sendOSCQChanges(); }
    OSCNode::Ptr oscqNode() const override { return nodes_.oscqNode(); }
    QStringList expressionVariableNames() const override { return {}; }
    void setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message) override;
    void addValueToVariableDict(CSVariableDict& dict) const override { (void)dict; }
    void publishValAndOutputToVariableDict(CSVariableDict& dict) override;
    QString itemTypeString() const override { return QStringLiteral("String"); }
    bool useLabel() const override { return StringElement::useLabel(); }
    void setTitle(const QString& title) override { StringElement::setTitle(title); }
    std::shared_ptr<OSCMessage> createOSCQValueMessage() const override;
    void uninspectKind() override { uninspectUnderlyingItem(); }

    // ---- the element's and the field's questions
    void stringElementUsed(StringElement* element) override;
    bool isReceiverPathSafeForStringElementTextField(StringNodeReceiver* receiver, const QString& path,
                                                     StringElementTextField* field) override;

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void prepareToBeDeleted() override;

protected:
    explicit CSStringElement(const QRectF& frame);
    void generalInit() override;
    StringElementTextField::Ptr makeTextField(const QRectF& bounds) const override
    {
        return CSStringElementTextField::create(bounds);
    }

private:
    QString _currentText() const;
    void _reportUsed();

    CSItemNodes nodes_{CSNodeString};
};
