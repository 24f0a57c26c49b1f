/*
 * Turns a chosen HID device into OSC nodes and its values into messages on them. A pick, a
 * snapshot or a list change leads to useHIDDevice, which swaps the device and its delegate,
 * rebuilds the data sources and calls the device-changed callback. Values then enter at
 * receivedHIDMessage, which finds the source by cookie, normalises and dispatches. The desired
 * fields outlive the device itself, so _relink can find it again. mutex_ guards the name and
 * current device, the source list has its own lock, and the desired fields have none, so they must
 * stay on main.
 */
#include "plugins/hid/models/HIDInputEngine.h"

#include "control/input/PLHIDMessage.h"
#include "control/routing/PLNodeReceiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <atomic>
#include <cmath>

namespace {

const QString kLocation = QStringLiteral("location");
const QString kUsage = QStringLiteral("deviceUsage");
const QString kUsagePage = QStringLiteral("deviceUsagePage");
const QString kName = QStringLiteral("deviceName");
const QString kDataSources = QStringLiteral("dataSourcesArray");

int64_t locationTag(const PLHIDDevice& d)
{
    // A device without a location gets tag 0, which still differs from the -1 of the "Disabled"
    // item.
    return d.location().value_or(0);
}

// Whether a post of one notification reaches anyone now. Mostly nobody learns, and every value
// would build its text and user info; asked again only after the observers changed. The answer
// and the change count it holds for travel in one word: the HID thread reads it, others may too.
class Listened {
public:
    explicit Listened(const QString& name) : name_(name) {}
    bool operator()()
    {
        auto& center = NotificationCenter::defaultCenter();
        // The count is read before the observers are asked. If they change in between, the answer
        // is filed under the old count and the next call asks again.
        const uint64_t changes = center.observersChanged();
        const uint64_t known = known_.load(std::memory_order_acquire);
        if (known >> 1 == changes)   // (the first value matches no count)
            return (known & 1) != 0;
        const bool listened = center.hasObservers(name_);
        // The count sits above the lowest bit, which holds the answer: count 5 with a listener is
        // stored as 11, and 11 >> 1 gives 5 back while 11 & 1 gives true.
        known_.store((changes << 1) | (listened ? 1 : 0), std::memory_order_release);
        return listened;
    }

private:
    const QString& name_;   // a global constant, read at the first post (after static set-up)
    std::atomic<uint64_t> known_{~uint64_t(0)};
};

Listened& buttonDetectListened()
{
    // One cache per notification, shared by all engines; the language makes the first
    // initialisation of a local static thread-safe.
    static Listened l(PLNodeReceiver::kButtonDetectNotification);
    return l;
}
Listened& hidButtonListened()
{
    static Listened l(PLHIDButtonDetectNotification);
    return l;
}
Listened& hidNonButtonListened()
{
    static Listened l(PLHIDNonButtonDetectNotification);
    return l;
}

} // namespace

HIDInputEngine::Ptr HIDInputEngine::create(const PLHIDManager::Ptr& manager, const QString& pluginName)
{
    return Ptr(new HIDInputEngine(manager, pluginName));
}

HIDInputEngine::HIDInputEngine(const PLHIDManager::Ptr& manager, const QString& pluginName)
    : manager_(manager), pluginName_(pluginName)
{
}

QString HIDInputEngine::pluginName() const
{
    std::lock_guard lock(mutex_);
    return pluginName_;
}

void HIDInputEngine::setPluginName(const QString& name)
{
    // The swap is done under the lock and the rename after it, so the HID thread is not kept
    // waiting for the address space. An empty old name has no address to move, and after deletion
    // the node has already been taken out.
    QString old;
    {
        std::lock_guard lock(mutex_);
        old = pluginName_;
        pluginName_ = name;
    }
    if (!old.isEmpty() && old != name && !deleted())
        OSCAddressSpace::mainAddressSpace()->renameAddress(QStringLiteral("/%1").arg(old), QStringLiteral("/%1").arg(name));
}

// ---------------------------------------------------------------- devices

std::shared_ptr<PLMenuRep> HIDInputEngine::deviceMenu() const
{
    // A missing list gives no menu at all, while an empty list gives one that says so.
    if (deleted() || !manager_ || !manager_->devices())
        return nullptr;
    const QList<PLHIDDevice::Ptr> devices = manager_->devicesCopy();
    auto menu = PLMenuRep::create();
    auto first = PLMenuItemRep::createWithTitle(devices.isEmpty() ? QStringLiteral("No HID Inputs Detected") : QStringLiteral("Disabled"));
    first->setTag(-1);
    menu->addItem(first);
    // The first item and this separator are there even without devices; menuIndexOfCurrentDevice
    // counts on exactly these two.
    menu->addItem(PLMenuItemRep::createSeparatorItem());
    for (const auto& d : devices) {
        auto item = PLMenuItemRep::createWithTitle(_menuTitle(*d));
        item->setTag(locationTag(*d));
        menu->addItem(item);
    }
    return menu;
}

