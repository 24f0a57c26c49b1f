#pragma once
// The receiver kind that turns whatever arrives at its node into on/off events: the value is
// compared with a threshold, then the state is passed on (value mode, optionally inverted) or its
// edges become toggles (toggle mode: rising, falling or both), with latching so that repeated
// equal inputs do nothing. Enabling feeds the node's last message in at once.
//
// Threads: node() on the dispatching thread; settings from the main thread or a loading
// snapshot. configLock_ guards the settings (a leaf, copied in one step per message);
// lastValSent is atomic so that receiving and reset share no lock. The delegate is called with no
// lock held.
#include "control/routing/BoolReceiverDelegateProtocol.h"
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "control/routing/PLNodeReceiver.h"

#include <optional>

class BoolNodeReceiver : public PLNodeReceiver, public NodeReceiverClassPanes<BoolNodeReceiver> {
public:
    using Ptr = std::shared_ptr<BoolNodeReceiver>;
    static constexpr const char* kInspectorClassName = "BoolNodeReceiverInspector";

    // The user defaults that choose the mode after a MIDI or an OSC learn: 0 or unset toggle
    // mode, anything else value mode.
    static const QString kMIDITriggerModeDefaultsKey;   // "BoolRxrDefMIDITriggerMode"
    static const QString kOSCTriggerModeDefaultsKey;    // "BoolRxrDefOSCTriggerMode"

    static Ptr createWithSrc(const QString& src, bool enabled, const std::shared_ptr<OSCAddressSpace>& space = nullptr);
    explicit BoolNodeReceiver(const QString& src, const std::shared_ptr<OSCAddressSpace>& space = nullptr);   // use createWithSrc
    ~BoolNodeReceiver() override;

    // ---- class operations
    static QVariantMap createGenericToggleOnInputSnapshot();
    static QVariantMap createGenericToggleOnAllRisesSnapshot();
    static QVariantMap createGenericValFromInputSnapshot();
    // An older button snapshot as a receiver snapshot; nothing when it lacks "triggerMode" or
    // "syncArray" or stands for an unsynced mouse source; empty when it names no source.
    static std::optional<QVariantMap> _convertB7ButtonSnapDict(const QVariantMap& dict);

    virtual bool isBoolNodeReceiver() const { return true; }
    QString description() const override;
    QString inspectorClassName() const override { return QString::fromLatin1(kInspectorClassName); }

    // ---- settings
    double thresh() const;
    void setThresh(double v);   // clamped to 0..1; NaN is refused
    std::int32_t listItemIndex() const;
    void setListItemIndex(std::int32_t v);
    bool latchFlag() const;
    void setLatchFlag(bool v);
    bool toggleOnInputFlag() const;
    void setToggleOnInputFlag(bool v);
    bool triggerOnRiseFlag() const;
    void setTriggerOnRiseFlag(bool v);
    bool triggerOnFallFlag() const;
    void setTriggerOnFallFlag(bool v);
    bool invertFlag() const;
    void setInvertFlag(bool v);
    bool lastValSent() const { return lastValSent_.load(); }

    // ---- overrides
    void node(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg) override;
    void setDelegate(const std::weak_ptr<PLNodeReceiverDelegateProtocol>& delegate) override;
    std::shared_ptr<BoolReceiverDelegateProtocol> boolDelegate() const { return boolDelegate_.get(); }
    void enableFlagChanged() override;
    void midiDetectNotification(const std::shared_ptr<OSCNode>& node) override;
    void oscDetectNotification(const std::shared_ptr<OSCNode>& node) override;
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;

protected:
    bool _isPathSafe(const QString& src) override;
    void _echoSettingsChanged() override;
    bool _kindSettingsAreDefault() const override;
    void _resetKindSettings() override;

private:
    struct Settings {
        double thresh = 0.1;
        std::int32_t listItemIndex = 0;
        bool toggleOnInputFlag = true;
        bool triggerOnRiseFlag = true;
        bool triggerOnFallFlag = false;
        bool latchFlag = true;
        bool invertFlag = false;
    };
    template <class T> T _get(T Settings::*field) const;
    template <class T> void _set(T Settings::*field, T value);
    void _learnedTriggerMode(const QString& defaultsKey);

    std::atomic<bool> lastValSent_{false};
    mutable std::mutex configLock_;
    Settings settings_;

    KindDelegate<BoolReceiverDelegateProtocol> boolDelegate_;
};
