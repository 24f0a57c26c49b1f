#pragma once
// The slider of every panel: a plain widget view of a slider item (SliderUIObjectProtocol). It
// paints the bar, the value text and the name, and a press or drag sets the value with output.
// Every value operation is forwarded to the bound item (myObject); see PLUIObjectControl for
// threads and for what happens when deleted or unbound.
#include "ui/controls/PLUIObjectControl.h"
#include "ui/controls/SliderUIObjectProtocol.h"

class PLSliderControl : public PLUIObjectControl {
public:
    explicit PLSliderControl(QWidget* parent = nullptr);
    ~PLSliderControl() override;

    // The item this control shows, or null; the own item, or null after deleteLocalSliderUIObject.
    std::shared_ptr<SliderUIObjectProtocol> myObject() const;
    std::shared_ptr<SliderUIObjectProtocol> sliderUIObject() const { return sliderUIObject_; }
    void deleteLocalSliderUIObject();

    // ---- forwarded
    void setDelegate(const std::shared_ptr<PLSliderDelegateProtocol>& delegate);
    double doubleValue() const;
    float floatValue() const { return float(doubleValue()); }
    int intValue() const;
    void setDoubleValue(double value, bool andOutput = true);
    void setFloatValue(double value, bool andOutput = true) { setDoubleValue(value, andOutput); }
    double defaultValue() const;
    void setDefaultValue(double value);
    double rangedValue() const;
    void setValueWithRangedValue(double ranged, bool andOutput = true);
    void setRangedValue(double ranged) { setValueWithRangedValue(ranged, true); }
    double convertValToRanged(double normalized) const;
    double convertRangedToVal(double ranged) const;
    double minEnv() const;
    double maxEnv() const;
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

    void prepareToBeDeleted() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _setFromMouse(double x);

    std::shared_ptr<SliderUIObjectProtocol> sliderUIObject_;   // owned; made through ControlsSeams
};