QString HIDInputEngine::_menuTitle(const PLHIDDevice& d) const
{
    QString usage = manager_->displayStringForUsagePage(d.deviceUsagePage(), d.deviceUsage());
    // Usages without a display string appear as numbers: page 1, usage 5 becomes "1/5".
    if (usage.isEmpty())
        usage = QStringLiteral("%1/%2").arg(d.deviceUsagePage()).arg(d.deviceUsage());
    return QStringLiteral("%1 - %2").arg(d.MirxName(), usage);
}

void HIDInputEngine::devicesChanged()
{
    if (deleted() || !manager_ || !manager_->devices())
        return;
    // The device is let go before the search, because _relink takes a match by name or usage only
    // while no device is held. The desired fields stay untouched, so the same device can be found
    // again.
    useHIDDevice(nullptr);
    _relink();
}

// Looks for the desired device among those not in use. A location counts only together with both
// usage numbers, since another kind of device may sit at the same place; such a match ends the
// search at once. Otherwise the first device with the same name wins over the first with the same
// usage, wherever they stand in the list.
void HIDInputEngine::_relink()
{
    PLHIDDevice::Ptr byName;
    PLHIDDevice::Ptr byUsage;
    for (const auto& d : manager_->devicesCopy()) {
        if (d->inUse())
            continue;
        const bool usageMatches = d->deviceUsage() == desiredUsage_ && d->deviceUsagePage() == desiredUsagePage_;
        if (desiredLocation_ && d->location() && *d->location() == *desiredLocation_ && usageMatches) {
            useHIDDevice(d);
            return;
        }
        if (!byName && !desiredName_.isEmpty() && d->deviceName() == desiredName_)
            byName = d;
        if (!byUsage && usageMatches)
            byUsage = d;
    }
    if (!currentDevice()) {
        if (byName)
            useHIDDevice(byName);
        else if (byUsage)
            useHIDDevice(byUsage);
    }
}

void HIDInputEngine::deviceChosen(qint64 tag, const QString& title)
{
    if (deleted())
        return;
    if (!manager_ || !manager_->devices()) {
        PLLog("error: HID devices array was nil!");
        return;
    }
    // Cleared before the lookup, so that picking "Disabled" also forgets the old choice and a
    // later list change does not bring that device back.
    _clearDesired();
    // Found by what the item showed, not its place: the list may have changed since the menu was built.
    PLHIDDevice::Ptr d;
    PLHIDDevice::Ptr byTitle;
    if (tag >= 0 && !title.isEmpty()) {
        for (const auto& c : manager_->devicesCopy()) {
            if (_menuTitle(*c) != title)
                continue;
            // Devices of the same kind can share a title, and the tag tells them apart. If no tag
            // fits, for instance because the device now has another location, the first one with
            // the title is taken.
            if (locationTag(*c) == tag) {
                d = c;
                break;
            }
            if (!byTitle)
                byTitle = c;
        }
    }
    if (!d)
        d = byTitle;
    if (!d) {
        useHIDDevice(nullptr);
        return;
    }
    _setDesired(*d);
    // A device in use is not taken over. The choice is remembered for a later relink, and the
    // callback lets the plugin show the device it still holds.
    if (d->inUse()) {
        if (deviceChanged_)
            deviceChanged_();
        return;
    }
    useHIDDevice(d);
}

// Every change of device made on main goes through here; null lets the current one go. The sources
// are rebuilt even when the same device is passed again.
void HIDInputEngine::useHIDDevice(const PLHIDDevice::Ptr& device)
{
    if (deleted())
        return;
    PLHIDDevice::Ptr old;
    {
        // The lock must end with this block: _populateElementsArray and the callback call
        // currentDevice, which locks the same non-recursive mutex.
        std::lock_guard lock(mutex_);
        old = std::exchange(current_, device);
    }
    // The old delegate is cleared before the new one is set, so the engine does not stay the
    // delegate of two devices.
    if (old && old != device)
        old->setDelegate({});
    if (device)
        device->setDelegate(weak_from_this());
    _populateElementsArray();
    if (deviceChanged_)
        deviceChanged_();
}

