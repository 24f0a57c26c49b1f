#pragma once
// A grid of sliders (columns by rows, element r * columns + c at column c, row r) with one value
// range (minRange..maxRange, 64-bit floats) and one fill level shared by every slider. Its value
// list is each slider's normalised value.
// Snapshot: "cols", "rows", "min", "max", "fill", "sldrs" (the sliders' snapshots, in order).
//
// Threads: any thread. The slider list and counts sit under listLock_ (a leaf, never held while
// calling a slider or the delegate); range, fill and the value index are atomics. The delegate is
// held weakly and called with no lock held.
#include "platform/foundation/MirxObject.h"
#include "plugins/control-surface/models/GroupPanes.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>

class MultiSliderGroup;
class OSCMessage;
class OSCNode;
class PLNodeReceiver;
class SliderUIObject;

class MultiSliderGroupDelegate {
public:
    virtual ~MultiSliderGroupDelegate() = default;
    virtual void multiSliderGroupChanged(MultiSliderGroup* group) { (void)group; }
    // A slider was moved by the user, or the group banged.
    virtual void multiSliderGroupUsed(MultiSliderGroup* group) { (void)group; }
    virtual void multiSliderGroupInspectChanged(MultiSliderGroup* group) { (void)group; }
    virtual bool isReceiverPathSafeForMultiSliderGroup(PLNodeReceiver* receiver, const QString& path,
                                                       MultiSliderGroup* group)
    {
        (void)receiver;
        (void)path;
        (void)group;
        return true;
    }
};

// Each slider's delegate: it forwards the receiver question to the group's delegate.
class MultiSliderGroup : public MirxObject, public GroupPaneClassSide<MultiSliderGroup>, public PLSliderDelegateProtocol, public std::enable_shared_from_this<MultiSliderGroup> {
public:
    using Ptr = std::shared_ptr<MultiSliderGroup>;
    static constexpr int kMaxPerSide = 256;   // a remote node's values may lie in one row
    static constexpr int kMaxStoredPerSide = 64;   // what a stored or imported count may ask for
    static constexpr int kMaxSliders = 1024;

    static Ptr create();
    ~MultiSliderGroup() override;
    QString description() const override;

    std::shared_ptr<MultiSliderGroupDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<MultiSliderGroupDelegate>& delegate);

    // ---- sliders
    QList<std::shared_ptr<SliderUIObject>> sliders() const;
    QSize sliderCounts() const;   // width columns, height rows
    // Makes or removes sliders (within the bounds above, new ones in the group's range), then
    // tells the delegate.
    void setSliderCounts(const QSize& counts, bool andOutput);

    // ---- range and fill (non-finite values are dropped)
    double minRange() const { return minRange_.load(); }
    double maxRange() const { return maxRange_.load(); }
    void setMinRange(double value);
    void setMaxRange(double value);
    double fillValue() const { return fillValue_.load(); }
    void setFillValue(double value);   // clamped to 0..1
    // A number of the range as 0..1, held there; with equal ends 0 below them and 1 at or above.
    double convertRangedToVal(double value) const;
    // Stored and restored ("title"); the sliders show their place while it is on.
    bool titleFlag() const { return titleFlag_.load(); }
    void setTitleFlag(bool title) { titleFlag_.store(title); }
    QList<double> normalizedValArray() const;

    // A slider moved (its action); tells the delegate multiSliderGroupUsed.
    void sliderUsed(int index);
    void bang();
    // Each slider's value echoed to its receivers.
    virtual void _publishReceivers();

    // ---- OSCQuery owners
    std::int32_t oscqValIndex() const { return oscqValIndex_.load(); }
    void setOSCQValIndex(std::int32_t index) { oscqValIndex_.store(index); }
    std::shared_ptr<OSCMessage> lastPublishedOSCQMsg() const;
    void setLastPublishedOSCQMsg(const std::weak_ptr<OSCMessage>& msg);
    virtual void nodeReceivedOSCMessage(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg);

    bool inspected() const { return inspected_.load(); }
    void setInspected(bool inspected);
    // The class side (GroupPaneClassSide): the shared pane "MSGInspector"; inspecting first ends every
    // low-level item's inspection (TheApplication), this kind's included.
    static constexpr const char* kInspectorName = "MSGInspector";

    bool isReceiverPathSafe(PLNodeReceiver* receiver, const QString& path, SliderUIObjectProtocol* forSlider) override;

    void setUIItemDescription(const QString& description);
    QVariantMap createSnapshot() const;   // empty once deleted
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true);
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

protected:
    MultiSliderGroup() = default;

private:
    std::shared_ptr<SliderUIObject> _makeSlider(int index);
    void _applyRange();

    std::atomic<bool> deleted_{false};
    std::atomic<bool> inspected_{false};
    std::atomic<bool> titleFlag_{true};
    std::atomic<double> minRange_{0.0};
    std::atomic<double> maxRange_{1.0};
    std::atomic<double> fillValue_{0.0};
    std::atomic<std::int32_t> oscqValIndex_{-1};
    mutable std::shared_mutex listLock_;   // leaf: sliders_, counts_
    QList<std::shared_ptr<SliderUIObject>> sliders_;
    QSize counts_{0, 0};
    mutable std::mutex linkLock_;   // leaf: delegate_, lastPublished_, description_
    std::weak_ptr<MultiSliderGroupDelegate> delegate_;
    std::weak_ptr<OSCMessage> lastPublished_;
    QString description_;
};
