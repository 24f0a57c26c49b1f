/*
 * Writes integers, floats and colours into the channel levels of a DMX output port. A float or a
 * colour component is scaled to the integer range of the bit depth, an integer is taken as it is;
 * either is split into bytes, high byte first, and the port is then marked as changed. The port is
 * held weakly and found by its index among the manager's dedicated outputs. Set-up notifications
 * drop it before a change and look it up again afterwards. portLock_ guards the port pointer
 * alone.
 */
#include "control/routing/DMXSender.h"

#include "control/input/M5DMXManager.h"
#include "control/routing/RoutingSnapshotValue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/lighting/DMXPort.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kAboutToChange = QStringLiteral("PLDMXSetupAboutToChangeNotification");
const QString kChanged = QStringLiteral("PLDMXSetupChangedNotification");
constexpr qint64 kWidestMax = 16777215;

// Depths 0, 1 and 2 give 1, 2 and 3 bytes. For any other depth the answer is 0, which makes the
// write loops do nothing.
int bytesForBitDepth(qint64 depth)
{
    return depth >= 0 && depth <= 2 ? int(depth) + 1 : 0;
}

// The widest range for a depth that writes nothing, so the owner's range is still kept.
qint64 clampMaxForBitDepth(qint64 depth)
{
    const qint64 m = DMXSender::maxForBitDepth(depth);
    return m ? m : kWidestMax;
}
} // namespace

DMXSender::DMXSender() { generalInit(); }

DMXSender::DMXSender(const std::shared_ptr<M5DMXManager>& manager) : manager_(manager)
{
    generalInit();
}

void DMXSender::generalInit()
{
    auto& center = NotificationCenter::defaultCenter();
    // Registered for every poster, as the manager may not be known yet; the handlers compare the
    // poster themselves. They capture a bare this, so the tokens must be reset before the members
    // go.
    aboutToChangeToken_ = PLObserverToken(center.addObserver(
        kAboutToChange, nullptr, [this](const PLNotification& n) { setupAboutToChange(n.object); }));
    changedToken_ = PLObserverToken(
        center.addObserver(kChanged, nullptr, [this](const PLNotification& n) { setupChanged(n.object); }));
}

DMXSender::~DMXSender()
{
    if (!deleted())
        prepareToBeDeleted();
}

void DMXSender::prepareToBeDeleted()
{
    if (deleted())
        return;
    MIDIOSCDMXSender::prepareToBeDeleted();
    uninspectSelf();
    manager_.drop();
    {
        // The lock is released before the tokens are reset. A handler still running may be waiting
        // for portLock_, and the reset waits for that handler, so holding the lock across both
        // would deadlock.
        std::lock_guard g(portLock_);
        outPort_.reset();
    }
    // Waits for a notification being handled on another thread, which may still use this sender.
    aboutToChangeToken_.reset();
    changedToken_.reset();
}

QString DMXSender::description() const
{
    return QStringLiteral("<DMXSender port %1 channel %2>").arg(portNumber() == kNoPort ? -1 : portNumber()).arg(channel());
}

// ---- conversions

qint64 DMXSender::maxForBitDepth(qint64 depth)
{
    switch (depth) {
    case 0: return 255;
    case 1: return 65535;
    case 2: return 16777215;
    default: return 0;
    }
}

std::optional<qint64> DMXSender::integerForNormalized(double x, qint64 max)
{
    // NaN has no place in the range and would pass through the clamp. For max 255, 0.5 scales to
    // 127.5 and gives 128, and 1.2 gives 255.
    if (std::isnan(x))
        return std::nullopt;
    const double scaled = std::round(x * double(max));   // half away from zero; ±inf clamps below
    return qint64(std::clamp(scaled, 0.0, double(max)));
}

