/*
 * Turns callbacks from the Wii Remote kit into float messages on OSC nodes and keeps the status,
 * battery, options and LED state that go with them. A detect click starts discovery and opens a
 * HID manager; a found device becomes remote_, and its events are split by type, scaled and sent
 * through _send to nodes looked up in leaves_. Preset notifications pause the event flow. Main and
 * the kit thread share the state under mutex_, which is not recursive, so methods copy what they
 * need under the lock and call the host, the kit and the address space after releasing it.
 */
#include "plugins/wiimote/models/WiiMoteEngine.h"

#include "control/routing/PLNodeReceiver.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

const QString kLED = QStringLiteral("LED");
const QString kWiiOptions = QStringLiteral("wiiOptions");
const QString kChukOptions = QStringLiteral("chukOptions");
// Indexed like the offset, clip and invert arrays, and like the result of WMOrientationAngles; the
// order has to stay the same in all of them.
const char* const kAxisNames[3] = {"pitch", "roll", "yaw"};
// Degrees per radian as the orientation has always been scaled (not exactly 180/π).
constexpr double kRadiansPerDegree = 0.01745316111111111;

// Builds the saved option key, such as "rollLow" for axis 1 and field "Low"; changing either part
// would orphan the options in existing snapshots.
QString axisKey(int axis, const char* field)
{
    return QString::fromLatin1(kAxisNames[axis]) + QLatin1String(field);
}

// Arctangent in degrees for a ratio that may come from a division by zero. An infinite ratio gives
// about 90 or -90, and 0/0, which is NaN, counts as 0 so that no NaN reaches the nodes.
double angleOf(double q)
{
    if (std::isnan(q))
        q = 0;
    const double r = std::atan(q);
    return std::isnan(r) ? 0 : r / kRadiansPerDegree;
}

// One button: the bit the kit reports and its node path below "/<plugin>/". The tables serve both
// node creation and event lookup, so a path edited here changes in both places together.
struct ButtonRow {
    uint32_t bit;
    const char* leaf;
};

// Not every bit has a row: 32 and 64 are absent here, as is 256 in the Classic table. An event
// with such a bit finds no leaf and is dropped.
constexpr ButtonRow kRemoteButtons[] = {
    {1, "WiiMote/Button/2"},       {2, "WiiMote/Button/1"},       {4, "WiiMote/Button/B"},
    {8, "WiiMote/Button/A"},       {16, "WiiMote/Button/Minus"},  {128, "WiiMote/Button/Home"},
    {256, "WiiMote/Button/Left"},  {512, "WiiMote/Button/Right"}, {1024, "WiiMote/Button/Down"},
    {2048, "WiiMote/Button/Up"},   {4096, "WiiMote/Button/Plus"},
};
constexpr ButtonRow kNunchukButtons[] = {{1, "Nunchuk/Button/Z"}, {2, "Nunchuk/Button/C"}};
constexpr ButtonRow kClassicButtons[] = {
    {1, "Classic/Button/Up"},     {2, "Classic/Button/Left"},   {4, "Classic/Button/ZR"},
    {8, "Classic/Button/X"},      {16, "Classic/Button/A"},     {32, "Classic/Button/Y"},
    {64, "Classic/Button/B"},     {128, "Classic/Button/ZL"},   {512, "Classic/Button/R"},
    {1024, "Classic/Button/Plus"}, {2048, "Classic/Button/Home"}, {4096, "Classic/Button/Minus"},
    {8192, "Classic/Button/L"},   {16384, "Classic/Button/Down"}, {32768, "Classic/Button/Right"},
};

// Matches the whole value, not a mask: 3 finds nothing although rows 1 and 2 exist, so an event
// has to carry a single bit. Returns null when no row fits.
template <size_t N>
const char* leafForBit(const ButtonRow (&rows)[N], uint32_t bit)
{
    for (const ButtonRow& r : rows)
        if (r.bit == bit)
            return r.leaf;
    return nullptr;
}

