/*
 * Mirrors values of a remote OSCQuery server as items in a builder view and carries changes both
 * ways. Edited items wait in the view until publishCallback writes them into the mirror's value
 * lists and sends one message for each changed list; incoming messages go to the items whose keys
 * match. Events from the server holder save, reload or rename the items as the remote comes, goes
 * or changes. A server given by address is added first and chosen once the registry lists it.
 * addressLock_ guards the address state, and snapRestoring_ keeps these paths from interfering
 * with a snapshot being loaded.
 */
#include "plugins/oscquery/OSCQueryClient.h"

#include "control/input/M5OSCNode.h"
#include "control/input/M5OSCQueryRemote.h"
#include "control/routing/ControlSurfaceDS.h"
#include "control/routing/RoutingSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/oscquery/DIZAZQueryRemoteServer.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/core/PLBuilderPluginPanel.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/oscquery/OSCQItemInsp.h"
#include "plugins/oscquery/OSCQItemViews.h"
#include "plugins/oscquery/OSCQueryClientView.h"
#include "plugins/oscquery/OSCQueryClientViewInsp.h"
#include "plugins/oscquery/models/OSCQRemoteItem.h"
#include "plugins/oscquery/models/OSCQueryClientInspRules.h"
#include "plugins/oscquery/models/OSCQueryValRefItemType.h"
#include "ui/builder/UIBuilderView.h"
#include "ui/controls/additions/StringAdditions.h"
#include "ui/items/localpreset/LocalPresetTargetProtocol.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"

#include <QTimer>

#include <exception>
#include <shared_mutex>
#include <vector>

// These strings are the stored form of a snapshot: with a changed one, loadSnapshot would no
// longer find that entry in projects already saved.
const QString OSCQueryClient::kStateKey = QStringLiteral("state");
const QString OSCQueryClient::kLocalPresetsKey = QStringLiteral("lclPrsts");
const QString OSCQueryClient::kPresetTargetKey = QStringLiteral("uiView");
const QString OSCQueryClient::kServerHostKey = QStringLiteral("serverHost");
const QString OSCQueryClient::kServerPortKey = QStringLiteral("serverPort");

namespace {

constexpr std::int32_t kViewPad = 10;
// A server that answers at all is listed within a moment; past this the performer is told.
constexpr int kAddressAnswerMs = 4000;
const QString kPresetType = QStringLiteral("OSCQ");

// Every live client, weakly; read-locked to copy, write-locked to join and leave.
struct ClientList {
    std::shared_mutex lock;
    std::vector<std::weak_ptr<OSCQueryClient>> clients;
};

ClientList& clientList()
{
    // Built on first use, and C++ makes that safe between threads, so no order of start-up has to
    // be kept.
    static ClientList list;
    return list;
}

// The typed value at a mirror address, never creating a node (the root carries its own).
M5OSCNodeValue::Ptr nodeValueAt(const M5OSCAddressSpace::Ptr& space, const QString& address)
{
    if (!space)
        return nullptr;
    const OSCNode::Ptr node = space->findNodeForAddress(address, false);
    if (!node)
        return nullptr;
    // The space is itself the root node, so for the root the search returns the space, whose value
    // is read directly and not through the cast below.
    if (node.get() == space.get())
        return space->nodeValue();
    const auto typed = std::dynamic_pointer_cast<M5OSCNode>(node);
    return typed ? typed->nodeValue() : nullptr;
}

} // namespace

// ---------------------------------------------------------------- class

void OSCQueryClient::classSetUp()
{
    PLPlugin::classSetUp();
    ControlSurfaceDS::setUpClass();
    OSCQueryValRefItemType::setUpClass();
    // The factory passes no registry, so clients made through it use the main manager.
    PLRegisterPluginFactory(QString::fromLatin1(kClassName), [] { return std::static_pointer_cast<PLPlugin>(create()); });
    // The registered callback runs one pass over all the clients; a client does not register one
    // of its own.
    RoutingSeams::publishCallback.set(QString::fromLatin1(kClassName), [] { classPublishCallback(); });
    OSCQueryClientViewInspector::setUpClass();
    registerOSCQItemInspectors();
    registerOSCQItemViews();
}