PLHIDDevice::Ptr HIDInputEngine::currentDevice() const
{
    std::lock_guard lock(mutex_);
    return current_;
}

qint64 HIDInputEngine::menuIndexOfCurrentDevice() const
{
    const auto current = currentDevice();
    if (!current || !manager_)
        return -1;
    const qsizetype i = manager_->devicesCopy().indexOf(current);
    // Skips the two leading menu items, so the first device is at index 2. This holds only if the
    // menu was built from a list in the same order.
    return i < 0 ? -1 : i + 2;
}

QString HIDInputEngine::statusText() const
{
    if (const auto d = currentDevice())
        return QStringLiteral("%1 (%2)").arg(d->MirxName(), d->location() ? QString::number(*d->location()) : QString());
    if (desiredLocation_)
        return desiredName_.isEmpty() ? QStringLiteral("Disconnected or in use") : QStringLiteral("%1 unavailable").arg(desiredName_);
    return QStringLiteral("No device selected");
}

void HIDInputEngine::_clearDesired()
{
    desiredLocation_.reset();
    desiredName_.clear();
    desiredUsage_ = -1;
    desiredUsagePage_ = -1;
}

void HIDInputEngine::_setDesired(const PLHIDDevice& d)
{
    desiredLocation_ = d.location();
    desiredName_ = d.deviceName();
    desiredUsage_ = d.deviceUsage();
    desiredUsagePage_ = d.deviceUsagePage();
}

// ---------------------------------------------------------------- data sources

void HIDInputEngine::_populateElementsArray()
{
    if (deleted())
        return;
    // The copy keeps the old sources alive while the list is emptied. They are torn down only
    // after that, so a value arriving meanwhile finds no source instead of a half-dismantled one.
    const QList<HIDInputPluginDS::Ptr> old = dataSources_.lockCreateArrayCopy();
    dataSources_.lockRemoveAllObjects();
    for (const auto& ds : old)
        ds->prepareToBeDeleted();
    const QString name = pluginName();
    const auto space = OSCAddressSpace::mainAddressSpace();
    // Clears the whole branch of the plugin, so no element of the previous device keeps an
    // address. This also happens when no device follows.
    space->setNode(nullptr, QStringLiteral("/%1").arg(name));
    const auto device = currentDevice();
    if (!device)
        return;
    for (const auto& e : device->elements()) {
        if (e->usagePage() > 16 || e->usage() < 0)
            continue;
        // Names are checked against the sources already listed, so each source has to be added
        // before the next name is made.
        const QString elementName = uniqueDataSourceNameForElementNamed(e->usageName());
        const auto node = space->findNodeForAddress(QStringLiteral("/%1/%2").arg(name, elementName), true);
        if (!node)
            continue;
        node->setNodeType(2);
        if (auto ds = HIDInputPluginDS::createWithHIDDeviceElement(e, node))
            dataSources_.lockAddObject(ds);
    }
}

bool HIDInputEngine::isThisNameUnique(const QString& name) const
{
    if (name.isEmpty())
        return false;
    // Takes the list's read lock itself, so callers need not hold it.
    auto g = dataSources_.readGuard();
    for (const auto& ds : dataSources_.array())
        if (ds->lengthyDescription() == name)
            return false;
    return true;
}

// A free name is used as it stands; a taken one gets the first free number, so a second "Button"
// becomes "Button 1". Unnamed elements, and those called "Input", are numbered from the start:
// "Input 1", "Input 2". The loop ends because the list is finite.
QString HIDInputEngine::uniqueDataSourceNameForElementNamed(const QString& name) const
{
    const QString base = name.isEmpty() ? QStringLiteral("Input") : name;
    if (base != QLatin1String("Input") && isThisNameUnique(base))
        return base;
    for (int n = 1;; ++n)
        if (const QString c = QStringLiteral("%1 %2").arg(base).arg(n); isThisNameUnique(c))
            return c;
}

// ---------------------------------------------------------------- values (HID thread)

