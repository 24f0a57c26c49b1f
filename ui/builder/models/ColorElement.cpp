/*
 * Carries the plumbing between four sliders, a delegate and a snapshot for elements that show one
 * colour. A moved slider calls sliderUsed on the element, where the derived class updates its
 * colour and calls bang; in the other direction the derived class writes a new colour back with
 * setSlidersQuietly. makeSliders has to run first, since the slider helpers expect four filled
 * slots.
 */
#include "ui/builder/models/ColorElement.h"

#include "ui/items/slider/SliderUIObject.h"

namespace {
const char* const kSliderKeys[4] = {"A", "B", "C", "D"};
}

ColorElement::ColorElement(const QRectF& frame) : ElementBox(frame) {}

void ColorElement::makeSliders(const std::array<const char*, 4>& names)
{
    // Needs a shared_ptr that already owns the element, so this cannot run from a constructor. The
    // actions hold the element weakly because the element owns the sliders, and a strong capture
    // would form a cycle.
    const std::weak_ptr<ColorElement> weak = std::static_pointer_cast<ColorElement>(shared_from_this());
    for (int i = 3; i >= 0; --i) {
        auto s = SliderUIObject::create();
        s->setSliderName(QString::fromLatin1(names[std::size_t(i)]));
        s->setAction([weak, raw = s.get()](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (auto e = weak.lock())
                e->sliderUsed(raw);
        });
        sliders_[std::size_t(i)] = s;
    }
    // Only after the slots are filled: sliderUsed finds its slider by searching sliders_, and one
    // not stored yet would get index -1 and be ignored.
    for (const auto& s : sliders_)
        s->setDoubleValue(1.0, true);
}

void ColorElement::prepareToBeDeleted()
{
    if (deleted())
        return;
    for (const auto& s : sliders_)
        if (s)
            s->prepareToBeDeleted();
    ElementBox::prepareToBeDeleted();
}

void ColorElement::setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate)
{
    if (!deleted())
        storeDelegateIfAnswers<ColorElementDelegate>(delegate);
}

void ColorElement::setFrameSize(const QSizeF& size)
{
    ElementBox::setFrameSize(size);
    setNeedsDisplay();
}

void ColorElement::bang()
{
    if (deleted())
        return;
    if (auto d = delegateAs<ColorElementDelegate>())
        d->colorElementUsed(this);
}

int ColorElement::sliderIndex(const SliderUIObject* slider) const
{
    for (int i = 0; i < 4; ++i)
        if (slider && sliders_[std::size_t(i)].get() == slider)
            return i;
    return -1;
}

void ColorElement::setSlidersQuietly(const Components& values)
{
    // Without output, so that showing a colour does not come back through sliderUsed as a new
    // change.
    for (std::size_t i = 0; i < 4; ++i)
        sliders_[i]->setDoubleValue(values[i], false);
}

QString ColorElement::applyDescription(const QString& description)
{
    const QString full = QStringLiteral("%1 -> Color UI '%2'").arg(description, key());
    ElementBox::setUIItemDescription(full);
    for (const auto& s : sliders_)
        s->setUIItemDescription(full);
    return full;
}

void ColorElement::addSliderSnapshots(QVariantMap& snapshot) const
{
    for (std::size_t i = 0; i < 4; ++i)
        if (!sliders_[i]->defaultState())
            snapshot.insert(QLatin1String(kSliderKeys[i]), sliders_[i]->createSnapshot());
}

void ColorElement::loadSliderSnapshots(const QVariantMap& snapshot)
{
    for (std::size_t i = 0; i < 4; ++i) {
        const QVariantMap s = mapAt(snapshot, kSliderKeys[i]);
        if (!s.isEmpty())
            sliders_[i]->loadSnapshot(s, false);
        else
            sliders_[i]->resetToDefault(false);
    }
}

bool ColorElement::delegateSaysPathSafe(PLNodeReceiver* receiver, const QString& path)
{
    if (deleted())
        return false;
    auto d = delegateAs<ColorElementDelegate>();
    return d && d->isReceiverPathSafeForColorElement(receiver, path, this);
}

QVariantMap ColorElement::mapAt(const QVariantMap& dict, const char* key)
{
    // An entry of another type, such as a number, counts as missing, so callers need to test only
    // for an empty map.
    const QVariant v = dict.value(QLatin1String(key));
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}