QList<OSCQueryClient::Ptr> OSCQueryClient::allClients()
{
    QList<Ptr> live;
    auto& list = clientList();
    // The lock covers just the copying. Callers then work on strong pointers, so a client can join
    // or leave during their loop without waiting for it, and none they hold is destroyed midway.
    const std::shared_lock lock(list.lock);
    for (const auto& weak : list.clients)
        if (auto c = weak.lock())
            live.append(c);
    return live;
}

void OSCQueryClient::classPublishCallback()
{
    const QList<Ptr> clients = allClients();
    // One guard for the whole pass: a client that throws ends it, the rest write next time.
    try {
        for (const auto& c : clients)
            c->publishCallback();
    } catch (const std::exception& e) {
        PLLog("\t\terr in %s, caught exception %s", "+[OSCQueryClient publishCallback]", e.what());
    } catch (...) {
        PLLog("\t\terr in %s, caught exception %s", "+[OSCQueryClient publishCallback]", "(unknown)");
    }
}

void OSCQueryClient::classUninspectOSCQClientItems()
{
    // A deleted client gives no view and is passed over, and so are items that are not remote
    // items.
    for (const auto& c : allClients())
        if (const auto view = c->clientView())
            for (const auto& item : view->itemArray())
                if (const auto remote = std::dynamic_pointer_cast<OSCQRemoteItem>(item))
                    remote->uninspectRemoteItem();
}

// ---------------------------------------------------------------- life

OSCQueryClient::Ptr OSCQueryClient::create(M5OSCQueryManager::Ptr registry)
{
    // Creation takes two steps because _finishCreation needs shared_from_this, which works only
    // once a shared_ptr owns the object. It cannot be called from the constructor.
    Ptr client(new OSCQueryClient(std::move(registry)));
    client->_finishCreation();
    return client;
}

OSCQueryClient::OSCQueryClient(M5OSCQueryManager::Ptr registry)
    : registry_(registry ? std::move(registry) : M5OSCQueryManager::mainManager())
{
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("OSCQuery Client"));
    // view_ is still null here, so setPluginName sets the name and stops before it would walk the
    // items.
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    setMinViewSize(QSizeF(200, 120));
}

OSCQueryClient::~OSCQueryClient()
{
    // prepareToBeDeleted may have been called long before. The holder is shut down here and not
    // there, which is why the accessors test deleted() as well as the pointer.
    if (!deleted())
        prepareToBeDeleted();
    if (serverHolder_)
        serverHolder_->prepareToBeDeleted();
}

void OSCQueryClient::_finishCreation()
{
    const Ptr self = _self();
    {
        auto& list = clientList();
        const std::unique_lock lock(list.lock);
        list.clients.push_back(self);
    }
    view_ = OSCQueryClientView::create(self);
    view_->setLPad(kViewPad);
    view_->setTPad(kViewPad);
    view_->setRPad(kViewPad);
    view_->setBPad(kViewPad);
    view_->setShowInspectInstructionsIfAppropriate(true);
    view_->setUIItemDescription(uiItemDescription());

    localPresetItem_ = LocalPresetUIObject::create();
    localPresetItem_->setTriggerOnMain(true);
    // The target is made from the view, so the view has to exist before this point. The same key
    // is used again in prepareToBeDeleted to take the target out.
    presetTarget_ = std::make_shared<LocalPresetWeakTarget<OSCQueryClientView>>(view_);
    localPresetItem_->addPresetTarget(presetTarget_, kPresetTargetKey);
    localPresetItem_->setPresetTypeString(kPresetType);

    serverHolder_ = M5OSCQueryServerHolder::create(registry_);
    // The delegate is set before a server is selected, so an event raised by that selection can
    // already reach this client.
    serverHolder_->setDelegate(std::static_pointer_cast<M5OSCQueryServerHolderDelegate>(self));
    serverHolder_->selectDefaultServer();
    // The observer captures a weak pointer: a strong one would keep the client alive for as long
    // as it is registered.
    serversObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        kM5OSCQueryServersUpdatedNotification, nullptr, [w = std::weak_ptr<OSCQueryClient>(self)](const PLNotification&) {
            if (const auto c = w.lock())
                c->_followAddressedServerIfListed();
        }));
    // Last, because the panel takes the view and dereferences the preset item.
    _buildPanel();
}

