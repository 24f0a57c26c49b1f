/*
 * Offers the known DMX universes in a pop-up and keeps one receiving port in step with the choice.
 * A user's choice, a loaded snapshot and a change of the DMX setup all end in bang, which reads
 * the selected item's tag and re-addresses the existing port or creates the first one. The port
 * then reports back through its delegate calls, which mark the cached channel list as stale and
 * notify the host. The host fetches the values itself, through channels or readChannels. Teardown
 * stops the observer first and gives the port back last.
 */
#include "ui/builder/models/DMXReceiverElement.h"

#include "control/input/M5DMXManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <algorithm>

const QString DMXReceiverElement::kOffTitle = QStringLiteral("Off");

namespace {
std::mutex gManagerLock;
// Held weakly, so the test decides how long its manager lives.
std::weak_ptr<M5DMXManager> gTestManager;
// Tells "none was set" from "was set but is gone". In the second case _manager returns null and
// does not fall back to the application's manager.
bool gHasTestManager = false;

// A number of a discovered node's entry; 0 when missing or not a number.
int entryInt(const QVariantMap& entry, const char* key)
{
    bool ok = false;
    const int v = entry.value(QString::fromLatin1(key)).toInt(&ok);
    return ok ? v : 0;
}

std::shared_ptr<PLMenuItemRep> itemWithTag(const QString& title, qint64 tag)
{
    auto item = PLMenuItemRep::createWithTitle(title);
    item->setTag(tag);
    return item;
}
} // namespace

std::shared_ptr<DMXReceiverElement> DMXReceiverElement::create(const QRectF& frame)
{
    // The constructor is protected, which rules out make_shared. generalInit runs only once the
    // shared_ptr exists, because weak_from_this is empty before that.
    std::shared_ptr<DMXReceiverElement> element(new DMXReceiverElement(frame, QStringLiteral("%1 -> '%2'")));
    element->generalInit();
    return element;
}

DMXReceiverElement::~DMXReceiverElement()
{
    // The qualified name makes plain that this class's version runs, as virtual calls do not go
    // further down during destruction. The check avoids a second teardown.
    if (!deleted())
        DMXReceiverElement::prepareToBeDeleted();
}

QString DMXReceiverElement::description() const
{
    return QStringLiteral("<DMXReceiverElement %1>").arg(key());
}

void DMXReceiverElement::setManagerForTests(const std::shared_ptr<M5DMXManager>& manager)
{
    const std::lock_guard g(gManagerLock);
    gTestManager = manager;
    gHasTestManager = bool(manager);
}

std::shared_ptr<M5DMXManager> DMXReceiverElement::_manager() const
{
    {
        const std::lock_guard g(gManagerLock);
        if (gHasTestManager)
            return gTestManager.lock();
    }
    return M5DMXManager::mainManager();
}

void DMXReceiverElement::generalInit()
{
    ElementBoxWithPopUp::generalInit();
    _updatePopUpButton();
    // Selects "Off" without output, so no port is touched during setup. The menu has to be filled
    // first.
    popUpButton()->selectItemAtIndex(0, false);
    setTitle(QStringLiteral("Choose DMX Universe:"));
    // A weak handle keeps the observer from holding the element alive; locking it in the callback
    // keeps the element alive for the length of the call.
    std::weak_ptr<ElementBox> weak = weak_from_this();
    setupToken_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("PLDMXSetupChangedNotification"), nullptr, [weak](const PLNotification&) {
            const auto self = std::dynamic_pointer_cast<DMXReceiverElement>(weak.lock());
            if (!self || self->deleted())
                return;
            // Refilled first, so that bang reads its choice from the new menu.
            self->_updatePopUpButton();
            self->bang();
        }));
}