// Lists the components in channel order, on a 0..1 scale for ordinary colours. Alpha mode 1 puts
// alpha in front, mode 2 multiplies red, green and blue by it, and other modes ignore it. An
// invalid colour gives an empty list, and an unknown colour mode gives at most the alpha.
QList<double> DMXSender::colorComponents(const QColor& color, qint64 colorMode, qint64 alphaMode, qint64 rgbwMode)
{
    QList<double> out;
    if (!color.isValid())
        return out;
    float fr, fg, fb, fa;
    color.getRgbF(&fr, &fg, &fb, &fa);
    const double r = fr, g = fg, b = fb, a = fa;
    if (alphaMode == 1)
        out.append(a);
    const double k = alphaMode == 2 ? a : 1.0;
    const double pr = r * k, pg = g * k, pb = b * k;
    switch (colorMode) {
    case 0:
        out.append((pr + pg + pb) / 3.0);
        break;
    case 1:
        out << pr << pg << pb;
        break;
    // Hue, saturation and brightness, with the hue as a fraction of the full circle. Pure blue
    // gives 4 / 6, about 0.667. For (1, 0, 0.5) the hue comes out at about -0.083 and is wrapped
    // to 0.917. A grey has no span, so its hue and saturation are 0.
    case 2: {
        const double hi = std::max({pr, pg, pb});
        const double lo = std::min({pr, pg, pb});
        const double span = hi - lo;
        double h = 0;
        if (span > 0) {
            if (hi == pr)
                h = (pg - pb) / span;
            else if (hi == pg)
                h = 2.0 + (pb - pr) / span;
            else
                h = 4.0 + (pr - pg) / span;
            h /= 6.0;
            if (h < 0)
                h += 1.0;
        }
        out << h << (hi > 0 ? span / hi : 0.0) << hi;
        break;
    }
    // Cyan, magenta, yellow and black: (0.5, 0.25, 0) gives 0, 0.5, 1 and 0.5. Pure black is
    // answered separately, because rest would be 0 and is a divisor.
    case 3: {
        const double black = 1.0 - std::max({pr, pg, pb});
        if (black >= 1.0) {
            out << 0.0 << 0.0 << 0.0 << 1.0;
        } else {
            const double rest = 1.0 - black;
            out << (1.0 - pr - black) / rest << (1.0 - pg - black) / rest << (1.0 - pb - black) / rest << black;
        }
        break;
    }
    case 4: {
        // The smallest component of the colour as given; a NaN component is passed over.
        double m = std::numeric_limits<double>::infinity();
        for (double c : {r, g, b})
            if (!std::isnan(c))
                m = std::min(m, c);
        if (std::isinf(m))
            m = 0;
        // How white is made: mode 2 adds the smallest component and leaves the colours whole, mode
        // 3 keeps white at 0, mode 4 sends alpha as white. Other modes move the shared part into
        // white: (1, 0.5, 0.25) gives 0.75, 0.25, 0 and 0.25.
        switch (rgbwMode) {
        case 2: out << pr << pg << pb << m; break;
        case 3: out << pr << pg << pb << 0.0; break;
        case 4: out << pr << pg << pb << a; break;
        default: out << r - m << g - m << b - m << m; break;   // never multiplied by alpha
        }
        break;
    }
    default:
        break;
    }
    return out;
}

std::optional<std::int32_t> DMXSender::intForValue(double v, double ownValue) const
{
    // Without the scale flag ownValue is used and v and the invert flag play no part. With it, v
    // runs from low to high: for 0 to 255, 0.5 gives 127.5 and so 127, as the fraction is cut off,
    // not rounded. Inverted, 0.25 becomes 0.75 and gives 191. v itself is not clamped, so 2.0
    // gives 510.
    double x = ownValue;
    if (intNormalizeAndScaleFlag()) {
        if (intInvertFlag())
            v = 1.0 - v;
        const double low = lowIntVal(), high = highIntVal();
        x = low + (high - low) * v;
    }
    if (std::isnan(x))
        return std::nullopt;
    // Clamped before the cast, since converting a double outside the integer's range is undefined.
    return std::int32_t(std::clamp(std::trunc(x), double(std::numeric_limits<std::int32_t>::min()),
                                   double(std::numeric_limits<std::int32_t>::max())));
}

// ---- writes

std::shared_ptr<DMXPort> DMXSender::outPort() const
{
    std::lock_guard g(portLock_);
    return outPort_.lock();
}

// The caller gets shared ownership, which keeps the port alive until its write is done.
std::shared_ptr<DMXPort> DMXSender::writablePort() const
{
    if (deleted())
        return nullptr;
    auto p = outPort();
    return p && !p->deleted() ? p : nullptr;
}

// Channels count from 1, the array from 0. With two bytes at channel 10, 1000 (0x03E8) puts 3 on
// channel 10 and 232 on channel 11. Bytes that fall outside the channels are skipped one by one,
// so a wide value at the last channel still writes its high byte.
void DMXSender::writeBytes(DMXPort& port, std::int32_t channel, int bytes, qint64 value)
{
    auto* ch = port.channels();
    for (int i = 0; i < bytes; ++i) {
        const qint64 c = qint64(channel) + i;
        if (c < 1 || c > kChannelCount)
            continue;
        ch[c - 1].store(std::uint8_t((value >> (8 * (bytes - 1 - i))) & 0xFF), std::memory_order_relaxed);
    }
}

