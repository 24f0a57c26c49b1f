#pragma once
// The remote pop-up element: an element box that hosts one remote pop-up button (OSCQPopUpButton)
// filling its content area. The element has no binding of its own: its key, sending, publishing,
// writing and inspection go to the button. A choice in the pop-up reports the element to the
// button's owner (remoteItemUsed). Snapshot: the box's plus "PUB", the button's snapshot.
//
// Threads: as ElementBox and OSCQPopUpButton.
#include "plugins/oscquery/models/OSCQPopUpButton.h"
#include "plugins/oscquery/models/OSCQRemoteItem.h"
#include "ui/builder/models/ElementBox.h"

#include <QList>
#include <QString>

class OSCQPopUpElement : public ElementBox, public OSCQRemoteItem {
public:
    static std::shared_ptr<OSCQPopUpElement> create(const QRectF& frame = QRectF());
    ~OSCQPopUpElement() override;

    std::shared_ptr<OSCQPopUpButton> popUpButton() const { return popUpButton_; }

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
    // The button's choice: with a sender and not deleted, the element reports itself.
    void popUpButtonUsed();
    void bang();

    void setUIItemDescription(const QString& description) override;   // "%@ -> '%@'" for box and button
    void setUseLabel(bool useLabel) override;
    void setLabel(const QString& label) override;
    // A click on the box: with Shift it toggles the button's inspection (unless the button
    // refuses click inspection), without it inspects the button when it is not inspected.
    void mouseDown(bool shift);

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    // The button's parent is cleared and the button torn down, then the box.
    void prepareToBeDeleted() override;

protected:
    explicit OSCQPopUpElement(const QRectF& frame);
    void generalInit() override;

private:
    std::shared_ptr<OSCQPopUpButton> popUpButton_;
};