template <size_t N>
QStringList leavesOf(const ButtonRow (&rows)[N])
{
    QStringList l;
    for (const ButtonRow& r : rows)
        l << QString::fromLatin1(r.leaf);
    return l;
}

const char* const kRemoteAccel[3] = {"WiiMote/Accel/X", "WiiMote/Accel/Y", "WiiMote/Accel/Z"};
// Pitch, roll, yaw, the order in which WMOrientationAngles returns its angles; accelerationChanged
// pairs the two by index.
const char* const kRemoteOrientation[3] = {"WiiMote/Orientation/Pitch", "WiiMote/Orientation/Roll", "WiiMote/Orientation/Yaw"};
const char* const kChukAccel[3] = {"Nunchuk/Accel/X", "Nunchuk/Accel/Y", "Nunchuk/Accel/Z"};
const char* const kChukOrientation[3] = {"Nunchuk/Orientation/Pitch", "Nunchuk/Orientation/Roll", "Nunchuk/Orientation/Yaw"};

} // namespace

// ---------------------------------------------------------------- options and orientation

QVariantMap WMOrientationOptions::toDict() const
{
    QVariantMap d;
    for (int a = 0; a < 3; ++a) {
        // The narrowing to float shows after a round trip: an offset of 0.1 comes back as about
        // 0.1000000015.
        d.insert(axisKey(a, "Off"), float(offset[a]));
        d.insert(axisKey(a, "Low"), float(clipLow[a]));
        d.insert(axisKey(a, "High"), float(clipHigh[a]));
        d.insert(axisKey(a, "Invert"), invert[a]);
    }
    return d;
}

void WMOrientationOptions::loadDict(const QVariantMap& d)
{
    // Writes only when the value converts to a number, so unreadable text leaves the option as it
    // was. Ranges are not checked here; WMNormaliseAngle copes with a reversed or empty clip
    // range.
    const auto number = [&d](const QString& key, double& into) {
        if (const auto it = d.constFind(key); it != d.cend()) {
            bool ok = false;
            const double v = it->toDouble(&ok);
            if (ok)
                into = v;
        }
    };
    for (int a = 0; a < 3; ++a) {
        number(axisKey(a, "Off"), offset[a]);
        number(axisKey(a, "Low"), clipLow[a]);
        number(axisKey(a, "High"), clipHigh[a]);
        if (const auto it = d.constFind(axisKey(a, "Invert")); it != d.cend())
            invert[a] = it->toBool();
    }
}

// Each angle is the arctangent of a ratio of two axes, with the signs choosing the part of the
// turn, so that results cover 0 to 360 rather than 180 degrees. For (0.5, 0.5, 1) the centred
// reading is (0, 0, 1): z/y is infinite, giving pitch 180 - 90 = 90; x/y is 0/0, giving yaw 180;
// z/x is infinite, giving roll 90 - 90 = 0.
std::array<double, 3> WMOrientationAngles(double x, double y, double z)
{
    // Moves each reading from 0..1 to -1..1, so that 0.5 becomes 0 and the sign tells the
    // direction.
    x = 2 * (x - 0.5);
    y = 2 * (y - 0.5);
    z = 2 * (z - 0.5);
    double t = angleOf(z / y);
    const double pitch = y >= 0 ? 180 - t : (z >= 0 ? -t : 360 - t);
    t = angleOf(x / y);
    const double yaw = y >= 0 ? 180 - t : (x >= 0 ? -t : 360 - t);
    t = angleOf(z / x);
    const double roll = x >= 0 ? 90 - t : 270 - t;
    return {pitch, roll, yaw};
}