void HIDInputEngine::receivedHIDMessage(const PLHIDDeviceValue& message, PLHIDDevice& device)
{
    if (deleted())
        return;
    // Held until the method returns, so the source stays in the list during dispatch and posts.
    // Code reached from here must not change that list, or it would wait for this very lock.
    auto g = dataSources_.readGuard();
    for (const auto& ds : dataSources_.array()) {
        if (ds->cookie() != message.cookie)
            continue;
        const auto node = ds->oscNode();
        if (!node)
            return;
        // Read before setLastValue below overwrites it, for the comparison that decides on the
        // post.
        const double previous = ds->lastValue();
        const double value = ds->normalise(message.value);
        auto msg = OSCMessage::createWithAddress(ds->addressOf(node));
        msg->addFloat(float(value));
        // Nodes receive every value, also an unchanged one; only the detect notification further
        // down is filtered.
        node->dispatchMessage(msg);
        ds->setLastValue(value);

        const bool button = ds->elementType() == PLHIDElementButton;
        auto& center = NotificationCenter::defaultCenter();
        if (button && buttonDetectListened()())
            center.post(PLNodeReceiver::kButtonDetectNotification, nullptr,
                        {{PLNodeReceiver::kDetectNodeKey, QVariant::fromValue(node)}});
        // Buttons are posted on every value, other elements only when the value changed, so an
        // axis repeating 0.5 stays quiet. A NaN on either side counts as a change. The listener
        // check comes last and spares the text below when nobody is interested.
        const bool hidPost = button ? hidButtonListened()()
                                    : (value != previous || std::isnan(value) || std::isnan(previous)) && hidNonButtonListened()();
        if (!hidPost)
            return;
        const QString who = device.MirxName();
        const QString what = ds->lengthyDescription();
        QString text;
        if (!who.isEmpty())
            text = what.isEmpty() ? QStringLiteral("%1: Unknown Element").arg(who) : QStringLiteral("%1: %2").arg(who, what);
        else
            text = what;
        const QVariantMap info{{QStringLiteral("msgString"), text}};
        const ::PLHIDMessage posted(message.value);
        center.post(button ? PLHIDButtonDetectNotification : PLHIDNonButtonDetectNotification, &posted, info);
        // The first source with the cookie ends the search, so a value is dispatched on one node
        // at most.
        return;
    }
}

void HIDInputEngine::deviceWasRemoved(PLHIDDevice& device)
{
    std::lock_guard lock(mutex_);
    // Compared by address, so a late removal of an earlier device does not drop the one that
    // replaced it. Only the pointer is cleared here on the HID thread; nodes and sources are left
    // for main to rebuild.
    if (current_.get() == &device)
        current_.reset();
}

// ---------------------------------------------------------------- snapshots

void HIDInputEngine::addToSnapshot(QVariantMap& s) const
{
    if (deleted())
        return;
    if (const auto d = currentDevice()) {
        // The location is optional and is left out when unknown, so that loading does not take a
        // made-up 0 for a real place.
        if (d->location())
            s.insert(kLocation, qint64(*d->location()));
        s.insert(kUsage, qint64(d->deviceUsage()));
        s.insert(kUsagePage, qint64(d->deviceUsagePage()));
        s.insert(kName, d->deviceName());
    }
    QVariantMap sources;
    // Sources are keyed by cookie in decimal text, so cookie 17 is saved under "17";
    // loadFromSnapshot builds the same key to find it.
    for (const auto& ds : dataSources())
        sources.insert(QString::number(ds->cookie()), ds->createSnapshot());
    s.insert(kDataSources, sources);
}

void HIDInputEngine::loadFromSnapshot(const QVariantMap& s)
{
    if (deleted())
        return;
    // Starts from an empty choice, so keys absent from the snapshot leave -1, no location or an
    // empty name rather than values of the previous device.
    _clearDesired();
    if (s.contains(kUsage))
        desiredUsage_ = int32_t(s.value(kUsage).toLongLong());
    if (s.contains(kUsagePage))
        desiredUsagePage_ = int32_t(s.value(kUsagePage).toLongLong());
    if (s.contains(kLocation))
        desiredLocation_ = s.value(kLocation).toLongLong();
    desiredName_ = s.value(kName).toString();
    // Relinking comes before the sources are restored, because taking a device creates them anew
    // and would discard loaded state. Without a list the choice just waits for devicesChanged.
    if (manager_ && manager_->devices())
        _relink();
    const QVariantMap sources = s.value(kDataSources).toMap();
    // Sources without an entry under their cookie keep the state they have.
    for (const auto& ds : dataSources())
        if (const auto it = sources.constFind(QString::number(ds->cookie())); it != sources.cend())
            ds->loadSnapshot(it->toMap());
    if (deviceChanged_)
        deviceChanged_();
}

void HIDInputEngine::prepareToBeDeleted()
{
    if (deleted())
        return;
    for (const auto& ds : dataSources_.lockCreateArrayCopy())
        ds->prepareToBeDeleted();
    dataSources_.lockRemoveAllObjects();
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/%1").arg(pluginName()));
    useHIDDevice(nullptr);
    // Set last, because useHIDDevice returns at once when deleted and would then leave the device
    // with its delegate.
    deleted_.store(true);
}
