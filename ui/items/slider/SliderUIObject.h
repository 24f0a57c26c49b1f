#pragma once
// The slider item: one normalised value in 0..1 kept inside an envelope [minEnv, maxEnv] and
// mapped onto [minRange, maxRange] linearly (mode 0) or logarithmically (mode 1); marks in range
// units; SliderFloatNodeReceivers that drive the value (target 0) or the envelope bounds (1, 2).
// Every value setter ends in setDoubleValue: clamp to the envelope, flag the views, and, when the
// value differs from the one last sent, echo it to the receivers; the action fires whenever output
// is asked for. Non-finite values, bounds and ranges are dropped.
// Snapshot keys (beside the base's): local "val" always; "glSmth"/"smth", "minEnv", "maxEnv",
// "sliderMode", "markArray", the five mark receivers ("markNextReceiver", "markPrevReceiver",
// "markRandomReceiver", "markIndexReceiver", "markFloatReceiver"), "nudgeArray", "nudgeLoop" when
// not default; full adds "lck",
// "echMNOn", "echMNOff" when not default. A local load applies only the parts whose bit is set
// in localPresetUpdateFlag (a recalled preset's flags until the next full load; 63 all).
//
// Threads: any (see PLUIObject); the value, envelope, range and mode are atomics. The marks are
// a SliderUIObjectMarkList the slider owns (its lock rules are there), reached through marks();
// the value ramp is a SliderSmoothing; soft takeover and the last received values a
// SliderSoftTakeover; the nudges a SliderUIObjectNudgeList; the colours are the
// shared SliderUIObjectColors. The local snapshot's own keys are read by SliderLocalSnapshot, the
// receivers' targets and echoes are SliderReceivers', the live sliders SliderLiveSliders'.
#include "ui/controls/models/SliderUIObjectProtocol.h"
#include "ui/items/PLUIObject.h"
#include "ui/items/PLUIObjectKindInsp.h"
#include "ui/items/slider/SliderSmoothing.h"
#include "ui/items/slider/SliderSoftTakeover.h"
#include "ui/items/slider/SliderUIObjectMark.h"
#include "ui/items/slider/SliderUIObjectMarkList.h"
#include "ui/items/slider/SliderUIObjectNudge.h"
#include "ui/items/slider/SliderUIObjectNudgeList.h"

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

