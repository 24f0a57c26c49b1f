#include "audio/LayerAudioLevelDS.h"

#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"

#include <cmath>

namespace {
const char* const kLevelNames[3] = {"Audio Left", "Audio Right", "Audio Mono"};
} // namespace

QString LayerAudioLevelDS::addressFor(const QString& layerName, int channel, bool preFader)
{
    if (channel < 0 || channel > 2)
        return {};
    QString address = QStringLiteral("/Layers/%1/%2").arg(layerName, QLatin1String(kLevelNames[channel]));
    if (preFader)
        address += QStringLiteral(" (Pre-Fader)");
    return address;
}

std::shared_ptr<LayerAudioLevelDS> LayerAudioLevelDS::createWithLayerName(const QString& name, bool preFader)
{
    if (name.isEmpty())
        return nullptr;
    return std::make_shared<LayerAudioLevelDS>(name, preFader);
}

LayerAudioLevelDS::LayerAudioLevelDS(const QString& name, bool preFader) : preFader_(preFader), layerName_(name)
{
    const auto& space = OSCAddressSpace::mainAddressSpace();
    for (int i = 0; i < 3; ++i) {
        lastSent_[i] = 0.0f;
        if (auto node = space->findNodeForAddress(addressFor(name, i, preFader), true)) {
            node->setNodeType(OSCNodeTypeFloat);
            nodes_[i].setZWRObject(node);
        }
    }
}

LayerAudioLevelDS::~LayerAudioLevelDS()
{
    if (!deleted_.load())
        PLLog("\t\tERR: %s- released without prepareToBeDeleted; tearing down from here", "<LayerAudioLevelDS>");
}

QString LayerAudioLevelDS::layerName() const
{
    std::lock_guard g(lock_);
    return layerName_;
}

void LayerAudioLevelDS::setLayerName(const QString& name)
{
    if (name.isEmpty() || deleted())
        return;
    std::shared_ptr<OSCNode> held[3];
    {
        std::lock_guard g(lock_);
        if (layerName_ == name)
            return;
        layerName_ = name;
        for (int i = 0; i < 3; ++i)
            held[i] = nodes_[i].object();
    }
    const auto& space = OSCAddressSpace::mainAddressSpace();
    std::shared_ptr<OSCNode> now[3];
    for (int i = 0; i < 3; ++i) {
        const QString to = addressFor(name, i, preFader_);
        const QString from = held[i] ? held[i]->fullName() : QString();
        if (!from.isNull() && from != to && space->renameAddress(from, to))
            now[i] = space->findNodeForAddress(to);
        if (!now[i])
            now[i] = space->findNodeForAddress(to, true);
        if (now[i])
            now[i]->setNodeType(OSCNodeTypeFloat);
    }
    std::lock_guard g(lock_);
    for (int i = 0; i < 3; ++i) {
        if (now[i])
            nodes_[i].setZWRObject(now[i]);
        sentAny_[i] = false;
    }
}

void LayerAudioLevelDS::publishLevels(const float* levels)
{
    if (!levels || deleted())
        return;
    std::shared_ptr<OSCNode> toSend[3];
    {
        std::lock_guard g(lock_);
        for (int i = 0; i < 3; ++i) {
            const float v = levels[i];
            if (!std::isfinite(v) || (sentAny_[i] && lastSent_[i] == v))
                continue;
            toSend[i] = nodes_[i].object();
            if (!toSend[i])
                continue;
            lastSent_[i] = v;
            sentAny_[i] = true;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (!toSend[i])
            continue;
        const QString address = toSend[i]->fullName();
        if (auto msg = OSCMessage::createWithAddress(address)) {
            msg->addFloat(levels[i]);
            toSend[i]->dispatchMessage(msg);
        }
    }
}

void LayerAudioLevelDS::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    std::lock_guard g(lock_);
    for (auto& n : nodes_)
        n = ObjectHolder<OSCNode>();
}