// Example: 270 degrees with offset 0.5 is 0.75 + 0.5 = 1.25, wrapped to 0.25; inverted it is 0.75;
// clipped to 0.5..1 it becomes (0.75 - 0.5) / 0.5 = 0.5. The offset is added before the inversion,
// so inverting also reverses the direction in which the offset acts.
double WMNormaliseAngle(double degrees, double offset, bool invert, double low, double high)
{
    // Exactly 1 is not wrapped, and a sum below 0 is not wrapped either; the clamp raises it to
    // the low limit unless inversion has moved it first.
    double a = degrees / 360 + offset;
    if (a > 1)
        a -= 1;
    if (invert)
        a = 1 - a;
    // An empty or reversed clip range has nothing to stretch over.
    if (!(high > low) || !std::isfinite(a))
        return 0;
    // std::clamp requires low not to exceed high, and the division needs a range above zero; the
    // check before this line guarantees both, and it also catches NaN limits.
    return (std::clamp(a, low, high) - low) / (high - low);
}

// Stores a value and returns the mean of those held. Until five have arrived it divides by the
// actual count, so 0.2 followed by 0.4 gives 0.3 rather than a value pulled down by empty slots.
float WiiMoteEngine::History::push(float v)
{
    if (count == int(values.size())) {
        // When full, everything moves one place down, which drops the oldest value and keeps the
        // order oldest first.
        std::move(values.begin() + 1, values.end(), values.begin());
        values.back() = v;
    } else {
        values[count++] = v;
    }
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += values[i];
    return float(sum / count);
}

// ---------------------------------------------------------------- life

WiiMoteEngine::Ptr WiiMoteEngine::create(const QString& pluginName)
{
    // The constructor is private, so std::make_shared cannot reach it. The second step has to wait
    // until the shared pointer exists, because weak_from_this yields an empty pointer before that.
    Ptr e(new WiiMoteEngine(pluginName));
    e->_finishCreation();
    return e;
}

WiiMoteEngine::WiiMoteEngine(const QString& pluginName) : pluginName_(pluginName) {}

WiiMoteEngine::~WiiMoteEngine()
{
    if (!deleted())
        prepareToBeDeleted();
}

void WiiMoteEngine::_finishCreation()
{
    // The observers hold the engine weakly; a strong capture would form a cycle through
    // observers_, and the engine would never be destroyed.
    const std::weak_ptr<WiiMoteEngine> weak = weak_from_this();
    auto& center = NotificationCenter::defaultCenter();
    observers_.emplace_back(center.addObserver(QStringLiteral("PresetStartNotification"), nullptr, [weak](const PLNotification&) {
        if (const auto e = weak.lock())
            e->restoring_.store(true);
    }));
    observers_.emplace_back(center.addObserver(QStringLiteral("PresetDoneNotification"), nullptr, [weak](const PLNotification&) {
        if (const auto e = weak.lock())
            e->restoring_.store(false);
    }));
    // No host is set at this point, so nodesChanged is not called for the base nodes; an owner
    // that needs to follow them has to look after setHost.
    _createBaseNodes();
}

void WiiMoteEngine::setHost(Host host)
{
    std::lock_guard lock(mutex_);
    host_ = std::move(host);
}

QString WiiMoteEngine::pluginName() const
{
    std::lock_guard lock(mutex_);
    return pluginName_;
}

void WiiMoteEngine::setPluginName(const QString& name)
{
    QString old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(pluginName_, name);
    }
    // Only the address space is renamed. The keys in leaves_ do not contain the plugin name, and
    // _send asks the node for its full name each time, so the map stays valid.
    if (!old.isEmpty() && old != name && !deleted())
        OSCAddressSpace::mainAddressSpace()->renameAddress(QStringLiteral("/%1").arg(old), QStringLiteral("/%1").arg(name));
}

void WiiMoteEngine::prepareToBeDeleted()
{
    // The exchange lets one caller through, so an explicit call followed by the destructor tears
    // down once. Setting the flag first also makes callbacks that arrive during teardown return
    // early.
    if (deleted_.exchange(true))
        return;
    observers_.clear();
    // pluginName() locks mutex_ itself, so this has to stay outside the locked block below.
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/%1").arg(pluginName()));
    Host host;
    {
        std::lock_guard lock(mutex_);
        leaves_.clear();
        host = host_;
    }
    if (host.nodesChanged)
        host.nodesChanged();
    _dropKit(true);
}

