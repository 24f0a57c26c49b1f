#pragma once
// The slider item as its controls and their owners see it (SliderUIObject, ui/items, implements
// it). Values are normalised to 0..1 and lie inside the envelope [minEnv, maxEnv]; ranged values
// are the same positions mapped onto [minRange, maxRange], linearly (mode 0) or logarithmically
// (mode 1). Setters without an output flag output (fire the action); NaN and infinities given to
// a value, envelope, range or mark setter are dropped.
//
// Threads: any thread (see PLUIObjectProtocol).
#include "ui/controls/models/PLUIObjectProtocol.h"

#include <QImage>
#include <QList>

#include <cmath>
#include <optional>

class PLSprite;
class SliderUIObjectMark;   // ui/items
class SliderUIObjectProtocol;

// A mark as one view shows it: its value (range units) and the sprite the mark made in that view
// (null when it made none).
struct SliderMarkSprite {
    double rangedValue = 0.0;
    std::shared_ptr<PLSprite> sprite;
};

// What a slider tells its owner. Calls come on the thread that changed the slider, with no lock of
// the slider held. Every method is optional.
class PLSliderDelegateProtocol {
public:
    virtual ~PLSliderDelegateProtocol() = default;
    // 1 lower envelope bound, 2 upper envelope bound, 3 marks.
    virtual void sliderPropertyDidChange(SliderUIObjectProtocol* slider, int property)
    {
        (void)slider;
        (void)property;
    }
    virtual void inspectDidChange(SliderUIObjectProtocol* slider) { (void)slider; }
    virtual void sliderReceiverEnableDidChange(SliderUIObjectProtocol* slider, PLNodeReceiver* receiver)
    {
        (void)slider;
        (void)receiver;
    }
    // May this receiver of the slider follow the address `path`; NO refuses it.
    virtual bool isReceiverPathSafe(PLNodeReceiver* receiver, const QString& path, SliderUIObjectProtocol* forSlider)
    {
        (void)receiver;
        (void)path;
        (void)forSlider;
        return true;
    }
};

class SliderUIObjectProtocol : public virtual PLUIObjectProtocol {
public:
    virtual void setDelegate(const std::shared_ptr<PLSliderDelegateProtocol>& delegate) = 0;   // held weakly
    virtual std::shared_ptr<PLSliderDelegateProtocol> delegate() const = 0;

    // ---- value (normalised)
    virtual double doubleValue() const = 0;
    virtual void setDoubleValue(double value, bool andOutput = true) = 0;
    virtual double defaultValue() const = 0;
    virtual void setDefaultValue(double value) = 0;

    // ---- ranged value
    virtual double rangedValue() const = 0;
    virtual void setValueWithRangedValue(double ranged, bool andOutput = true) = 0;
    virtual double convertValToRanged(double normalized) const = 0;
    virtual double convertRangedToVal(double ranged) const = 0;

    // ---- envelope (normalised) and range
    virtual double minEnv() const = 0;
    virtual double maxEnv() const = 0;
    virtual void setMinEnv(double value, bool andOutput = true) = 0;
    virtual void setMaxEnv(double value, bool andOutput = true) = 0;
    virtual double minRange() const = 0;
    virtual double maxRange() const = 0;
    virtual void setMinRange(double value) = 0;
    virtual void setMaxRange(double value) = 0;
    virtual qint64 sliderMode() const = 0;
    virtual void setSliderMode(qint64 mode) = 0;
    virtual double fillValue() const = 0;
    virtual void setFillValue(double value) = 0;

    // ---- marks (values in range units), kept sorted ascending
    virtual std::shared_ptr<SliderUIObjectMark> createMarkWithRangedValue(double ranged) = 0;
    virtual void deleteAllMarks() = 0;
    virtual QList<std::shared_ptr<SliderUIObjectMark>> markArray() const = 0;
    // The mark whose position is closest to `normalized`, within `proximity`; null when none is.
    virtual std::shared_ptr<SliderUIObjectMark> findMarkClosestToVal(double normalized, double proximity) const = 0;
    virtual std::shared_ptr<SliderUIObjectMark> findMarkClosestToRangedVal(double ranged, double proximity) const = 0;
    // The first mark more than 0.01 above (below) the value, else the first (last) one; null
    // without marks. Items without mark navigation answer null.
    virtual std::shared_ptr<SliderUIObjectMark> findNextMarkForVal(double normalized) const
    {
        (void)normalized;
        return nullptr;
    }
    virtual std::shared_ptr<SliderUIObjectMark> findPrevMarkForVal(double normalized) const
    {
        (void)normalized;
        return nullptr;
    }

    // ---- texts
    virtual QString sliderName() const = 0;
    virtual void setSliderName(const QString& name) = 0;
    virtual QString displayValueString() const = 0;

    // ---- what the slider view asks (defaults: an item without these states)
    // The views ignore the mouse (secondary-button gestures aside).
    virtual bool lockUIFlag() const { return false; }
    virtual bool canActAsDSDragSource() const { return false; }
    // Class-wide: marks take no drags and are drawn as locked.
    virtual bool marksLocked() const { return true; }
    // The markValue of every mark, in list order (the list read-locked while copying).
    virtual QList<double> markRangedValues() const { return {}; }
    // Every mark in list order with its sprite in `view` (the list read-locked while copying).
    virtual QList<SliderMarkSprite> markSpritesForView(const PLUIObjectViewProtocol* view) const
    {
        (void)view;
        return {};
    }
    // Moves the mark at `index` of the list (with output: re-sorted, delegate and views told).
    virtual void setMarkRangedValueAt(int index, double ranged) { (void)index; (void)ranged; }
    // The position of the first mark closer than 4 points to `normalized` along a view of
    // `viewWidth` points; none without such a mark.
    virtual std::optional<double> markSnapPosition(double normalized, double viewWidth) const
    {
        if (!(viewWidth > 0.0))
            return std::nullopt;
        const double threshold = 4.0 / viewWidth;
        for (const double ranged : markRangedValues()) {
            const double pos = convertRangedToVal(ranged);
            if (std::abs(pos - normalized) < threshold)
                return pos;
        }
        return std::nullopt;
    }
    // A value from the mouse: with output and smoothing unless skipped.
    virtual void setLastReceivedMouseValue(double value, bool skipSmoothing = false)
    {
        (void)skipSmoothing;
        setDoubleValue(value, true);
    }
    virtual bool softTakeoverFlag() const { return false; }
    virtual void setSoftTakeoverFlag(bool armed) { (void)armed; }
    // Either class-wide soft-takeover mode is not off.
    virtual bool softTakeoverModeOn() const { return false; }
    // Any receiver of the slider is enabled.
    virtual bool hasEnabledReceiver() const { return false; }
    virtual bool sliderMayBeSmoothing() const { return false; }
    virtual bool hasAtLeastOneEnabledNumFX() const { return false; }
    // The tinted badge ('N', 'T' or 'S') for the slider's state; null when none.
    virtual QImage badgeImage(char letter) const { (void)letter; return {}; }
    virtual QImage lockIconImage(bool doubleResolution) const { (void)doubleResolution; return {}; }
    // Class-wide inspection: alone, added to the inspected set, or taken out of it.
    virtual void inspectThisSlider() { inspectThisItem(); }
    virtual void inspectThisSliderToo() { inspectThisItemToo(); }
    virtual void uninspectThisSlider() { uninspectThisItem(); }
    virtual bool ignoreReceiversIfNotVisible() const { return false; }
    virtual bool skipReceivedValBecauseNotVisible() const { return false; }
    virtual void resendLastEchoMsg() {}
};