// On and off values write nothing to the port.
void DMXSender::sendBOOL(bool, bool) {}

void DMXSender::sendInt(std::int32_t value, bool)
{
    const auto port = writablePort();
    if (!port)
        return;
    // The integer is not scaled to the depth; a negative one is sent as 0.
    writeBytes(*port, channel(), bytesForBitDepth(bitDepth()), std::max<qint64>(value, 0));
    port->setChanged(true);
}

void DMXSender::sendFloat(double value, bool)
{
    const auto port = writablePort();
    if (!port)
        return;
    const qint64 depth = bitDepth();
    // NaN ends the call here, with the channels and the port's changed mark untouched.
    const auto n = integerForNormalized(value, maxForBitDepth(depth));
    if (!n)
        return;
    writeBytes(*port, channel(), bytesForBitDepth(depth), *n);
    port->setChanged(true);
}

void DMXSender::sendColor(const QColor& color, bool)
{
    if (!color.isValid())
        return;
    const auto port = writablePort();
    if (!port)
        return;
    qint64 white = colorRGBWMode();
    // Mode 0 defers to the application-wide preference. Unless that is 2, 3 or 4, mode 1 is used,
    // which moves the shared part into white.
    if (white == 0) {
        const qint64 d = UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("rgbwMode"));
        white = d >= 2 && d <= 4 ? d : 1;
    }
    const qint64 depth = bitDepth();
    const qint64 max = maxForBitDepth(depth);
    const int bytes = bytesForBitDepth(depth);
    qint64 at = channel();
    if (bytes > 0) {
        for (double component : colorComponents(color, colorMode(), colorAlphaMode(), white)) {
            // Unlike writeBytes, a component that does not fit whole is not begun. With two bytes
            // from channel kChannelCount - 2, the first component is written and the second stops
            // the loop.
            if (at + bytes - 1 > kChannelCount)
                break;
            if (const auto n = integerForNormalized(component, max))
                writeBytes(*port, std::int32_t(at), bytes, *n);
            // Advances even when a NaN component was not written, so the later components keep
            // their own channels.
            at += bytes;
        }
    }
    port->setChanged(true);
}

// ---- output

void DMXSender::switchToOutPortAtIndex(qint64 index)
{
    if (deleted())
        return;
    {
        std::lock_guard g(portLock_);
        // The old port goes first, so an index that finds nothing leaves the sender without a
        // port. portNumber_ then keeps its earlier value, and a later refreshOutPort() looks for
        // that one again.
        outPort_.reset();
    }
    std::shared_ptr<DMXPort> port;
    if (const auto m = manager(); m && index >= 0 && index < m->dedicatedOutputs().lockCount())
        port = m->dedicatedOutputs().lockObjectAtIndex(index);
    if (port) {
        std::lock_guard g(portLock_);
        outPort_ = port;
        portNumber_.store(index);
    }
    changed();
}

void DMXSender::refreshOutPort()
{
    if (deleted())
        return;
    const qint64 index = portNumber();
    if (index != kNoPort) {
        if (const auto m = manager()) {
            // The manager is asked before portLock_ is taken. If it has no output at this index,
            // outPort_ stays as it was.
            if (auto port = m->dedicatedOutputs().lockObjectAtIndex(index)) {
                std::lock_guard g(portLock_);
                outPort_ = port;
            }
        }
    }
    changed();
}

void DMXSender::setupAboutToChange(const void* poster)
{
    if (deleted() || !manager_.isPoster(poster))
        return;
    std::lock_guard g(portLock_);
    // Only the pointer is dropped. portNumber_ stays, so that setupChanged() can look for the same
    // index in the new set-up.
    outPort_.reset();
}

void DMXSender::setupChanged(const void* poster)
{
    if (manager_.isPoster(poster))
        refreshOutPort();
}

std::shared_ptr<M5DMXManager> DMXSender::manager()
{
    // The first use makes and starts the application's manager.
    return manager_.get(deleted(), [] { return M5DMXManager::mainManager(); });
}

// ---- settings

void DMXSender::setChannel(std::int32_t channel)
{
    // A channel out of range is ignored, not moved to the nearest valid one.
    if (channel >= 1 && channel <= kChannelCount)
        storeSetting(channel_, channel);
}

void DMXSender::setLowIntVal(std::int32_t v)
{
    // The limit is that of the present depth, so set the depth first: at depth 0 a value of 1000
    // is stored as 255.
    storeSetting(lowIntVal_, std::int32_t(std::clamp<qint64>(v, 0, clampMaxForBitDepth(bitDepth()))));
}