// Empties the three members under the lock, but the objects are released through the locals when
// the function returns, after unlocking. With closeThem false the references are dropped without
// an explicit close.
void WiiMoteEngine::_dropKit(bool closeThem)
{
    WKDiscovery::Ptr discovery;
    WKHIDManager::Ptr manager;
    WiiRemote::Ptr remote;
    {
        std::lock_guard lock(mutex_);
        discovery = std::move(discovery_);
        manager = std::move(manager_);
        remote = std::move(remote_);
    }
    if (!closeThem)
        return;
    if (manager)
        manager->close();
    if (remote && remote->device())
        remote->device()->close();
}

// ---------------------------------------------------------------- nodes

void WiiMoteEngine::_createNodes(const QStringList& containers, const QStringList& points, const QStringList& leaves,
                                 const QStringList& hidden)
{
    const QString name = pluginName();
    const auto space = OSCAddressSpace::mainAddressSpace();
    const auto at = [&](const QString& suffix) {
        // An empty suffix stands for the plugin's own node, "/<plugin>". Both arguments go into
        // one arg() call, so a "%1" inside a plugin name is not substituted again.
        return space->findNodeForAddress(suffix.isEmpty() ? QStringLiteral("/%1").arg(name) : QStringLiteral("/%1/%2").arg(name, suffix), true);
    };
    for (const QString& c : containers)
        if (const auto n = at(c)) {
            n->setNodeType(1);
            n->setHiddenInMenu(hidden.contains(c));
        }
    for (const QString& p : points)
        if (const auto n = at(p))
            n->setNodeType(3);
    // Only leaves are collected for leaves_, so _send cannot address containers or points. The
    // pointers are weak, so the map does not keep a node alive after it leaves the address space.
    std::map<QString, std::weak_ptr<OSCNode>> made;
    for (const QString& l : leaves)
        if (const auto n = at(l)) {
            n->setNodeType(2);
            made.emplace(l, n);
        }
    Host host;
    {
        std::lock_guard lock(mutex_);
        // Assignment rather than insertion, so a path created again replaces an expired pointer
        // left under the same key.
        for (auto& [k, v] : made)
            leaves_[k] = v;
        host = host_;
    }
    // An empty std::function throws when called, so each host callback is tested first.
    if (host.nodesChanged)
        host.nodesChanged();
}

void WiiMoteEngine::_createBaseNodes()
{
    QStringList leaves;
    for (int a = 0; a < 3; ++a)
        leaves << QString::fromLatin1(kRemoteAccel[a]) << QString::fromLatin1(kRemoteOrientation[a]);
    leaves << QStringLiteral("WiiMote/IR/X") << QStringLiteral("WiiMote/IR/Y") << leavesOf(kRemoteButtons);
    _createNodes({QString(), QStringLiteral("WiiMote"), QStringLiteral("WiiMote/Accel"), QStringLiteral("WiiMote/Orientation"),
                  QStringLiteral("WiiMote/Button")},
                 {QStringLiteral("WiiMote/IR")}, leaves, {QStringLiteral("WiiMote/Button")});
}

void WiiMoteEngine::_createNunchukNodes()
{
    QStringList leaves;
    for (int a = 0; a < 3; ++a)
        leaves << QString::fromLatin1(kChukAccel[a]) << QString::fromLatin1(kChukOrientation[a]);
    leaves << QStringLiteral("Nunchuk/Joystick/X") << QStringLiteral("Nunchuk/Joystick/Y") << leavesOf(kNunchukButtons);
    _createNodes({QStringLiteral("Nunchuk"), QStringLiteral("Nunchuk/Accel"), QStringLiteral("Nunchuk/Orientation"),
                  QStringLiteral("Nunchuk/Button")},
                 {QStringLiteral("Nunchuk/Joystick")}, leaves, {QStringLiteral("Nunchuk/Button")});
}

