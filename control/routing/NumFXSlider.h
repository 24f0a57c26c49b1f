#pragma once
// A slider item as the value modifiers see it: the parameter sliders of a modifier, and the
// slider that owns a float receiver whose chain snaps or crops to its marks. One normalised value
// in 0..1, shown in a display range (minRange..maxRange, linear); marks in range units, kept
// sorted; a fill value; a snapshot; the action run after a change with output. A slider item of
// the interface implements it; NumFXSliderModel is the plain model the modifiers make when no
// maker is set on RoutingSeams::createNumFXSlider.
//
// The value and the conversions answer nothing once the slider is torn down; their signatures are
// those of FloatReceiverDelegateProtocol, so that one slider item can answer both.
//
// Threads: values and marks are read on the evaluating threads (input threads, the "NumFX"
// queue) without waiting on the interface and without allocating; setters and the action come
// from the main thread or a loading snapshot. Once torn down, setters do nothing.
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

struct NumFXSliderSettings {
    QString name;                 // the outlet's name, also its snapshot key ("valSlider")
    double minRange = 0.0;        // the display range
    double maxRange = 1.0;
    double defaultValue = 0.5;    // normalised
};

class NumFXSlider {
public:
    using Action = std::function<void(NumFXSlider* sender)>;

    virtual ~NumFXSlider() = default;

    // ---- value
    virtual std::optional<double> doubleValue() const = 0;   // normalised, 0..1
    virtual double rangedValue() const = 0;                  // in minRange..maxRange; 0 once torn down
    // NaN and infinities are refused; the value is kept in 0..1. With output the action runs.
    virtual void setDoubleValue(double value, bool andOutput) = 0;
    virtual void setRangedValue(double value, bool andOutput) = 0;
    virtual double minRange() const = 0;
    virtual double maxRange() const = 0;
    // Ranged to normalised, clamped to 0..1; 0 when the range is empty or not finite.
    virtual std::optional<double> convertRangedToVal(double ranged) const = 0;
    virtual std::optional<double> convertValToRanged(double normalized) const = 0;
    virtual double fillValue() const = 0;   // normalised position the fill is drawn from
    virtual void setFillValue(double value) = 0;

    // ---- marks, in range units, sorted ascending
    virtual void createMarkWithRangedValue(double ranged) = 0;
    virtual int markCount() const = 0;
    virtual std::optional<double> markValueAtIndex(int index) const = 0;
    virtual std::optional<double> lastMarkValue() const = 0;
    // The value of the mark whose position is nearest to `normalized` among those at most
    // `proximity` away (the first of equally near ones); nothing when none is that near.
    virtual std::optional<double> findMarkClosestToVal(double normalized, double proximity) const = 0;

    // ---- the rest
    virtual void setAction(Action action) = 0;
    virtual QVariantMap createSnapshot() const = 0;
    // Loads with output: the action runs when a value was loaded. Values of the wrong type, NaN
    // and infinities keep what is set.
    virtual void loadSnapshot(const QVariantMap& snapshot) = 0;
    virtual void setUIItemDescription(const QString& description) = 0;
    virtual QString uiItemDescription() const = 0;
    virtual void prepareToBeDeleted() = 0;
};
