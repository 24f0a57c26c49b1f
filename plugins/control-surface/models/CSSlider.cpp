/*
 * Keeps one fader and its two outlets in step: the send node with its variable, and the OSCQuery
 * node that clients read and write. Changes to the slider's name or range go through
 * CSSliderUIObject, which calls _nodeFollows only when the stored value has really changed.
 * Publishing reads the slider and writes the variable and the node. Client writes take the reverse
 * path through _takeOSCQValue. Two atomic flags, one for each outlet, choose between 0..1 and the
 * slider's range, so reading, writing and describing an outlet must use the same flag.
 */
#include "plugins/control-surface/models/CSSlider.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/oscquery/DIZAZQueryAttributes.h"


namespace {
// A range that really changed: NaN counts as different from everything.
bool differs(double a, double b)
{
    return !(a == b);
}
} // namespace

std::shared_ptr<CSSliderUIObject> CSSliderUIObject::create()
{
    std::shared_ptr<CSSliderUIObject> s(new CSSliderUIObject());
    _setUpCreated(s);
    return s;
}

void CSSliderUIObject::setSliderName(const QString& name)
{
    // The comparison uses what the base reports before and after, not the argument, so a name the
    // base setter refuses or alters is judged by its result. The range setters work the same way.
    const QString before = sliderName();
    SliderUIObject::setSliderName(name);
    if (sliderName() != before)
        _nodeFollows();
}

void CSSliderUIObject::setMinRange(double value)
{
    const double before = minRange();
    SliderUIObject::setMinRange(value);
    if (differs(minRange(), before))
        _nodeFollows();
}

void CSSliderUIObject::setMaxRange(double value)
{
    const double before = maxRange();
    SliderUIObject::setMaxRange(value);
    if (differs(maxRange(), before))
        _nodeFollows();
}

std::shared_ptr<CSSlider> CSSlider::create()
{
    std::shared_ptr<CSSlider> s(new CSSlider(CSSliderUIObject::create()));
    // Wiring waits until a shared_ptr owns the item, because shared ownership is not available
    // inside the constructor. The slider gets its link last.
    s->_wire();
    s->slider_->setItem(s->_link());
    return s;
}

// The base takes a copy of the pointer before slider_ moves from it. Bases are initialised before
// members, so the move cannot leave the base with an empty pointer.
CSSlider::CSSlider(std::shared_ptr<CSSliderUIObject> slider)
    : CSControlItem(Kind::Slider, slider, kInspectorName, CSNodeNumber)
    , slider_(std::move(slider))
{
}

CSSlider::~CSSlider()
{
    // An item that was not torn down explicitly is torn down here, while slider_ still exists.
    if (!deleted())
        prepareToBeDeleted();
}

void CSSlider::setPublishNormalizedOSCQ(bool normalized)
{
    // The exchange returns the old flag, so setting the same value again leaves the node alone,
    // and of two threads setting the same new value just one updates it.
    if (publishNormalizedOSCQ_.exchange(normalized) != normalized)
        updateOSCQNode();
}

QStringList CSSlider::expressionVariableNames() const
{
    const auto node = sendNode();
    return node ? QStringList{node->nodeName()} : QStringList();
}

void CSSlider::addValueToVariableDict(CSVariableDict& dict) const
{
    if (deleted() || slider_->deleted())
        return;
    const QString k = key();
    if (!k.isEmpty())
        dict.insert(k, publishNormalizedDS() ? slider_->doubleValue() : slider_->rangedValue());
}

void CSSlider::publishValAndOutputToVariableDict(CSVariableDict& dict)
{
    if (deleted() || slider_->deleted())
        return;
    // Turning sending off affects the node alone: the variable is still written below, so
    // expressions can go on reading the slider.
    const auto node = sendEnabled() ? sendNode() : nullptr;
    // With a linear range of 0..200 and the fader at 0.25, normalized is 0.25 and ranged is 50.
    // The variable gets 50; the node gets 0.25 while publishNormalizedDS is on and 50 otherwise.
    const double normalized = slider_->doubleValue();
    const double ranged = slider_->rangedValue();
    // The variable is the value in range whatever the node carries.
    if (const QString k = key(); !k.isEmpty())
        dict.insert(k, ranged);
    CSItemNodes::dispatchOn(node, {OSCValue::createWithFloat(float(publishNormalizedDS() ? normalized : ranged))});
}