void WiiMoteEngine::_createClassicNodes()
{
    QStringList leaves{QStringLiteral("Classic/L Joystick/X"), QStringLiteral("Classic/L Joystick/Y"),
                       QStringLiteral("Classic/R Joystick/X"), QStringLiteral("Classic/R Joystick/Y")};
    leaves << leavesOf(kClassicButtons);
    _createNodes({QStringLiteral("Classic"), QStringLiteral("Classic/Button")},
                 {QStringLiteral("Classic/L Joystick"), QStringLiteral("Classic/R Joystick")}, leaves, {});
}

void WiiMoteEngine::_destroySubtree(const QString& suffix)
{
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/%1/%2").arg(pluginName(), suffix));
    Host host;
    {
        std::lock_guard lock(mutex_);
        // The added slash limits the match to paths below the subtree. erase returns the next
        // iterator, so the loop must not advance again after it.
        for (auto it = leaves_.begin(); it != leaves_.end();)
            it = it->first.startsWith(suffix + QLatin1Char('/')) ? leaves_.erase(it) : std::next(it);
        host = host_;
    }
    if (host.nodesChanged)
        host.nodesChanged();
}

// Drops the value silently when the leaf is unknown or its node is gone, for example a late
// Nunchuk event after its subtree was removed.
void WiiMoteEngine::_send(const QString& leaf, double value)
{
    OSCNode::Ptr node;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = leaves_.find(leaf); it != leaves_.end())
            node = it->second.lock();
    }
    if (!node)
        return;
    auto msg = OSCMessage::createWithAddress(node->fullName());
    msg->addFloat(float(value));
    // Dispatched without the mutex, so a receiver may call back into the engine, for instance for
    // its options, without a deadlock.
    node->dispatchMessage(msg);
}

// ---------------------------------------------------------------- status

QString WiiMoteEngine::statusText() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

bool WiiMoteEngine::hasRemote() const
{
    std::lock_guard lock(mutex_);
    return bool(remote_);
}

void WiiMoteEngine::_setStatus(const QString& status)
{
    Host host;
    {
        std::lock_guard lock(mutex_);
        status_ = status;
        host = host_;
    }
    if (host.statusChanged)
        host.statusChanged(status);
}

// Level and visibility are stored separately: disconnecting passes the current level with shown
// false, so the last reading is still there when the meter appears again.
void WiiMoteEngine::_setBattery(bool shown, double level)
{
    batteryShown_.store(shown);
    batteryLevel_.store(level);
    Host host;
    {
        std::lock_guard lock(mutex_);
        host = host_;
    }
    if (host.batteryChanged)
        host.batteryChanged(shown, level);
}

// ---------------------------------------------------------------- connection

void WiiMoteEngine::detectButtonUsed()
{
    if (deleted())
        return;
    // The button is a toggle, decided by whether remote_ is set. A click during a search finds no
    // remote and starts a new search with a fresh manager.
    if (hasRemote()) {
        _setStatus(QStringLiteral("Manually Disconnected"));
        _setBattery(false, batteryLevel());
        _dropKit(false);
        return;
    }
    _setStatus(QStringLiteral("Detect clicked!"));
    const auto backend = WKDefaultBackend();
    const auto discovery = WKDiscovery::create(backend);
    const auto manager = WKHIDManager::create(backend);
    WKHIDManager::Ptr oldManager;
    {
        std::lock_guard lock(mutex_);
        discovery_ = discovery;
        oldManager = std::exchange(manager_, manager);
    }
    // Closed after unlocking, because a delegate call made during close() could need the same
    // mutex.
    if (oldManager)
        oldManager->close();
    if (discovery->canStartDiscovery()) {
        discovery->setDelegate(weak_from_this());
        discovery->start(0);
    } else {
        _setStatus(QStringLiteral("No bluetooth hardware powered on/connected"));
    }
    // The manager opens even when discovery could not start; the two are independent ways to reach
    // a remote.
    manager->setDelegate(weak_from_this());
    manager->open();
}

void WiiMoteEngine::discoveryChangedState(WKDiscovery& discovery)
{
    if (!deleted() && discovery.isRunning())
        _setStatus(QStringLiteral("Searching..."));
}

