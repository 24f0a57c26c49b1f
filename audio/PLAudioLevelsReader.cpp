/*
 * Turns the followed device into one or two levels to draw. Following a device first settles where
 * the levels come from, a layer or a device meter, and then stores that choice under the lock;
 * each read copies the choice under the same lock and fetches the levels after releasing it. The
 * meter is made for the first device that needs one and is rebound or unbound afterwards, not
 * replaced. Teardown is final: later requests to follow a device return at once.
 */
#include "audio/PLAudioLevelsReader.h"

#include "audio/AudioSeams.h"
#include "audio/PLAudioDeviceLevelMeter.h"
#include "audio/PLLayerAudioDevice.h"
#include "control/routing/PLAssociatedAudioSource.h"
#include "platform/foundation/MirxObject.h"
#include "ui/controls/models/ThemeColorStore.h"

#include <QColor>

#include <algorithm>

namespace {

// Whether the object is a layer that publishes the device, before or after its fader.
bool layerPublishes(const std::shared_ptr<MirxObject>& object, const PLAudioDevice* device)
{
    if (!object || !object->isALayer())
        return false;
    auto* source = dynamic_cast<PLAssociatedAudioSource*>(object.get());
    // Devices are compared by address, so an equal name or UID is not enough.
    return source && (source->associatedAudioDevice().get() == device || source->associatedPreFaderAudioDevice().get() == device);
}

// Only a variant that holds a valid QColor is used; a colour name in a string gets the fallback,
// as does a missing value.
void colorVals(double* out, const QVariant& value, const double (&fallback)[4])
{
    if (!out)
        return;
    const QColor color = value.typeId() == QMetaType::QColor ? value.value<QColor>() : QColor();
    if (!color.isValid()) {
        std::copy(fallback, fallback + 4, out);
        return;
    }
    const QColor rgb = color.toRgb();
    out[0] = rgb.redF(), out[1] = rgb.greenF(), out[2] = rgb.blueF(), out[3] = rgb.alphaF();
}

} // namespace

PLAudioLevelsReader::PLAudioLevelsReader(LayerAudioMeter::Clock meterClock) : meterClock_(std::move(meterClock)) {}

PLAudioLevelsReader::~PLAudioLevelsReader() { prepareToBeDeleted(); }

void PLAudioLevelsReader::prepareToBeDeleted()
{
    // The exchange lets one caller through, so the destructor does nothing after an explicit
    // teardown.
    if (deleted_.exchange(true))
        return;
    std::shared_ptr<PLAudioDeviceLevelMeter> meter;
    {
        std::lock_guard g(lock_);
        source_ = Nothing;
        layer_.reset();
        // The meter is copied out so that its own teardown runs without this lock held.
        meter = meter_;
    }
    if (meter)
        meter->prepareToBeDeleted();
}

void PLAudioLevelsReader::useAudioDevice(const std::shared_ptr<PLAudioDevice>& device,
                                         const std::shared_ptr<MirxObject>& fromSource)
{
    if (deleted_.load())
        return;
    Source source = Nothing;
    std::shared_ptr<MirxObject> layer;
    bool preFader = true;
    if (auto* layerDevice = dynamic_cast<PLLayerAudioDevice*>(device.get())) {
        // The source is tried before the search, so it wins when several layers publish the same
        // device.
        if (layerPublishes(fromSource, layerDevice)) {
            layer = fromSource;
        } else {
            for (const auto& candidate : AudioSeams::liveLayers().value_or(QList<std::shared_ptr<MirxObject>>())) {
                if (layerPublishes(candidate, layerDevice)) {
                    layer = candidate;
                    break;
                }
            }
        }
        if (layer) {
            source = LayerLevels;
            preFader = layerDevice->preFader();
        }
    } else if (device) {
        source = DeviceMeter;
    }

    std::shared_ptr<PLAudioDeviceLevelMeter> meter;
    {
        std::lock_guard g(lock_);
        // Layer levels need no meter, so none is made until some other device is followed.
        if (!meter_ && source == DeviceMeter)
            meter_ = PLAudioDeviceLevelMeter::create(meterClock_);
        meter = meter_;
    }
    if (meter) {
        if (source == DeviceMeter)
            meter->useDeviceWithUID(device->deviceUID(), device->MirxName());
        else
            meter->useDeviceWithUID(QString(), QString());
    }

    std::lock_guard g(lock_);
    source_ = source;
    layer_ = layer;
    preFader_ = preFader;
}

int PLAudioLevelsReader::readLevelsForDrawing(float* levels)
{
    if (!levels)
        return 0;
    // Cleared before any early return, so a result of 0 still leaves silence in the array.
    levels[0] = levels[1] = 0;
    Source source;
    std::shared_ptr<MirxObject> layer;
    std::shared_ptr<PLAudioDeviceLevelMeter> meter;
    bool preFader;
    {
        std::lock_guard g(lock_);
        source = source_;
        // The strong reference taken here keeps the layer alive for the whole read, even if its
        // last owner lets go meanwhile.
        if (source == LayerLevels)
            layer = layer_.lock();
        else if (source == DeviceMeter)
            meter = meter_;
        preFader = preFader_;
    }
    float lrm[3] = {0, 0, 0};
    quint64 channels = 0;
    if (source == LayerLevels) {
        if (!layer)
            return 0;
        channels = AudioSeams::layerAudioLevels(layer.get(), lrm, preFader).value_or(0);
    } else if (source == DeviceMeter && meter) {
        meter->readLevels(lrm);
        channels = meter->channelCount();
    } else {
        return 0;
    }
    // The third value is the mono level: 0.7, 0.6, 0.65 with one channel draws 0.65 twice.
    if (channels == 1) {
        levels[0] = levels[1] = lrm[2];
        return 1;
    }
    // Six channels draw just the first two values. Zero channels skip this and still answer 2,
    // with both levels at 0.
    if (channels >= 2) {
        levels[0] = lrm[0];
        levels[1] = lrm[1];
    }
    return 2;
}

PLAudioLevelsReader::Source PLAudioLevelsReader::source() const
{
    std::lock_guard g(lock_);
    return source_;
}

std::shared_ptr<PLAudioDeviceLevelMeter> PLAudioLevelsReader::meter() const
{
    std::lock_guard g(lock_);
    return meter_;
}

void PLAudioLevelsReader::getLevelColorVals(double* levelColorVals, double* backgroundColorVals)
{
    getLevelColorVals(levelColorVals, backgroundColorVals, ThemeColorStore::levelViewColorDict());
}

void PLAudioLevelsReader::getLevelColorVals(double* levelColorVals, double* backgroundColorVals,
                                            const QVariantMap& levelViewColors)
{
    static constexpr double kLevel[4] = {0.601572, 0.081865, 0.085191, 1.0};
    static constexpr double kBackground[4] = {0.236, 0.236, 0.236, 0.6};
    // A missing entry becomes an empty map, whose lookups then lead to the defaults below.
    const QVariantMap entry = levelViewColors.value(QStringLiteral("previewLevelView")).toMap();
    colorVals(levelColorVals, entry.value(QStringLiteral("levelColor")), kLevel);
    colorVals(backgroundColorVals, entry.value(QStringLiteral("backgroundColor")), kBackground);
}
