#pragma once
// The slider of every panel: the themed slider view (SliderUIObjectControl) that makes and owns
// its slider item. Every value operation is forwarded to the bound item (myObject); see
// PLUIObjectControl for threads and for what happens when deleted or unbound. Without a colour
// dictionary from its item it draws with its theme's colours.
//
// A waveform image may be laid over the bar (85 % opaque). When the theme's "SliderColorWaveform"
// differs from the colour the image was drawn in, the tint handler runs once per image, off main,
// so its owner can redraw the image and hand it back.
#include "ui/controls/SliderUIObjectControl.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"

#include <QColor>
#include <QImage>

#include <functional>
#include <mutex>

class QPainter;

class PLSliderControl : public SliderUIObjectControl {
public:
    explicit PLSliderControl(QWidget* parent = nullptr);
    // Made from an interface description: its values are decoded (coderDictFromArchive) and
    // loaded into the own item without output.
    explicit PLSliderControl(const QVariantMap& archive, QWidget* parent = nullptr);
    ~PLSliderControl() override;

    // The keys of `archive` the slider knows, of the right type ("sliderName", "key": strings;
    // "value", "minEnv", "maxEnv", "minRange", "maxRange", "fillValue": finite numbers;
    // "triggerOnMain": a number or boolean).
    static QVariantMap coderDictFromArchive(const QVariantMap& archive);
    // Name, value (and the default from the value as set), envelopes, ranges, fill, trigger on
    // main, key, in that order; nothing is output.
    void loadCoderDict(const QVariantMap& coderDict) override;

    // The item this control shows, or null; the own item, or null after deleteLocalSliderUIObject.
    std::shared_ptr<SliderUIObjectProtocol> myObject() const;
    std::shared_ptr<SliderUIObjectProtocol> sliderUIObject() const { return sliderUIObject_; }
    void deleteLocalSliderUIObject();

    // ---- forwarded
    void setDelegate(const std::shared_ptr<PLSliderDelegateProtocol>& delegate);
    double doubleValue() const;
    float floatValue() const { return float(doubleValue()); }
    int intValue() const;
    bool boolValue() const { return doubleValue() >= 0.5; }
    double value() const { return doubleValue(); }
    void setDoubleValue(double value, bool andOutput = true);
    void setFloatValue(double value, bool andOutput = true) { setDoubleValue(value, andOutput); }
    void setValue(double value, bool andOutput = true) { setDoubleValue(value, andOutput); }
    void setIntValue(int value, bool andOutput = true) { setDoubleValue(value, andOutput); }
    void setBoolValue(bool value) { setDoubleValue(value ? 1.0 : 0.0, true); }
    double defaultValue() const;
    void setDefaultValue(double value);
    double fillValue() const;
    void setFillValue(double value);
    double rangedValue() const;
    void setValueWithRangedValue(double ranged, bool andOutput = true);
    void setRangedValue(double ranged) { setValueWithRangedValue(ranged, true); }
    double convertValToRanged(double normalized) const;
    double convertRangedToVal(double ranged) const;
    double minEnv() const;
    double maxEnv() const;
    double rangedMinEnv() const;
    double rangedMaxEnv() const;
    void setMinEnv(double value, bool andOutput = true);
    void setMaxEnv(double value, bool andOutput = true);
    void setMinEnvMaxEnv(double minValue, double maxValue, bool andOutput = true);
    void resetMinEnv() { setMinEnv(0.0, true); }
    void resetMaxEnv() { setMaxEnv(1.0, true); }
    void setMinEnvFromCurrent() { setMinEnv(doubleValue(), true); }
    void setMaxEnvFromCurrent() { setMaxEnv(doubleValue(), true); }
    void setRangedMinEnv(double ranged, bool andOutput = true);
    void setRangedMaxEnv(double ranged, bool andOutput = true);
    void setRangedMinEnvMaxEnv(double rangedMin, double rangedMax, bool andOutput = true);
    double minRange() const;
    double maxRange() const;
    void setMinRange(double value);
    void setMaxRange(double value);
    qint64 sliderMode() const;
    void setSliderMode(qint64 mode);
    QString sliderName() const;
    void setSliderName(const QString& name);
    std::shared_ptr<SliderUIObjectMark> createMarkWithRangedValue(double ranged);
    void deleteAllMarks();
    std::shared_ptr<SliderUIObjectMark> findMarkClosestToVal(double normalized, double proximity) const;
    std::shared_ptr<SliderUIObjectMark> findMarkClosestToRangedVal(double ranged, double proximity) const;
    std::shared_ptr<SliderUIObjectMark> findNextMarkForVal(double normalized) const;
    std::shared_ptr<SliderUIObjectMark> findPrevMarkForVal(double normalized) const;

    // ---- waveform (any thread)
    void setWaveformImage(const QImage& image) { setWaveformImage(image, QColor()); }
    // `tint`: the theme colour the image was drawn in (invalid: none). Nothing once deleted.
    void setWaveformImage(const QImage& image, const QColor& tint);
    QImage waveformImage() const;
    // Also after teardown; an empty function clears it.
    void setWaveformTintChangedHandler(std::function<void()> handler);

    void prepareToBeDeleted() override;

    QSize sizeHint() const override;

protected:
    QVariantMap colorDictionary(const SliderUIObjectProtocol& model) const override;
    void drawTrackOverlay(QPainter& painter, const QRectF& track) override;

private:
    void _generalInit();
    // Draws the waveform over the bar and starts the tint handler when the theme colour moved on.
    void _drawWaveform(QPainter& painter, const QRectF& bar);

    std::shared_ptr<SliderUIObjectProtocol> sliderUIObject_;   // owned; made through ControlsSeams

    struct Colors {
        QColor bg, fill, text, frame;
        bool operator==(const Colors&) const = default;
    };
    mutable std::mutex colorsLock_;   // a leaf: colors_ and themed_ (colors_ set on main, read by renders)
    Colors colors_;   // set by the theme (palette colours until a supplier is found)
    // The last dictionary colorDictionary made from the theme's colours, and what from.
    mutable struct {
        bool valid = false;
        QVariantMap from;
        QColor clear;
        Colors colors;
        QVariantMap dict;
    } themed_;

    mutable std::mutex waveformImageLock_;   // a leaf: the four waveform fields
    QImage waveformImage_;
    QColor waveformImageColor_;
    bool waveformTintDirty_ = false;
    std::function<void()> waveformTintChangedHandler_;
};
