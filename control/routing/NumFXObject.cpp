/*
 * Gives the modifiers their shared machinery: parameter sliders, the helpers around one
 * evaluation, and saving, loading and copying. A subclass adds sliders with _addSlider, gets its
 * carrier from one of the two guard helpers and hands the result to _write. Slider and button
 * changes come back through sliderUsed and enableButtonUsed, which mark the chain for a new
 * evaluation. Snapshots, descriptions and teardown all walk sliders_ in the order of creation.
 */
#include "control/routing/NumFXObject.h"

#include "control/routing/NumFXChain.h"
#include "control/routing/NumFXClasses.h"
#include "control/routing/NumFXSliderModel.h"
#include "control/routing/PLNodeReceiverDelegateProtocol.h"
#include "control/routing/RoutingSeams.h"
#include "platform/foundation/PLSnapshotValue.h"

#include <cmath>

namespace {
const QString kEnableButtonKey = QStringLiteral("enableButton");
const QString kButtonValueKey = QStringLiteral("val");
} // namespace

NumFXObject::NumFXObject(const QString& objectName)
{
    setName(objectName);
}

NumFXObject::~NumFXObject()
{
    // The subclass part is already destroyed here, so only this class's teardown can run; the
    // qualified name makes that plain.
    if (!deleted())
        NumFXObject::prepareToBeDeleted();
}

std::shared_ptr<NumFXChain> NumFXObject::numFXChain() const
{
    return std::dynamic_pointer_cast<NumFXChain>(chain());
}

// ---------------------------------------------------------------- enable button and sliders

bool NumFXObject::enabled() const
{
    return !deleted() && enableButton_.load();
}

void NumFXObject::enableButtonUsed(bool on)
{
    if (deleted())
        return;
    // The button's value and the bypass are separate states: setBypass called directly stops
    // evaluation but leaves enabled() and the saved button value as they were.
    enableButton_.store(on);
    setBypass(!on);
    if (const auto c = numFXChain()) {
        c->updateEvalConsistently();
        c->setNeedsEval(true);
    }
}

void NumFXObject::sliderUsed(NumFXSlider* sender)
{
    (void)sender;
    if (const auto c = numFXChain())
        c->setNeedsEval(true);
}

std::shared_ptr<NumFXSlider> NumFXObject::_addSlider(const NumFXSliderSettings& settings)
{
    // The plain model stands in only when the seam gives no answer. An answer that holds a null
    // slider counts as a failure, and slidersComplete_ then stays false, so the modifier passes
    // values through from then on.
    const auto made = RoutingSeams::createNumFXSlider(settings);
    const std::shared_ptr<NumFXSlider> slider = made ? *made : std::make_shared<NumFXSliderModel>(settings);
    if (!slider) {
        slidersComplete_ = false;
        return nullptr;
    }
    // The object owns the slider and the slider holds this action, so a strong pointer would keep
    // both alive in a cycle. weak_from_this is empty until a shared_ptr owns the object, which
    // rules out a call from the constructor.
    const std::weak_ptr<ObjectChainObject> self = weak_from_this();
    slider->setAction([self](NumFXSlider* sender) {
        if (const auto o = self.lock())
            static_cast<NumFXObject*>(o.get())->sliderUsed(sender);
    });
    sliders_.push_back({settings.name, slider});
    return slider;
}

QList<std::shared_ptr<NumFXSlider>> NumFXObject::sliders() const
{
    QList<std::shared_ptr<NumFXSlider>> out;
    for (const Slot& s : sliders_)
        out.append(s.slider);
    return out;
}

std::shared_ptr<NumFXSlider> NumFXObject::sliderNamed(const QString& name) const
{
    for (const Slot& s : sliders_)
        if (s.key == name)
            return s.slider;
    return nullptr;
}

// ---------------------------------------------------------------- evaluation helpers

NumFXValueCarrier* NumFXObject::_carrierIfReady(ObjectChainMessage* message) const
{
    if (deleted() || bypass() || !message || !slidersComplete_)
        return nullptr;
    // A message of another type gives null here, just as a failed guard does.
    return dynamic_cast<NumFXValueCarrier*>(message);
}

