#pragma once
// The receiver kind that turns whatever arrives at its node into one decimal value for its
// delegate. Pipeline, per message: the value (one of a multi-value OSC message), relative encoder
// decoding, conversion of non-normalised input into the delegate's range, the duplicate and
// closeness filters, then evaluateNumFXAndOutput: the value-effect chain, the math expression
// over $VAL, $MIN and $MAX, inversion and scaling into the delegate's envelope. The chain runs
// again on the value-effect pass while it asks for it (numFXEvalCallback). Echo maps values back.
//
// Threads: node() on the dispatching thread; numFXEvalCallback on the value-effect pass; both may
// reach evaluateNumFXAndOutput at once. Settings from the main thread or a loading snapshot.
// Locks, all leaves: configLock_ (settings and chain reference; held while the chain gives its
// snapshot or count), the expression's own, and the base's. A message takes none of them: it reads
// the settings and chain as published by each change (under configLock_), and the three values
// are atomics.
// The delegate is called with no lock held.
#include "control/routing/FloatReceiverDelegateProtocol.h"
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "control/routing/NumFXChainProtocol.h"
#include "control/routing/PLNodeReceiver.h"
#include "control/routing/ValExpressionSetting.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// The shared inspector also serves the slider kind.
class FloatNodeReceiver : public PLNodeReceiver, public NumFXValueCarrier, public NodeReceiverClassPanes<FloatNodeReceiver> {
public:
    using Ptr = std::shared_ptr<FloatNodeReceiver>;
    static constexpr const char* kInspectorClassName = "FloatNodeReceiverInspector";

    static Ptr createWithSrc(const QString& src, bool enabled, const std::shared_ptr<OSCAddressSpace>& space = nullptr);
    explicit FloatNodeReceiver(const QString& src, const std::shared_ptr<OSCAddressSpace>& space = nullptr);   // use createWithSrc
    ~FloatNodeReceiver() override;

    // ---- class operations
    static QVariantMap createGenericSnapshot();                // enabled, no source chosen
    static QVariantMap createGenericNonNormalizedSnapshot();   // the same with "norm" off
    static MutNRLockArray<FloatNodeReceiver>& _floatNodeArray();
    // An older slider snapshot as a receiver snapshot; nothing when it is not of that format or
    // stands for an unsynced mouse source; empty when it names no source.
    static std::optional<QVariantMap> _convertB7SliderSnapDict(const QVariantMap& dict);

    virtual bool isFloatNodeReceiver() const { return true; }
    QString description() const override;
    QString inspectorClassName() const override { return QString::fromLatin1(kInspectorClassName); }

    // ---- settings
    bool normalizedFlag() const;
    void setNormalizedFlag(bool v);
    std::int32_t listItemIndex() const;
    void setListItemIndex(std::int32_t v);
    bool applyDelegateRangeConversion() const;
    void setApplyDelegateRangeConversion(bool v);
    bool maxOutNoteFlag() const;
    void setMaxOutNoteFlag(bool v);
    bool endlessFlag() const;
    void setEndlessFlag(bool v);
    std::int32_t endlessMode() const;
    void setEndlessMode(std::int32_t v);
    double endlessDelta() const;
    void setEndlessDelta(double v);   // NaN and infinities are refused
    bool invertFlag() const;
    void setInvertFlag(bool v);
    bool scaleFlag() const;
    virtual void setScaleFlag(bool v);
    bool useNumFX() const;
    void setUseNumFX(bool v);
    std::shared_ptr<NumFXChainProtocol> numFXChain() const;
    void setNumFXChain(const std::shared_ptr<NumFXChainProtocol>& chain);
    bool skipDuplicates() const;
    void setSkipDuplicates(bool v);
    bool defaultSkipDuplicates() const;
    void setDefaultSkipDuplicates(bool v);
    bool ignoreIfClose() const;
    void setIgnoreIfClose(bool v);
    double ignoreDelta() const;
    void setIgnoreDelta(double v);    // NaN and infinities are refused
    bool exprFlag() const { return expression_.flag(); }
    void setExprFlag(bool v);
    QString exprString() const { return expression_.string(); }
    // "$VAL" is stored as no expression; a text that does not compile stays stored and has no
    // effect.
    void setExprString(const QString& text);

    // ---- values
    double lastReceivedVal() const override;
    double persistentNumFXVal() const override;
    void setPersistentNumFXVal(double value) override;
    std::shared_ptr<PLNodeReceiverDelegateProtocol> carrierDelegate() const override { return delegate(); }
    double persistentFloatVal() const;

    // ---- evaluation
    void evaluateNumFXAndOutput();
    // The value-effect pass: runs the chain again when it needs it or changes with time.
    void numFXEvalCallback();
    bool hasAtLeastOneEnabledNumFX() const;

    // ---- overrides
    void node(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg) override;
    void setDelegate(const std::weak_ptr<PLNodeReceiverDelegateProtocol>& delegate) override;
    std::shared_ptr<FloatReceiverDelegateProtocol> floatDelegate() const { return floatDelegate_.get(); }
    void enableFlagChanged() override;
    void setReceiverDescription(const QString& description) override;
    void echoNormalizedDouble(double value) override;
    void echoNonNormalizedDouble(double value) override;
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;

protected:
    void _joinClassLists() override;
    bool _isPathSafe(const QString& src) override;
    void _echoSettingsChanged() override;
    bool _kindSettingsAreDefault() const override;
    void _resetKindSettings() override;
    // Leaves the float list and tears the chain down.
    void _kindPrepareToBeDeleted() override;
    // The scale flag without the setter's refresh (the slider kind's target rule).
    void _setScaleFlagQuietly(bool v);

private:
    struct Settings {
        bool normalizedFlag = true;
        std::int32_t listItemIndex = 0;
        bool applyDelegateRangeConversion = true;
        bool maxOutNoteFlag = true;
        bool endlessFlag = false;
        std::int32_t endlessMode = 0;
        double endlessDelta = 0.01;
        bool invertFlag = false;
        bool scaleFlag = true;
        bool useNumFX = true;
        bool skipDuplicates = false;
        bool defaultSkipDuplicates = false;
        bool ignoreIfClose = false;
        double ignoreDelta = 0.075;
    };
    // What a message reads: settings_ and numFXChain_ as of the last change.
    struct Config {
        Settings settings;
        std::shared_ptr<NumFXChainProtocol> chain;
    };
    using ConfigPtr = std::shared_ptr<const Config>;
    // Under configLock_; the caller lets go of `dropped` after it.
    void _publishConfigLocked(std::vector<ConfigPtr>& dropped);
    template <class T> T _get(T Settings::*field) const;
    template <class T> void _set(T Settings::*field, T value, bool refresh = true);
    void _envelope(const std::shared_ptr<FloatReceiverDelegateProtocol>& d, double* lo, double* hi);

    mutable std::mutex configLock_;
    Settings settings_;
    std::shared_ptr<NumFXChainProtocol> numFXChain_;
    PLPublished<const Config> config_{std::make_shared<const Config>()};

    ValExpressionSetting expression_;

    std::atomic<double> lastReceivedVal_{0.0};
    std::atomic<double> persistentNumFXVal_{0.0};
    std::atomic<double> persistentFloatVal_{0.5};

    KindDelegate<FloatReceiverDelegateProtocol> floatDelegate_;
};
