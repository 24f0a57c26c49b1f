/*
 * Sends bool, int, float, string, colour and momentary values as OSC messages to one output port.
 * A typed send checks canSend, lets letOut drop repeats, and has deliver build the message and
 * hand it to the port. The port is held weakly and found again from its stored label or address
 * whenever a port notification arrives or a snapshot is loaded. outPortLock_ guards the port, its
 * identification and the message address; lastSentLock_ guards the last sent values and their
 * flags. Neither lock is taken here while the other is held.
 */
#include "control/routing/OSCSender.h"

#include "control/input/M5OSCManager.h"
#include "control/input/M5OSCOutPort.h"
#include "control/routing/RoutingSnapshotValue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/osc/OSCManager.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCOutPort.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
std::optional<std::int32_t> truncatedInt32(double x)
{
    if (std::isnan(x))
        return std::nullopt;
    x = std::trunc(x);
    return std::int32_t(std::clamp(x, double(std::numeric_limits<std::int32_t>::min()),
                                   double(std::numeric_limits<std::int32_t>::max())));
}

// Whether a value goes out: a forced one, one that differs from the last sent, or the first after
// the should-send flag was set. One that goes out becomes the last sent. Under lastSentLock_.
template <class T>
bool letOut(T& lastSent, bool& shouldSend, const T& value, bool differs, bool force)
{
    if (force || differs)
        shouldSend = true;
    // With 5 as the last sent value, another 5 stops here. If the flag was set in between, that 5
    // goes out and clears the flag, so a third one stops again.
    if (!shouldSend)
        return false;
    lastSent = value;
    shouldSend = false;
    return true;
}
} // namespace

OSCSender::OSCSender() { generalInit(); }

OSCSender::OSCSender(const std::shared_ptr<OSCManager>& manager) : manager_(manager)
{
    generalInit();
}

void OSCSender::generalInit()
{
    auto& center = NotificationCenter::defaultCenter();
    // The handlers capture this sender, so their tokens must be reset before it goes away;
    // prepareToBeDeleted does that.
    const auto refresh = [this](const PLNotification&) { refreshOutPort(); };
    outPortsChangedToken_ = PLObserverToken(center.addObserver(QStringLiteral("OSCOutPortsChangedNotification"), nullptr, refresh));
    inPortsChangedToken_ = PLObserverToken(center.addObserver(QStringLiteral("OSCInPortsChangedNotification"), nullptr, refresh));
    outPortDeletionToken_ = PLObserverToken(center.addObserver(DIZAZOutPortDeletionNotification, nullptr, refresh));
    refreshOutPort();
}

OSCSender::~OSCSender()
{
    // Teardown has to start in this destructor, since a virtual call made from the base destructor
    // would no longer reach this class's override.
    if (!deleted())
        prepareToBeDeleted();
}

void OSCSender::prepareToBeDeleted()
{
    if (deleted())
        return;
    MIDIOSCDMXSender::prepareToBeDeleted();
    uninspectSelf();
    manager_.drop();
    {
        // The lock is held for this block only. Resetting the tokens below waits for a running
        // handler, and that handler may be in refreshOutPort waiting for this same lock, so
        // holding it any longer would deadlock.
        std::unique_lock g(outPortLock_);
        outPort_.reset();
    }
    // Waits for a notification being handled on another thread, which may still use this sender.
    outPortsChangedToken_.reset();
    inPortsChangedToken_.reset();
    outPortDeletionToken_.reset();
}

QString OSCSender::description() const
{
    return QStringLiteral("<OSCSender %1 -> %2>").arg(msgAddress(), outputLabel());
}

std::shared_ptr<OSCManager> OSCSender::manager()
{
    // The first use makes the application's manager.
    return manager_.get(deleted(), [] { return M5OSCManager::mainManager(); });
}

// ---- sends

bool OSCSender::canSend() const
{
    if (deleted())
        return false;
    // The typed sends ask this before letOut, so a value that comes while there is no port or
    // address is not recorded as sent. The same value can then still go out once a port is found.
    std::shared_lock g(outPortLock_);
    return !msgAddress_.isNull() && !outPort_.expired();
}

