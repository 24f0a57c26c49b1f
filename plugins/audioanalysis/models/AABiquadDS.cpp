/*
 * Runs each analysis block through a biquad, shapes the loudest filtered sample into a level of 0
 * to 1 and dispatches it to the filter's node. The analysis loop comes in through
 * processedAudioBuffer and leaves its results in atomics for readers on other threads. Parameter
 * changes from receivers and snapshots go through the same setters as direct calls, so clamping
 * and the delegate's notices happen in one place. Teardown raises deleted_, after which the
 * setters, the loop and publishing return early.
 */
#include "plugins/audioanalysis/models/AABiquadDS.h"

#include "plugins/audioanalysis/models/AADispatch.h"

#include "control/routing/FloatNodeReceiver.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/osc/OSCAddressSpace.h"

#include <algorithm>
#include <cmath>

namespace {
const char* const kReceiverKeys[4] = {"frequencyReceiver", "widthReceiver", "gainReceiver", "smoothingReceiver"};
const char* const kReceiverNames[4] = {"Frequency Receiver", "Width Receiver", "Gain Receiver", "Smoothing Receiver"};
const QString kNoSource = QStringLiteral("/<No Src Chosen>");

// The largest |sample| of the block's first channel; NaN and infinities count as silence.
float amplitudeOf(const PLAudioPCMBuffer& buffer)
{
    if (buffer.channelCount() == 0 || !buffer.floatChannelData())
        return 0.0f;
    const float* s = buffer.floatChannelData()[0];
    float m = 0.0f;
    for (std::uint32_t i = 0; i < buffer.frameLength(); ++i) {
        const float a = std::fabs(s[i]);
        // NaN fails the first comparison and infinity the second, so neither can become the peak;
        // 3.4e38 lies just below the largest finite float.
        if (a > m && a <= 3.4e38f)
            m = a;
    }
    return m;
}

// A missing, non-numeric or non-finite entry returns false and leaves *out alone, so loadSnapshot
// keeps the current parameter for that key.
bool fetchFloat(const QVariantMap& map, const char* key, float* out)
{
    const auto it = map.constFind(QLatin1String(key));
    if (it == map.cend())
        return false;
    bool ok = false;
    const double v = it->toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = float(v);
    return true;
}
} // namespace

std::shared_ptr<AABiquadDS> AABiquadDS::createWithNode(const std::shared_ptr<OSCNode>& node)
{
    if (!node)
        return nullptr;
    auto filter = std::make_shared<AABiquadDS>(Key(), node);
    // The pointer back is weak because the filter owns its receivers; a strong one would keep both
    // alive for good. It needs a shared_ptr that already exists, so this wiring can't move into
    // the constructor.
    const std::weak_ptr<PLNodeReceiverDelegateProtocol> weak =
        std::static_pointer_cast<PLNodeReceiverDelegateProtocol>(std::static_pointer_cast<FloatReceiverDelegateProtocol>(filter));
    for (auto& r : filter->receivers_) {
        r = FloatNodeReceiver::createWithSrc(kNoSource, false);
        if (r) {
            r->setEchoAllowed(false);
            r->setDelegate(weak);
        }
    }
    return filter;
}

AABiquadDS::AABiquadDS(Key, const std::shared_ptr<OSCNode>& node)
{
    setMode(2);
    // Qualified calls reach the base setters directly, without this class's clamping and notices.
    PLAudioBiquadFilter::setFrequency(1000.0f);
    PLAudioBiquadFilter::setWidth(0.5f);
    PLAudioBiquadFilter::setGain(1.0f);
    node_.setZWRObject(node);
}

AABiquadDS::~AABiquadDS()
{
    // A filter dropped without an explicit teardown still takes its node out of the address space
    // here.
    if (!deleted())
        prepareToBeDeleted();
}

void AABiquadDS::setFrequency(float frequency)
{
    // std::clamp would pass NaN through, since comparisons with it are false, so it is refused
    // first. An infinity simply ends at the nearer limit.
    if (deleted() || std::isnan(frequency))
        return;
    PLAudioBiquadFilter::setFrequency(std::clamp(frequency, kMinFrequency, kMaxFrequency));
    _parametersChanged(true);
}

void AABiquadDS::setWidth(float width)
{
    if (deleted() || std::isnan(width))
        return;
    PLAudioBiquadFilter::setWidth(std::clamp(width, kMinWidth, kMaxWidth));
    _parametersChanged(true);
}

