#pragma once
// The button item: a toggle (type 1) latches its value, a momentary button (type 0) only fires
// on press and its value stays off. Titles for off and on. BoolNodeReceivers drive it: value mode
// sets the state, toggle mode toggles. Snapshot keys beside the base's: "val" (local, toggles
// only); "echNOn" / "echNOff" kept as loaded.
//
// Threads: any (see PLUIObject); value and type are atomics, the titles under their own leaf lock.
#include "ui/controls/ButtonUIObjectProtocol.h"
#include "ui/items/PLEchoNoteVelocities.h"
#include "ui/items/PLUIObject.h"
#include "ui/items/PLUIObjectKindInsp.h"

class ButtonUIObject : public PLUIObject, public virtual ButtonUIObjectProtocol, public PLUIObjectKindInsp<ButtonUIObject> {
public:
    static std::shared_ptr<ButtonUIObject> create();
    ~ButtonUIObject() override;

    QString description() const override;

    // Inspection: PLUIObjectKindInsp.
    static constexpr const char* kInspectorName = "ButtonInspector";

    bool boolValue() const override { return value_.load(); }
    int intValue() const override { return value_.load() ? 1 : 0; }
    double doubleValue() const override { return value_.load() ? 1.0 : 0.0; }
    // A toggle takes the value; a momentary button fires when the value is on and stays off.
    // Output fires the action.
    void setBoolValue(bool value, bool andOutput = true) override;
    void setIntValue(int value, bool andOutput = true) override;        // > 0 is on
    void setFloatValue(double value, bool andOutput = true) override;   // >= 0.5 is on; NaN is dropped
    void toggle() override;
    bool defaultValue() const override { return defaultValue_.load(); }
    void setDefaultValue(bool value) override { defaultValue_.store(value); }

    qint64 buttonType() const override { return buttonType_.load(); }
    void setButtonType(qint64 type) override;
    QString title() const override;
    void setTitle(const QString& title) override;
    QString title2() const override;
    void setTitle2(const QString& title) override;

    QVariantMap createSnapshot() const override;
    QVariantMap createLocalSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;
    void loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;
    // The base's, and for a toggle the value equals defaultValue.
    bool defaultState() const override;
    void resetToDefault(bool andOutput = true) override;

protected:
    ButtonUIObject();
    std::shared_ptr<PLNodeReceiver> _makeReceiver(const QString& src) override;
    std::shared_ptr<InspectorObject> _kindInspector() const override { return inspectorInstance(); }
    void _boolReceived(BoolNodeReceiver* receiver, bool value) override;
    void _toggleReceived(BoolNodeReceiver* receiver) override;

private:
    void _echo();

    std::atomic<bool> value_{false};
    std::atomic<bool> defaultValue_{false};
    std::atomic<qint64> buttonType_{0};
    PLEchoNoteVelocities echoNoteVelocities_;
    mutable std::mutex titleLock_;   // a leaf
    QString title_ = QStringLiteral("OFF");
    QString title2_ = QStringLiteral("ON");
};
