#include "ui/builder/models/RectangleElement.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/slider/SliderUIObject.h"


#include <cmath>

namespace {
const char* const kSliderKeys[4] = {"x", "y", "w", "h"};
const char* const kSliderNames[4] = {"X", "Y", "Width", "Height"};
} // namespace

std::shared_ptr<RectangleElement> RectangleElement::create()
{
    std::shared_ptr<RectangleElement> e(new RectangleElement());
    e->generalInit();
    return e;
}

RectangleElement::RectangleElement() = default;

RectangleElement::~RectangleElement()
{
    if (!deleted())
        prepareToBeDeleted();
}

void RectangleElement::generalInit()
{
    std::weak_ptr<RectangleElement> weak = weak_from_this();
    for (int i = 0; i < 4; ++i) {
        auto s = SliderUIObject::create();
        s->setSliderName(QString::fromLatin1(kSliderNames[i]));
        s->setDefaultValue(i < 2 ? 0.0 : 1.0);
        s->setDoubleValue(i < 2 ? 0.0 : 1.0, false);
        s->setAction([weak, i](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (auto e = weak.lock())
                e->_sliderUsed(i);
        });
        sliders_[i] = s;
    }
    _pushRectToSliders();
}

QString RectangleElement::description() const
{
    return QStringLiteral("<RectangleElement %1>").arg(rectAsString());
}

QString RectangleElement::key() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return key_;
}

void RectangleElement::setKey(const QString& key)
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    key_ = key;
}

QString RectangleElement::title() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return title_;
}

void RectangleElement::setTitle(const QString& title)
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    title_ = title;
}

void RectangleElement::setDelegate(const std::shared_ptr<RectangleElementDelegate>& delegate)
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    delegate_ = delegate;
}

QSizeF RectangleElement::size() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return size_;
}

void RectangleElement::setSize(const QSizeF& size)
{
    if (deleted() || !std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() < 0 || size.height() < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(fieldLock_);
        size_ = size;
    }
    sliders_[0]->setMaxRange(size.width());
    sliders_[2]->setMaxRange(size.width());
    sliders_[1]->setMaxRange(size.height());
    sliders_[3]->setMaxRange(size.height());
}

QRectF RectangleElement::_clamped(const QRectF& r)
{
    const double x = std::clamp(r.x(), 0.0, 1.0);
    const double y = std::clamp(r.y(), 0.0, 1.0);
    const double w = std::clamp(r.width(), 0.0, 1.0 - x);
    const double h = std::clamp(r.height(), 0.0, 1.0 - y);
    return QRectF(x, y, w, h);
}

QRectF RectangleElement::rect() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return rect_;
}

void RectangleElement::setRect(const QRectF& r)
{
    if (deleted() || !std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
        return;
    {
        std::lock_guard<std::mutex> lock(fieldLock_);
        rect_ = _clamped(r);
    }
    _pushRectToSliders();
}

QString RectangleElement::rectAsString() const
{
    const QRectF r = rect();
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void RectangleElement::setRectAsString(const QString& string)
{
    if (const auto r = PLSnapshotValue::rect(string))
        setRect(*r);
}

void RectangleElement::_pushRectToSliders()
{
    const QRectF r = rect();
    const double v[4] = {r.x(), r.y(), r.width(), r.height()};
    for (int i = 0; i < 4; ++i)
        sliders_[i]->setDoubleValue(v[i], false);
}

void RectangleElement::_sliderUsed(int index)
{
    if (deleted())
        return;
    std::shared_ptr<RectangleElementDelegate> d;
    {
        std::lock_guard<std::mutex> lock(fieldLock_);
        QRectF r = rect_;
        const double v = sliders_[index]->doubleValue();
        switch (index) {
        case 0: r.moveLeft(v); break;
        case 1: r.moveTop(v); break;
        case 2: r.setWidth(v); break;
        default: r.setHeight(v); break;
        }
        rect_ = _clamped(r);
        d = delegate_.lock();
    }
    _pushRectToSliders();   // a clamp shows in the sliders
    if (d)
        d->rectangleElementUsed(this);
}

QVariantMap RectangleElement::createSnapshot() const
{
    if (deleted())
        return QVariantMap();
    QVariantMap snap{{QStringLiteral("rect"), rectAsString()}};
    for (int i = 0; i < 4; ++i)
        if (!sliders_[i]->PLUIObject::defaultState())
            snap.insert(QString::fromLatin1(kSliderKeys[i]), sliders_[i]->PLUIObject::createSnapshot());
    return snap;
}

void RectangleElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // The sliders' settings (receivers), not their values: the rectangle gives those.
    for (int i = 0; i < 4; ++i) {
        const QVariant v = snapshot.value(QString::fromLatin1(kSliderKeys[i]));
        if (v.typeId() == QMetaType::QVariantMap)
            sliders_[i]->PLUIObject::loadSnapshot(v.toMap(), false);
        else
            sliders_[i]->PLUIObject::resetToDefault(false);
    }
    if (const auto r = PLSnapshotValue::rect(snapshot.value(QStringLiteral("rect"))))
        setRect(*r);
    std::shared_ptr<RectangleElementDelegate> d;
    {
        std::lock_guard<std::mutex> lock(fieldLock_);
        d = delegate_.lock();
    }
    if (d)
        d->rectangleElementUsed(this);
}

void RectangleElement::resetToDefault(bool andOutput)
{
    if (deleted())
        return;
    for (const auto& s : sliders_)
        s->PLUIObject::resetToDefault(false);
    setRect(QRectF(0, 0, 1, 1));
    std::shared_ptr<RectangleElementDelegate> d;
    {
        std::lock_guard<std::mutex> lock(fieldLock_);
        d = delegate_.lock();
    }
    if (andOutput && d)
        d->rectangleElementUsed(this);
}

bool RectangleElement::defaultState() const
{
    if (rect() != QRectF(0, 0, 1, 1))
        return false;
    for (const auto& s : sliders_)
        if (!s->PLUIObject::defaultState())
            return false;
    return true;
}

void RectangleElement::setUIItemDescription(const QString& description)
{
    for (int i = 0; i < 4; ++i)
        sliders_[i]->setUIItemDescription(QStringLiteral("%1, %2").arg(description, QString::fromLatin1(kSliderNames[i])));
}

void RectangleElement::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    for (const auto& s : sliders_)
        if (s)
            s->prepareToBeDeleted();
    {
        std::lock_guard<std::mutex> lock(fieldLock_);
        delegate_.reset();
    }
}