void WiiMoteEngine::discoveryStoppedWithError(WKDiscovery&, int code)
{
    // Other codes leave the current status text in place.
    if (!deleted() && code == 4)
        _setStatus(QStringLiteral("No remote found, detect halted"));
}

void WiiMoteEngine::managerFoundDevice(WKHIDManager& manager, const WKDevice::Ptr& device)
{
    if (deleted() || !device)
        return;
    const auto remote = WiiRemote::initWithDevice(device, manager.shared_from_this());
    if (!remote) {
        _retryBusyClose(device);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Stored before connect(), since wiimoteDidConnect reads remote_ through
        // wiiRemoteExpansionPortChanged and would skip the extension nodes if it were still null.
        remote_ = remote;
    }
    remote->setDelegate(weak_from_this());
    remote->connect();
}

void WiiMoteEngine::setBusyRetry(int intervalMs, int attempts)
{
    // A negative interval becomes 0, which means no wait between tries, and at least one close is
    // always attempted.
    busyIntervalMs_.store(std::max(0, intervalMs));
    busyAttempts_.store(std::max(1, attempts));
}

// Runs the close loop on a detached thread that owns the device but holds the engine weakly. With
// the defaults of 1000 ms and 10 attempts, a device that stays busy gets ten closes and nine
// waits, about nine seconds.
void WiiMoteEngine::_retryBusyClose(const WKDevice::Ptr& device)
{
    // The kit thread keeps delivering the other remotes' events meanwhile.
    ++busyRetries_;
    const std::weak_ptr<WiiMoteEngine> weak = weak_from_this();
    const int interval = busyIntervalMs_.load();
    const int attempts = busyAttempts_.load();
    std::thread([weak, device, interval, attempts] {
        bool busy = true;
        bool gone = false;
        // The engine is held only while it is used, never across a sleep: its last hold must not
        // end on this thread.
        auto alive = [&weak] {
            const auto e = weak.lock();
            return e && !e->deleted();
        };
        for (int i = 0; i < attempts && busy; ++i) {
            if (!alive()) {
                gone = true;
                break;
            }
            // Any result other than busy ends the loop, including other errors.
            busy = device->close() == kWKReturnBusy;
            if (!busy)
                break;
            if (const auto e = weak.lock())
                e->_setStatus(QStringLiteral("Device busy"));
            // No wait follows the last attempt, since no close would come after it.
            if (i + 1 == attempts)
                break;
            // Sliced, so a plugin deleted meanwhile does not wait out the interval.
            for (int slept = 0; slept < interval && alive(); slept += 50)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, interval - slept)));
        }
        // gone separates giving up because the engine was deleted from running out of attempts;
        // only the latter is logged.
        if (busy && !gone)
            PLLog("error: Wii Remote device stayed busy, not closed");
        if (const auto e = weak.lock())
            --e->busyRetries_;
    }).detach();
}

void WiiMoteEngine::managerLostDevice(WKHIDManager&, const WKDevice::Ptr& device)
{
    if (deleted())
        return;
    {
        std::lock_guard lock(mutex_);
        // Losing some other device is ignored, and so is a loss reported after
        // wiimoteDidDisconnect has already cleared remote_. Discovery and manager are kept here,
        // whereas wiimoteDidDisconnect drops them too.
        if (!remote_ || remote_->device() != device)
            return;
        remote_.reset();
    }
    _setStatus(QStringLiteral("Wiimote Disconnected"));
    _setBattery(false, batteryLevel());
}

void WiiMoteEngine::wiimoteDidConnect(WiiRemote& remote)
{
    if (deleted())
        return;
    remote.setAcceptsExtensionEvents(true);
    remote.setAcceptsAccelerometerEvents(true);
    remote.setAcceptsIRCameraEvents(true);
    _setStatus(QStringLiteral("Wiimote connected: %1").arg(remote.address()));
    _setBattery(true, batteryLevel());
    // Sends the state chosen before the connection, as setLedState can only store it while there
    // is no remote.
    remote.setLeds(ledState() & 0xff);
    // An extension may already be plugged in when the remote connects, so its nodes are brought up
    // to date here instead of waiting for a port event.
    wiiRemoteExpansionPortChanged();
}