void OSCQueryClient::_buildPanel()
{
    setContentView(PLMakeBuilderPluginPanel(QString::fromLatin1(kClassName), view_, QStringLiteral("oscQueryClientView"),
                                            *localPresetItem_).panel);
}

void OSCQueryClient::prepareToBeDeleted()
{
    if (deleted())
        return;
    {
        auto& list = clientList();
        const std::unique_lock lock(list.lock);
        // Leaves the list and clears entries of clients that have gone. When the destructor calls
        // this, the client's own weak pointer has already expired, so it is the null test that
        // removes it.
        std::erase_if(list.clients, [this](const std::weak_ptr<OSCQueryClient>& w) {
            const auto c = w.lock();
            return !c || c.get() == this;
        });
    }
    // The name is copied before anything is taken down, as it is needed near the end to remove the
    // client's node.
    const QString name = pluginName();
    serversObserver_ = PLObserverToken();
    if (view_)
        view_->prepareToBeDeleted();
    if (localPresetItem_) {
        localPresetItem_->removePresetTargetForKey(kPresetTargetKey);
        localPresetItem_->prepareToBeDeleted();
    }
    // An empty name would form the address "/", which is the root of the main address space and
    // not this client's node.
    if (!name.isEmpty())
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/%1").arg(name));
    PLPlugin::prepareToBeDeleted();
}

OSCQueryClient::Ptr OSCQueryClient::_self()
{
    return std::static_pointer_cast<OSCQueryClient>(shared_from_this());
}

// ---------------------------------------------------------------- view, presets, server

std::shared_ptr<OSCQueryClientView> OSCQueryClient::clientView() const
{
    return deleted() ? nullptr : view_;
}

std::shared_ptr<LocalPresetUIObject> OSCQueryClient::localPresetItem() const
{
    return deleted() ? nullptr : localPresetItem_;
}

M5OSCQueryServer::Ptr OSCQueryClient::server() const
{
    return deleted() || !serverHolder_ ? nullptr : serverHolder_->server();
}

QString OSCQueryClient::desiredServerFullName() const
{
    return deleted() || !serverHolder_ ? QString() : serverHolder_->desiredFullName();
}

void OSCQueryClient::setServerWithName(const QString& fullName)
{
    if (deleted() || !serverHolder_)
        return;
    // A null name means no server, while an empty one that is not null is still looked up. Both
    // the chosen and the current server are read before the holder changes, because the comparison
    // below needs the state from before.
    const M5OSCQueryServer::Ptr chosen = fullName.isNull() ? nullptr : registry_->findServerWithFullName(fullName);
    const M5OSCQueryServer::Ptr current = serverHolder_->server();
    serverHolder_->setServerWithFullName(fullName);
    // During a restore the items are left alone, since loadSnapshot loads them itself after the
    // server has been set.
    if (snapRestoring())
        return;
    // Going from server A to B rebuilds the items from a snapshot of themselves. Going from none
    // to B brings back the remembered items. Choosing A again changes no items, and neither does a
    // name that is not listed when there was no server before.
    if (chosen != current) {
        if (current)
            takeAndReloadLocalPresetSnapshot();
        else if (view_)
            view_->loadServerDisappearedSnapshot();
    }
    _refreshClientInspectorIfInspected();
}

void OSCQueryClient::takeAndReloadLocalPresetSnapshot()
{
    if (deleted() || snapRestoring() || !view_)
        return;
    // Saving and loading again at once makes the view rebuild its items against the server now
    // held.
    view_->loadLocalPresetSnapshot(view_->createLocalPresetSnapshot());
}

void OSCQueryClient::_refreshClientInspectorIfInspected() const
{
    if (view_)
        view_->refreshInspectorIfInspected();
}

// ---------------------------------------------------------------- a server given by address

bool OSCQueryClient::connectToServerAtAddress(const QString& host, const QString& portText)
{
    if (deleted())
        return false;
    const auto entry = OSCQueryClientInspRules::parseServerAddress(host, portText, PLNetworkPolicy::current());
    if (!entry.error.isEmpty()) {
        _setAddressStatus(entry.error);
        return false;
    }
    {
        std::lock_guard g(addressLock_);
        serverHost_ = entry.host;
        serverPort_ = entry.port;
    }
    _addServerAtAddress(true);
    return true;
}