NumFXValueCarrier* NumFXObject::_finiteCarrierIfReady(ObjectChainMessage* message, double& x) const
{
    NumFXValueCarrier* c = _carrierIfReady(message);
    if (!c)
        return nullptr;
    // Set before the test, so x holds the NaN or infinity when null is returned for it.
    x = c->persistentNumFXVal();
    return std::isfinite(x) ? c : nullptr;
}

void NumFXObject::_write(NumFXValueCarrier& carrier, double out)
{
    if (std::isfinite(out))
        carrier.setPersistentNumFXVal(out);
}

const NumFXSlider* NumFXObject::_markSlider(NumFXValueCarrier& carrier, std::shared_ptr<void>& keep)
{
    // The caller already holds the carrier, so keep stays untouched on this path.
    if (const auto* s = dynamic_cast<const NumFXSlider*>(&carrier))
        return s;
    const std::shared_ptr<PLNodeReceiverDelegateProtocol> owner = carrier.carrierDelegate();
    const auto* s = dynamic_cast<const NumFXSlider*>(owner.get());
    // The result points into the owner, which is otherwise held here only by a local; without keep
    // it could dangle on return.
    if (s)
        keep = owner;
    return s;
}

// ---------------------------------------------------------------- copy, snapshot, description

NumFXObject::Ptr NumFXObject::copy() const
{
    if (deleted())
        return nullptr;
    // Goes through the class table, so a class name that has no row there gives null.
    const NumFXClassInfo* info = NumFXClassInfoNamed(className());
    Ptr o = info ? info->create() : nullptr;
    if (!o)
        return nullptr;
    o->loadSnapshot(createSnapshot());
    // Set after the load, so that the name wins over whatever the snapshot brought.
    o->setName(name());
    return o;
}

QVariantMap NumFXObject::createSnapshot() const
{
    QVariantMap snap = ObjectChainObject::createSnapshot();
    snap.insert(kEnableButtonKey, QVariantMap{{kButtonValueKey, enableButton_.load()}});
    for (const Slot& s : sliders_) {
        const QVariantMap sliderSnap = s.slider->createSnapshot();
        // A slider with an empty snapshot gets no key, and loadSnapshot then leaves that slider as
        // it is.
        if (!sliderSnap.isEmpty())
            snap.insert(s.key, sliderSnap);
    }
    return snap;
}

void NumFXObject::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    ObjectChainObject::loadSnapshot(snapshot);
    const QVariant button = snapshot.value(kEnableButtonKey);
    const auto on = button.metaType().id() == QMetaType::QVariantMap
                        ? PLSnapshotValue::boolean(button.toMap().value(kButtonValueKey))
                        : std::nullopt;
    // Uses the button's action rather than storing the flag, so bypass and the chain follow the
    // loaded value. An absent or mistyped value leaves the button alone.
    if (on)
        enableButtonUsed(*on);
    for (const Slot& s : sliders_) {
        const QVariant v = snapshot.value(s.key);
        if (v.metaType().id() == QMetaType::QVariantMap)
            s.slider->loadSnapshot(v.toMap());
    }
}

void NumFXObject::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    // Only a null description drops the arrow; an empty one keeps it. The two-argument arg()
    // replaces both places in one pass, so a "%2" inside the description is not expanded.
    const QString composed = description.isNull() ? QStringLiteral("Num. FX '%1'").arg(name())
                                                  : QStringLiteral("%1 -> Num. FX '%2'").arg(description, name());
    ObjectChainObject::setUIItemDescription(composed);
    for (const Slot& s : sliders_)
        s.slider->setUIItemDescription(composed);
}

void NumFXObject::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Runs while deleted() is still false; the base teardown comes after the sliders.
    for (const Slot& s : sliders_)
        s.slider->prepareToBeDeleted();
    ObjectChainObject::prepareToBeDeleted();
}
