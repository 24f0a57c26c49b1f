/*
 * Moves one number between a slider object, a local send node and the remote server's node. An
 * incoming message goes to the slider object and is then republished locally, while
 * writeRemoteValue fills a remote value in whatever numeric type that node has. Instances come
 * from create(), which finishes the wiring that the constructor cannot do.
 */
#include "plugins/oscquery/models/OSCQSlider.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"

std::shared_ptr<OSCQSlider> OSCQSlider::create()
{
    std::shared_ptr<OSCQSlider> s(new OSCQSlider(OSCQSliderUIObject::create()));
    s->_wireUIObject();
    // Needs a shared pointer to the item, which does not exist until the constructor has returned.
    s->slider_->setRemoteItem(std::static_pointer_cast<OSCQLinkedItem>(std::static_pointer_cast<OSCQControlItem>(s)));
    return s;
}

// The base is initialised first and gets a copy of the pointer; moving it into slider_ afterwards
// leaves nothing reading an empty one.
OSCQSlider::OSCQSlider(std::shared_ptr<OSCQSliderUIObject> slider)
    : OSCQControlItem(Kind::Slider, slider, kInspectorName)
    , slider_(std::move(slider))
{
}

// In a base destructor slider_ and this class's overrides would already be gone, so the deletion
// step has to run here.
OSCQSlider::~OSCQSlider()
{
    if (!deleted())
        prepareToBeDeleted();
}

void OSCQSlider::publishVal()
{
    if (deleted() || !sendEnabled() || slider_->deleted())
        return;
    const double v = publishNormalized() ? slider_->doubleValue() : slider_->rangedValue();
    OSCQRemoteItemBinding::dispatchOn(sendNode(), {OSCValue::createWithFloat(float(v))});
}

// Uses the value in range even when local publishing is normalised. A value of 2.5 is written as 3
// to an integer and as 2.5 to a float; a type that is not one of the four numeric ones leaves the
// node value untouched.
void OSCQSlider::writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const
{
    const double v = slider_->rangedValue();
    const int type = nodeValue.valTypeForIndex(index);
    OSCValue::Ptr out = OSCQRoundedIntegerOfType(v, type);
    if (type == OSCValFloat)
        out = OSCValue::createWithFloat(float(v));
    else if (type == OSCValDouble)
        out = OSCValue::createWithDouble(v);
    if (out)
        nodeValue.setVal(out, index);
}

void OSCQSlider::receiveRemoteMessage(const OSCMessage::Ptr& message)
{
    if (deleted())
        return;
    slider_->nodeReceivedOSCMessage(nullptr, message);
    // Runs whether or not the message changed the slider.
    publishVal();
}

void OSCQSlider::_showName(const QString& name)
{
    slider_->setSliderName(name);
}

QString OSCQSlider::_shownName() const
{
    return slider_->sliderName();
}

void OSCQSlider::_rebuildOffers()
{
    // Captured by value, and setPublishNormalized only stores its flag, so the offers follow a
    // change once this method runs again.
    const bool normalized = publishNormalized();
    _resetOffers([normalized](PLUIObject& ui, const QString& src) {
        if (normalized) {
            ui.setDSDragSourceSnapshot(OSCQRemoteItemBinding::offer(FloatNodeReceiver::createGenericSnapshot(), src), QStringLiteral("FloatNodeReceiver"));
        } else {
            const auto plain = OSCQRemoteItemBinding::offer(FloatNodeReceiver::createGenericNonNormalizedSnapshot(), src);
            ui.setDSDragSourceSnapshot(plain, QStringLiteral("FloatNodeReceiver"));
            ui.setDSDragSourceSnapshot(plain, QStringLiteral("IndexNodeReceiver"));
        }
        ui.setDSDragSourceSnapshot(OSCQRemoteItemBinding::offer(BoolNodeReceiver::createGenericValFromInputSnapshot(), src), QStringLiteral("BoolNodeReceiver"));
    });
}

QVariantMap OSCQSlider::createSnapshot() const
{
    QVariantMap snap = OSCQControlItem::createSnapshot();
    if (snap.isEmpty())
        return snap;
    snap.insert(QStringLiteral("publishNorm"), publishNormalized());
    snap.insert(QStringLiteral("sendEnabled"), sendEnabled());
    snap.insert(QStringLiteral("maxRange"), slider_->maxRange());
    snap.insert(QStringLiteral("minRange"), slider_->minRange());
    if (useLabel())
        snap.insert(QStringLiteral("label"), label());
    return snap;
}

void OSCQSlider::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted() || snapshot.isEmpty())
        return;
    // A missing "publishNorm" keeps the current setting, whereas a missing or non-string "label"
    // switches the label off. Both are settled before the control snapshot loads, and the name and
    // offers, which depend on them, are refreshed last.
    if (const QVariant norm = snapshot.value(QStringLiteral("publishNorm")); norm.isValid())
        setPublishNormalized(norm.toBool());
    if (const QVariant l = snapshot.value(QStringLiteral("label")); l.typeId() == QMetaType::QString) {
        setLabel(l.toString());
        setUseLabel(true);
    } else {
        setUseLabel(false);
    }
    _loadControlSnapshot(snapshot, andOutput);
    _applyName();
    _rebuildOffers();
}