void AABiquadDS::setGain(float gain)
{
    if (deleted() || std::isnan(gain))
        return;
    PLAudioBiquadFilter::setGain(std::clamp(gain, 0.0f, kMaxGain));
    // Gain and smoothing don't shift the drawn curve, so false skips the sprite update and sends
    // only the parameter notice.
    _parametersChanged(false);
}

void AABiquadDS::setSmoothing(float smoothing)
{
    if (deleted() || std::isnan(smoothing))
        return;
    smoothing_.store(std::clamp(smoothing, 0.0f, 1.0f));
    _parametersChanged(false);
}

void AABiquadDS::_parametersChanged(bool moved)
{
    // The local shared_ptr keeps the delegate alive across both calls, and delegateLock_ is
    // already released, so a callback may call delegate() or setDelegate() itself.
    const auto d = delegate();
    if (!d)
        return;
    if (moved)
        d->biquadDSNeedsSpriteUpdate(this);
    d->biquadDSParametersChanged(this);
}

const PLAudioPCMBuffer* AABiquadDS::processedAudioBuffer(const PLAudioPCMBuffer* block)
{
    if (deleted())
        return nullptr;
    const PLAudioPCMBuffer* f = PLAudioBiquadFilter::processedAudioBuffer(block);
    if (!f)
        return nullptr;
    const float prev = peak_.load();
    // Capped below 1 because a factor of exactly 1 would hold the old peak for ever: (1 - 1) * p +
    // 1 * prev is prev.
    const float s = std::clamp(smoothing_.load(), 0.0f, 0.9999f);
    // Squaring favours loud bands. At gain 1 an amplitude of 0.1 gives 0.5 * 0.5 = 0.25, and 0.2
    // or more reaches full scale; a product that is not finite counts as 0.
    float p = 5.0f * amplitudeOf(*f);
    p = p * p * gain();
    p = std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.0f;
    // Held maximum: it only rises here, and comes down through resetDisplayPeak or publishSilence.
    if (p > displayPeak_.load())
        displayPeak_.store(p);
    // Rises show at once and only falls are smoothed. From 0.8 down to 0.2 with smoothing 0.6, the
    // result is 0.4 * 0.2 + 0.6 * 0.8 = 0.56.
    if (p < prev)
        p = (1.0f - s) * p + s * prev;
    peak_.store(p);
    updatePublishedDataSourceValue();
    return f;
}

void AABiquadDS::updatePublishedDataSourceValue()
{
    if (deleted())
        return;
    const auto node = biquadNode();
    if (!node)
        return;
    // biquadNode() handed back its own reference, so the dispatch runs without nodeLock_.
    AADispatchFloat(node, peak_.load());
}

void AABiquadDS::publishSilence()
{
    if (deleted())
        return;
    // Earlier audio must not ring on into the next block, and both peaks must be zero before the
    // publish below reads peak_.
    resetDelays();
    peak_.store(0.0f);
    displayPeak_.store(0.0f);
    updatePublishedDataSourceValue();
}

std::shared_ptr<OSCNode> AABiquadDS::biquadNode() const
{
    std::lock_guard g(nodeLock_);
    return node_.object();
}

QString AABiquadDS::nodeName() const
{
    const auto node = biquadNode();
    return node ? node->nodeName() : QString();
}

void AABiquadDS::setBiquadNode(const std::shared_ptr<OSCNode>& node)
{
    // Carries the old node out of the locked scope, so the address space is called with nodeLock_
    // free.
    std::shared_ptr<OSCNode> removed;
    {
        std::lock_guard g(nodeLock_);
        const auto held = node_.object();
        if (held == node)
            return;
        // Only a null argument removes the held node from the address space; swapping in another
        // node just lets go of this reference.
        if (!node)
            removed = held;
        node_ = ObjectHolder<OSCNode>();
        if (node)
            node_.setZWRObject(node);
    }
    if (removed)
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, removed->fullName());
}

void AABiquadDS::floatReceiverValueReceived(FloatNodeReceiver* receiver, double value)
{
    if (deleted() || !receiver || !std::isfinite(value))
        return;
    const float x = float(value);
    // Equal steps of x are equal frequency ratios: 0 gives 20 Hz, 0.5 about 632 Hz and 1 gives
    // 20000 Hz. Inputs outside 0 to 1 are clamped by the setters, as is a width of 0, which
    // becomes 0.05.
    if (receiver == receivers_[0].get())
        setFrequency(std::pow(10.0f, 3.0f * x + std::log10(20.0f)));
    else if (receiver == receivers_[1].get())
        setWidth(4.0f * x);
    else if (receiver == receivers_[2].get())
        setGain(4.0f * x);
    else if (receiver == receivers_[3].get())
        setSmoothing(x);
}