void OSCSender::deliver(const std::function<void(OSCMessage&)>& fill)
{
    // The lock is exclusive although nothing is changed here: messages from several threads are
    // filled and handed over one at a time, and the port cannot be switched midway. Port and
    // address are tested again because canSend released the lock in between. The fill function
    // must not call anything on this sender that takes outPortLock_.
    std::unique_lock g(outPortLock_);
    const auto port = outPort_.lock();
    if (!port || port->deleted() || msgAddress_.isNull())
        return;
    const auto msg = OSCMessage::createWithAddress(msgAddress_);
    if (!msg)
        return;
    fill(*msg);
    port->sendThisMessage(msg);
}

void OSCSender::sendBOOL(bool value, bool force)
{
    if (!canSend())
        return;
    {
        // The block ends before deliver is called, so lastSentLock_ is not held while the port is
        // working.
        std::lock_guard g(lastSentLock_);
        if (!letOut(lastSentBoolVal_, shouldSendBoolVal_, value, value != lastSentBoolVal_, force))
            return;
    }
    deliver([value](OSCMessage& m) { m.addBOOL(value); });
}

void OSCSender::sendInt(std::int32_t value, bool force)
{
    if (!canSend())
        return;
    {
        std::lock_guard g(lastSentLock_);
        if (!letOut(lastSentIntVal_, shouldSendIntVal_, value, value != lastSentIntVal_, force))
            return;
    }
    const bool wide = sendAsLongLong();
    deliver([value, wide](OSCMessage& m) {
        // The value is 32-bit in either case; the flag only selects the argument type of the
        // message.
        if (wide)
            m.addLongLong(value);
        else
            m.addInt(value);
    });
}

void OSCSender::sendFloat(double value, bool force)
{
    if (!canSend())
        return;
    // A failed evaluation, or one that gives no finite number, leaves the value as it was.
    const double x = expression_.evaluate(value).value_or(value);
    // Besides having no use as output, NaN differs from itself, so it would pass the repeat test
    // in letOut every time.
    if (!std::isfinite(x))
        return;
    {
        std::lock_guard g(lastSentLock_);
        // The comparison uses the result of the expression, not the input: two different inputs
        // that evaluate to the same number are sent once.
        if (!letOut(lastSentFloatVal_, shouldSendFloatVal_, x, x != lastSentFloatVal_, force))
            return;
    }
    const bool wide = sendAsDouble();
    deliver([x, wide](OSCMessage& m) {
        // The double is limited to the float range first, as converting a value beyond it is
        // undefined; 1e300 goes out as the largest float. Repeats were judged in double precision,
        // so two values that round to the same float both go out.
        if (wide)
            m.addDouble(x);
        else
            m.addFloat(float(std::clamp(x, double(-std::numeric_limits<float>::max()),
                                        double(std::numeric_limits<float>::max()))));
    });
}

void OSCSender::sendString(const QString& value, bool force)
{
    if (value.isNull() || !canSend())
        return;
    {
        std::lock_guard g(lastSentLock_);
        // A null last string means that none was sent yet. It needs its own test because Qt
        // compares a null string equal to an empty one, and a first empty string would otherwise
        // be taken for a repeat.
        const bool differs = lastSentStringVal_.isNull() || value != lastSentStringVal_;
        if (!letOut(lastSentStringVal_, shouldSendStringVal_, value, differs, force))
            return;
    }
    deliver([&value](OSCMessage& m) { m.addString(value); });
}

void OSCSender::sendColor(const QColor& value, bool force)
{
    if (!value.isValid() || !canSend())
        return;
    {
        std::lock_guard g(lastSentLock_);
        // An invalid colour as the last sent value means that none was sent yet; the check on
        // entry keeps invalid colours from being stored here.
        const bool differs = !lastSentColorVal_.isValid() || value != lastSentColorVal_;
        if (!letOut(lastSentColorVal_, shouldSendColorVal_, value, differs, force))
            return;
    }
    deliver([&value](OSCMessage& m) { m.addColor(value); });
}