QString OSCQueryClient::serverHost() const
{
    std::lock_guard g(addressLock_);
    return serverHost_;
}

std::uint16_t OSCQueryClient::serverPort() const
{
    std::lock_guard g(addressLock_);
    return serverPort_;
}

QString OSCQueryClient::addressStatus() const
{
    std::lock_guard g(addressLock_);
    return addressStatus_;
}

void OSCQueryClient::_setAddressStatus(const QString& status)
{
    {
        // The lock is released before the inspector is refreshed, because an inspector that reads
        // addressStatus() takes the same lock.
        std::lock_guard g(addressLock_);
        addressStatus_ = status;
    }
    _refreshClientInspectorIfInspected();
}

void OSCQueryClient::_addServerAtAddress(bool follow)
{
    QString host;
    std::uint16_t port;
    {
        // The pair is copied under one lock, so host and port belong together, and the remote is
        // then added without holding it.
        std::lock_guard g(addressLock_);
        host = serverHost_;
        port = serverPort_;
    }
    if (host.isEmpty() || port == 0)
        return;
    // A stored address is outside input too: the same checks as a typed one.
    const auto entry = OSCQueryClientInspRules::parseServerAddress(host, QString::number(port), PLNetworkPolicy::current());
    const auto remote = entry.error.isEmpty() ? DIZAZQueryRemoteServer::addServerAtAddress(host, port) : nullptr;
    if (!remote) {
        _setAddressStatus(entry.error.isEmpty() ? QStringLiteral("The OSCQuery server at %1:%2 could not be added.").arg(host).arg(port)
                                                : entry.error);
        return;
    }
    quint64 attempt;
    {
        std::lock_guard g(addressLock_);
        addressedRemote_ = remote;
        followAddressed_ = follow;
        // Each attempt gets its own number, so that a timer can tell whether it is still the
        // current one. If a second attempt starts one second after the first, the first timer
        // finds a different number at four seconds and stops; the second reports at five.
        attempt = ++addressAttempt_;
        addressStatus_ = QStringLiteral("Connecting to %1:%2…").arg(host).arg(port);
    }
    // Checked at once, because a server that is already listed may cause no further update
    // notification.
    _followAddressedServerIfListed();
    _refreshClientInspectorIfInspected();
    // The remote keeps being tried as a found one would; the performer learns it did not answer.
    QTimer::singleShot(kAddressAnswerMs, [w = std::weak_ptr<OSCQueryClient>(_self()), attempt, host, port] {
        const auto c = w.lock();
        if (!c || c->deleted())
            return;
        std::shared_ptr<DIZAZQueryRemoteServer> remote;
        {
            std::lock_guard g(c->addressLock_);
            if (c->addressAttempt_ == attempt)
                remote = c->addressedRemote_.lock();
        }
        // Null when a newer attempt has begun, when the server was found and the pointer was
        // reset, or when the remote is gone. In each case there is no silence to report.
        if (!remote)
            return;
        // The registry never lists the program's own server: that answer is no silence.
        const auto asRemote = M5OSCQueryRemote::forServer(remote);
        const bool own = asRemote && c->registry_->isOwnServer(*asRemote);
        {
            std::lock_guard g(c->addressLock_);
            // Tested again because the lock was free while the registry was asked. A connection
            // made in between would otherwise have its status overwritten by the failure text.
            if (c->addressAttempt_ != attempt || c->addressedRemote_.expired())
                return;
            c->addressStatus_ = own ? QStringLiteral("%1:%2 is this program's own OSCQuery server.").arg(host).arg(port)
                                    : QStringLiteral("No OSCQuery server answers at %1:%2 (still trying).").arg(host).arg(port);
        }
        c->_refreshClientInspectorIfInspected();
    });
}