void WiiMoteEngine::wiimoteDidDisconnect(WiiRemote&)
{
    if (deleted())
        return;
    _dropKit(false);
    _setStatus(QStringLiteral("Wiimote Disconnected"));
    _setBattery(false, batteryLevel());
}

// ---------------------------------------------------------------- events

void WiiMoteEngine::wiimoteSendEvent(WiiRemote&, const WKEvent& e)
{
    // Between the preset start and done notifications events are discarded, not queued, so live
    // input does not compete with the values being restored.
    if (deleted() || restoringPreset())
        return;
    switch (e.type) {
    case 0: parseButtonEvent(e, !e.buttonIsUp); break;
    case 1: accelerationChanged(e.source, e.x, e.y, e.z); break;
    // Maps -1.1..1.1 onto 0..1: -1.1 gives 0, 0 gives 0.5 and 1.1 gives 1. irPointMoved clamps
    // anything outside.
    case 2: irPointMoved((e.x + 1.1) / 2.2, (e.y + 1.1) / 2.2); break;
    case 3: parseJoystickEvent(e); break;
    case 6:
        if (e.subtype == 5)
            wiiRemoteExpansionPortChanged();
        else if (e.subtype == 3)
            batteryLevelChanged(std::min(double(e.status) * 100.0 / 192.0, 100.0) / 100.0);
        break;
    default: break;
    }
}

// Sends 1 for a press and 0 for a release, then posts the node in the detect notification in both
// cases. Unknown sources and bits do neither.
void WiiMoteEngine::parseButtonEvent(const WKEvent& e, bool pressed)
{
    const char* leaf = nullptr;
    if (e.source == 0)
        leaf = leafForBit(kRemoteButtons, e.button);
    else if (e.source == 1)
        leaf = leafForBit(kNunchukButtons, e.button);
    else if (e.source == 2)
        leaf = leafForBit(kClassicButtons, e.button);
    if (!leaf)
        return;
    const QString key = QString::fromLatin1(leaf);
    _send(key, pressed ? 1.0 : 0.0);
    OSCNode::Ptr node;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = leaves_.find(key); it != leaves_.end())
            node = it->second.lock();
    }
    if (node)
        NotificationCenter::defaultCenter().post(PLNodeReceiver::kButtonDetectNotification, nullptr,
                                                 {{PLNodeReceiver::kDetectNodeKey, QVariant::fromValue(node)}});
}

// Sends the raw axes unchanged, then the smoothed orientation. Sources other than 0 and 1 are
// refused first, because source indexes options_ and histories_, which have two entries each.
void WiiMoteEngine::accelerationChanged(int source, double x, double y, double z)
{
    if (source != 0 && source != 1)
        return;
    const char* const* accel = source == 0 ? kRemoteAccel : kChukAccel;
    const char* const* orientation = source == 0 ? kRemoteOrientation : kChukOrientation;
    _send(QString::fromLatin1(accel[0]), x);
    _send(QString::fromLatin1(accel[1]), y);
    _send(QString::fromLatin1(accel[2]), z);
    const auto angles = WMOrientationAngles(x, y, z);
    std::array<float, 3> values{};
    {
        // Holding the lock over all three axes gives them one consistent set of options. Values
        // already in the history were normalised with the earlier options, so a change takes full
        // effect only after five events.
        std::lock_guard lock(mutex_);
        const WMOrientationOptions& o = options_[source];
        for (int a = 0; a < 3; ++a)
            values[a] = histories_[source][a].push(float(WMNormaliseAngle(angles[a], o.offset[a], o.invert[a], o.clipLow[a], o.clipHigh[a])));
    }
    for (int a = 0; a < 3; ++a)
        _send(QString::fromLatin1(orientation[a]), values[a]);
}

void WiiMoteEngine::irPointMoved(double x, double y)
{
    // NaN is handled separately because std::clamp would pass it through; it becomes 0.
    const auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    _send(QStringLiteral("WiiMote/IR/X"), unit(x));
    _send(QStringLiteral("WiiMote/IR/Y"), unit(y));
}

