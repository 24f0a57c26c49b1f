#pragma once
// The OSCQuery Client plugin (kind "OSCQueryClient", base name "OSCQuery Client"): shows chosen
// values of one remote OSCQuery server as UI items (its OSCQueryClientView) and writes the
// performer's changes back. The server is kept by full name in an M5OSCQueryServerHolder, whose
// delegate the plugin is, so it survives the server going and coming. Values the server streams
// are handed to the items with output off, so they are never sent back; items the performer uses
// are recorded by the view and written back by the class-wide pass, one OSC message per node.
//
// Snapshot: the plugin's keys plus "desiredFullName", "state" ({"nodeNames", "uiBuilder"}: the
// view's local-preset snapshot with a live server, else its server-disappeared snapshot with the
// current items merged in) and "lclPrsts" (the local presets, which store the view as "uiView"),
// and "serverHost" and "serverPort" once the performer gave a server by address.
//
// A server given by host and port (where zero-conf finds none: no Avahi daemon, a loopback-only
// network) is added to the protocol layer as a found one would be; the plugin follows it once the
// registry lists it, and adds it again when a project that names it opens.
//
// Class-wide: a locked list of every live client (held weakly); classSetUp registers the kind,
// the write-back pass on "ControlSurfaceDS" (RoutingSeams::publishCallback, after the control
// surfaces) and the item-type names.
//
// Threads: made, named, snapshotted, restored, given a server and torn down on main, where the
// holder's events arrive too. The write-back runs on "ControlSurfaceDS"; incoming values on the
// protocol layer's thread. snapRestoring_ pauses the write-back and the address-space reactions.
#include "control/input/M5OSCQueryServerHolder.h"
#include "platform/foundation/PLObserverToken.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/oscquery/models/OSCQRemoteItemOwner.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class DIZAZQueryRemoteServer;
class LocalPresetTargetProtocol;
class LocalPresetUIObject;
class OSCQueryClientView;
class PLMenuRep;

class OSCQueryClient : public PLPlugin, public M5OSCQueryServerHolderDelegate, public OSCQRemoteItemOwner {
public:
    using Ptr = std::shared_ptr<OSCQueryClient>;
    static constexpr const char* kClassName = "OSCQueryClient";
    static const QString kStateKey;          // "state"
    static const QString kLocalPresetsKey;   // "lclPrsts"
    static const QString kPresetTargetKey;   // "uiView"
    static const QString kServerHostKey;     // "serverHost"
    static const QString kServerPortKey;     // "serverPort"

    // Looks servers up in `registry` (the main registry when none).
    static Ptr create(M5OSCQueryManager::Ptr registry = nullptr);
    ~OSCQueryClient() override;
    // Registers the kind's factory, the write-back pass and the item-type names; harmless to repeat.
    static void classSetUp();

    // Every live client, in creation order.
    static QList<Ptr> allClients();
    // The class-wide write-back pass (on "ControlSurfaceDS").
    static void classPublishCallback();
    // Uninspects every remote item of every client.
    static void classUninspectOSCQClientItems();

    QString pluginClassName() const override { return QString::fromLatin1(kClassName); }
    void prepareToBeDeleted() override;

    // ---- view, presets and server (none once deleted)
    std::shared_ptr<OSCQueryClientView> clientView() const;
    std::shared_ptr<LocalPresetUIObject> localPresetItem() const;
    M5OSCQueryServer::Ptr server() const override;
    QString desiredServerFullName() const;
    // The performer's or a snapshot's choice (null: none). Rebuilds the items against the new
    // server unless a snapshot is being restored.
    void setServerWithName(const QString& fullName);
    void takeAndReloadLocalPresetSnapshot();
    bool snapRestoring() const { return snapRestoring_.load(); }
    // Control surfaces publish on the program's own OSCQuery server; clients never do.
    bool oscQueryEnableState() const { return false; }

    // ---- a server given by address (main thread)
    // Checks the entry, remembers it and adds the server; the plugin follows it once it is listed.
    // False, with the reason as the address status, when the entry cannot be used (the address
    // remembered before stays).
    bool connectToServerAtAddress(const QString& host, const QString& portText);
    QString serverHost() const;
    std::uint16_t serverPort() const;   // 0: none given
    // What became of the address: connecting, connected, no answer yet, or why it was refused.
    QString addressStatus() const;

    // ---- write-back of this client's used items ("ControlSurfaceDS")
    void publishCallback();

    // ---- PLPlugin
    void setPluginName(const QString& name) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    // ---- the holder's events
    void queryServerAddressSpaceRenamedFromTo(const QString& from, const QString& to) override;
    void queryServerAddressSpaceChanged(const M5OSCQueryServer::Ptr& server) override;
    void queryServerGoingOffline(const M5OSCQueryServer::Ptr& server) override;
    void queryServerFoundAgain(const M5OSCQueryServer::Ptr& server) override;
    void queryServerReceivedOSCMessages(const M5OSCQueryServer::Ptr& server, const QList<OSCMessage::Ptr>& msgs) override;

    // ---- the remote items' owner
    QString pluginName() const override;
    bool ownerDeleted() const override;
    void remoteItemUsed(const std::shared_ptr<UIBuilderItem>& item) override;
    void uninspectOSCQClientItems() override;

    explicit OSCQueryClient(M5OSCQueryManager::Ptr registry);   // use create()

private:
    void _finishCreation();
    void _buildPanel();
    void _refreshClientInspectorIfInspected() const;
    Ptr _self();
    // Adds the remembered address's server and waits for its listing; `follow`: choose it then.
    void _addServerAtAddress(bool follow);
    void _followAddressedServerIfListed();
    // The snapshot's address, or none; `follow` as above.
    void _loadServerAddress(const QVariantMap& snapshot, bool follow);
    void _setAddressStatus(const QString& status);

    const M5OSCQueryManager::Ptr registry_;
    std::atomic<bool> snapRestoring_{false};
    std::shared_ptr<M5OSCQueryServerHolder> serverHolder_;
    std::shared_ptr<OSCQueryClientView> view_;
    std::shared_ptr<LocalPresetUIObject> localPresetItem_;
    std::shared_ptr<LocalPresetTargetProtocol> presetTarget_;

    mutable std::mutex addressLock_;   // the fields below; a leaf
    QString serverHost_;
    std::uint16_t serverPort_ = 0;
    QString addressStatus_;
    std::weak_ptr<DIZAZQueryRemoteServer> addressedRemote_;   // until the registry lists it
    bool followAddressed_ = false;
    quint64 addressAttempt_ = 0;
    PLObserverToken serversObserver_;
};