class SliderUIObject : public PLUIObject,
                       public virtual SliderUIObjectProtocol,
                       public PLUIObjectKindInsp<SliderUIObject>,
                       private SliderSoftTakeoverHost {
public:
    static std::shared_ptr<SliderUIObject> create();
    ~SliderUIObject() override;

    bool isASliderUIObject() const { return true; }
    // Beside the base's: every mark makes (or drops) its sprite in the view.
    void addView(PLUIObjectViewProtocol* view) override;
    void removeView(PLUIObjectViewProtocol* view) override;
    // The base's rules, except that a slider view whose gesture began with Option or Command, or
    // on an envelope handle, lets received values through.
    bool skipReceivedValBecauseMouseDown() const;
    bool skipReceivedValBecauseMouseDownOrNotVisible() const;
    bool canActAsDSDragSource() const override { return PLUIObject::canActAsDSDragSource(); }
    bool ignoreReceiversIfNotVisible() const override { return PLUIObject::ignoreReceiversIfNotVisible(); }
    bool skipReceivedValBecauseNotVisible() const override { return PLUIObject::skipReceivedValBecauseNotVisible(); }
    QString description() const override;
    // Stored and pushed as "<description> -> '<slider name>' Slider".
    void setUIItemDescription(const QString& description) override;

    // ---- class level: the slider inspector
    // Inspection: PLUIObjectKindInsp.
    static constexpr const char* kInspectorName = "SliderInspector";

    // The mapping both ways (mode, value, minimum, maximum).
    static double SliderNormalizedPositionForValue(qint64 mode, double value, double minimum, double maximum);
    static double SliderValueForNormalizedPosition(qint64 mode, double position, double minimum, double maximum);

    void setDelegate(const std::shared_ptr<PLSliderDelegateProtocol>& delegate) override;
    std::shared_ptr<PLSliderDelegateProtocol> delegate() const override;

    // ---- value
    double doubleValue() const override { return value_.load(); }
    double value() const { return value_.load(); }
    void setDoubleValue(double value, bool andOutput = true) override;
    // The set operation; without skipSmoothing a positive smoothDuration starts (or retargets) a
    // ramp instead of setting the value now, and the output flag of the request is dropped.
    void setDoubleValue(double value, bool andOutput, bool skipSmoothing);
    void setFloatValue(double value, bool andOutput = true) { setDoubleValue(value, andOutput); }
    double lastInputValue() const { return lastInputValue_.load(); }
    double defaultValue() const override { return defaultValue_.load(); }
    void setDefaultValue(double value) override;
    int intValue() const;
    bool boolValue() const { return doubleValue() >= 0.5; }

    double rangedValue() const override;
    void setValueWithRangedValue(double ranged, bool andOutput = true) override;
    double convertValToRanged(double normalized) const override;
    double convertRangedToVal(double ranged) const override;

    // ---- envelope and range
    double minEnv() const override { return minEnv_.load(); }
    double maxEnv() const override { return maxEnv_.load(); }
    // The bound that moves stays at least 0.0001 from the other; the value is re-applied.
    void setMinEnv(double value, bool andOutput = true) override;
    void setMaxEnv(double value, bool andOutput = true) override;
    double rangedMinEnv() const { return convertValToRanged(minEnv()); }
    double rangedMaxEnv() const { return convertValToRanged(maxEnv()); }
    double minRange() const override { return minRange_.load(); }
    double maxRange() const override { return maxRange_.load(); }
    void setMinRange(double value) override;
    void setMaxRange(double value) override;
    qint64 sliderMode() const override { return sliderMode_.load(); }
    void setSliderMode(qint64 mode) override;
    double fillValue() const override { return fillValue_.load(); }
    void setFillValue(double value) override;
    bool envCausesValOutput() const { return envCausesValOutput_.load(); }
    void setEnvCausesValOutput(bool v) { envCausesValOutput_.store(v); }

    // ---- input: last received values (-1 means nothing yet), smoothing, soft takeover
    double lastReceivedValue() const { return takeover_.lastReceivedValue(); }
    double lastReceivedMIDIOSCValue() const { return takeover_.lastReceivedMIDIOSCValue(); }
    double lastReceivedDSValue() const { return takeover_.lastReceivedDSValue(); }
    double lastReceivedMouseValue() const { return takeover_.lastReceivedMouseValue(); }
    void setLastReceivedMouseValue(double value, bool skipSmoothing = false);

    // Seconds since an arbitrary origin; the ramp's time base. Tests pass a fake one.
    using SmoothClock = SliderSmoothing::Clock;
    void setSmoothClock(SmoothClock clock);
    double smoothDuration() const;
    bool smoothUseGlobalDuration() const;
    void setSmoothDuration(double seconds);   // ignored while the global duration is followed
    void setSmoothUseGlobalDuration(bool use);
    bool sliderMayBeSmoothing() const;
    void evalSmoothing();   // one ramp step, on every value-effect tick

    // Class-wide settings (preferences); modes: 0 off, 1 jump, 2 pick up, 3 glide.
    using SoftTakeoverSettings = SliderSoftTakeover::Settings;
    static SoftTakeoverSettings softTakeoverSettings();
    static void setSoftTakeoverSettings(const SoftTakeoverSettings& settings);
    static double sliderGlobalSmooth();
    // Every live slider that follows the global duration takes the new one.
    static void setSliderGlobalSmooth(double seconds);

    bool softTakeoverFlag() const { return takeover_.armed(); }
    void setSoftTakeoverFlag(bool flag);
    // The union of the srcType of the enabled receivers; -1 when none is enabled or once deleted.
    qint32 enabledReceiverSrcMask() const override;
    void evalSoftTakeoverGlide();   // one glide step (mode 3), after evalSmoothing on the tick

    // ---- marks (kept sorted ascending by value; searches compare positions)
    std::shared_ptr<SliderUIObjectMark> createNewMark();   // at the current value
    std::shared_ptr<SliderUIObjectMark> createMarkWithRangedValue(double ranged) override;
    void deleteAllMarks() override;
    QList<std::shared_ptr<SliderUIObjectMark>> markArray() const override;
    std::shared_ptr<SliderUIObjectMark> findMarkClosestToVal(double normalized, double proximity) const override;
    // The value goes to a position first; the proximity is in positions.
    std::shared_ptr<SliderUIObjectMark> findMarkClosestToRangedVal(double ranged, double proximity) const override;
    // More than 0.01 past p (before p), else the first (last) mark; null only without marks.
    std::shared_ptr<SliderUIObjectMark> findNextMarkForVal(double normalized) const override;
    std::shared_ptr<SliderUIObjectMark> findPrevMarkForVal(double normalized) const override;
    // Every mark receiver re-sends its last echo, then every receiver of the slider.
    void resendLastEchoMsg();
    bool marksLocked() const override { return SliderUIObjectMarkList::lockedFlag(); }
    // The marks: their list, their five receivers, their echo and its velocities, the class-wide
    // lock (the operations above are the ones the views reach through the slider protocol).
    SliderUIObjectMarkList& marks() { return *marks_; }
    const SliderUIObjectMarkList& marks() const { return *marks_; }

    // ---- nudges (in range units; the loop flag wraps a step that leaves the envelope)
    QList<std::shared_ptr<SliderUIObjectNudge>> nudgeArray() const;
    std::shared_ptr<SliderUIObjectNudge> createNewNudge();   // a tenth of the range
    std::shared_ptr<SliderUIObjectNudge> createNudgeWithRangedAmount(double amount);
    void deleteNudge(const std::shared_ptr<SliderUIObjectNudge>& nudge);
    void deleteAllNudges();
    void moveNudge(const std::shared_ptr<SliderUIObjectNudge>& nudge, qint64 index);
    // Shows the trigger receiver of the nudge at the index and hides the others'; negative: none.
    void inspectNudgeAtIndex(qint64 index);
    void nudgeUpdated();
    bool nudgeLoopFlag() const { return nudges_.loop(); }
    void setNudgeLoopFlag(bool loop);
    // Moves the value by `amount` (range units) within the envelope, wrapping with the loop flag.
    virtual void nudgeByRangedAmount(double amount);

    // ---- lock and mark echo velocities
    bool lockUIFlag() const override { return lockUIFlag_.load(); }
    void setLockUIFlag(bool lock);
    QList<double> markRangedValues() const override;
    QList<SliderMarkSprite> markSpritesForView(const PLUIObjectViewProtocol* view) const override;
    void setMarkRangedValueAt(int index, double ranged) override;

    // ---- presets and senders
    qint32 localPresetUpdateFlag() const { return localPresetUpdateFlag_.load(); }
    void setLocalPresetUpdateFlag(qint32 flags) { localPresetUpdateFlag_.store(flags); }
    void presetTriggered(PLUIObjectPreset* preset) override;
    std::int32_t senderTypesMask() const override { return 7; }
    std::shared_ptr<DataSender> createNewSender() override;
    // The "FloatNodeReceiver" entry goes to the first receiver (made when there is none).
    void dataSourceDropHappened(const QVariantMap& dict) override;
    bool hasEnabledReceiver() const override { return enabledReceiverSrcMask() >= 0; }
    // Some receiver has an enabled value effect in use (the views show a badge).
    bool hasAtLeastOneEnabledNumFX() const override;
    bool softTakeoverModeOn() const override;

    // The value-effect tick: every live slider advances its ramp, then its glide.
    static void evalLiveSliders();
    // The sliders alive now (not deleted); the class-wide mark lock reaches them through it.
    static std::vector<std::shared_ptr<SliderUIObject>> _liveSliders();

    // ---- colours: the slider theme ("sliderColorDict" of the default theme and of the user
    // default "colors"), shared by every slider; "selected"/"unselected", then "sync"/"unsync"
    static QVariantMap sliderColorDict();
    // Replaces it (and, on main, the live dictionary below).
    static void setSliderColorDict(const QVariantMap& dict);
    QVariantMap partialRelevantColorDict() const override;
    // The badges ('T' soft takeover armed, 'S' may be smoothing, 'N' a value effect): small images
    // drawn here, tinted per state with the "SliderColorEnvTextAttribs" colour of the theme; null
    // when the theme has no colour for the slider's state or for an unknown letter.
    QImage badgeImage(char letter) const override;
    QString presetTextAttribsKey() const override { return QStringLiteral("SliderColorPresetTextAttribs"); }
    void redrawNotification() override;

    // ---- texts
    // Values shown and typed as SMPTE timecode at SMPTEFPS frames per second (a movie's time).
    // Both setters refresh the value text and are ignored once deleted.
    bool SMPTEMode() const { return SMPTEMode_.load(); }
    void setSMPTEMode(bool on);
    double SMPTEFPS() const { return SMPTEFPS_.load(); }
    void setSMPTEFPS(double fps);   // not a finite rate above 0: ignored
    QString sliderName() const override;
    void setSliderName(const QString& name) override;
    // "%0.2f" of the ranged value, or in SMPTE mode its "HH:MM:SS:FF" as seconds.
    QString displayValueString() const override;

    // ---- snapshots
    QVariantMap createLocalSnapshot() const override;
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;
    void loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;
    // Passed to the base only when the update flags take senders (2) or receivers (8).
    void loadSenderSnapArray(const QVariantList& snapshots) override;
    void loadReceiverSnapArray(const QVariantList& snapshots) override;
    bool defaultState() const override;
    // The older snapshot format: recognised by its "behaviorFlag" entry.
    static bool _isB7SnapDict(const QVariantMap& dict);
    static std::optional<QVariantMap> _convertB7SnapDict(const QVariantMap& dict);
    // Receivers and marks go; the value returns to defaultValue, the envelope to 0..1.
    void resetToDefault(bool andOutput = true) override;

    void prepareToBeDeleted() override;

protected:
    SliderUIObject();
    // What create does after construction; subclasses' create calls it too.
    static void _setUpCreated(const std::shared_ptr<SliderUIObject>& made);
    std::shared_ptr<PLNodeReceiver> _makeReceiver(const QString& src) override;
    std::shared_ptr<PLUIObjectPreset> _makePreset() override;
    QStringList _acceptedReceiverClassNames() const override { return {QStringLiteral("FloatNodeReceiver")}; }
    void _senderDetailsChanged(DataSender* sender) override;
    void _pushUIItemDescriptionToReceivers(const QString& description) override;
    std::shared_ptr<InspectorPaneProtocol> _kindInspector() const override { return inspectorInstance(); }
    void _floatReceived(FloatNodeReceiver* receiver, double value) override;
    bool _receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path) override;
    void _receiverEnableFlagChanged(PLNodeReceiver* receiver) override;
    std::optional<double> _receiverDoubleValue() const override { return doubleValue(); }
    std::optional<double> _receiverConvertRangedToVal(double ranged) const override { return convertRangedToVal(ranged); }
    std::optional<double> _receiverConvertValToRanged(double normalized) const override { return convertValToRanged(normalized); }
    bool _receiverOwnerIsSlider() const override { return true; }
    double _receiverMinEnv() const override { return minEnv(); }
    double _receiverMaxEnv() const override { return maxEnv(); }