void WiiMoteEngine::parseJoystickEvent(const WKEvent& e)
{
    // The Nunchuk has one stick, so its subtype is not looked at; for source 2 the subtype selects
    // left or right. The values go out unscaled.
    QString stick;
    if (e.source == 1)
        stick = QStringLiteral("Nunchuk/Joystick");
    else if (e.source == 2 && e.subtype == 1)
        stick = QStringLiteral("Classic/L Joystick");
    else if (e.source == 2 && e.subtype == 2)
        stick = QStringLiteral("Classic/R Joystick");
    else
        return;
    _send(stick + QStringLiteral("/X"), e.x);
    _send(stick + QStringLiteral("/Y"), e.y);
}

void WiiMoteEngine::batteryLevelChanged(double level)
{
    // Keeps the visibility as it is, so a reading alone does not make the meter appear.
    _setBattery(batteryShown(), level);
}

void WiiMoteEngine::wiiRemoteExpansionPortChanged()
{
    WiiRemote::Ptr remote;
    {
        std::lock_guard lock(mutex_);
        remote = remote_;
    }
    if (!remote || deleted())
        return;
    const int type = remote->extensionType();
    const int old = expansion_.load();
    // expansion_ is not reset on disconnect, so reconnecting with the same extension keeps its
    // nodes, while a different one replaces them.
    if (type == old)
        return;
    if (old == 1)
        _destroySubtree(QStringLiteral("Nunchuk"));
    else if (old == 2)
        _destroySubtree(QStringLiteral("Classic"));
    // A type other than 1 or 2 is recorded but gets no nodes; a later change from it then has no
    // subtree to remove.
    expansion_.store(type);
    if (type == 1)
        _createNunchukNodes();
    else if (type == 2)
        _createClassicNodes();
}

// ---------------------------------------------------------------- options, LEDs, snapshots

WMOrientationOptions WiiMoteEngine::options(int source) const
{
    std::lock_guard lock(mutex_);
    // Any source other than 1 selects the remote's options, so the index stays in range. The
    // caller gets a copy and has to pass edits back through setOptions.
    return options_[source == 1 ? 1 : 0];
}

void WiiMoteEngine::setOptions(int source, const WMOrientationOptions& options)
{
    std::lock_guard lock(mutex_);
    options_[source == 1 ? 1 : 0] = options;
}

void WiiMoteEngine::setLedState(int state)
{
    if (deleted())
        return;
    // The full number is kept for the snapshot, while the remote receives the low eight bits: 257
    // is stored as 257 and sent as 1.
    ledState_.store(state);
    WiiRemote::Ptr remote;
    {
        std::lock_guard lock(mutex_);
        remote = remote_;
    }
    if (remote)
        remote->setLeds(state & 0xff);
}

void WiiMoteEngine::addToSnapshot(QVariantMap& s) const
{
    if (deleted())
        return;
    s.insert(kLED, ledState());
    s.insert(kWiiOptions, options(0).toDict());
    s.insert(kChukOptions, options(1).toDict());
}

// Applies only what is present and readable. The LED value goes through setLedState, so a
// connected remote changes at once.
void WiiMoteEngine::loadFromSnapshot(const QVariantMap& s)
{
    if (deleted())
        return;
    if (const auto it = s.constFind(kLED); it != s.cend()) {
        bool ok = false;
        const int led = it->toInt(&ok);
        if (ok)
            setLedState(led);
    }
    for (int source = 0; source < 2; ++source) {
        const QVariant v = s.value(source == 0 ? kWiiOptions : kChukOptions);
        // A missing key gives an invalid QVariant, which fails this test too, so that source keeps
        // its options.
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        // Starts from the current options because loadDict leaves absent keys alone; starting from
        // a new object would reset them to defaults.
        WMOrientationOptions o = options(source);
        o.loadDict(v.toMap());
        setOptions(source, o);
    }
}