void OSCQueryClient::_loadServerAddress(const QVariantMap& snapshot, bool follow)
{
    const QVariant host = snapshot.value(kServerHostKey);
    const QVariant port = snapshot.value(kServerPortKey);
    // A port stored as text is refused, even if it reads as a number; createSnapshot writes it as
    // a 64-bit integer.
    const bool number = port.typeId() == QMetaType::Int || port.typeId() == QMetaType::LongLong
                        || port.typeId() == QMetaType::UInt || port.typeId() == QMetaType::ULongLong;
    // Checked as typed text would be. One this network may not reach is kept (the project may
    // be played elsewhere) and only told.
    static const PLNetworkPolicy anyNetwork = PLNetworkPolicy::fromEnvironmentValue(QByteArray());
    // The "none" error is just a marker for a missing or wrongly typed address. It is tested for
    // below and not shown.
    const auto entry = host.typeId() == QMetaType::QString && number
                           ? OSCQueryClientInspRules::parseServerAddress(host.toString(), QString::number(port.toLongLong()), anyNetwork)
                           : OSCQueryClientInspRules::ServerAddress{{}, 0, QStringLiteral("none")};
    const bool given = entry.error.isEmpty();
    {
        // The old address state is cleared even when the snapshot has no address. Raising the
        // attempt number also silences a timer still running for the former address.
        std::lock_guard g(addressLock_);
        serverHost_ = given ? entry.host : QString();
        serverPort_ = given ? entry.port : 0;
        addressStatus_.clear();
        addressedRemote_.reset();
        ++addressAttempt_;
    }
    // This applies the present network's policy, so an address that was kept above can still be
    // refused here, with the reason as its status.
    if (given)
        _addServerAtAddress(follow);
}

void OSCQueryClient::_followAddressedServerIfListed()
{
    if (deleted())
        return;
    std::shared_ptr<DIZAZQueryRemoteServer> remote;
    {
        std::lock_guard g(addressLock_);
        remote = addressedRemote_.lock();
    }
    // Null when no address is being waited for, so the many list updates that do not concern one
    // end here.
    if (!remote)
        return;
    M5OSCQueryServer::Ptr listed;
    // The list holds proxies, so the actual server behind each is compared with the remote that
    // was added.
    for (const auto& proxy : registry_->servers())
        if (const auto actual = proxy ? proxy->actualServer() : nullptr; actual && actual->matches(remote.get())) {
            listed = proxy;
            break;
        }
    const QString name = listed ? listed->fullName() : QString();
    // Not listed yet, or listed without a name: the pointer stays set and the next list update
    // tries again.
    if (name.isNull())
        return;
    bool follow;
    {
        std::lock_guard g(addressLock_);
        follow = followAddressed_;
        // Resetting the pointer makes this happen once for each attempt: later updates and the
        // pending timer find nothing to do. The follow flag is copied under the same lock, and the
        // server is set after it is released.
        addressedRemote_.reset();
        addressStatus_ = QStringLiteral("Connected to %1").arg(name);
    }
    if (follow)
        setServerWithName(name);
    _refreshClientInspectorIfInspected();
}

// ---------------------------------------------------------------- write-back

void OSCQueryClient::publishCallback()
{
    if (deleted() || snapRestoring())
        return;
    const M5OSCQueryServer::Ptr proxy = server();
    const std::shared_ptr<OSCQueryClientView> view = view_;
    // Leaving before the triggered items are taken keeps them in the view, so edits made while no
    // server is there wait for a later pass.
    if (!proxy || !proxy->addressSpace() || !view || !view->hasTriggeredItems())
        return;
    const auto triggered = view->takeTriggeredItems();
    // Every triggered remote item publishes its own value before the first one is written towards
    // the server.
    for (auto it = triggered.cbegin(); it != triggered.cend(); ++it)
        if (const auto remote = std::dynamic_pointer_cast<OSCQRemoteItem>(it.value()))
            remote->publishVal();

    QList<M5OSCNodeValue::Ptr> sendList;
    for (auto it = triggered.cbegin(); it != triggered.cend(); ++it) {
        QString address;
        int index = -1;
        // An item's key holds a node address and the index of one value in that node. A key that
        // cannot be split is logged and skipped, and the other items still go out.
        if (!M5OSCQueryNodeValueRefParseOSCAddress(it.key(), &address, &index)) {
            PLLog("\t\terr: %s, key %s couldn't be split up into address and val index", __func__, qPrintable(it.key()));
            continue;
        }
        const M5OSCNodeValue::Ptr val = nodeValueAt(proxy->addressSpace(), address);
        if (!val) {
            PLLog("\t\terr: %s, node (%s) or nodeValue (%s) couldn't be found for address %s", __func__, "?", "(null)",
                  qPrintable(address));
            continue;
        }
        if (const auto remote = std::dynamic_pointer_cast<OSCQRemoteItem>(it.value()))
            remote->writeRemoteValue(*val, index);
        // Items that edit different values of one node share its list. Two edits to a node with
        // three values give one entry here, and so one message.
        if (!sendList.contains(val))
            sendList.append(val);
    }
    // Sending waits until all items have been written; a message built earlier would miss the
    // edits of later items to the same node.
    for (const auto& val : sendList)
        if (const OSCMessage::Ptr msg = val->createOSCMessage())
            proxy->sendMessage(msg);
}

