// Hardware learn of PLNodeReceiver: the receiver adopts the address of the next input of the
// kinds it watches, once, or continuously while the application's hardware-learn mode is on.
#include "control/routing/PLNodeReceiver.h"

#include "control/input/M5DMXManager.h"
#include "control/routing/NodeReceiverIO.h"
#include "control/routing/PLHardwareLearn.h"
#include "platform/foundation/NotificationCenter.h"

const QString PLNodeReceiver::kMIDIDetectNotification = QStringLiteral("PLMIDIDetectNotification");
const QString PLNodeReceiver::kOSCDetectNotification = QStringLiteral("DIZAZDetectNotification");
const QString PLNodeReceiver::kKeyDetectNotification = QStringLiteral("PLKeyDetectNotification");
const QString PLNodeReceiver::kButtonDetectNotification = QStringLiteral("PLButtonDetectNotification");
const QString PLNodeReceiver::kDMXDetectNotification = QStringLiteral("PLDMXDetectedNotification");
const QString PLNodeReceiver::kDetectNodeKey = QStringLiteral("node");

void PLNodeReceiver::_observeDetect(const QString& name, void (PLNodeReceiver::*handler)(const std::shared_ptr<OSCNode>&))
{
    const std::weak_ptr<PLNodeReceiver> weak = weak_from_this();
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        name, nullptr, [weak, handler](const PLNotification& note) {
            const auto self = weak.lock();
            if (!self)
                return;
            ((*self).*handler)(note.userInfo.value(kDetectNodeKey).value<std::shared_ptr<OSCNode>>());
        }));
    std::lock_guard g(detectLock_);
    detectTokens_.push_back(std::move(token));
}

void PLNodeReceiver::_startDetect(std::int32_t state)
{
    if (deleted())
        return;
    stopAllDetects();
    detectState_.store(state);
    detectFlag_.store(true);
    if (state == DetectAll || state == DetectMIDI)
        _observeDetect(kMIDIDetectNotification, &PLNodeReceiver::midiDetectNotification);
    if (state == DetectAll || state == DetectOSC)
        _observeDetect(kOSCDetectNotification, &PLNodeReceiver::oscDetectNotification);
    if (state == DetectAll || state == DetectButton)
        _observeDetect(kButtonDetectNotification, &PLNodeReceiver::buttonDetectNotification);
    if (state == DetectAll || state == DetectKey)
        _observeDetect(kKeyDetectNotification, &PLNodeReceiver::keyDetectNotification);
    if (state == DetectAll || state == DetectDMX)
        _observeDetect(kDMXDetectNotification, &PLNodeReceiver::dmxDetectNotification);
}

void PLNodeReceiver::startAllDetects()
{
    _startDetect(DetectAll);
}

void PLNodeReceiver::startMIDIDetect()
{
    _startDetect(DetectMIDI);
}

void PLNodeReceiver::startOSCDetect()
{
    _startDetect(DetectOSC);
}

void PLNodeReceiver::startKeyDetect()
{
    _startDetect(DetectKey);
}

void PLNodeReceiver::startButtonDetect()
{
    _startDetect(DetectButton);
}

void PLNodeReceiver::startDMXDetect()
{
    if (deleted())
        return;
    _startDetect(DetectDMX);
    if (const auto dmx = NodeReceiverIO::dmxManager())
        dmx->startDMXDetect();
}

void PLNodeReceiver::stopAllDetects()
{
    if (!detectFlag_.load())
        return;
    std::vector<PLObserverToken> tokens;
    {
        std::lock_guard g(detectLock_);
        tokens.swap(detectTokens_);
    }
    // Removal waits for calls running on other threads, so it happens outside every lock.
    tokens.clear();
    detectFlag_.store(false);
}

void PLNodeReceiver::_adoptDetectedNode(const std::shared_ptr<OSCNode>& node, std::int32_t kind)
{
    if (deleted() || !detectFlag_.load() || !node)
        return;
    if (!PLHardwareLearn::hardwareLearnFlag())
        stopAllDetects();
    setSrcString(node->fullName());
    const auto msg = node->lastReceivedMessage();
    QString echoName;
    if (msg && (kind == DetectMIDI || kind == DetectOSC))
        echoName = _defaultEchoNameForMessage(*msg, kind == DetectMIDI ? SrcMIDI : SrcOSC);
    if (!echoName.isEmpty())
        setEchoOutPortName(echoName);
    setEnabled(true);
}

void PLNodeReceiver::midiDetectNotification(const std::shared_ptr<OSCNode>& node)
{
    _adoptDetectedNode(node, DetectMIDI);
}

void PLNodeReceiver::oscDetectNotification(const std::shared_ptr<OSCNode>& node)
{
    _adoptDetectedNode(node, DetectOSC);
}

void PLNodeReceiver::keyDetectNotification(const std::shared_ptr<OSCNode>& node)
{
    _adoptDetectedNode(node, DetectKey);
}

void PLNodeReceiver::buttonDetectNotification(const std::shared_ptr<OSCNode>& node)
{
    _adoptDetectedNode(node, DetectButton);
}

void PLNodeReceiver::dmxDetectNotification(const std::shared_ptr<OSCNode>& node)
{
    _adoptDetectedNode(node, DetectDMX);
}

void PLNodeReceiver::hardwareLearnFlagChanged()
{
    if (inspected() && !detectFlag())
        startAllDetects();
    if (!PLHardwareLearn::hardwareLearnFlag())
        stopAllDetects();
}

void PLNodeReceiver::setInspected(bool inspected)
{
    if (deleted())
        return;
    inspected_.store(inspected);
    if (!inspected)
        stopAllDetects();
    else if (PLHardwareLearn::hardwareLearnFlag())
        startAllDetects();
}