std::shared_ptr<PLMenuRep> DMXReceiverElement::menuForManager(M5DMXManager& manager)
{
    auto menu = PLMenuRep::create();
    menu->addItem(itemWithTag(kOffTitle, kOffTag));
    menu->addSeparatorItem();
    // Works on a copy, so the manager's list is not locked while the menu is built.
    const auto inputs = manager.dedicatedInputs().lockCreateArrayCopy();
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const auto& in = inputs.at(i);
        if (!in)
            continue;
        // Subnet and universe share one tag: 2:5 becomes 2 x 16 + 5 = 37, and bang gets them back
        // as 37 / 16 = 2 and 37 % 16 = 5. The port number is the position in the list, so an empty
        // slot leaves a gap in the numbering.
        menu->addItem(itemWithTag(QStringLiteral("Input Port %1 - Universe: %2:%3").arg(i + 1).arg(in->subNet()).arg(in->universe()),
                                  qint64(in->subNet()) * 16 + in->universe()));
    }
    menu->addSeparatorItem();
    // The table is keyed by node and port; sorted so the menu keeps its order between refills.
    const auto nodes = manager.detectedNodes().lockCreateDictCopy();
    QStringList keys = nodes.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& k : keys) {
        const QVariantMap& entry = nodes.value(k);
        QString name = entry.value(QStringLiteral("longName")).toString();
        if (name.isEmpty())
            name = QStringLiteral("Untitled ArtNet Device");
        QString ip = entry.value(QStringLiteral("ip")).toString();
        if (ip.isEmpty())
            ip = QStringLiteral("Unknown IP Address");
        const int subNet = entryInt(entry, "subNet"), universe = entryInt(entry, "universe");
        // Uses the same tag formula as the dedicated inputs. A universe found in both places
        // appears twice with equal tags, and either item leads to the same address.
        menu->addItem(itemWithTag(QStringLiteral("%1 - %2 - Port %3 - Universe %4:%5")
                                      .arg(name, ip)
                                      .arg(entryInt(entry, "port"))
                                      .arg(subNet)
                                      .arg(universe),
                                  qint64(universe) + qint64(subNet) * 16));
    }
    return menu;
}

void DMXReceiverElement::_updatePopUpButton()
{
    if (deleted())
        return;
    const auto manager = _manager();
    // Without a manager the menu stays as it is.
    if (!manager)
        return;
    popUpButton()->updateButtonMenuRepWithContentsOfMenuRep(menuForManager(*manager));
}

void DMXReceiverElement::popUpButtonUsed(const PLUISender& sender)
{
    (void)sender;
    bang();
}

void DMXReceiverElement::bang()
{
    if (deleted())
        return;
    // Choices, loads and setup changes can come on different threads. Without the lock two of them
    // could both find no port and each create one. The selection is read inside it, so the last
    // call to get through applies the current choice.
    const std::lock_guard one(bangLock_);
    const auto item = popUpButton()->selectedItem();
    const qint64 t = item ? item->tag() : kOffTag;
    // A tag outside the wire's 256 addresses is no universe: treated as "Off".
    const bool on = t >= 0 && t < 256;
    changed_.store(true);
    std::shared_ptr<DMXPort> port = inputPort();
    // Setup changes (a node found, a port added) bang too: a port already receiving the chosen
    // universe keeps its bytes, or a live show's universe would read black until the next packet.
    if (port && on && port->portMode() == DMXPort::PortModeReceive && port->subNet() == int(t / 16)
        && port->universe() == int(t % 16)) {
        port->setChanged(true);
        return;
    }
    if (port) {
        // The port goes off first and back to receiving last, so it is not in receive mode while
        // its bytes are cleared and its address changes in two steps. For "Off" it stays off but
        // is kept, and a later choice uses it again.
        port->setPortMode(DMXPort::PortModeOff);
        if (on) {
            port->zero();
            port->setSubNet(int(t / 16));
            port->setUniverse(int(t % 16));
            port->setPortMode(DMXPort::PortModeReceive);
            port->setChanged(true);
        }
        return;
    }
    if (!on)
        return;
    const auto manager = _manager();
    port = manager ? manager->createNewReceiverWithSubNet(int(t / 16), int(t % 16)) : nullptr;
    if (!port)
        return;
    // Stored before the delegate is set, so a report that arrives at once already finds the port
    // through inputPort.
    port_.store(port);
    // Two casts are needed: down from the box to this class, then across to the protocol, which is
    // a separate base.
    port->setDelegate(std::static_pointer_cast<DMXPortDelegateProtocol>(
        std::static_pointer_cast<DMXReceiverElement>(shared_from_this())));
    port->setChanged(true);
    // bangLock_ is still held here and is not recursive, so a delegate must not call bang from
    // dmxReceiverUpdated.
    _tellDelegate();
}