private:
    // v held to the envelope as the set operation holds the value.
    double _clampedToEnvelope(double v) const;
    // A local load's envelope, the bounds set in the order that lets both land.
    void _loadEnvelope(double lo, double hi);
    void _reapplyInput(bool andOutput);
    void _echoBound(int target, double normalized);
    // Every enabled sender sends normalized value v by its kind and type.
    void _sendToSenders(double v) const;
    void _tellDelegate(int property);
    // SliderSoftTakeoverHost
    double clampedToEnvelope(double v) const override { return _clampedToEnvelope(v); }
    void takeOverValue(double v) override { setDoubleValue(v, true); }
    void softTakeoverShownStateChanged() override { setViewsNeedUpdate(); }

    std::atomic<double> value_{0.5};
    std::atomic<double> defaultValue_{0.5};
    std::atomic<double> lastInputValue_{0.5};
    std::atomic<double> lastOutputValue_{0.5};
    SliderSmoothing smoothing_;
    SliderSoftTakeover takeover_{*this};
    std::atomic<double> minEnv_{0.0};
    std::atomic<double> maxEnv_{1.0};
    std::atomic<double> minRange_{0.0};
    std::atomic<double> maxRange_{1.0};
    std::atomic<qint64> sliderMode_{0};
    std::atomic<double> fillValue_{0.0};
    std::atomic<bool> envCausesValOutput_{true};

    mutable std::mutex nameLock_;   // a leaf: the name and the delegate
    QString sliderName_ = QStringLiteral("Slider Name");
    std::weak_ptr<PLSliderDelegateProtocol> delegate_;

    const std::unique_ptr<SliderUIObjectMarkList> marks_;
    SliderUIObjectNudgeList nudges_;
    std::atomic<bool> lockUIFlag_{false};
    std::atomic<qint32> localPresetUpdateFlag_{63};
    std::atomic<bool> SMPTEMode_{false};
    std::atomic<double> SMPTEFPS_{30.0};
};
