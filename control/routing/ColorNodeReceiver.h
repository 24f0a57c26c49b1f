#pragma once
// The receiver kind that feeds colours to its owner: each colour value arriving at its node (the
// one at listItemIndex of a multi-value OSC message) goes to the delegate whole; numbers, lists of
// floats and MIDI values are ignored, no colour space is converted. Colours go back to an OSC
// source with echoColorVals.
//
// Threads: node() on the dispatching thread, which also calls the delegate; settings from the
// main thread or a loading snapshot. listItemIndex is atomic.
#include "control/routing/ColorReceiverDelegateProtocol.h"
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "control/routing/PLNodeReceiver.h"

class ColorNodeReceiver : public PLNodeReceiver, public NodeReceiverClassPanes<ColorNodeReceiver> {
public:
    using Ptr = std::shared_ptr<ColorNodeReceiver>;
    static constexpr const char* kInspectorClassName = "ColorNodeReceiverInspector";

    static Ptr createWithSrc(const QString& src, bool enabled, const std::shared_ptr<OSCAddressSpace>& space = nullptr);
    explicit ColorNodeReceiver(const QString& src, const std::shared_ptr<OSCAddressSpace>& space = nullptr);   // use createWithSrc
    ~ColorNodeReceiver() override;

    static QVariantMap createGenericSnapshot();   // enabled, no source chosen
    static MutNRLockArray<ColorNodeReceiver>& _colorNodeArray();

    virtual bool isColorNodeReceiver() const { return true; }
    QString description() const override;
    QString inspectorClassName() const override { return QString::fromLatin1(kInspectorClassName); }

    std::int32_t listItemIndex() const { return listItemIndex_.load(); }
    void setListItemIndex(std::int32_t index);

    void node(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg) override;
    void setDelegate(const std::weak_ptr<PLNodeReceiverDelegateProtocol>& delegate) override;
    std::shared_ptr<ColorReceiverDelegateProtocol> colorDelegate() const { return colorDelegate_.get(); }
    void enableFlagChanged() override;
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;

protected:
    void _joinClassLists() override;
    bool _isPathSafe(const QString& src) override;
    void _echoSettingsChanged() override;
    bool _kindSettingsAreDefault() const override { return listItemIndex() == 0; }
    void _resetKindSettings() override { listItemIndex_.store(0); }
    void _kindPrepareToBeDeleted() override { _leaveClassList(_colorNodeArray(), this); }

private:
    std::atomic<std::int32_t> listItemIndex_{0};
    KindDelegate<ColorReceiverDelegateProtocol> colorDelegate_;
};
