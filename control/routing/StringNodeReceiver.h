#pragma once
// The receiver kind that feeds text to its owner: each string value arriving at its node (the one
// at listItemIndex of a multi-value OSC message) goes to the delegate; values of any other type
// are ignored, nothing is converted to text. Strings go back to an OSC source with echoStringVal.
//
// Threads: node() on the dispatching thread, which also calls the delegate; settings from the
// main thread or a loading snapshot. listItemIndex is atomic.
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "control/routing/PLNodeReceiver.h"
#include "control/routing/StringReceiverDelegateProtocol.h"

class StringNodeReceiver : public PLNodeReceiver, public NodeReceiverClassPanes<StringNodeReceiver> {
public:
    using Ptr = std::shared_ptr<StringNodeReceiver>;
    static constexpr const char* kInspectorClassName = "StringNodeReceiverInspector";

    static Ptr createWithSrc(const QString& src, bool enabled, const std::shared_ptr<OSCAddressSpace>& space = nullptr);
    explicit StringNodeReceiver(const QString& src, const std::shared_ptr<OSCAddressSpace>& space = nullptr);   // use createWithSrc
    ~StringNodeReceiver() override;

    static QVariantMap createGenericSnapshot();   // enabled, no source chosen
    static MutNRLockArray<StringNodeReceiver>& _stringNodeArray();

    virtual bool isStringNodeReceiver() const { return true; }
    QString description() const override;
    QString inspectorClassName() const override { return QString::fromLatin1(kInspectorClassName); }

    std::int32_t listItemIndex() const { return listItemIndex_.load(); }
    void setListItemIndex(std::int32_t index);

    void node(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg) override;
    void setDelegate(const std::weak_ptr<PLNodeReceiverDelegateProtocol>& delegate) override;
    std::shared_ptr<StringReceiverDelegateProtocol> stringDelegate() const { return stringDelegate_.get(); }
    void enableFlagChanged() override;
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;

protected:
    void _joinClassLists() override;
    bool _isPathSafe(const QString& src) override;
    void _echoSettingsChanged() override;
    bool _kindSettingsAreDefault() const override { return listItemIndex() == 0; }
    void _resetKindSettings() override { listItemIndex_.store(0); }
    void _kindPrepareToBeDeleted() override { _leaveClassList(_stringNodeArray(), this); }

private:
    std::atomic<std::int32_t> listItemIndex_{0};
    KindDelegate<StringReceiverDelegateProtocol> stringDelegate_;
};