void OSCSender::sendMomentary()
{
    if (!canSend())
        return;
    // There is no repeat test, so each call sends. Type 0 carries a nil argument, type 1 an
    // infinity argument, and any other type leaves the message without arguments.
    const qint64 type = momentarySenderType();
    deliver([type](OSCMessage& m) {
        if (type == 0)
            m.addValue(OSCValue::createWithNil());
        else if (type == 1)
            m.addValue(OSCValue::createWithInfinity());
    });
}

// ---- owners' conversions

std::optional<bool> OSCSender::boolForValue(double v) const
{
    if (std::isnan(v))
        return std::nullopt;
    // The comparison is strict, and the inequality acts as an exclusive or with the invert flag.
    // With a threshold of 0.5, 0.5 gives false and 0.6 gives true; inverted, they give true and
    // false.
    return (v > boolThreshVal()) != boolInvertFlag();
}

std::optional<std::int32_t> OSCSender::intForValue(double v) const
{
    if (std::isnan(v))
        return std::nullopt;
    if (intInvertFlag())
        v = 1.0 - v;
    // The bounds are taken as doubles so that high - low cannot overflow 32 bits. With 0..127, 0.5
    // gives 63.5 and so 63; inverted, 0.25 becomes 0.75, 95.25 and so 95. The input is not
    // clamped, so 2 gives 254.
    const double low = lowIntVal(), high = highIntVal();
    return truncatedInt32(low + (high - low) * v);
}

std::optional<double> OSCSender::floatForValue(double v, double rangeMin, double rangeMax) const
{
    if (floatInvertFlag())
        v = 1.0 - v;
    // With the normalize flag the range is ignored and the value goes out as it is, after any
    // inversion. Otherwise, with a range of -12..12, 0.25 gives -6, or 6 when inverted.
    const double x = normalizeFlag() ? v : rangeMin + (rangeMax - rangeMin) * v;
    if (!std::isfinite(x))
        return std::nullopt;
    return x;
}

// ---- output

std::shared_ptr<OSCOutPort> OSCSender::outPort() const
{
    std::shared_lock g(outPortLock_);
    return outPort_.lock();
}

// The stored label, not a question to the port: it still answers when the port itself is gone, as
// do the address and port number below.
QString OSCSender::outputLabel() const
{
    std::shared_lock g(outPortLock_);
    return outputLabel_;
}

QString OSCSender::outputIPAddress() const
{
    std::shared_lock g(outPortLock_);
    return outputIPAddress_;
}

std::uint16_t OSCSender::outputPort() const
{
    std::shared_lock g(outPortLock_);
    return outputPort_;
}

void OSCSender::letNextValuesOut()
{
    // Lets the next value of these types pass letOut even if it equals the last one. After a
    // switch, the new port has not received that value yet: if 64 was the last int, another 64 is
    // sent once more.
    std::lock_guard g(lastSentLock_);
    shouldSendBoolVal_ = true;
    shouldSendIntVal_ = true;
    shouldSendFloatVal_ = true;
}

void OSCSender::switchToOutPortAtIndex(qint64 index)
{
    if (deleted())
        return;
    // A negative index, or one that yields no port, leaves this null and so disconnects the
    // sender.
    OSCOutPort::Ptr port;
    if (const auto m = manager(); m && index >= 0)
        port = m->outPortArray().lockObjectAtIndex(index);
    // The port's identification is read before our lock is taken: the port has locks of its own.
    const QString label = port ? port->portLabel() : QString();
    const QString address = port ? port->addressString() : QString();
    const std::uint16_t udpPort = port ? port->port() : 0;
    {
        std::unique_lock g(outPortLock_);
        outPort_ = port;
        // Without a port the earlier identification is kept, and refreshOutPort will search by it
        // on the next notification.
        if (port) {
            outputLabel_ = label;
            outputIPAddress_ = address;
            outputPort_ = udpPort;
        }
    }
    if (port)
        letNextValuesOut();
    changed();
}

