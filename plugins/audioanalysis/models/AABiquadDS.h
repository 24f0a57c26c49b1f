#pragma once
// One band filter of an audio analysis: a band-pass biquad whose shaped, smoothed peak is
// published as a float on its own node "/<plugin>/<filter>". Frequency, width, gain and smoothing
// can each follow a float receiver. The spectrum view draws it (curve and handle) from frequency()
// and width(); the view's sprites and label live with the view, which is this filter's delegate.
//
// Threads: processedAudioBuffer on the analysis loop; setters, receivers, snapshots and the view
// on other threads. The parameters are atomics read at each block (a change takes effect at the
// next one); peak and displayPeak are atomics. nodeLock_ guards the node holder (a leaf).
// Values set from outside (snapshots, receivers, the view) are clamped: frequency 20 ... 20000 Hz,
// width 0.05 ... 4 octaves, gain 0 ... 4, smoothing 0 ... 1; NaN is refused.
#include "audio/PLAudioBiquadFilter.h"
#include "control/routing/FloatReceiverDelegateProtocol.h"
#include "platform/basics/ObjectHolder.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class FloatNodeReceiver;
class OSCNode;
class PLAudioPCMBuffer;

// What a filter tells the view that draws it; any thread, no filter lock held.
class AABiquadDSDelegate {
public:
    virtual ~AABiquadDSDelegate() = default;
    // Frequency, width or the inspected state changed: the curve and handle move.
    virtual void biquadDSNeedsSpriteUpdate(class AABiquadDS* filter) { (void)filter; }
    // Any parameter changed (the inspector's tables refresh).
    virtual void biquadDSParametersChanged(class AABiquadDS* filter) { (void)filter; }
};

class AABiquadDS : public PLAudioBiquadFilter,
                   public FloatReceiverDelegateProtocol,
                   public std::enable_shared_from_this<AABiquadDS> {
    struct Key {
        explicit Key() = default;
    };

public:
    static constexpr float kMinFrequency = 20.0f, kMaxFrequency = 20000.0f;
    static constexpr float kMinWidth = 0.05f, kMaxWidth = 4.0f;
    static constexpr float kMaxGain = 4.0f;

    // Null for a null node. Band-pass at 1000 Hz, 0.5 octave, gain 1, smoothing 0.6.
    static std::shared_ptr<AABiquadDS> createWithNode(const std::shared_ptr<OSCNode>& node);
    AABiquadDS(Key, const std::shared_ptr<OSCNode>& node);
    ~AABiquadDS() override;

    // ---- parameters (clamped, NaN refused)
    void setFrequency(float frequency);
    void setWidth(float width);
    void setGain(float gain);
    float smoothing() const { return smoothing_.load(); }
    void setSmoothing(float smoothing);

    // ---- the loop: filters the block, publishes the peak; the filtered block (the filter's own
    // buffer, valid until the next block), the block itself when it was not filtered, or null.
    const PLAudioPCMBuffer* processedAudioBuffer(const PLAudioPCMBuffer* block);
    float peak() const { return peak_.load(); }
    float displayPeak() const { return displayPeak_.load(); }
    void resetDisplayPeak() { displayPeak_.store(peak_.load()); }
    // Clears the state, publishes 0.
    void publishSilence();
    void updatePublishedDataSourceValue();

    // ---- node
    std::shared_ptr<OSCNode> biquadNode() const;
    // Null removes the held node from the address space.
    void setBiquadNode(const std::shared_ptr<OSCNode>& node);
    QString nodeName() const;

    // ---- receivers: frequency 10^(3x + log10 20) Hz, width 4x, gain 4x, smoothing x
    const std::shared_ptr<FloatNodeReceiver>& frequencyReceiver() const { return receivers_[0]; }
    const std::shared_ptr<FloatNodeReceiver>& widthReceiver() const { return receivers_[1]; }
    const std::shared_ptr<FloatNodeReceiver>& gainReceiver() const { return receivers_[2]; }
    const std::shared_ptr<FloatNodeReceiver>& smoothingReceiver() const { return receivers_[3]; }
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;
    bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path) override;
    void floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) override;
    // Shows receiver 0-3 (frequency, width, gain, smoothing) alone in the receivers' pane and
    // takes the others out of it; any other index shows none of them.
    void inspectReceiverAtIndex(qint64 index);

    // ---- the view and the inspector
    std::shared_ptr<AABiquadDSDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<AABiquadDSDelegate>& delegate);
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool inspected);
    // "<description> -> Filter '<name>'"; each receiver "<that> -> Frequency Receiver", …
    void setUIItemDescription(const QString& description);

    // ---- snapshot: "frequency", "width", "gain", "smoothing", the receivers that are not in
    // their default state, "nodeName".
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    void _parametersChanged(bool moved);

    std::atomic<bool> deleted_{false};
    std::atomic<bool> inspected_{false};
    std::atomic<float> peak_{0.0f};
    std::atomic<float> displayPeak_{0.0f};
    std::atomic<float> smoothing_{0.6f};
    mutable std::mutex nodeLock_;
    ObjectHolder<OSCNode> node_;
    mutable std::mutex delegateLock_;
    std::weak_ptr<AABiquadDSDelegate> delegate_;
    std::shared_ptr<FloatNodeReceiver> receivers_[4];
};