// ---------------------------------------------------------------- incoming values

void OSCQueryClient::queryServerReceivedOSCMessages(const M5OSCQueryServer::Ptr& proxy, const QList<OSCMessage::Ptr>& msgs)
{
    const std::shared_ptr<OSCQueryClientView> view = deleted() ? nullptr : view_;
    if (!view || !proxy || !proxy->addressSpace())
        return;
    for (const OSCMessage::Ptr& msg : msgs) {
        const M5OSCNodeValue::Ptr val = msg ? nodeValueAt(proxy->addressSpace(), msg->address()) : nullptr;
        if (!val)
            continue;
        // One message carries all of a node's values, so it is offered to the item of each value.
        // Values with no item in the view find no element and are skipped.
        for (const auto& ref : val->valueRefs()) {
            if (!ref || ref->valueCount() < 1)
                continue;
            if (const auto remote = std::dynamic_pointer_cast<OSCQRemoteItem>(view->elementForKey(ref->generateKeyString())))
                remote->receiveRemoteMessage(msg);
        }
    }
}

// ---------------------------------------------------------------- holder events (main)

void OSCQueryClient::queryServerAddressSpaceChanged(const M5OSCQueryServer::Ptr&)
{
    if (deleted() || snapRestoring() || !view_)
        return;
    // The order matters: the present items are first merged into the remembered state, and the
    // view is then rebuilt from it. Loading first would bring back older values.
    view_->updateServerDisappearedSnapshot();
    view_->loadServerDisappearedSnapshot();
    _refreshClientInspectorIfInspected();
}

void OSCQueryClient::queryServerGoingOffline(const M5OSCQueryServer::Ptr&)
{
    if (deleted() || !view_)
        return;
    // Only the remembered state is brought up to date here; queryServerFoundAgain loads it when
    // the server returns.
    view_->updateServerDisappearedSnapshot();
    _refreshClientInspectorIfInspected();
}

void OSCQueryClient::queryServerFoundAgain(const M5OSCQueryServer::Ptr&)
{
    if (deleted() || !view_)
        return;
    view_->loadServerDisappearedSnapshot();
    _refreshClientInspectorIfInspected();
}

void OSCQueryClient::queryServerAddressSpaceRenamedFromTo(const QString& from, const QString& to)
{
    if (deleted() || snapRestoring() || !view_)
        return;
    for (const auto& item : view_->itemArray()) {
        // A null result means that the item's address is not affected by the rename, so its key
        // stays.
        const QString renamed = M5OSCQueryNodeValueRefKeyByRenamingAddressFrom(item->key(), from, to);
        if (renamed.isNull())
            continue;
        if (const auto remote = std::dynamic_pointer_cast<OSCQRemoteItem>(item))
            remote->setKey(renamed);
        else
            item->setKey(renamed);
    }
    // The view's key list is rebuilt once, after all the keys have changed. The remembered
    // snapshot is renamed too, or a later reload would bring the items back under the old address.
    view_->_reloadItemKeyArray();
    view_->renameAddressInServerDisappearedSnapshot(from, to);
    _refreshClientInspectorIfInspected();
}

// ---------------------------------------------------------------- the remote items' owner

QString OSCQueryClient::pluginName() const
{
    return PLPlugin::pluginName();
}

bool OSCQueryClient::ownerDeleted() const
{
    return deleted();
}