std::shared_ptr<DMXPort> DMXReceiverElement::inputPort() const
{
    return port_.load();
}

QList<float> DMXReceiverElement::channels()
{
    if (deleted())
        return {};
    const auto port = inputPort();
    if (!port || port->portMode() == DMXPort::PortModeOff)
        return {};
    const std::lock_guard g(channelsLock_);
    // The flag is cleared before the bytes are read. A packet that lands during the copy sets it
    // again, and the next call rebuilds the list. The size check covers the first call, when the
    // list is still empty.
    if (changed_.exchange(false) || channels_.size() != kChannelCount) {
        channels_.resize(kChannelCount);
        const auto* bytes = port->channels();
        // Relaxed reads keep each byte whole but do not tie the channels together, so one list can
        // mix two packets.
        for (int i = 0; i < kChannelCount; ++i)
            channels_[i] = float(bytes[i].load(std::memory_order_relaxed));
    }
    return channels_;
}

bool DMXReceiverElement::readChannels(std::array<std::uint8_t, kChannelCount>& out) const
{
    if (deleted())
        return false;
    // The local handle keeps the port alive even if a teardown swaps it out during the copy. When
    // false is returned, out is left untouched.
    const auto port = inputPort();
    if (!port || port->portMode() == DMXPort::PortModeOff)
        return false;
    const auto* bytes = port->channels();
    for (int i = 0; i < kChannelCount; ++i)
        out[size_t(i)] = bytes[i].load(std::memory_order_relaxed);
    return true;
}

void DMXReceiverElement::setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate)
{
    if (deleted())
        return;
    storeDelegateIfAnswers<DMXReceiverElementDelegate>(delegate);
}

void DMXReceiverElement::_tellDelegate()
{
    if (deleted())
        return;
    // Set before the call, because the delegate may ask for channels right away and would
    // otherwise get the old list.
    changed_.store(true);
    if (const auto d = delegateAs<DMXReceiverElementDelegate>())
        d->dmxReceiverUpdated(this);
}

void DMXReceiverElement::portSetupChanged(const std::shared_ptr<DMXPort>& port)
{
    (void)port;
    _tellDelegate();
}

void DMXReceiverElement::portChannelsUpdated(const std::shared_ptr<DMXPort>& port)
{
    (void)port;
    _tellDelegate();
}

bool DMXReceiverElement::portWillSend(const std::shared_ptr<DMXPort>& port)
{
    (void)port;
    // The port is there to receive, so every request to send is turned down.
    return false;
}

QVariantMap DMXReceiverElement::createSnapshot() const
{
    QVariantMap snap = ElementBoxWithPopUp::createSnapshot();
    _addPopUpSnapshot(snap);
    return snap;
}

void DMXReceiverElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    ElementBoxWithPopUp::loadSnapshot(snapshot);
    // Loaded without output, so the pop-up does not trigger a bang of its own; the one below
    // applies the choice once, even when "PUB" is missing.
    if (const auto pub = _popUpSnapshot(snapshot))
        popUpButton()->loadSnapshot(*pub, false);
    bang();
}

void DMXReceiverElement::prepareToBeDeleted()
{
    setupToken_.reset();
    ElementBoxWithPopUp::prepareToBeDeleted();
    // The exchange gives the port to one caller only, so a repeated teardown finds null and
    // returns below. Readers see no port from here on.
    const std::shared_ptr<DMXPort> port = port_.exchange(nullptr);
    {
        const std::lock_guard g(channelsLock_);
        channels_.clear();
    }
    if (!port)
        return;
    if (const auto manager = _manager())
        manager->deletePort(port);
    else
        port->prepareToBeDeleted();
}