void OSCSender::refreshOutPort()
{
    if (deleted())
        return;
    QString label, address;
    std::uint16_t udpPort;
    {
        // The old port is dropped and the identification copied under the lock, then the search
        // runs without it, because the manager and the ports are called there. Until a port is
        // found, canSend answers false and values are not recorded as sent.
        std::unique_lock g(outPortLock_);
        outPort_.reset();
        label = outputLabel_;
        address = outputIPAddress_;
        udpPort = outputPort_;
    }
    OSCOutPort::Ptr port;
    // The label is tried first; the address is used only when the label is empty or finds nothing,
    // and only together with a port number other than 0.
    if (!label.isEmpty() || (!address.isEmpty() && udpPort != 0)) {
        if (const auto m = manager()) {
            if (!label.isEmpty())
                port = m->findOutputWithLabel(label);
            if (!port && !address.isEmpty() && udpPort != 0)
                port = m->findOutputWithAddress(address, udpPort);
        }
    }
    // The identification is rewritten from the port that was found, so a port matched by address
    // also updates a stale label. When nothing is found the stored one stays, and a port that
    // returns later can still be matched.
    if (port) {
        label = port->portLabel();
        address = port->addressString();
        udpPort = port->port();
        std::unique_lock g(outPortLock_);
        outPort_ = port;
        outputLabel_ = label;
        outputIPAddress_ = address;
        outputPort_ = udpPort;
    }
    changed();
}

void OSCSender::senderTypeChanged()
{
    refreshInspectorIfInspected();
    letNextValuesOut();
}

// ---- settings

QString OSCSender::msgAddress() const
{
    std::shared_lock g(outPortLock_);
    return msgAddress_;
}

void OSCSender::setMsgAddress(const QString& address)
{
    if (deleted())
        return;
    {
        std::unique_lock g(outPortLock_);
        msgAddress_ = address;
    }
    changed();
}

void OSCSender::setBoolThreshVal(double v) { storeSetting(boolThreshVal_, v); }
void OSCSender::setBoolInvertFlag(bool flag) { storeSetting(boolInvertFlag_, flag); }
void OSCSender::setLowIntVal(std::int32_t v) { storeSetting(lowIntVal_, v); }
void OSCSender::setHighIntVal(std::int32_t v) { storeSetting(highIntVal_, v); }
void OSCSender::setIntInvertFlag(bool flag) { storeSetting(intInvertFlag_, flag); }
void OSCSender::setNormalizeFlag(bool flag) { storeSetting(normalizeFlag_, flag); }
void OSCSender::setFloatInvertFlag(bool flag) { storeSetting(floatInvertFlag_, flag); }
void OSCSender::setSendAsDouble(bool flag) { storeSetting(sendAsDouble_, flag); }
void OSCSender::setSendAsLongLong(bool flag) { storeSetting(sendAsLongLong_, flag); }
void OSCSender::setMomentarySenderType(qint64 type) { storeSetting(momentarySenderType_, type); }

void OSCSender::setExprFlag(bool flag)
{
    if (deleted())
        return;
    expression_.setFlag(flag);
    changed();
}

void OSCSender::setExprString(const QString& text)
{
    if (!deleted() && expression_.setString(text))
        changed();
}

// ---- snapshots