bool AABiquadDS::floatReceiverIsPathSafe(FloatNodeReceiver*, const QString&)
{
    return true;
}

void AABiquadDS::inspectReceiverAtIndex(qint64 index)
{
    if (deleted())
        return;
    for (qint64 i = 0; i < 4; ++i) {
        const auto& r = receivers_[i];
        if (!r)
            continue;
        if (i == index) {
            if (!r->inspected())
                FloatNodeReceiver::inspectThisObject(r);
        } else if (r->inspected()) {
            FloatNodeReceiver::uninspectThisObject(r.get());
        }
    }
}

void AABiquadDS::floatReceiverEnableFlagChanged(FloatNodeReceiver*)
{
    if (deleted())
        return;
    // The flag changes no parameter value by itself, so the curve needs no update.
    if (const auto d = delegate())
        d->biquadDSParametersChanged(this);
}

std::shared_ptr<AABiquadDSDelegate> AABiquadDS::delegate() const
{
    std::lock_guard g(delegateLock_);
    return delegate_.lock();
}

void AABiquadDS::setDelegate(const std::weak_ptr<AABiquadDSDelegate>& delegate)
{
    std::lock_guard g(delegateLock_);
    delegate_ = delegate;
}

void AABiquadDS::setInspected(bool inspected)
{
    // The exchange tests and stores in one step, so setting the same state again sends no notice.
    if (inspected_.exchange(inspected) == inspected)
        return;
    if (const auto d = delegate())
        d->biquadDSNeedsSpriteUpdate(this);
}

void AABiquadDS::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    const QString mine = QStringLiteral("%1 -> Filter '%2'").arg(description, nodeName());
    for (int i = 0; i < 4; ++i)
        if (receivers_[i])
            receivers_[i]->setReceiverDescription(QStringLiteral("%1 -> %2").arg(mine, QLatin1String(kReceiverNames[i])));
}

QVariantMap AABiquadDS::createSnapshot() const
{
    QVariantMap s;
    s.insert(QStringLiteral("frequency"), double(frequency()));
    s.insert(QStringLiteral("width"), double(width()));
    s.insert(QStringLiteral("gain"), double(gain()));
    s.insert(QStringLiteral("smoothing"), double(smoothing()));
    // Receivers in their default state are left out; loadSnapshot resets a receiver whose key is
    // absent, so the round trip still restores them.
    for (int i = 0; i < 4; ++i)
        if (receivers_[i] && !receivers_[i]->defaultState())
            s.insert(QLatin1String(kReceiverKeys[i]), receivers_[i]->createSnapshot());
    if (const auto node = biquadNode())
        s.insert(QStringLiteral("nodeName"), node->nodeName());
    return s;
}

void AABiquadDS::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // Absent parameters keep their current values, unlike absent receivers, which go back to
    // default below.
    float v = 0;
    if (fetchFloat(snapshot, "frequency", &v))
        setFrequency(v);
    if (fetchFloat(snapshot, "width", &v))
        setWidth(v);
    if (fetchFloat(snapshot, "gain", &v))
        setGain(v);
    if (fetchFloat(snapshot, "smoothing", &v))
        setSmoothing(v);
    for (int i = 0; i < 4; ++i) {
        if (!receivers_[i])
            continue;
        const QVariant r = snapshot.value(QLatin1String(kReceiverKeys[i]));
        if (r.canConvert<QVariantMap>() && r.typeId() == QMetaType::QVariantMap)
            receivers_[i]->loadSnapshot(r.toMap(), false);
        else
            receivers_[i]->resetToDefault();
    }
    const QVariant name = snapshot.value(QStringLiteral("nodeName"));
    // An empty name, or one the node already has, causes no rename.
    if (name.typeId() == QMetaType::QString && !name.toString().isEmpty())
        if (const auto node = biquadNode())
            if (node->nodeName() != name.toString())
                node->setNodeName(name.toString());
}

void AABiquadDS::prepareToBeDeleted()
{
    if (deleted_.load())
        return;
    // Receivers are torn down before the flag goes up. The delegate hears of the lost inspection
    // while deleted() is still false.
    for (auto& r : receivers_)
        if (r)
            r->prepareToBeDeleted();
    setInspected(false);
    // Raised before the node is removed, so a block that starts later returns null and publishes
    // nothing. setBiquadNode doesn't test the flag, which lets the removal below still work.
    deleted_.store(true);
    // The receivers stay (torn down) until the filter goes: other threads may hold their getters.
    setBiquadNode(nullptr);
}
