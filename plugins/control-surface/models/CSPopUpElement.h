#pragma once
// The control-surface pop-up element: an element box whose content is one pop-up button
// (CSPopUpButton) filling it. The element has no nodes of its own: key, sending, publishing,
// variables, the OSCQuery node and inspection go to the button; a pick in the button reports the
// element to the panel (csItemUsed). The title shows the label while it is in use, else the key.
// Snapshot, teardown and label refresh: PopUpHostElement.
//
// Threads: as ElementBox and CSPopUpButton; the element adds no lock.
#include "plugins/control-surface/models/CSPopUpButton.h"
#include "plugins/control-surface/models/ControlSurfaceItem.h"
#include "plugins/control-surface/models/PopUpHostElement.h"

class CSPopUpElement : public PopUpHostElement<CSPopUpElement, CSPopUpButton, ControlSurfaceItem> {
public:
    static std::shared_ptr<CSPopUpElement> create(const QRectF& frame = QRectF());

    // ---- ControlSurfaceItem (passed to the button)
    void setCs(const std::shared_ptr<ControlSurfaceItemOwner>& cs) override;
    std::shared_ptr<ControlSurfaceItemOwner> cs() const override;
    void setOSCQEnabled(bool enabled) override;
    void setSendOSCQChanges(bool send) override;
    bool sendOSCQChanges() const override;
    OSCNode::Ptr oscqNode() const override;
    QStringList expressionVariableNames() const override;
    void setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message) override;
    void addValueToVariableDict(CSVariableDict& dict) const override;
    void publishValAndOutputToVariableDict(CSVariableDict& dict) override;
    QString itemTypeString() const override { return QStringLiteral("Pop-Up Button"); }
    bool useLabel() const override { return ElementBox::useLabel(); }
    void setTitle(const QString& title) override { ElementBox::setTitle(title); }
    std::shared_ptr<OSCMessage> createOSCQValueMessage() const override;
    void uninspectKind() override;

    // Unless deleted: while the label is off the title becomes the key; the box and the button
    // take the key.
    void setKey(const QString& key) override;
    bool sendEnabled() const;              // false (logged) once deleted
    void setSendEnabled(bool enabled);     // logged once deleted
    std::int32_t publishTypeDS() const;    // 0 once deleted
    std::int32_t publishTypeOSCQ() const;
    qint64 indexNumber() const;            // -1 none or deleted
    QString indexString() const;           // null once deleted

    static void tellOwnerUsed(ControlSurfaceItemOwner& owner, const std::shared_ptr<UIBuilderItem>& element)
    {
        owner.csItemUsed(element);
    }

    // A size with a side not above 0 is refused; else the box's, then the button fills the
    // content frame.
    void setFrameSize(const QSizeF& size) override;

protected:
    explicit CSPopUpElement(const QRectF& frame);
    void generalInit() override;
    void describeButton(const QString& text) override { popUpButton_->setUIItemDescription(text); }
};
