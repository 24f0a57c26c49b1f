#pragma once
// The remote pop-up element: an element box that hosts one remote pop-up button (OSCQPopUpButton)
// filling its content area. The element has no binding of its own: its key, sending, publishing,
// writing and inspection go to the button. A choice in the pop-up reports the element to the
// button's owner (remoteItemUsed). Snapshot, teardown and label refresh: PopUpHostElement.
//
// Threads: as ElementBox and OSCQPopUpButton.
#include "plugins/control-surface/models/PopUpHostElement.h"
#include "plugins/oscquery/models/OSCQPopUpButton.h"
#include "plugins/oscquery/models/OSCQRemoteItem.h"

#include <QList>
#include <QString>

class OSCQPopUpElement : public PopUpHostElement<OSCQPopUpElement, OSCQPopUpButton, OSCQRemoteItem> {
public:
    static std::shared_ptr<OSCQPopUpElement> create(const QRectF& frame = QRectF());

    // The menu: one item per value (titled with the given title, carrying the value), then the
    // item carrying `current` selected without output.
    void setMenuValues(const QList<std::pair<QString, OSCValue::Ptr>>& items, const OSCValue::Ptr& current);

    // ---- OSCQRemoteItem (forwarded to the button)
    void setCs(const std::shared_ptr<OSCQRemoteItemOwner>& cs) override;
    std::shared_ptr<OSCQRemoteItemOwner> cs() const override;
    QString key() const override { return ElementBox::key(); }
    // Unless deleted: the title becomes the key, the box and the button take it.
    void setKey(const QString& key) override;
    bool sendEnabled() const override;      // false (logged) once deleted
    void setSendEnabled(bool enabled) override;
    OSCNode::Ptr sendNode() const override;
    void publishVal() override;
    void writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const override;
    void receiveRemoteMessage(const OSCMessage::Ptr& message) override;
    QString itemTypeString() const override { return QStringLiteral("Pop-Up Button"); }
    bool remoteItemInspected() const override;
    void uninspectRemoteItem() override;
    void uninspectUnderlyingItem() override { uninspectRemoteItem(); }

    std::int32_t publishType() const;   // 0 once deleted
    qint64 indexNumber() const;         // the selected index, -1 none
    QString indexString() const;        // the selected title
    static void tellOwnerUsed(OSCQRemoteItemOwner& owner, const std::shared_ptr<UIBuilderItem>& element)
    {
        owner.remoteItemUsed(element);
    }
    // A click on the box: with Shift it toggles the button's inspection (unless the button
    // refuses click inspection), without it inspects the button when it is not inspected.
    void mouseDown(bool shift);

protected:
    explicit OSCQPopUpElement(const QRectF& frame);
    // With the button's pick reported back to the element.
    void generalInit() override;
    void describeButton(const QString& text) override { popUpButton_->popUpObject()->setUIItemDescription(text); }
};