void DMXSender::setHighIntVal(std::int32_t v)
{
    storeSetting(highIntVal_, std::int32_t(std::clamp<qint64>(v, 0, clampMaxForBitDepth(bitDepth()))));
}

void DMXSender::setIntInvertFlag(bool flag) { storeSetting(intInvertFlag_, flag); }
void DMXSender::setIntNormalizeAndScaleFlag(bool flag) { storeSetting(intNormalizeAndScaleFlag_, flag); }
void DMXSender::setColorMode(qint64 mode) { storeSetting(colorMode_, mode); }
void DMXSender::setColorAlphaMode(qint64 mode) { storeSetting(colorAlphaMode_, mode); }

void DMXSender::setBitDepth(qint64 depth)
{
    if (deleted() || depth == bitDepth())
        return;
    // A known depth also resets the top of the integer range: going from depth 0 to 1 makes it
    // 65535. A custom high value therefore has to be set after the depth. The early return above
    // keeps it when the depth does not change.
    if (const qint64 m = maxForBitDepth(depth))
        highIntVal_.store(std::int32_t(m));
    bitDepth_.store(depth);
    changed();
}

void DMXSender::setColorRGBWMode(qint64 mode) { storeSetting(colorRGBWMode_, mode); }

// ---- snapshots

QVariantMap DMXSender::createSnapshot() const
{
    QVariantMap s = MIDIOSCDMXSender::createSnapshot();
    const qint64 port = portNumber();
    s.insert(QStringLiteral("channel"), qint64(channel()));
    // The internal "no port" marker is saved as -1; loading turns any negative number back into
    // the marker.
    s.insert(QStringLiteral("portNumber"), port == kNoPort ? qint64(-1) : port);
    s.insert(QStringLiteral("bitDepth"), bitDepth());
    s.insert(QStringLiteral("lowIntVal"), qint64(lowIntVal()));
    s.insert(QStringLiteral("highIntVal"), qint64(highIntVal()));
    s.insert(QStringLiteral("intInvertFlag"), intInvertFlag());
    s.insert(QStringLiteral("intNormalizeAndScaleFlag"), intNormalizeAndScaleFlag());
    s.insert(QStringLiteral("colorMode"), colorMode());
    s.insert(QStringLiteral("colorAlphaMode"), colorAlphaMode());
    s.insert(QStringLiteral("colorRGBWMode"), colorRGBWMode());
    return s;
}

void DMXSender::loadSnapshot(const QVariantMap& s)
{
    if (deleted())
        return;
    // The settings below are stored straight into their fields. Going through setBitDepth() would
    // overwrite highIntVal_, which may be absent from the snapshot. A key that yields no value
    // leaves its setting as it was.
    MIDIOSCDMXSender::loadSnapshot(s);
    if (const auto v = PLSnapshotValue::integer(s.value(QStringLiteral("channel")), 1, kChannelCount))
        channel_.store(std::int32_t(*v));
    if (const auto v = PLSnapshotValue::integer(s.value(QStringLiteral("portNumber")))) {
        // A stored "no port" drops the port in use, so that what is saved next says the same.
        portNumber_.store(*v < 0 ? kNoPort : *v);
        if (*v < 0) {
            std::lock_guard g(portLock_);
            outPort_.reset();
        }
    }
    if (const auto v = PLSnapshotValue::integer(s.value(QStringLiteral("bitDepth"))))
        bitDepth_.store(*v);
    if (const auto v = RoutingSnapshotValue::int32(s.value(QStringLiteral("lowIntVal"))))
        lowIntVal_.store(*v);
    if (const auto v = RoutingSnapshotValue::int32(s.value(QStringLiteral("highIntVal"))))
        highIntVal_.store(*v);
    if (const auto v = PLSnapshotValue::boolean(s.value(QStringLiteral("intInvertFlag"))))
        intInvertFlag_.store(*v);
    if (const auto v = PLSnapshotValue::boolean(s.value(QStringLiteral("intNormalizeAndScaleFlag"))))
        intNormalizeAndScaleFlag_.store(*v);
    if (const auto v = PLSnapshotValue::integer(s.value(QStringLiteral("colorMode"))))
        colorMode_.store(*v);
    if (const auto v = PLSnapshotValue::integer(s.value(QStringLiteral("colorAlphaMode"))))
        colorAlphaMode_.store(*v);
    if (const auto v = PLSnapshotValue::integer(s.value(QStringLiteral("colorRGBWMode"))))
        colorRGBWMode_.store(*v);
    // Comes last, as it needs the loaded port number; its changed() also covers the fields stored
    // above.
    refreshOutPort();
}
