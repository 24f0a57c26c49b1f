#pragma once
// The control-surface button, a toggle (type 1) or momentary (type 0): each pass it publishes one
// OSC boolean on "/N/K" (a momentary button: true, it was pressed) and writes it as the variable K;
// a rebuilt dictionary holds a momentary button as 0. Its OSCQuery node (type 2, tag "i",
// "Toggle <title>" 0..1 or "Event <title>" 1..1) takes client writes: a number not 0 is on.
// The titles (off and on alike) show the label while it is in use, else the key.
//
// Mutually exclusive groups: toggles with mutexFlag and an equal group name (exact, case counts;
// "Button Group" by default), across every control surface. When a member is used and is now on,
// every other member is set off without output and queued on the used button's panel; when it is
// now off, it is set back on without output (only another member turns it off).
//
// Snapshot: the button's plus "sendEnabled", "toggle", "mtxFlg", "mtxGrp" and, while the label is
// in use, "label". Drag-source offers: "BoolNodeReceiver" (toggle: value from input; momentary:
// toggle on all rises) and "FloatNodeReceiver".
//
// Threads: as CSControlItem. The class-wide list of live buttons is read-locked while a group is
// walked (its entries are weak); the mutex lock (a leaf) guards the flag and the group name.
#include "plugins/control-surface/models/CSControlItem.h"
#include "ui/items/button/ButtonUIObject.h"

// The button's model: the node follows its type and title.
class CSButtonUIObject : public CSLinkedUIObject<ButtonUIObject> {
public:
    static std::shared_ptr<CSButtonUIObject> create();
    void setButtonType(qint64 type) override;
    void setTitle(const QString& title) override;

protected:
    CSButtonUIObject() = default;
};

class CSButton : public CSControlItem {
public:
    static constexpr const char* kInspectorName = "CSButtonInspector";
    static const QString kDefaultMutexGroup;   // "Button Group"

    static std::shared_ptr<CSButton> create();
    ~CSButton() override;

    std::shared_ptr<CSButtonUIObject> button() const { return button_; }
    bool isToggle() const { return button_->buttonType() == 1; }
    // Switching a button that is on to momentary turns it off first, without output.
    void setButtonType(qint64 type);

    bool mutexFlag() const;              // false once deleted
    void setMutexFlag(bool flag);
    QString mutexGroup() const;          // null once deleted
    void setMutexGroup(const QString& group);
    // The live buttons of every surface.
    static QList<std::shared_ptr<CSButton>> liveButtons();

    // ---- ControlSurfaceItem
    QStringList expressionVariableNames() const override;
    void addValueToVariableDict(CSVariableDict& dict) const override;
    void publishValAndOutputToVariableDict(CSVariableDict& dict) override;
    QString itemTypeString() const override { return QStringLiteral("Button"); }

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    // Leaves the list of live buttons first.
    void prepareToBeDeleted() override;

    // The group rule for a use of this button, queuing switched-off members on `panel`.
    void applyMutexRule(const std::shared_ptr<ControlSurfaceItemOwner>& panel);

protected:
    void _showName(const QString& name) override;
    QString _shownName() const override { return button_->title(); }
    void _rebuildOffers() override;
    void _setOSCQAttributes(OSCNode& node) const override;
    void _addOSCQValue(OSCMessage& message) const override;
    void _takeOSCQValue(const OSCMessage& message) override;
    const char* _className() const override { return "CSButton"; }
    const char* _guardName() const override { return "-[CSButton isReceiver:pathSafe:forButton:]"; }
    void _used() override;

private:
    explicit CSButton(std::shared_ptr<CSButtonUIObject> button);
    const std::shared_ptr<CSButtonUIObject> button_;
    mutable std::mutex mutexLock_;   // a leaf
    bool mutexFlag_ = false;
    QString mutexGroup_;
};