void OSCQueryClient::remoteItemUsed(const std::shared_ptr<UIBuilderItem>& item)
{
    // clientView() is null after deletion, so a late call from an item does nothing.
    if (const auto view = clientView())
        view->remoteItemUsed(item.get());
}

void OSCQueryClient::uninspectOSCQClientItems()
{
    // Reaches the remote items of all live clients, not just those of this one.
    classUninspectOSCQClientItems();
}

// ---------------------------------------------------------------- names, inspection, snapshots

void OSCQueryClient::setPluginName(const QString& name)
{
    // Read before the name changes, to tell the first naming from a rename. After a first naming
    // there is nothing registered under an old name to move.
    const bool hadName = !PLPlugin::pluginName().isEmpty();
    setPluginNameMovingAddresses(name);
    if (!hadName || !view_)
        return;
    // Each item registers its send nodes again under the new name.
    for (const auto& item : view_->itemArray())
        if (const auto remote = std::dynamic_pointer_cast<OSCQRemoteItem>(item))
            remote->setKey(remote->key());
}

void OSCQueryClient::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    if (!view_ || deleted())
        return;
    if (inspected)
        OSCQueryClientView::inspectThisObject(view_);
    else
        OSCQueryClientView::uninspectThisObject(view_);
}

void OSCQueryClient::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (localPresetItem_)
        localPresetItem_->setUIItemDescription(description);
    if (view_)
        view_->setUIItemDescription(description);
}

QVariantMap OSCQueryClient::createSnapshot()
{
    if (deleted())
        return {};
    QVariantMap snapshot = PLPlugin::createSnapshot();
    // The holder's entries go into the same flat map, which is why loadSnapshot finds the desired
    // server name at the top level.
    const QVariantMap held = serverHolder_ ? serverHolder_->createSnapshot() : QVariantMap();
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        snapshot.insert(it.key(), it.value());
    if (view_) {
        // Without a server the items are away: the remembered ones, with the present merged in.
        if (server()) {
            snapshot.insert(kStateKey, view_->createLocalPresetSnapshot());
        } else {
            view_->updateServerDisappearedSnapshot();
            snapshot.insert(kStateKey, view_->createServerDisappearedSnapshotCopy());
        }
    }
    if (localPresetItem_)
        snapshot.insert(kLocalPresetsKey, localPresetItem_->createSnapshot());
    {
        std::lock_guard g(addressLock_);
        if (!serverHost_.isEmpty() && serverPort_ > 0) {
            snapshot.insert(kServerHostKey, serverHost_);
            snapshot.insert(kServerPortKey, qint64(serverPort_));
        }
    }
    return snapshot;
}

void OSCQueryClient::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    // While this is set, setServerWithName leaves the items alone and publishCallback sends
    // nothing, so a half-loaded state is neither reloaded nor sent to the server.
    snapRestoring_.store(true);
    if (snapshot.value(QStringLiteral("RestContent")).toBool() && view_)
        view_->clearInterface();
    // The base loads first, and restoreContent() is asked after it to decide whether the client's
    // own part follows.
    PLPlugin::loadSnapshot(snapshot);
    if (restoreContent()) {
        const QVariant name = snapshot.value(M5OSCQueryServerHolder::kDesiredFullNameKey);
        // A missing name stays a null string, which means no server and differs from a stored
        // empty one.
        const QString desired = name.typeId() == QMetaType::QString ? name.toString() : QString();
        setServerWithName(desired);
        // The address is followed only when the snapshot names no server; otherwise it is added to
        // the list and the named server stays chosen. This and the line above come before the
        // state, so the items load against the server already set.
        _loadServerAddress(snapshot, desired.isNull());
        const QVariant state = snapshot.value(kStateKey);
        if (view_ && state.typeId() == QMetaType::QVariantMap)
            view_->loadLocalPresetSnapshot(state.toMap());
        const QVariant presets = snapshot.value(kLocalPresetsKey);
        if (localPresetItem_ && presets.typeId() == QMetaType::QVariantMap)
            localPresetItem_->loadSnapshot(presets.toMap());
        // Cleared before the refresh, so the inspector sees a client that is no longer restoring.
        snapRestoring_.store(false);
        _refreshClientInspectorIfInspected();
    } else {
        snapRestoring_.store(false);
    }
}
