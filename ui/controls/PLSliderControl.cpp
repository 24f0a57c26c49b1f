#include "ui/controls/PLSliderControl.h"

#include "ui/controls/ControlsSeams.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

PLSliderControl::PLSliderControl(QWidget* parent) : PLUIObjectControl(parent)
{
    setMinimumHeight(18);
    if (auto made = ControlsSeams::makeSliderUIObject())
        sliderUIObject_ = *made;
    if (sliderUIObject_) {
        sliderUIObject_->addView(this);
        sliderUIObject_->setObjToPassWithTarget(this);
    }
}

PLSliderControl::~PLSliderControl()
{
    PLSliderControl::prepareToBeDeleted();
}

std::shared_ptr<SliderUIObjectProtocol> PLSliderControl::myObject() const
{
    return std::dynamic_pointer_cast<SliderUIObjectProtocol>(myUIObject());
}

void PLSliderControl::deleteLocalSliderUIObject()
{
    if (deleted() || !sliderUIObject_)
        return;
    auto own = std::move(sliderUIObject_);
    own->removeView(this);
    own->prepareToBeDeleted();
}

void PLSliderControl::prepareToBeDeleted()
{
    if (deleted())
        return;
    auto own = sliderUIObject_;
    PLUIObjectControl::prepareToBeDeleted();
    if (own) {
        own->removeView(this);
        own->prepareToBeDeleted();
    }
}

void PLSliderControl::setDelegate(const std::shared_ptr<PLSliderDelegateProtocol>& delegate)
{
    if (auto s = myObject())
        s->setDelegate(delegate);
}

double PLSliderControl::doubleValue() const
{
    auto s = myObject();
    return s ? s->doubleValue() : 0.0;
}

int PLSliderControl::intValue() const
{
    const double v = doubleValue();
    return std::isfinite(v) ? int(v) : 0;
}

void PLSliderControl::setDoubleValue(double value, bool andOutput)
{
    if (auto s = myObject())
        s->setDoubleValue(value, andOutput);
}

double PLSliderControl::defaultValue() const
{
    auto s = myObject();
    return s ? s->defaultValue() : 0.0;
}

void PLSliderControl::setDefaultValue(double value)
{
    if (auto s = myObject())
        s->setDefaultValue(value);
}

double PLSliderControl::rangedValue() const
{
    auto s = myObject();
    return s ? s->rangedValue() : 0.0;
}

void PLSliderControl::setValueWithRangedValue(double ranged, bool andOutput)
{
    if (auto s = myObject())
        s->setValueWithRangedValue(ranged, andOutput);
}

double PLSliderControl::convertValToRanged(double normalized) const
{
    auto s = myObject();
    return s ? s->convertValToRanged(normalized) : 0.0;
}

double PLSliderControl::convertRangedToVal(double ranged) const
{
    auto s = myObject();
    return s ? s->convertRangedToVal(ranged) : 0.0;
}

double PLSliderControl::minEnv() const
{
    auto s = myObject();
    return s ? s->minEnv() : 0.0;
}

double PLSliderControl::maxEnv() const
{
    auto s = myObject();
    return s ? s->maxEnv() : 0.0;
}

double PLSliderControl::minRange() const
{
    auto s = myObject();
    return s ? s->minRange() : 0.0;
}

double PLSliderControl::maxRange() const
{
    auto s = myObject();
    return s ? s->maxRange() : 0.0;
}

void PLSliderControl::setMinRange(double value)
{
    if (auto s = myObject())
        s->setMinRange(value);
}

void PLSliderControl::setMaxRange(double value)
{
    if (auto s = myObject())
        s->setMaxRange(value);
}

qint64 PLSliderControl::sliderMode() const
{
    auto s = myObject();
    return s ? s->sliderMode() : 0;
}

void PLSliderControl::setSliderMode(qint64 mode)
{
    if (auto s = myObject())
        s->setSliderMode(mode);
}

QString PLSliderControl::sliderName() const
{
    auto s = myObject();
    return s ? s->sliderName() : QString();
}

void PLSliderControl::setSliderName(const QString& name)
{
    if (auto s = myObject())
        s->setSliderName(name);
}

std::shared_ptr<SliderUIObjectMark> PLSliderControl::createMarkWithRangedValue(double ranged)
{
    auto s = myObject();
    return s ? s->createMarkWithRangedValue(ranged) : nullptr;
}

void PLSliderControl::deleteAllMarks()
{
    if (auto s = myObject())
        s->deleteAllMarks();
}

std::shared_ptr<SliderUIObjectMark> PLSliderControl::findMarkClosestToVal(double normalized, double proximity) const
{
    auto s = myObject();
    return s ? s->findMarkClosestToVal(normalized, proximity) : nullptr;
}

std::shared_ptr<SliderUIObjectMark> PLSliderControl::findMarkClosestToRangedVal(double ranged, double proximity) const
{
    auto s = myObject();
    return s ? s->findMarkClosestToRangedVal(ranged, proximity) : nullptr;
}

QSize PLSliderControl::sizeHint() const
{
    return QSize(160, 20);
}

void PLSliderControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillRect(r, palette().base());
    auto s = myObject();
    if (s) {
        const double v = std::clamp(s->doubleValue(), 0.0, 1.0);
        QRectF fill = r;
        fill.setWidth(r.width() * v);
        p.fillRect(fill, palette().highlight());
        p.setPen(palette().text().color());
        p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, s->sliderName());
        p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignRight, s->displayValueString());
    }
    p.setPen(palette().mid().color());
    p.drawRect(r);
}

void PLSliderControl::mousePressEvent(QMouseEvent* event)
{
    setMouseIsDown(true);
    _setFromMouse(event->position().x());
}

void PLSliderControl::mouseMoveEvent(QMouseEvent* event)
{
    if (mouseIsDown())
        _setFromMouse(event->position().x());
}

void PLSliderControl::mouseReleaseEvent(QMouseEvent* event)
{
    _setFromMouse(event->position().x());
    setMouseIsDown(false);
}

void PLSliderControl::_setFromMouse(double x)
{
    if (width() <= 0)
        return;
    setDoubleValue(std::clamp(x / width(), 0.0, 1.0), true);
}