QVariantMap OSCSender::createSnapshot() const
{
    QVariantMap s = MIDIOSCDMXSender::createSnapshot();
    {
        std::shared_lock g(outPortLock_);
        // Unset strings and a port number of 0 are left out, and loadSnapshot keeps its current
        // value for a missing key.
        if (!outputLabel_.isNull())
            s.insert(QStringLiteral("outputLabel"), outputLabel_);
        if (!outputIPAddress_.isNull())
            s.insert(QStringLiteral("outputIPAddress"), outputIPAddress_);
        if (outputPort_ != 0)
            s.insert(QStringLiteral("outputPort"), qint64(outputPort_));
        if (!msgAddress_.isNull())
            s.insert(QStringLiteral("msgAddress"), msgAddress_);
    }
    // The threshold is rounded to float precision before it is stored: 0.1 is written as about
    // 0.1000000015.
    s.insert(QStringLiteral("boolThreshVal"), double(float(boolThreshVal())));
    s.insert(QStringLiteral("boolInvertFlag"), boolInvertFlag());
    s.insert(QStringLiteral("lowIntVal"), qint64(lowIntVal()));
    s.insert(QStringLiteral("highIntVal"), qint64(highIntVal()));
    s.insert(QStringLiteral("intInvertFlag"), intInvertFlag());
    s.insert(QStringLiteral("normalizeFlag"), normalizeFlag());
    s.insert(QStringLiteral("floatInvertFlag"), floatInvertFlag());
    s.insert(QStringLiteral("momentarySenderType"), momentarySenderType());
    // Written only when set; loadSnapshot reads a missing key as false.
    if (sendAsDouble())
        s.insert(QStringLiteral("sendAsDouble"), true);
    if (sendAsLongLong())
        s.insert(QStringLiteral("sendAsLongLong"), true);
    expression_.addToSnapshot(s);
    return s;
}

void OSCSender::loadSnapshot(const QVariantMap& s)
{
    if (deleted())
        return;
    MIDIOSCDMXSender::loadSnapshot(s);
    // The expression is replaced in any case: a snapshot without these keys turns it off and
    // empties its text.
    setExprFlag(RoutingSnapshotValue::boolean(s.value(ValExpressionSetting::kFlagKey), false));
    setExprString(PLSnapshotValue::string(s.value(ValExpressionSetting::kStringKey)).value_or(QString()));
    const auto int32 = [&s](const char* key) { return RoutingSnapshotValue::int32(s.value(QLatin1String(key))); };
    const auto flag = [&s](const char* key) { return PLSnapshotValue::boolean(s.value(QLatin1String(key))); };
    {
        // Members are written directly, since setMsgAddress would wait for this same lock. Some
        // settings keep their current value when their key is missing or unreadable, while the int
        // and float invert flags, the momentary type and the two width flags fall back to false or
        // 0.
        std::unique_lock g(outPortLock_);
        if (const auto v = PLSnapshotValue::string(s.value(QStringLiteral("outputLabel"))))
            outputLabel_ = *v;
        if (const auto v = PLSnapshotValue::string(s.value(QStringLiteral("outputIPAddress"))))
            outputIPAddress_ = *v;
        // The limits are those of an unsigned 16-bit port number, which the cast below relies on.
        if (const auto v = PLSnapshotValue::integer(s.value(QStringLiteral("outputPort")), 0, 65535))
            outputPort_ = std::uint16_t(*v);
        if (const auto v = PLSnapshotValue::string(s.value(QStringLiteral("msgAddress"))))
            msgAddress_ = *v;
        if (const auto v = PLSnapshotValue::number(s.value(QStringLiteral("boolThreshVal"))))
            boolThreshVal_.store(*v);
        if (const auto v = flag("boolInvertFlag"))
            boolInvertFlag_.store(*v);
        if (const auto v = int32("lowIntVal"))
            lowIntVal_.store(*v);
        if (const auto v = int32("highIntVal"))
            highIntVal_.store(*v);
        intInvertFlag_.store(flag("intInvertFlag").value_or(false));
        if (const auto v = flag("normalizeFlag"))
            normalizeFlag_.store(*v);
        floatInvertFlag_.store(flag("floatInvertFlag").value_or(false));
        momentarySenderType_.store(PLSnapshotValue::integer(s.value(QStringLiteral("momentarySenderType"))).value_or(0));
        sendAsDouble_.store(flag("sendAsDouble").value_or(false));
        sendAsLongLong_.store(flag("sendAsLongLong").value_or(false));
    }
    // Both calls come after the block because refreshOutPort takes outPortLock_ itself. It looks
    // up the port for the identification just loaded, and the flags let the first values reach it
    // even if they equal the last ones sent.
    letNextValuesOut();
    refreshOutPort();
}
