#pragma once
// The remote button: a toggle (button type 1) or momentary button (0) on one remote value.
// Locally it publishes one bool: the value for a toggle, always true for a momentary button. To
// the remote server the publish pass writes 0/1 (momentary: 1) to integer values, the bool to
// true/false values, nil and infinitum as they are. Drag-source offers: "BoolNodeReceiver" (a
// toggle passes its input, a momentary button toggles on every rise) and "FloatNodeReceiver".
// Snapshot: the button's plus "label" while the label is in use.
#include "plugins/oscquery/models/OSCQButtonUIObject.h"
#include "plugins/oscquery/models/OSCQControlItem.h"

class OSCQButton : public OSCQControlItem {
public:
    static constexpr const char* kInspectorName = "OSCQButtonInspector";

    static std::shared_ptr<OSCQButton> create();
    ~OSCQButton() override;

    std::shared_ptr<OSCQButtonUIObject> buttonObject() const { return button_; }
    qint64 buttonType() const;
    void setButtonType(qint64 type);   // through the UI object: a change rebuilds the offers
    // The UI object's type changed.
    void buttonTypeDidChange() { _rebuildOffers(); }

    void publishVal() override;
    void writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const override;
    void receiveRemoteMessage(const OSCMessage::Ptr& message) override;
    QString itemTypeString() const override { return QStringLiteral("Button"); }

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override { loadSnapshot(snapshot, true); }
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput);

protected:
    OSCQIncomingGate& _gate() const override { return button_->gate(); }
    void _showName(const QString& name) override;
    QString _shownName() const override;
    void _rebuildOffers() override;
    QString _inspClassName() const override { return QStringLiteral("OSCQButton"); }

private:
    explicit OSCQButton(std::shared_ptr<OSCQButtonUIObject> button);
    const std::shared_ptr<OSCQButtonUIObject> button_;
};