void CSSlider::_rebuildOffers()
{
    // The flag is read once and captured by value, so the offers made in one pass agree even if
    // another thread flips it meanwhile.
    const bool normalized = publishNormalizedDS();
    _resetOffers([normalized](PLUIObject& ui, const QString& src) {
        if (normalized) {
            ui.setDSDragSourceSnapshot(CSItemNodes::offer(FloatNodeReceiver::createGenericSnapshot(), src), QStringLiteral("FloatNodeReceiver"));
        } else {
            const auto plain = CSItemNodes::offer(FloatNodeReceiver::createGenericNonNormalizedSnapshot(), src);
            ui.setDSDragSourceSnapshot(plain, QStringLiteral("IndexNodeReceiver"));
            ui.setDSDragSourceSnapshot(plain, QStringLiteral("FloatNodeReceiver"));
        }
        ui.setDSDragSourceSnapshot(CSItemNodes::offer(BoolNodeReceiver::createGenericValFromInputSnapshot(), src), QStringLiteral("BoolNodeReceiver"));
    });
}

void CSSlider::_setOSCQAttributes(OSCNode& node) const
{
    // The advertised limits follow the same flag as _addOSCQValue and _takeOSCQValue. If they
    // differed, a client would scale its numbers to the wrong range.
    const bool normalized = publishNormalizedOSCQ();
    node.setNodeType(CSNodeNumber);
    node.setTypeTagString(QStringLiteral("f"));
    node.setOSCDescription(QStringLiteral("Slider %1").arg(slider_->sliderName()));
    node.setRange({QVariantMap{{kPLOSCQ_OptAttr_Range_Min, normalized ? 0.0 : slider_->minRange()},
                               {kPLOSCQ_OptAttr_Range_Max, normalized ? 1.0 : slider_->maxRange()}}});
}

void CSSlider::_addOSCQValue(OSCMessage& message) const
{
    message.addFloat(float(publishNormalizedOSCQ() ? slider_->doubleValue() : slider_->rangedValue()));
}

void CSSlider::_takeOSCQValue(const OSCMessage& message)
{
    const auto value = message.value();
    if (!value)
        return;
    // A client's NaN or infinity says nothing about where the fader should be.
    const auto v = CSItemNodes::finiteNumber(*value);
    if (!v)
        return;
    // With a linear range of 0..200, a client's 50 puts the fader at 0.25 when the range is
    // published as it is. When normalised, a client sends 0.25 itself for that position.
    if (publishNormalizedOSCQ())
        slider_->setDoubleValue(*v, true);
    else
        slider_->setValueWithRangedValue(*v, true);
}

QVariantMap CSSlider::createSnapshot() const
{
    // An empty map from the base is passed on untouched. Adding keys to it would make loadSnapshot
    // take it for a real snapshot.
    QVariantMap snap = CSControlItem::createSnapshot();
    if (snap.isEmpty())
        return snap;
    snap.insert(QStringLiteral("publishNorm"), publishNormalizedDS());
    snap.insert(QStringLiteral("publishNormOSCQ"), publishNormalizedOSCQ());
    snap.insert(QStringLiteral("sendEnabled"), sendEnabled());
    snap.insert(QStringLiteral("maxRange"), slider_->maxRange());
    snap.insert(QStringLiteral("minRange"), slider_->minRange());
    _writeLabel(snap);
    return snap;
}

void CSSlider::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    if (const auto norm = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("publishNorm"))))
        setPublishNormalizedDS(*norm);
    // An absent key switches this flag on, whereas an absent "publishNorm" or "sendEnabled" leaves
    // the current setting alone.
    setPublishNormalizedOSCQ(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("publishNormOSCQ"))).value_or(true));
    if (const auto send = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("sendEnabled"))))
        setSendEnabled(*send);
    // The range goes in before the base restores its part, so that part meets the new limits. Each
    // limit that changes also makes the node follow, through the overridden setters.
    if (const auto max = PLSnapshotValue::number(snapshot.value(QStringLiteral("maxRange"))))
        slider_->setMaxRange(*max);
    if (const auto min = PLSnapshotValue::number(snapshot.value(QStringLiteral("minRange"))))
        slider_->setMinRange(*min);
    CSControlItem::loadSnapshot(snapshot);
    _loadLabel(snapshot);
    // setPublishNormalizedDS only stores its flag, so the offers have to be rebuilt here to match
    // the loaded setting.
    _rebuildOffers();
}
